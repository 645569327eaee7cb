#include "ember/platform.h"

#include <SDL_syswm.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pwd.h>
#include <spawn.h>
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#if defined(EMBER_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#define EMBER_X11_SHAPE 1
#endif

extern char** environ;

namespace ember::platform {

static int _run(const std::vector<std::string>& args, std::string* out, int out_fd, bool quiet);
static void _watch_tree(size_t root, const std::string& dir);

// Folder watching: one inotify descriptor for every watched folder. Each
// watch descriptor maps to its root (an entry of __watch_roots) and its
// folder's path below that root, "" for the root itself.
struct _watch_root_t {
    std::string path;
    std::vector<std::string> skip;
};
struct _watched_t {
    size_t root;
    std::string dir;
};
static int __watch_fd = -1;
static std::vector<_watch_root_t> __watch_roots;
static std::map<int, _watched_t> __watched;

#ifdef EMBER_X11_SHAPE
struct x11_window_t {
    Display* display;
    Window window;
};
static bool _x11_window(SDL_Window* window, x11_window_t* out);
static void _x11_reset_shape(const x11_window_t& x, int kind);

// Rectangles handed to the X server; kept between calls.
static std::vector<XRectangle> __xrects;
// The display whose Shape extension was last asked about, and the answer.
static Display* __shape_display = nullptr;
static bool __shape_usable = false;
#endif

// The opener is started through a short-lived intermediate child so that it
// is reparented and never left as a zombie of the engine.
void open_url(const std::string& url) {
    pid_t middle = fork();
    if (middle < 0) return;
    if (middle == 0) {
        pid_t pid;
        char* argv[] = {(char*)"xdg-open", (char*)url.c_str(), nullptr};
        posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
        _exit(0);
    }
    waitpid(middle, nullptr, 0);
}

// ---- the process ---------------------------------------------------------------------

void on_stop_signals(void (*handler)(int signal)) {
    std::signal(SIGINT, handler);
    std::signal(SIGTERM, handler);
    std::signal(SIGHUP, handler);
    std::signal(SIGPIPE, SIG_IGN);
    // A write past the file-size limit then fails (EFBIG) like one to a full
    // disk, instead of ending the process before _shutdown and its saves.
    std::signal(SIGXFSZ, SIG_IGN);
}

// ---- watching folders -------------------------------------------------------------------

bool watch_folder(const std::string& path, const std::vector<std::string>& skip) {
    if (__watch_fd < 0) __watch_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (__watch_fd < 0) return false;
    const size_t watches = __watched.size();
    __watch_roots.push_back({path, skip});
    _watch_tree(__watch_roots.size() - 1, "");
    if (__watched.size() > watches) return true;
    __watch_roots.pop_back();
    return false;
}

std::vector<std::string> watch_changes() {
    std::vector<std::string> changed;
    if (__watch_fd < 0) return changed;
    alignas(inotify_event) char buf[8192];
    for (;;) {
        const ssize_t n = ::read(__watch_fd, buf, sizeof buf);
        if (n <= 0) return changed;
        for (ssize_t at = 0; at < n;) {
            const inotify_event* e = reinterpret_cast<const inotify_event*>(buf + at);
            at += (ssize_t)sizeof(inotify_event) + e->len;
            auto it = __watched.find(e->wd);
            if (it == __watched.end()) continue;
            if (e->mask & IN_IGNORED) {  // the folder is gone, and its watch with it
                __watched.erase(it);
                continue;
            }
            if (!e->len) continue;
            const _watched_t w = it->second;
            const std::string below = w.dir.empty() ? e->name : w.dir + "/" + e->name;
            if (e->mask & IN_ISDIR) {
                if (e->mask & (IN_CREATE | IN_MOVED_TO)) _watch_tree(w.root, below);
                continue;
            }
            // A created file is reported once written and closed.
            if (e->mask & IN_CREATE) continue;
            const std::string& root = __watch_roots[w.root].path;
            changed.push_back(root == "." ? below : root + "/" + below);
        }
    }
}

void unwatch_all() {
    if (__watch_fd >= 0) ::close(__watch_fd);
    __watch_fd = -1;
    __watched.clear();
    __watch_roots.clear();
}

// ---- where things are ------------------------------------------------------------------

std::string exe_path() {
    std::string path(256, '\0');
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", &path[0], path.size());
        if (n < 0) return "";
        if ((size_t)n < path.size()) {
            path.resize((size_t)n);
            return path;
        }
        if (path.size() >= 65536) return "";
        path.resize(path.size() * 2);
    }
}

// The XDG base directory rules: a relative value is to be ignored.
std::string user_data_dir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const struct passwd* pw = ::getpwuid(::getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return "";
    return std::string(home) + "/.local/share";
}

std::string system_name() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__i386__)
    return "linux-x86";
#else
    return "linux";
#endif
}

// ---- programs and libraries ------------------------------------------------------------

int run_program(const std::vector<std::string>& args, std::string* out, bool quiet) {
    return _run(args, out, -1, quiet);
}

int run_program_into(const std::vector<std::string>& args, FILE* out, bool quiet) {
    if (std::fflush(out) != 0) return -1;
    return _run(args, nullptr, ::fileno(out), quiet);
}

// Runs args[0] from the search path; its standard output is collected into
// *out, or goes to the descriptor out_fd, or (neither) to ours.
static int _run(const std::vector<std::string>& args, std::string* out, int out_fd, bool quiet) {
    if (args.empty()) return -1;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int fds[2] = {-1, -1};
    if (out && ::pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out) posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
        ::close(fds[1]);
        char buffer[4096];
        for (;;) {
            ssize_t n = failed ? 0 : ::read(fds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            out->append(buffer, (size_t)n);
        }
        ::close(fds[0]);
    }
    if (failed) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The loader keeps each object's dynamic section in memory; its string table
// address is already moved to where the object was loaded, except in the few
// objects the loader leaves untouched (then it is an offset from the base).
static int _add_loaded(struct dl_phdr_info* info, size_t, void* data) {
    auto* all = (std::vector<loaded_library_t>*)data;
    const bool program = all->empty();
    const char* name = info->dlpi_name ? info->dlpi_name : "";
    if (!program && (name[0] == '\0' || ::access(name, F_OK) != 0)) return 0;  // the vDSO
    const ElfW(Dyn)* dyn = nullptr;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        if (info->dlpi_phdr[i].p_type == PT_DYNAMIC) dyn = (const ElfW(Dyn)*)(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
    }
    loaded_library_t lib{program ? "" : name, "", {}, false};
    if (dyn) {
        ElfW(Addr) strtab = 0;
        size_t strsz = 0;
        std::vector<size_t> needed;
        size_t soname = (size_t)-1;
        for (const ElfW(Dyn)* d = dyn; d->d_tag != DT_NULL; d++) {
            switch (d->d_tag) {
            case DT_STRTAB: strtab = d->d_un.d_ptr; break;
            case DT_STRSZ: strsz = d->d_un.d_val; break;
            case DT_NEEDED: needed.push_back(d->d_un.d_val); break;
            case DT_SONAME: soname = d->d_un.d_val; break;
            case DT_RPATH:
            case DT_RUNPATH: lib.has_run_path = true; break;
            }
        }
        if (strtab != 0 && strtab < info->dlpi_addr) strtab += info->dlpi_addr;
        const char* strings = (const char*)strtab;
        auto text = [&](size_t at) { return std::string(strings + at, strnlen(strings + at, strsz - at)); };
        if (strings) {
            for (size_t at : needed) {
                if (at < strsz) lib.needed.push_back(text(at));
            }
            if (soname < strsz) lib.soname = text(soname);
        }
    }
    if (!program && lib.soname.empty()) {
        const char* slash = std::strrchr(name, '/');
        lib.soname = slash ? slash + 1 : name;
    }
    all->push_back(std::move(lib));
    return 0;
}

std::vector<loaded_library_t> loaded_libraries() {
    std::vector<loaded_library_t> all;
    ::dl_iterate_phdr(_add_loaded, &all);
    return all;
}

// Kept loaded: the caller reads it through loaded_libraries() afterwards.
bool load_library(const std::string& name) { return ::dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL) != nullptr; }

// ---- windows ------------------------------------------------------------------------

bool several_windows() { return true; }
bool window_placing() { return true; }

#ifdef EMBER_X11_SHAPE
static int _ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Mapped without a raise and with a user time of 0, which window managers
// take as "do not focus"; with no window manager SDL gives the new window the
// keyboard itself, so the window that had it gets it back.
bool show_quietly(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    const Window xwindow = info.info.x11.window;
    Window had = None;
    int revert = RevertToParent;
    XGetInputFocus(display, &had, &revert);
    const bool other = had != None && had != PointerRoot && had != xwindow;
    const Atom user_time = XInternAtom(display, "_NET_WM_USER_TIME", False);
    const unsigned long zero = 0;
    XChangeProperty(display, xwindow, user_time, XA_CARDINAL, 32, PropModeReplace, (const unsigned char*)&zero, 1);
    // A new window starts above its siblings: it goes just below the one with
    // the keyboard (which a window manager may have framed, or which may be
    // gone: then the request fails, harmlessly).
    XSync(display, False);
    int (*before)(Display*, XErrorEvent*) = XSetErrorHandler(_ignore_x_error);
    if (other) {
        XWindowChanges below{};
        below.sibling = had;
        below.stack_mode = Below;
        XConfigureWindow(display, xwindow, CWSibling | CWStackMode, &below);
    }
    XMapWindow(display, xwindow);
    XSync(display, False);
    XSetErrorHandler(before);
    SDL_ShowWindow(window);
    if (other) {
        XSync(display, False);
        before = XSetErrorHandler(_ignore_x_error);
        XSetInputFocus(display, had, revert, CurrentTime);
        XSync(display, False);
        XSetErrorHandler(before);
    }
    return true;
}
#else
bool show_quietly(SDL_Window*) { return false; }
#endif

void persist_files() {}  // files are on disk once written
bool files_kept(std::string*) { return true; }

// ---- window transparency ------------------------------------------------------------
// On X11 the Shape extension does the work: click-through empties the window's
// input shape, and keying a colour sets its bounding shape to the region the
// engine computes from each presented picture. Other video drivers (Wayland,
// the dummy driver) have no such facility.

#ifdef EMBER_X11_SHAPE

bool window_layered(SDL_Window* window, bool layered, bool click_through) {
    x11_window_t x;
    if (!_x11_window(window, &x)) return false;
    if (layered && click_through) {
        XShapeCombineRectangles(x.display, x.window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    } else {
        _x11_reset_shape(x, ShapeInput);
    }
    if (!layered) _x11_reset_shape(x, ShapeBounding);
    XFlush(x.display);
    return true;
}

keying_t window_colour_key(SDL_Window* window, uint32_t, uint8_t alpha) {
    x11_window_t x;
    if (!_x11_window(window, &x)) return keying_t::unsupported;
    if (alpha == 255) {
        _x11_reset_shape(x, ShapeBounding);
        XFlush(x.display);
    }
    return keying_t::region;
}

void window_region(SDL_Window* window, const SDL_Rect* rects, size_t count) {
    x11_window_t x;
    if (!_x11_window(window, &x)) return;
    __xrects.clear();
    for (size_t i = 0; i < count; i++) {
        const SDL_Rect& r = rects[i];
        // X rectangles are 16-bit; windows are far smaller than that.
        if (r.w <= 0 || r.h <= 0 || r.x > 32767 || r.y > 32767) continue;
        __xrects.push_back(XRectangle{(short)r.x, (short)r.y, (unsigned short)std::min(r.w, 65535),
                                      (unsigned short)std::min(r.h, 65535)});
    }
    XShapeCombineRectangles(x.display, x.window, ShapeBounding, 0, 0, __xrects.data(), (int)__xrects.size(),
                            ShapeSet, Unsorted);
    XFlush(x.display);
}

#else

// Built without X11 (or with an SDL that lacks its driver): not supported.

bool window_layered(SDL_Window*, bool, bool) { return false; }
keying_t window_colour_key(SDL_Window*, uint32_t, uint8_t) { return keying_t::unsupported; }
void window_region(SDL_Window*, const SDL_Rect*, size_t) {}

#endif

// ---- internals -----------------------------------------------------------------------

// Watches the folder dir below the root (by index) and every folder below it,
// except the root's skipped folders. Symbolic links are not followed.
static void _watch_tree(size_t root, const std::string& dir) {
    const _watch_root_t& r = __watch_roots[root];
    for (const std::string& s : r.skip)
        if (s == dir) return;
    const std::string path = dir.empty() ? r.path : r.path + "/" + dir;
    const int wd = ::inotify_add_watch(__watch_fd, path.c_str(),
                                       IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE |
                                           IN_ONLYDIR);
    if (wd < 0) return;
    __watched[wd] = {root, dir};
    DIR* d = ::opendir(path.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string sub = dir.empty() ? name : dir + "/" + name;
        struct stat st;
        if (::lstat((r.path + "/" + sub).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) _watch_tree(root, sub);
    }
    ::closedir(d);
}

#ifdef EMBER_X11_SHAPE

// The X display and window behind an SDL window, when it is an X11 window on a
// server with the Shape extension.
static bool _x11_window(SDL_Window* window, x11_window_t* out) {
    if (!window) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    // Input shapes came with version 1.1 of the extension.
    if (info.info.x11.display != __shape_display) {
        int event_base = 0, error_base = 0, major = 0, minor = 0;
        __shape_display = info.info.x11.display;
        __shape_usable = XShapeQueryExtension(__shape_display, &event_base, &error_base) &&
                         XShapeQueryVersion(__shape_display, &major, &minor) &&
                         (major > 1 || (major == 1 && minor >= 1));
    }
    if (!__shape_usable) return false;
    out->display = info.info.x11.display;
    out->window = info.info.x11.window;
    return true;
}

// Back to the window's plain rectangle.
static void _x11_reset_shape(const x11_window_t& x, int kind) {
    XShapeCombineMask(x.display, x.window, kind, 0, 0, None, ShapeSet);
}

#endif

} // namespace ember::platform

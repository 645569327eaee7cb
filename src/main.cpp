// The host program: starts the engine, binds the default buttons, runs the
// game script's callbacks once per frame until the player quits.
#include "ember/audio.h"
#include "ember/console.h"
#include "ember/core.h"
#include "ember/debug.h"
#include "ember/gfx_internal.h"
#include "ember/input.h"
#include "ember/lua.h"
#include "ember/lua_lib.h"
#include "ember/time.h"

#include <SDL.h>
#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using ember::input::input_id;

namespace {

// ---- command line ------------------------------------------------------------

struct options_t {
    std::string game_dir;
    bool headless = false;
    long frames = -1;  // -1: until the player quits
    std::string screenshot;
    bool console = false;
};

const char* __usage =
    "usage: ember [options] [GAME_DIR]\n"
    "Runs the game in GAME_DIR (default: the current directory): its file \"script\",\n"
    "with \"config.txt\" read into the global config and the log written to \"log.txt\".\n"
    "\n"
    "options:\n"
    "  --headless          no window or sound device (SDL's dummy drivers)\n"
    "  --frames N          end the game after N frames, as require_exit() would\n"
    "  --screenshot FILE   save the screen as a PNG just before shutdown\n"
    "  --console           show the debug console over the game; typed commands run in it\n"
    "  --api               print the script API reference (markdown)\n"
    "  --help              show this help\n"
    "  --version           show the version\n";

// Returns -1 to go on, else the exit status to end with.
int _parse_args(int argc, char** argv, options_t& o) {
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "ember: %s needs a value\n%s", name, __usage);
                return nullptr;
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(__usage, stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("ember %s\n", EMBER_VERSION);
            return 0;
        } else if (a == "--api") {
            std::fputs(ember::lua::api_reference().c_str(), stdout);
            return 0;
        } else if (a == "--console") {
            o.console = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--frames") {
            const char* v = value("--frames");
            if (!v) return 2;
            char* end = nullptr;
            o.frames = std::strtol(v, &end, 10);
            if (*v == '\0' || *end != '\0' || o.frames < 0) {
                std::fprintf(stderr, "ember: --frames needs a number of frames\n%s", __usage);
                return 2;
            }
        } else if (a == "--screenshot") {
            const char* v = value("--screenshot");
            if (!v) return 2;
            o.screenshot = v;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "ember: unknown option '%s'\n%s", a.c_str(), __usage);
            return 2;
        } else if (o.game_dir.empty()) {
            o.game_dir = a;
        } else {
            std::fprintf(stderr, "ember: only one game folder may be given\n%s", __usage);
            return 2;
        }
    }
    return -1;
}

// ---- stopping a script that does not return -----------------------------------------
// SIGINT, SIGTERM and SIGHUP end the loop after the frame, like closing the
// window. A script stuck inside a callback never gets there, so a second
// signal, or a frame still unfinished two seconds after the first, ends the
// program at once with one error line. A window closed while a callback has
// run for two seconds does the same, where the interpreter still runs hooks
// (code the JIT compiled into a trace does not call them).

using steady = std::chrono::steady_clock;
constexpr auto __stuck_after = std::chrono::seconds(2);

volatile std::sig_atomic_t __signalled = 0;       // the first signal's number, 0 before
std::atomic<const char*> __running{nullptr};      // the callback running now
std::atomic<steady::rep> __running_since{0};      // when it was called
std::atomic<unsigned long> __frames_ended{0};
std::atomic<bool> __hooked{false};                // the close-watching hook is set
std::atomic<bool> __watchdog_quit{false};

// Writes the stop line to standard output and to the log, then ends the
// process. Only async-signal-safe calls: it runs in a signal handler, in the
// watchdog thread or in a hook while the main thread is stuck.
[[noreturn]] void _stop(int status) {
    char line[160] = "ERR Stopped: ";
    const char* who = __running.load();
    const char* what = who ? "the script did not return from " : "the frame did not end";
    std::strncat(line, what, sizeof line - std::strlen(line) - 2);
    if (who) std::strncat(line, who, sizeof line - std::strlen(line) - 2);
    std::strcat(line, "\n");
    size_t n = std::strlen(line);
    ssize_t ignored = ::write(STDOUT_FILENO, line, n);
    int fd = ::open("log.txt", O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) ignored = ::write(fd, line, n);
    (void)ignored;
    if (fd >= 0) ::close(fd);
    ::_exit(status);
}

void _on_signal(int sig) {
    if (__signalled) _stop(128 + __signalled);
    __signalled = sig;
}

// Runs in the main thread inside a callback that has run too long: looks for
// a closed window without taking the event from the queue.
void _watch_close(lua_State* L, lua_Debug*) {
    if (!__running.load() || !__hooked.load()) return;
    SDL_PumpEvents();
    SDL_Event events[16];
    int n = SDL_PeepEvents(events, 16, SDL_PEEKEVENT, SDL_QUIT, SDL_WINDOWEVENT);
    for (int i = 0; i < n; i++)
        if (events[i].type == SDL_QUIT ||
            (events[i].type == SDL_WINDOWEVENT && events[i].window.event == SDL_WINDOWEVENT_CLOSE))
            _stop(1);
    (void)L;
}

void _watchdog() {
    int seen_signal = 0;
    unsigned long frames_at_signal = 0;
    steady::time_point signal_time;
    while (!__watchdog_quit.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const steady::time_point now = steady::now();
        if (__signalled && !seen_signal) {
            seen_signal = __signalled;
            frames_at_signal = __frames_ended.load();
            signal_time = now;
        }
        if (seen_signal > 0) {
            if (__frames_ended.load() != frames_at_signal) seen_signal = -1;  // the loop got there
            else if (now - signal_time >= __stuck_after) _stop(128 + seen_signal);
        }
        const steady::time_point since{steady::duration(__running_since.load())};
        if (__running.load() && now - since >= __stuck_after && !__hooked.exchange(true) && ember::lua::__l)
            lua_sethook(ember::lua::__l, _watch_close, LUA_MASKCOUNT, 10000);
    }
}

// Calls a piece of the game under the watchdog's eye.
template <typename F>
void _guarded(const char* name, F&& run) {
    __running_since.store(steady::now().time_since_epoch().count());
    __running.store(name);
    run();
    __running.store(nullptr);
    if (__hooked.exchange(false) && ember::lua::__l) lua_sethook(ember::lua::__l, nullptr, 0, 0);
}

// ---- host ------------------------------------------------------------------------

// SDL falls back to a window nobody sees (its offscreen driver) when no
// display can be opened. Unless the user chose a driver, try the ones that
// show something, keep the first that opens, and say why none did.
std::string _find_display() {
    if (std::getenv("SDL_VIDEODRIVER")) {
        if (SDL_VideoInit(nullptr) != 0) return SDL_GetError();
        SDL_VideoQuit();
        return "";
    }
    std::string why;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); i++) {
        const char* name = SDL_GetVideoDriver(i);
        if (!std::strcmp(name, "offscreen") || !std::strcmp(name, "dummy") || !std::strcmp(name, "evdev")) continue;
        if (SDL_VideoInit(name) == 0) {
            SDL_VideoQuit();
            SDL_SetHint(SDL_HINT_VIDEODRIVER, name);
            return "";
        }
        if (!why.empty()) why += ", ";
        why += SDL_GetError();
    }
    return why.empty() ? "no video driver" : why;
}

// Runs "config.txt" as the expression assigned to the global config.
void _read_config() {
    std::string text = ember::debug::file("config.txt");
    if (!text.empty()) ember::lua::do_lua("config = " + text);
}

void _init() {
    const input_id defaults[] = {
        {ember::input::key, SDLK_r},          {ember::input::key, SDLK_LEFT},
        {ember::input::key, SDLK_RIGHT},      {ember::input::key, SDLK_UP},
        {ember::input::key, SDLK_DOWN},       {ember::input::key, SDLK_z},
        {ember::input::key, SDLK_x},          {ember::input::mouse_pos, 0},
        {ember::input::mouse_pos, 1},         {ember::input::mouse_btn, 8},
        {ember::input::mouse_btn, 10},        {ember::input::mouse_btn, 9},
    };
    const int ids[] = {666, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (int i = 0; i < 12; i++) ember::input::register_btn(ids[i], 0, defaults[i]);

    ember::lua::init_lua(true);
    ember::audio::load_game_sounds();
    _guarded("config.txt", _read_config);
    _guarded("script", [] { ember::lua::load_lua("script"); });
    _guarded("_init", [] { ember::lua::call_lua("_init"); });
}

void _update() {
    if (ember::input::btn(666, 0)) _guarded("config.txt", _read_config);
    _guarded("_update", [] { ember::lua::call_lua("_update"); });
    _guarded("the console", ember::debug::update_console);
}

void _draw() { _guarded("_draw", [] { ember::lua::call_lua("_draw"); }); }

void _shutdown() {
    ember::debug::log("main loop exit");
    _guarded("_shutdown", [] { ember::lua::call_lua("_shutdown"); });
    ember::debug::log("called _shutdown()");
    ember::lua::shutdown_lua();
    ember::debug::log("Shut down lua.");
}

} // namespace

int main(int argc, char** argv) {
    options_t opt;
    int status = _parse_args(argc, argv, opt);
    if (status >= 0) return status;

    if (!opt.game_dir.empty() && chdir(opt.game_dir.c_str()) != 0) {
        std::fprintf(stderr, "ember: cannot enter game folder '%s'\n", opt.game_dir.c_str());
        return 2;
    }
    if (opt.headless) {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    std::signal(SIGINT, _on_signal);
    std::signal(SIGTERM, _on_signal);
    std::signal(SIGHUP, _on_signal);
    // A closed standard output must not end the game: the log file goes on.
    std::signal(SIGPIPE, SIG_IGN);
    std::thread watchdog(_watchdog);
    const std::string no_display = _find_display();

    ember::init_ember("EMBER", 128, 128, 4);
    if (!no_display.empty()) {
        ember::debug::r_log("Could not open a display: " + no_display + "; run with --headless for no window");
        if (!opt.headless) {
            __watchdog_quit = true;
            watchdog.join();
            ember::shutdown_ember();
            return 1;
        }
    }
    ember::time::fpslimit(50);
    ember::input::register_btn(123, 0, input_id{ember::input::key, SDLK_ESCAPE});
    _init();
    if (opt.console) {
        ember::debug::init_console();
        ember::debug::show_console(true);
    }

    // --frames 0 runs no frame at all.
    for (long frame = 1; opt.frames != 0; frame++) {
        _update();
        _draw();
        if (opt.console) ember::debug::draw_console();
        ember::ember_step();
        __frames_ended++;
        if (__signalled || (opt.frames >= 0 && frame >= opt.frames)) ember::input::require_exit();
        if (ember::input::exit_required()) break;
        if (ember::input::btnp(123, 0)) break;
    }

    if (!opt.screenshot.empty()) ember::gfx::_screenshot(opt.screenshot);
    _shutdown();
    __watchdog_quit = true;
    watchdog.join();
    ember::shutdown_ember();
    return 0;
}

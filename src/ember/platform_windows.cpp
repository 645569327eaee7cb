#include "ember/platform.h"

#include <SDL_hints.h>
#include <SDL_syswm.h>

#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <direct.h>

namespace ember::platform {

static HWND _hwnd(SDL_Window* window);
static bool _on_disk(FILE* f);
static int _create_temp(const std::string& path, std::string& temp, bool text);
static std::string _temp_suffix();
static std::wstring _wide(const std::string& path);
static std::wstring _wide_text(const std::string& text);
static std::string _utf8(const wchar_t* text, size_t size);

void open_url(const std::string& url) {
    ShellExecuteW(NULL, L"open", _wide_text(url).c_str(), NULL, NULL, SW_SHOWNORMAL);
}

// ---- windows ------------------------------------------------------------------------

bool several_windows() { return true; }
bool window_placing() { return true; }

bool show_quietly(SDL_Window* window) {
    SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
    SDL_ShowWindow(window);
    SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "0");
    return true;
}

void persist_files() {}  // files are on disk once written
bool files_kept(std::string*) { return true; }

// ---- window transparency ------------------------------------------------------------
// Layered windows: the window system keys the colour out by itself.

bool window_layered(SDL_Window* window, bool layered, bool click_through) {
    HWND hwnd = _hwnd(window);
    if (!hwnd) return false;
    LONG style = GetWindowLongA(hwnd, GWL_EXSTYLE) & ~(WS_EX_LAYERED | WS_EX_TRANSPARENT);
    if (layered) style |= WS_EX_LAYERED;
    if (layered && click_through) style |= WS_EX_TRANSPARENT;
    SetWindowLongA(hwnd, GWL_EXSTYLE, style);
    return true;
}

keying_t window_colour_key(SDL_Window* window, uint32_t rgb, uint8_t alpha) {
    HWND hwnd = _hwnd(window);
    if (!hwnd) return keying_t::unsupported;
    const COLORREF colour = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    SetLayeredWindowAttributes(hwnd, colour, alpha, LWA_COLORKEY);
    return keying_t::native;
}

void window_region(SDL_Window*, const SDL_Rect*, size_t) {}

// ---- files -----------------------------------------------------------------------
// Paths are UTF-8 in the engine and UTF-16 at the system's calls (the narrow
// calls would read them in the ANSI code page), with the long-path prefix
// where a path is longer than the plain calls take.

FILE* open_regular(const std::string& path) {
    FILE* f = _wfopen(_wide(path).c_str(), L"rb");
    if (f && !_on_disk(f)) {
        std::fclose(f);
        f = nullptr;
    }
    return f;
}

read_t read_file(const std::string& path, std::string& out, bool text, uint64_t max) {
    out.clear();
    const std::wstring wide = _wide(path);
    FILE* f = _wfopen(wide.c_str(), text ? L"r" : L"rb");
    if (!f) {
        // A folder cannot be opened as a file here ("permission denied"): it is
        // not a regular file, as on other systems.
        const DWORD attrs = GetFileAttributesW(wide.c_str());
        if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) return read_t::not_regular;
        return read_t::cannot_open;
    }
    struct _stat64 st;
    if (!_on_disk(f) || _fstat64(_fileno(f), &st) != 0) {
        std::fclose(f);
        return read_t::not_regular;
    }
    if ((uint64_t)st.st_size > max) {
        std::fclose(f);
        return read_t::too_large;
    }
    // Text mode may deliver fewer characters than the size; the rest stays zero.
    try {
        out.assign((size_t)st.st_size, '\0');
    } catch (const std::bad_alloc&) {
        std::fclose(f);
        errno = ENOMEM;
        return read_t::failed;
    }
    std::fread(&out[0], 1, out.size(), f);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        out.clear();
        return read_t::failed;
    }
    return read_t::ok;
}

write_t replace_file(const std::string& path, const void* data, size_t size, bool text) {
    const std::wstring wide = _wide(path);
    struct _stat64 st;
    const bool exists = _wstat64(wide.c_str(), &st) == 0;
    if (exists && (st.st_mode & _S_IFMT) == _S_IFCHR) {  // a device such as NUL: written in place
        FILE* f = _wfopen(wide.c_str(), text ? L"w" : L"wb");
        if (!f) return write_t::failed;
        bool ok = std::fwrite(data, 1, size, f) == size;
        ok = std::fclose(f) == 0 && ok;
        return ok ? write_t::ok : write_t::failed;
    }
    if (exists && (st.st_mode & _S_IFMT) != _S_IFREG) return write_t::not_regular;
    std::string temp;
    int fd = _create_temp(path, temp, text);
    if (fd < 0) return write_t::failed;
    const char* p = (const char*)data;
    bool ok = true;
    while (ok && size > 0) {
        const unsigned part = size > (1u << 30) ? (1u << 30) : (unsigned)size;
        const int n = _write(fd, p, part);
        ok = n > 0;
        if (ok) p += n, size -= (size_t)n;
    }
    ok = ok && _commit(fd) == 0;
    ok = _close(fd) == 0 && ok;
    ok = ok && MoveFileExW(_wide(temp).c_str(), wide.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        const int e = errno;
        _wunlink(_wide(temp).c_str());
        errno = e;
    }
    if (ok) note_written(path);
    return ok ? write_t::ok : write_t::failed;
}

FILE* create_temp(const std::string& path, std::string& temp) {
    const int fd = _create_temp(path, temp, false);
    if (fd < 0) return nullptr;
    FILE* f = _fdopen(fd, "wb");
    if (!f) {
        const int e = errno;
        _close(fd);
        _wunlink(_wide(temp).c_str());
        errno = e;
    }
    return f;
}

FILE* open_log(const std::string& path, log_open_t* why) {
    const std::wstring wide = _wide(path);
    const DWORD attrs = GetFileAttributesW(wide.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
        *why = log_open_t::link;
        return nullptr;
    }
    FILE* f = _wfopen(wide.c_str(), L"w");
    if (!f) {
        *why = log_open_t::failed;
        return nullptr;
    }
    if (!_on_disk(f)) {
        std::fclose(f);
        *why = log_open_t::not_regular;
        return nullptr;
    }
    *why = log_open_t::ok;
    return f;
}

// ---- internals -----------------------------------------------------------------------

// A file on disk, not a pipe, console or other device.
static bool _on_disk(FILE* f) { return GetFileType((HANDLE)_get_osfhandle(_fileno(f))) == FILE_TYPE_DISK; }

// A name of our own beside path, created exclusively; the open descriptor,
// or -1 (errno set).
static int _create_temp(const std::string& path, std::string& temp, bool text) {
    for (int attempt = 0; attempt < 100; attempt++) {
        temp = path + ".tmp~" + _temp_suffix();
        const int fd = _wopen(_wide(temp).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_NOINHERIT | (text ? _O_TEXT : _O_BINARY),
                             _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Eight letters that differ between processes and between calls (and threads).
static std::string _temp_suffix() {
    static std::atomic<unsigned long long> count{0};
    unsigned long long x = (unsigned long long)GetCurrentProcessId() << 40 ^ GetTickCount64() ^ ++count << 48;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s(8, 'a');
    for (char& c : s) {
        c = letters[x % 36];
        x /= 36;
    }
    return s;
}


// The long-path prefix (\\?\) is taken only with a full path in backslashes,
// so a path near the plain limit (248 for folders) is made full first.
static std::wstring _wide(const std::string& path) {
    std::wstring wide = _wide_text(path);
    if (wide.compare(0, 4, L"\\\\?\\") == 0) return wide;
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, NULL, NULL);
    if (size < 248) return wide;
    std::wstring full(size, L'\0');
    const DWORD n = GetFullPathNameW(wide.c_str(), size, &full[0], NULL);
    if (n == 0 || n >= size) return wide;
    full.resize(n);
    if (full.size() < 248) return wide;
    if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

static std::wstring _wide_text(const std::string& text) {
    if (text.empty()) return L"";
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), NULL, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &wide[0], n);
    return wide;
}

static std::string _utf8(const wchar_t* text, size_t size) {
    if (size == 0) return "";
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, (int)size, NULL, 0, NULL, NULL);
    std::string utf8(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, (int)size, &utf8[0], n, NULL, NULL);
    return utf8;
}

static HWND _hwnd(SDL_Window* window) {
    if (!window) return NULL;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS) return NULL;
    return info.info.win.window;
}

// ---- files kept open -----------------------------------------------------------------

FILE* open_file(const std::string& path, bool write, bool* created, open_t* why) {
    if (created) *created = false;
    const std::wstring wide = _wide(path);
    int fd = -1;
    if (write) {
        fd = _wopen(wide.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        if (fd >= 0 && created) *created = true;
    }
    if (fd < 0 && (!write || errno == EEXIST))
        fd = _wopen(wide.c_str(), (write ? _O_RDWR : _O_RDONLY) | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        *why = open_t::failed;
        return nullptr;
    }
    FILE* f = _fdopen(fd, write ? "r+b" : "rb");
    if (!f) {
        _close(fd);
        *why = open_t::failed;
        return nullptr;
    }
    if (!_on_disk(f)) {
        std::fclose(f);
        *why = open_t::not_regular;
        return nullptr;
    }
    if (write) std::setvbuf(f, nullptr, _IONBF, 0);
    *why = open_t::ok;
    return f;
}

// The volume and file index name a file whatever path leads to it.
bool same_file(FILE* f, const std::string& path) {
    BY_HANDLE_FILE_INFORMATION a, b;
    if (!GetFileInformationByHandle((HANDLE)_get_osfhandle(_fileno(f)), &a)) return false;
    HANDLE h = CreateFileW(_wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool got = GetFileInformationByHandle(h, &b) != 0;
    CloseHandle(h);
    return got && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

bool file_size(FILE* f, uint64_t* size) {
    const __int64 n = _filelengthi64(_fileno(f));
    if (n < 0) return false;
    *size = (uint64_t)n;
    return true;
}

bool truncate_file(FILE* f, uint64_t size) { return _chsize_s(_fileno(f), (__int64)size) == 0; }

FILE* create_new(const std::string& path) {
    const int fd = _wopen(_wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    FILE* f = _fdopen(fd, "wb");
    if (!f) _close(fd);
    return f;
}

// ---- where things are ------------------------------------------------------------------

// The path as long as it is (the buffer grows until it holds it), without
// the long-path prefix.
std::string exe_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(NULL, &path[0], (DWORD)path.size());
        if (n == 0) return "";
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (path.size() >= 65536) return "";
        path.resize(path.size() * 2);
    }
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) path = L"\\\\" + path.substr(8);
    else if (path.compare(0, 4, L"\\\\?\\") == 0) path = path.substr(4);
    return _utf8(path.data(), path.size());
}

std::string current_dir() {
    const DWORD size = GetCurrentDirectoryW(0, NULL);
    std::wstring dir(size, L'\0');
    const DWORD n = size ? GetCurrentDirectoryW(size, &dir[0]) : 0;
    return n > 0 && n < size ? _utf8(dir.data(), n) : std::string();
}

std::string user_data_dir() {
    const wchar_t* appdata = _wgetenv(L"APPDATA");
    return appdata && appdata[0] ? _utf8(appdata, wcslen(appdata)) : "";
}

// Found by making a file there (gone again when closed): _access looks at the
// read-only attribute only, which says nothing about a folder, so a folder
// its permissions or its disk keep from writing would pass.
bool dir_writable(const std::string& path) {
    const DWORD attrs = GetFileAttributesW(_wide(path).c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) return false;
    for (int attempt = 0; attempt < 100; attempt++) {
        const std::string probe = path + "\\.ember-write-check.tmp~" + _temp_suffix();
        HANDLE h = CreateFileW(_wide(probe).c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW,
                               FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, NULL);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

bool make_dirs(const std::string& path) {
    for (size_t at = 1; at <= path.size(); at++) {
        if (at < path.size() && path[at] != '/' && path[at] != '\\') continue;
        const std::string part = path.substr(0, at);
        if (part.size() == 2 && part[1] == ':') continue;  // a drive
        if (_wmkdir(_wide(part).c_str()) != 0 && errno != EEXIST) return false;
    }
    const DWORD attrs = GetFileAttributesW(_wide(path).c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_absolute(const std::string& path) {
    return (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
           (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/'));
}

std::string system_name() { return "windows"; }

// ---- watching folders -------------------------------------------------------------------
// Not supported here: the development loop reloads on F5 only.

bool watch_folder(const std::string&, const std::vector<std::string>&) { return false; }
std::vector<std::string> watch_changes() { return {}; }
void unwatch_all() {}

// ---- programs and libraries ------------------------------------------------------------
// Packing for players is done on Linux; here these report nothing.

int run_program(const std::vector<std::string>&, std::string*, bool) { return -1; }
int run_program_into(const std::vector<std::string>&, FILE*, bool) { return -1; }
std::vector<loaded_library_t> loaded_libraries() { return {}; }
bool load_library(const std::string& name) { return LoadLibraryW(_wide(name).c_str()) != NULL; }

// ---- the process ---------------------------------------------------------------------

// Only this program on its console: Windows made the console for it.
void leave_own_console() {
    DWORD ids[2];
    if (GetConsoleProcessList(ids, 2) == 1) FreeConsole();
}

bool change_dir(const std::string& path) { return _wchdir(_wide(path).c_str()) == 0; }

// main's argv holds the arguments in the ANSI code page, which cannot spell
// every name: they are read again from the wide command line.
std::vector<std::string> arguments(int argc, char** argv) {
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide && count == argc) {
        for (int i = 0; i < count; i++) args.push_back(_utf8(wide[i], wcslen(wide[i])));
    } else {
        for (int i = 0; i < argc; i++) args.push_back(argv[i]);
    }
    if (wide) LocalFree(wide);
    return args;
}

void set_env_default(const char* name, const char* value) {
    if (!std::getenv(name)) _putenv_s(name, value);
}

// Windows has no hang-up or broken-pipe signal; a console's Ctrl+C and Ctrl+Break arrive as these.
// The console's close button, a log-off and a shutdown come as console events
// (on a thread of their own), not as signals: each is handed on as SIGTERM.
// Windows ends the process once the handler returns, so it waits there for
// the game's way out (_shutdown's ten seconds and more; Windows allows five
// for a closing console, then ends it anyway).
static void (*__stop_handler)(int) = nullptr;
static BOOL WINAPI _console_event(DWORD event) {
    if (event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) return FALSE;
    if (__stop_handler) __stop_handler(SIGTERM);
    Sleep(INFINITE);
    return TRUE;
}

void on_stop_signals(void (*handler)(int signal)) {
    std::signal(SIGINT, handler);
    std::signal(SIGTERM, handler);
    std::signal(SIGBREAK, handler);
    __stop_handler = handler;
    SetConsoleCtrlHandler(_console_event, TRUE);
}

void write_and_exit(const char* text, int fd, int status) {
    const unsigned n = (unsigned)std::strlen(text);
    int ignored = _write(1, text, n);
    if (fd >= 0) ignored = _write(fd, text, n);
    (void)ignored;
    _exit(status);
}

} // namespace ember::platform

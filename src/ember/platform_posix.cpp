// What POSIX systems do alike: files, folders and the process, for Linux and
// for the browser build (whose file system is emscripten's POSIX one).
#include "ember/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ember::platform {

static int _open_checked(const std::string& path, int flags, bool (*wanted)(mode_t));
static bool _write_all(int fd, const void* data, size_t size);
static int _create_temp(const std::string& path, std::string& temp);
static std::string _temp_suffix();

// ---- the process ---------------------------------------------------------------------

void leave_own_console() {}  // a terminal is never made for a program here

bool change_dir(const std::string& path) { return ::chdir(path.c_str()) == 0; }

std::string current_dir() {
    std::string dir(256, '\0');
    while (!::getcwd(&dir[0], dir.size())) {
        if (errno != ERANGE) return "";
        dir.resize(dir.size() * 2);
    }
    dir.resize(std::strlen(dir.c_str()));
    return dir;
}

std::vector<std::string> arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

void set_env_default(const char* name, const char* value) { ::setenv(name, value, 0); }

void write_and_exit(const char* text, int fd, int status) {
    const size_t n = std::strlen(text);
    ssize_t ignored = ::write(STDOUT_FILENO, text, n);
    if (fd >= 0) ignored = ::write(fd, text, n);
    (void)ignored;
    ::_exit(status);
}

// ---- files kept open -----------------------------------------------------------------

FILE* open_file(const std::string& path, bool write, bool* created, open_t* why) {
    const int flags = (write ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (created) *created = false;
    int fd = -1;
    if (write) {
        fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (fd >= 0 && created) *created = true;
    }
    if (fd < 0 && (!write || errno == EEXIST)) fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        *why = errno == EISDIR ? open_t::not_regular : open_t::failed;
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *why = open_t::not_regular;
        return nullptr;
    }
    FILE* f = nullptr;
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) f = ::fdopen(fd, write ? "r+b" : "rb");
    if (!f) {
        const int e = errno;
        ::close(fd);
        errno = e;
        *why = open_t::failed;
        return nullptr;
    }
    if (write) std::setvbuf(f, nullptr, _IONBF, 0);
    *why = open_t::ok;
    return f;
}

bool same_file(FILE* f, const std::string& path) {
    struct stat a, b;
    return ::fstat(::fileno(f), &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool file_size(FILE* f, uint64_t* size) {
    struct stat st;
    if (::fstat(::fileno(f), &st) != 0) return false;
    *size = (uint64_t)st.st_size;
    return true;
}

bool truncate_file(FILE* f, uint64_t size) { return ::ftruncate(::fileno(f), (off_t)size) == 0; }

FILE* create_new(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        const int e = errno;
        ::close(fd);
        errno = e;
    }
    return f;
}

// ---- where things are ------------------------------------------------------------------

bool dir_writable(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

// Folders made here are the user's own (0700), as the XDG rules ask.
bool make_dirs(const std::string& path) {
    struct stat st;
    for (size_t at = 1; at <= path.size(); at++) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_absolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// ---- files -----------------------------------------------------------------------
// Every open that might meet a pipe is non-blocking, and the kind of file is
// taken from the opened descriptor itself, so nothing can be swapped in
// between a check and the open.

static bool _is_regular(mode_t mode) { return S_ISREG(mode); }
static bool _is_char_device(mode_t mode) { return S_ISCHR(mode); }

FILE* open_regular(const std::string& path) {
    const int fd = _open_checked(path, O_RDONLY, _is_regular);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, "rb");
    if (!f) ::close(fd);
    return f;
}

read_t read_file(const std::string& path, std::string& out, bool, uint64_t max) {
    out.clear();
    int fd = _open_checked(path, O_RDONLY, _is_regular);
    if (fd == -1) return read_t::cannot_open;
    if (fd == -2) return read_t::not_regular;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return read_t::failed;
    }
    if ((uint64_t)st.st_size > max) {
        ::close(fd);
        return read_t::too_large;
    }
    try {
        out.assign((size_t)st.st_size, '\0');
    } catch (const std::bad_alloc&) {
        ::close(fd);
        errno = ENOMEM;
        return read_t::failed;
    }
    size_t got = 0;
    while (got < out.size()) {
        ssize_t n = ::read(fd, &out[got], out.size() - got);
        if (n == 0) break;  // the file shrank while being read
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            out.clear();
            errno = e;
            return read_t::failed;
        }
        got += (size_t)n;
    }
    ::close(fd);
    return read_t::ok;
}

write_t replace_file(const std::string& path, const void* data, size_t size, bool) {
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISCHR(st.st_mode)) {
        int fd = _open_checked(path, O_WRONLY, _is_char_device);
        if (fd < 0) return fd == -2 ? write_t::not_regular : write_t::failed;
        bool ok = _write_all(fd, data, size);
        int e = errno;
        if (::close(fd) != 0 && ok) ok = false, e = errno;
        errno = e;
        return ok ? write_t::ok : write_t::failed;
    }
    if (exists && !S_ISREG(st.st_mode)) return write_t::not_regular;

    std::string temp;
    int fd = _create_temp(path, temp);
    if (fd < 0) return write_t::failed;
    if (exists) ::fchmod(fd, st.st_mode & 0777);  // the replacement keeps the old file's permissions
    // Stored on disk before the rename, so that a full disk or a crash never
    // leaves a cut file under the target's name.
    bool ok = _write_all(fd, data, size) && ::fsync(fd) == 0;
    int e = errno;
    if (::close(fd) != 0 && ok) ok = false, e = errno;
    if (ok) {
        ok = ::rename(temp.c_str(), path.c_str()) == 0;
        e = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        errno = e;
        return write_t::failed;
    }
    note_written(path);
    return write_t::ok;
}

FILE* create_temp(const std::string& path, std::string& temp) {
    const int fd = _create_temp(path, temp);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        const int e = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        errno = e;
    }
    return f;
}

FILE* open_log(const std::string& path, log_open_t* why) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // ENXIO: a pipe that nobody reads.
        *why = errno == ELOOP ? log_open_t::link : errno == ENXIO ? log_open_t::not_regular : log_open_t::failed;
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *why = log_open_t::not_regular;
        return nullptr;
    }
    FILE* f = nullptr;
    if (::ftruncate(fd, 0) == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) f = ::fdopen(fd, "w");
    if (!f) {
        ::close(fd);
        *why = log_open_t::failed;
        return nullptr;
    }
    *why = log_open_t::ok;
    return f;
}

// ---- internals -----------------------------------------------------------------------

// Opens path without waiting on a pipe and keeps the descriptor only when
// wanted(kind) holds; then it blocks again as usual. -1 when the open failed
// (errno set), -2 when the kind is not wanted.
static int _open_checked(const std::string& path, int flags, bool (*wanted)(mode_t)) {
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !wanted(st.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -2;
    }
    return fd;
}

static bool _write_all(int fd, const void* data, size_t size) {
    const char* p = (const char*)data;
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        size -= (size_t)n;
    }
    return true;
}

// A name of our own beside path: created exclusively, so a file, link or pipe
// already there (another writer's, or one planted) is never used. The open
// descriptor, or -1 (errno set).
static int _create_temp(const std::string& path, std::string& temp) {
    for (int attempt = 0; attempt < 100; attempt++) {
        temp = path + ".tmp~" + _temp_suffix();
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Eight letters that differ between processes and between calls (and threads).
static std::string _temp_suffix() {
    static std::atomic<uint64_t> count{0};
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    uint64_t x = (uint64_t)::getpid() << 40 ^ (uint64_t)ts.tv_nsec ^ (uint64_t)ts.tv_sec << 20 ^ ++count << 48;
    // splitmix64 finaliser: neighbouring inputs give unrelated names.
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

} // namespace ember::platform

#include "edit.h"

#include "ember/audio.h"
#include "ember/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <filesystem>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace ember::edit {

static bool _holds_editors(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / "script", ec) && fs::is_directory(dir / "starter", ec);
}

// The folder the sound editor exports WAVs into (a script cannot make
// folders); packages leave it out. A game folder that cannot take it is
// still edited: the export then says why it failed.
static bool _make_exports(const fs::path& game) {
    std::error_code ec;
    fs::create_directory(game / "exports", ec);
    return true;
}

// One editor per game folder at a time: a second one would write its
// recovery file over the first one's. The lock file holds the pid of the
// editor that made it; one whose process is gone is stale and taken over.
static const char* const __lock_name = ".ember-edit-lock";
static std::string __lock_path;

static int _own_pid() {
#ifdef _WIN32
    return (int)GetCurrentProcessId();
#else
    return (int)getpid();
#endif
}

static bool _running(int pid) {
    if (pid <= 0) return false;
#ifdef _WIN32
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, (DWORD)pid);
    if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool alive = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return alive;
#else
    return kill(pid, 0) == 0 || errno == EPERM;
#endif
}

static void _unlock() {
    if (__lock_path.empty()) return;
    // Only a lock that still holds this run's pid is removed.
    int pid = 0;
    if (FILE* f = std::fopen(__lock_path.c_str(), "rb")) {
        if (std::fscanf(f, "%d", &pid) != 1) pid = 0;
        std::fclose(f);
    }
    if (pid == _own_pid()) std::remove(__lock_path.c_str());
    __lock_path.clear();
}

// Takes the game folder's lock; false with why when another editor holds it.
// A folder where no file can be made is edited unlocked (its saves fail and
// say so).
static bool _lock(const fs::path& game, std::string* why) {
    const std::string path = (game / __lock_name).string();
    for (int tries = 0; tries < 2; tries++) {
#ifdef _WIN32
        const int fd = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, 0644);
#else
        const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW, 0644);
#endif
        if (fd >= 0) {
            const std::string pid = std::to_string(_own_pid()) + "\n";
#ifdef _WIN32
            const bool wrote = _write(fd, pid.data(), (unsigned)pid.size()) == (int)pid.size();
            _close(fd);
#else
            const bool wrote = write(fd, pid.data(), pid.size()) == (ssize_t)pid.size();
            close(fd);
#endif
            if (!wrote) {
                std::remove(path.c_str());
                return true;
            }
            __lock_path = path;
            std::atexit(_unlock);
            return true;
        }
        if (errno != EEXIST) return true;
        int pid = 0;
        std::error_code ec;
        if (!fs::is_regular_file(fs::symlink_status(path, ec))) {
            *why = "'" + path + "' is in the way of the editors' lock (not a regular file); remove it to edit this game";
            return false;
        }
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            if (std::fscanf(f, "%d", &pid) != 1) pid = 0;
            std::fclose(f);
        }
        if (_running(pid)) {
            *why = "this game is open in another editor (process " + std::to_string(pid) +
                   "); close that one first, or remove '" + path + "' if it is not running";
            return false;
        }
        // Stale: its editor is gone.
        fs::remove(path, ec);
    }
    *why = "cannot take the editors' lock '" + path + "'";
    return false;
}

bool find_editors(std::string* dir, std::string* why) {
    if (const char* named = std::getenv("EMBER_EDITORS_DIR"); named && *named) {
        if (_holds_editors(named)) {
            *dir = named;
            return true;
        }
        *why = std::string("EMBER_EDITORS_DIR names '") + named + "', which holds no editors (script and starter/)";
        return false;
    }
    std::vector<fs::path> places;
    const std::string exe = platform::exe_path();
    if (!exe.empty()) places.push_back(fs::u8path(exe).parent_path() / "editors");
#ifdef EMBER_SOURCE_DIR
    places.push_back(fs::path(EMBER_SOURCE_DIR) / "editors");
#endif
    for (const fs::path& p : places)
        if (_holds_editors(p)) {
            *dir = p.string();
            return true;
        }
    *why = "no editors found beside the program";
#ifdef EMBER_SOURCE_DIR
    *why += " or in " EMBER_SOURCE_DIR "/editors";
#endif
    *why += "; set EMBER_EDITORS_DIR to their folder";
    return false;
}

static bool _prepare(const std::string& game_dir, const std::string& editors_dir, std::string* made, std::string* why);

bool prepare_game(const std::string& game_dir, const std::string& editors_dir, std::string* made, std::string* why) {
    return _prepare(game_dir, editors_dir, made, why) && _lock(fs::path(game_dir), why);
}

static bool _prepare(const std::string& game_dir, const std::string& editors_dir, std::string* made, std::string* why) {
    // The sound editor makes and saves sounds without a sound device too.
    audio::silent_without_device(true);
    std::error_code ec;
    const fs::path game(game_dir);
    const fs::path starter = fs::path(editors_dir) / "starter";
    if (fs::exists(game, ec)) {
        if (!fs::is_directory(game, ec)) {
            *why = "'" + game_dir + "' is not a folder";
            return false;
        }
        if (!fs::is_empty(game, ec)) return _make_exports(game);
        // An empty folder (made just for the game) gets the starter game too.
        fs::copy(starter, game, fs::copy_options::recursive, ec);
        if (ec) {
            *why = "cannot copy the starter game into '" + game_dir + "': " + ec.message();
            return false;
        }
    } else {
        // Copied into a fresh folder beside it, then renamed into place, so
        // that a failed copy never leaves half a game behind.
        // "newgame/" (as a shell completes it) names the folder newgame.
        fs::path target = fs::absolute(game, ec).lexically_normal();
        if (target.filename().empty()) target = target.parent_path();
        const fs::path parent = target.parent_path();
        if (!platform::make_dirs(parent.string())) {
            *why = "cannot make the folder '" + parent.string() + "'";
            return false;
        }
        // The staging folder is made here, under a name nothing else holds, so
        // only what this run made is ever removed.
        fs::path staging;
        for (int n = 0; n < 100 && staging.empty(); n++) {
            const fs::path tried = parent / (target.filename().string() + ".new-game" + (n ? "-" + std::to_string(n) : ""));
            if (fs::create_directory(tried, ec)) staging = tried;
        }
        if (staging.empty()) {
            *why = "cannot make a folder beside '" + game_dir + "' to build the game in";
            return false;
        }
        fs::copy(starter, staging, fs::copy_options::recursive, ec);
        if (!ec) fs::rename(staging, target, ec);
        if (ec) {
            const std::string reason = ec.message();
            fs::remove_all(staging, ec);
            *why = "cannot make the game folder '" + game_dir + "': " + reason;
            return false;
        }
    }
    *made = "Made a new game in '" + game_dir + "' (script, sheet.png, flags.txt, map.tmj).";
    return _make_exports(game);
}

} // namespace ember::edit

#include "ember/debug.h"

#include "ember/host_api.h"
#include "ember/platform.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

namespace ember::debug {

// Null while no log file is open; lines then reach standard output only.
static FILE* __log_file = nullptr;
static const char __hex[] = "0123456789ABCDEF";
// Where the log and relative writes go; "" for the working folder.
static std::string __write_dir;
static std::vector<void (*)(const std::string&)> __error_observers;  // in the order added
static void (*__on_abort)() = nullptr;  // shuts the engine down before abort() ends the process
static bool (*__line_filter)(const std::string&) = nullptr;

static std::string _in_write_dir(const std::string& path);

// ---- log ------------------------------------------------------------------

// False when the filter kept the line back.
static bool _write_line(const std::string& line) {
    if (__line_filter && !__line_filter(line)) return false;
    std::cout << line << '\n' << std::flush;
    if (__log_file) {
        std::fwrite(line.data(), 1, line.size(), __log_file);
        std::fputc('\n', __log_file);
        std::fflush(__log_file);
    }
    return true;
}

void log(std::string message) { _write_line("  . " + message); }
void w_log(std::string message) { _write_line(" !! " + message); }
void r_log(std::string message) {
    if (!_write_line("ERR " + message)) return;
    // A line an observer itself logs is not passed on again.
    static bool passing = false;
    if (!__error_observers.empty() && !passing) {
        passing = true;
        const auto observers = __error_observers;  // an observer may remove itself
        for (auto o : observers) o("ERR " + message);
        passing = false;
    }
}

void start_log(std::string path) {
    if (__log_file) std::fclose(__log_file);
    // Never through a link (a run would empty the file it points to) and
    // never into a pipe (the engine would wait for a reader).
    platform::log_open_t why = platform::log_open_t::failed;
    path = write_path(path);
    __log_file = platform::open_log(path, &why);
    log("Starting log.");
    switch (why) {
    case platform::log_open_t::ok: log("Writing to " + path); break;
    case platform::log_open_t::link:
        w_log("Couldn't create log file: " + path + " is a symbolic link; logging to standard output only.");
        break;
    case platform::log_open_t::not_regular:
        w_log("Couldn't create log file: " + path + " is not a regular file; logging to standard output only.");
        break;
    case platform::log_open_t::failed: r_log("Couldn't create log file."); break;
    }
}

void write_dir(std::string dir) { __write_dir = dir; }

std::string write_path(const std::string& path) {
    const std::string mapped = _in_write_dir(path);
    if (mapped == path) return path;
    // The write folder stands in for the working folder, sub-folders included.
    const size_t slash = path.find_last_of("/\\");
    std::error_code ec;
    if (slash != std::string::npos && slash > 0 &&
        std::filesystem::is_directory(std::filesystem::u8path(path.substr(0, slash)), ec))
        platform::make_dirs(__write_dir + "/" + path.substr(0, slash));
    return mapped;
}

int _log_descriptor() { return __log_file ? fileno(__log_file) : -1; }

void end_log() {
    log("Ending Log.");
    if (__log_file) std::fclose(__log_file);
    __log_file = nullptr;
}

// ---- hex ------------------------------------------------------------------

std::string hex(int n, bool bytewise, bool prefix) {
    // The value is taken as unsigned so that negative input terminates.
    uint32_t v = (uint32_t)n;
    std::string digits;
    do {
        if (bytewise) {
            digits.insert(0, 1, __hex[v & 0xF]);
            digits.insert(0, 1, __hex[(v >> 4) & 0xF]);
            v >>= 8;
        } else {
            digits.insert(0, 1, __hex[v & 0xF]);
            v >>= 4;
        }
    } while (v != 0);
    return prefix ? "0x" + digits : digits;
}

// ---- fatal stops ----------------------------------------------------------

void _set_abort_hook(void (*shutdown)()) { __on_abort = shutdown; }

void abort() {
    if (__on_abort) __on_abort();
    std::exit(1);
}

bool set_line_filter(bool (*keep)(const std::string& line)) {
    if (keep && __line_filter && __line_filter != keep) return false;
    __line_filter = keep;
    return true;
}

void add_error_observer(void (*observer)(const std::string& line)) {
    if (std::find(__error_observers.begin(), __error_observers.end(), observer) == __error_observers.end())
        __error_observers.push_back(observer);
}

void remove_error_observer(void (*observer)(const std::string& line)) {
    __error_observers.erase(std::remove(__error_observers.begin(), __error_observers.end(), observer),
                            __error_observers.end());
}

void abort(std::string message) {
    std::string line = "ABORT " + message;
    _write_line(line);
    abort();
}

void abort_brutal() { std::abort(); }

void (assert)(bool condition, std::string message) {
    if (!condition) abort("Assert Failed: " + message);
}

// ---- clipboard --------------------------------------------------------------

void clipboard(std::string text) { SDL_SetClipboardText(text.c_str()); }

std::string clipboard() {
    if (!SDL_HasClipboardText()) return "";
    char* text = SDL_GetClipboardText();
    std::string result = text ? text : "";
    SDL_free(text);
    return result;
}

// ---- files ----------------------------------------------------------------

bool file(std::string path, std::string data, std::string* why) {
    // Replaced whole through a fresh file beside it: a reader sees the old or
    // the new content, never a mix, and a failed write keeps the old file.
    const platform::write_t wrote = platform::replace_file(write_path(path), data.data(), data.size(), true);
    if (wrote != platform::write_t::ok) {
        const int e = errno;
        r_log("Could not create file '" + path + "'.");
        if (why) *why = wrote == platform::write_t::not_regular ? "not a regular file"
                        : e ? std::strerror(e) : "the file could not be written";
        return false;
    }
    // Written, but where files are stored later the last store failed: this
    // one may not be kept either (its store is tried all the same).
    std::string unkept;
    if (!platform::files_kept(&unkept)) {
        r_log("Could not store file '" + path + "': " + unkept + ".");
        if (why) *why = unkept;
        return false;
    }
    log("Successfully wrote '" + path + "'.");
    return true;
}

std::string file(std::string path) {
    // Only regular files are read: a pipe would wait for a writer, and a
    // directory or device has no meaningful size.
    std::string content;
    const std::string written = _in_write_dir(path);
    platform::read_t got = platform::read_t::cannot_open;
    if (written != path) got = platform::read_file(written, content, true);
    if (got != platform::read_t::ok) got = platform::read_file(path, content, true);
    if (got == platform::read_t::too_large) {
        r_log("Could not read file '" + path + "': it is larger than " + platform::max_read_text +
              ", the most the engine reads.");
        return "";
    }
    if (got != platform::read_t::ok) {
        w_log("Could not open file '" + path + "'.");
        return "";
    }
    log("Successfully read '" + path + "'.");
    return content;
}

// ---- internals --------------------------------------------------------------

static std::string _in_write_dir(const std::string& path) {
    if (__write_dir.empty() || path.empty() || platform::is_absolute(path)) return path;
    return __write_dir + "/" + path;
}

} // namespace ember::debug

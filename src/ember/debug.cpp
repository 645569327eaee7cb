#include "ember/debug.h"

#include "ember/core.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sys/stat.h>

namespace ember::debug {

static std::ofstream __log_file;
static const char __hex[] = "0123456789ABCDEF";

// ---- log ------------------------------------------------------------------

static void _write_line(const std::string& line) {
    std::cout << line << '\n' << std::flush;
    if (__log_file.is_open()) __log_file << line << '\n' << std::flush;
}

void log(std::string message) { _write_line("  . " + message); }
void w_log(std::string message) { _write_line(" !! " + message); }
void r_log(std::string message) { _write_line("ERR " + message); }

void start_log(std::string path) {
    if (__log_file.is_open()) __log_file.close();
    __log_file.clear();
    __log_file.open(path, std::ios::out | std::ios::trunc);
    log("Starting log.");
    if (__log_file.is_open()) log("Writing to " + path);
    else r_log("Couldn't create log file.");
}

void end_log() {
    log("Ending Log.");
    __log_file.close();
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

void abort() {
    ember::shutdown_ember();
    std::exit(1);
}

void abort(std::string message) {
    std::string line = "ABORT " + message;
    std::cout << line << '\n' << std::flush;
    if (__log_file.is_open()) __log_file << line << '\n' << std::flush;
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

void file(std::string path, std::string data) {
    // A regular file is replaced whole: the data goes to a temporary file
    // beside it that is renamed into place only once every byte is written,
    // so a full disk never leaves a truncated file. Anything else that exists
    // (a device, a pipe) is written in place.
    struct stat st;
    bool in_place = ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    std::string target = in_place ? path : path + ".tmp~";
    FILE* f = std::fopen(target.c_str(), "w");
    if (!f) {
        r_log("Could not create file '" + path + "'.");
        return;
    }
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (!in_place) {
        if (ok) ok = std::rename(target.c_str(), path.c_str()) == 0;
        if (!ok) std::remove(target.c_str());
    }
    if (!ok) {
        r_log("Could not create file '" + path + "'.");
        return;
    }
    log("Successfully wrote '" + path + "'.");
}

std::string file(std::string path) {
    // Only regular files are read: a directory or a device would report a
    // meaningless size.
    struct stat st;
    FILE* f = nullptr;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) f = std::fopen(path.c_str(), "r");
    if (!f) {
        w_log("Could not open file '" + path + "'.");
        return "";
    }
    std::string content;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    if (size < 0) {
        std::fclose(f);
        w_log("Could not open file '" + path + "'.");
        return "";
    }
    content.assign((size_t)size, '\0');
    size_t got = std::fread(content.data(), 1, content.size(), f);
    (void)got;  // a short read leaves zero bytes at the end, as text mode may
    std::fclose(f);
    log("Successfully read '" + path + "'.");
    return content;
}

} // namespace ember::debug

// Log, hexadecimal text, fatal stops, clipboard and whole-file helpers.
#pragma once
#include <string>

namespace ember::debug {

// Log lines: a four-character level prefix, the message, a line feed; written
// to standard output and to the log file, each flushed at once.
void log(std::string message);    // "  . "
void w_log(std::string message);  // " !! "
void r_log(std::string message);  // "ERR "

void start_log(std::string path);
void end_log();
// The open log file's descriptor, -1 without one: for a last line written
// where no stream may be used (a signal handler, another thread).
int _log_descriptor();

// The folder where the log file and the files a game writes by relative path
// go ("", the default: the working folder). A relative read looks there first,
// then in the working folder, so a game's own files stay readable.
void write_dir(std::string dir);
// Where a write by path goes: a relative path inside the write folder, where a
// sub-folder the working folder has is made when missing; any other path as it is.
// Every writer of files a game asks for (or a capture key makes) goes through it.
std::string write_path(const std::string& path);

// Upper-case hexadecimal digits of n taken as an unsigned 32-bit value;
// bytewise gives two digits per byte.
std::string hex(int n, bool bytewise, bool prefix);

[[noreturn]] void abort();  // shuts the engine down (the hook its start sets), exits with 1
void _set_abort_hook(void (*shutdown)());
[[noreturn]] void abort(std::string message);
[[noreturn]] void abort_brutal();
// Parenthesised so the C library's assert macro never expands here; call it
// as (debug::assert)(condition, message) where <cassert> may be included.
void (assert)(bool condition, std::string message);

void clipboard(std::string text);
std::string clipboard();

// Writes data as the whole file at path; false with *why (the system's reason) when it could not.
bool file(std::string path, std::string data, std::string* why = nullptr);
std::string file(std::string path);

} // namespace ember::debug

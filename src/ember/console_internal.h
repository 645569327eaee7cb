// Inside the debug console: its state and the prompt's input step, for the
// host and tests.
#pragma once
#include "ember/console.h"

#include <string>
#include <vector>

namespace ember::debug {

extern bool __console;                            // shown and active
extern std::vector<std::string> __console_lines;  // the last 1,000, oldest first, one screen width at most
extern std::string __input;                       // the command being typed
extern int __scroll_y;                            // first line drawn

void _console_input(std::string text);  // typed text, as the text-input event delivers it

// Hooks for a host that wants more from the console; both null by default.
extern void (*__error_line)(const std::string& line);       // each error line the log writes, prefix included
extern void (*__run_command)(const std::string& command);  // runs a typed command in place of do_lua
void _print_lines(const std::string& text);  // prints text line by line, tabs as two spaces

} // namespace ember::debug

// Inside the debug console: its state and the prompt's input step, for the
// host and tests.
#pragma once
#include "ember/console.h"
#include "ember/host_api.h"

#include <string>
#include <vector>

namespace ember::debug {

extern bool __console;                            // shown and active
extern std::vector<std::string> __console_lines;  // the last 1,000, oldest first, one screen width at most
extern std::string __input;                       // the command being typed
extern int __scroll_y;                            // first line drawn

void _console_input(std::string text);  // typed text, as the text-input event delivers it

// The command runner the script host installs (do_lua); a host's own
// runner (set_command_runner) goes first.
extern void (*__default_command)(const std::string& command);

} // namespace ember::debug

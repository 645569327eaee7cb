// The debug console: scrolling text lines and a command prompt drawn over the
// screen; a command confirmed with Enter runs as script code.
#pragma once
#include <string>
#include <vector>

namespace ember::debug {

extern bool __console;                          // shown and active
extern std::vector<std::string> __console_lines;  // the last 1,000, oldest first, one screen width at most
extern std::string __input;                     // the command being typed
extern int __scroll_y;                          // first line drawn

void init_console();
void show_console(bool show);
void show_logs(int);
void console_print(std::string text);
void console_print(std::string text, int);
void update_console();
void draw_console();
void _console_input(std::string text);

} // namespace ember::debug

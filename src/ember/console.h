// The debug console: scrolling text lines and a command prompt drawn over the
// screen; commands run as script code.
#pragma once
#include <string>

namespace ember::debug {

void console_print(std::string text);
void console_print(std::string text, int);
void update_console();

} // namespace ember::debug

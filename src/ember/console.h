// The debug console: scrolling text lines and a command prompt drawn over the
// screen; a command confirmed with Enter runs as script code.
#pragma once
#include <string>

namespace ember::debug {

void init_console();                        // registers the console's keys and buttons
void show_console(bool show);               // shows or hides the console
void show_logs(int);                        // shows the console; the argument is unused
void console_print(std::string text);       // adds a line
void console_print(std::string text, int);  // the same; the second argument is unused
void update_console();                      // reads the prompt's keys, once per frame
void draw_console();                        // draws the console over the screen

} // namespace ember::debug

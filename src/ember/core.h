// Engine lifecycle: start-up, one frame step, shutdown, and system helpers.
#pragma once
#include <string>

namespace ember {

// The window every game starts with, and the chunk that holds the engine's own
// memory (fonts, the built-in sheet, the main window's screen).
inline constexpr const char* main_window = "__ember__";
inline constexpr const char* reserved_chunk = "_ember_";

void init_ember(std::string title, unsigned int w, unsigned int h, unsigned int scale);
void ember_step();
void shutdown_ember();

int sysbat(bool* on_battery, int* seconds_left);
void syscur(bool show);
bool syscur();
void url(std::string url);

} // namespace ember

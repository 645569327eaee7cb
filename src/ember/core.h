// Engine lifecycle: start-up, one frame step, shutdown, and system helpers.
#pragma once
#include "ember/gfx.h"     // main_window
#include "ember/memory.h"  // reserved_chunk

#include <string>

namespace ember {

void init_ember(std::string title, unsigned int w, unsigned int h, unsigned int scale);
void ember_step();
void shutdown_ember();

int sysbat(bool* on_battery, int* seconds_left);
void syscur(bool show);
bool syscur();
void url(std::string url);

} // namespace ember

// The game's run as a host drives it: the engine started, the game's
// callbacks once per frame, a reload of the development loop, the end. The
// host calls frame() until it answers false, then finish(): the desktop
// program in a plain loop, a browser from its per-frame callback, a test
// step by step. Each step returns; a step that ends in a reload shuts the
// game down and the next step starts it afresh.
#pragma once
#include "host/pack.h"

#include <string>

namespace ember::host {

struct run_options_t {
    pack::game_info_t game;   // title, icon and notes for every start
    bool headless = false;    // no display is needed
    std::string no_display;   // why no display could be opened ("" when one was)
    long frames = -1;         // end after this many frames; -1: until the player quits
    std::string screenshot;   // saved as the run ends ("": none)
    std::string gif;          // the whole run recorded ("": none)
    unsigned capture_scale = 0;  // 0: the window's
    bool console = false;        // the debug console over the game
    bool dev = false;            // the development loop is on (its console starts first)
    bool escape_quits = true;    // Escape ends the game (not in a browser, where it is the page's)
};

// Before the first step. The process's watch (start_guard), the display
// (find_display) and the development loop (dev::start) are the caller's.
void start(const run_options_t& options);
// One step: the game started (first step, or after a reload) and one frame of
// it run at its pace. False once the run has ended; the engine is shut down then.
bool frame();
// After the last step: stops the development loop and any recording or
// replay; the exit status (1 when a capture asked for was not saved, a replay
// diverged or no display could be opened).
int finish();

} // namespace ember::host

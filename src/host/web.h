// The run in a browser: the page calls no loop of ours, so each frame is a
// timer callback that runs one step of the run and sets the next one for the
// moment the frame's pace asks. What the page shows besides the canvas (the
// frame count, error lines, the end) reaches it through Module's hooks.
#pragma once
#include "host/run.h"

namespace ember::host {

// Starts the run (host/run.h) driven by the browser and returns at once; the
// game's log and saves go to the page's stored folder. Built for the browser only.
void run_in_browser(const run_options_t& options);

} // namespace ember::host

// Capture (an extension of the host): screenshots and GIF recordings of the
// main window as presented, and the last ten seconds always at hand.
//
// Every frame the main window's 8-bit screen and its presented palette are
// copied (a few microseconds at 128 x 128); GIFs are encoded with giflib on a
// worker thread (or, built without threads, on the game thread a slice every
// frame) and PNGs with LodePNG. Files without a given name go to the
// folder "captures" of the game folder, named after the game folder and the
// local time, never over an existing file. Files are written beside their
// final name and renamed once complete.
#pragma once
#include "ember/host_api.h"  // max_scale, the script calls

#include <cstdint>
#include <string>

namespace ember::capture {

// The default's limit for GIFs (the largest scale, max_scale, is in host_api.h).
constexpr unsigned max_gif_default_scale = 4;
// The last-seconds buffer: how long it reaches back and its memory limit.
constexpr double last_seconds = 10.0;
constexpr size_t max_ring_bytes = 64u << 20;
// Frames waiting for the GIF encoder; past this the recording drops frames
// (the frame before them is shown longer, so the timing stays right).
constexpr size_t max_queue_bytes = 32u << 20;

// ---- lifetime ----------------------------------------------------------------------
// After the engine has started: starts the GIF encoder (its thread, unless it
// encodes in slices), hooks the notice into the main window's presentation
// and makes the script globals work. scale 0: captures follow the window's
// integer scale (GIFs at most 4).
void init(unsigned scale = 0);
// Finishes the recordings, waits for the encoder and logs what it reported.
// False when the recording of the whole run (record_run) was not saved.
bool shutdown();
// Once per frame, after the main window was presented: encodes a slice when
// encoding in slices, takes the frame into the last-seconds buffer and a
// running recording, logs encoder results.
void frame();

// ---- captures ----------------------------------------------------------------------
// path "" picks a new name in "captures"; scale 0 the default. True when saved.
bool screenshot(const std::string& path = "", unsigned scale = 0);
// Starts a recording, beginning with the frame shown now. False (and one
// logged error) when one is running or the file cannot be created.
bool record(const std::string& path = "", unsigned scale = 0);
// Stops the recording; the encoder finishes the file and logs its path. False
// when none was running.
bool stop();
bool recording();
// Records the whole run (--gif) at the default scale, beside any recording
// that record() starts; shutdown() ends it. False (and one logged error) when
// the file cannot be created.
bool record_run(const std::string& path);
// Saves the last-seconds buffer as a GIF; false when it holds no frame.
bool save_last_seconds(const std::string& path = "", unsigned scale = 0);
// Waits until the encoder has finished everything handed to it so far, then
// logs its results (tests, and the end of the run).
void flush();

// ---- host keys ----------------------------------------------------------------------
void key_screenshot();    // F6
void key_record();        // F8: starts or stops
void key_last_seconds();  // F9

// The script globals reach this feature through capture::__script_calls
// (ember/host_api.h), which init() sets and shutdown() clears.

// How GIFs are encoded: on a worker thread, or in slices on the game thread,
// as built without threads (EMBER_THREADS off): then frame() encodes for about
// __slice_us microseconds (at least one screen row of a frame), and flush()
// and shutdown() finish what is left. Both write the same bytes. Tests encode
// in slices in a threaded build by setting __sliced before init().
extern bool __sliced;
extern int64_t __slice_us;

// The largest image a capture writes, in pixels (2^28); GIFs lower their
// scale to stay within it, screenshots fail. Tests lower it.
extern uint64_t __max_pixels;

} // namespace ember::capture

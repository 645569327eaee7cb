// The host layer: what the host program adds around the engine. Its own keys
// in the reserved button range, the main window and the reserved chunk by
// name, finding a display, stopping a script that does not return, and
// pictures of the main window. Host features (capture, the development loop,
// replays) build on these.
#pragma once
#include "ember/core.h"
#include "ember/input.h"

#include <string>
#include <vector>

namespace ember::host {

// ---- names ------------------------------------------------------------------------
using ember::main_window;     // "__ember__"
using ember::reserved_chunk;  // "_ember_"

// Buttons of player 0 the host binds. Escape and R keep their historic numbers
// (scripts may read them); every other host key lives in the reserved range.
constexpr int button_quit = 123;           // Escape: the loop ends after the frame
constexpr int button_reload_config = 666;  // R: config.txt is read again while held
enum key_t : int {
    key_first = input::reserved_buttons + 0x100,  // below: the console's keys
    key_fullscreen = key_first,
    key_fullscreen_alt,
    key_screenshot,
    key_record,
    key_last_seconds,
    key_reload,
    key_overlay,
};

// ---- host keys ----------------------------------------------------------------------
// Binds host key `key` (one of key_t) of player 0 to inputs; run_keys calls
// its action in every frame the key is pressed. Binding a key again replaces
// its inputs and action.
void bind_key(int key, std::vector<input::input_id> inputs, void (*action)());
void run_keys();  // once per frame, after the input pass

// ---- display ------------------------------------------------------------------------
// Chooses the first video driver that shows a window (unless the user chose
// one) before the engine starts; returns why none could, or "".
std::string find_display();
// Whether the main window is shown on a display; *driver: the video driver in use.
bool window_shown(std::string* driver);

// ---- stopping a script that does not return --------------------------------------------
// SIGINT, SIGTERM and SIGHUP ask the loop to end after the frame. A script
// stuck inside a callback never gets there: a second signal, or a frame still
// unfinished two seconds after the first, ends the program at once with one
// error line ("Stopped: the script did not return from {callback}") and
// status 128 + the signal. The piece named "_shutdown" (the game's way out,
// where it saves) has ten seconds instead, counted from the later of the
// signal and its start; a second signal still ends it at once. A window closed while a callback has run for two
// seconds does the same (status 1) where the interpreter runs hooks, which it
// does for calls of classic engine globals; a loop the JIT compiled whole
// calls none and is stopped by signals only.
// Built without threads (EMBER_THREADS off) a count hook on the script keeps
// these times instead of a watchdog thread, so only a stuck script is seen:
// under LuaJIT, a loop the JIT compiled whole is stopped by a second signal
// only. A hook the host set for itself (the development loop's time limit) is
// left in place either way; it ends a long call on its own.
void start_guard();                             // before the engine starts
void stop_guard();                              // before the engine shuts down
bool stop_requested();                          // a stop signal has arrived
void frame_ended();                             // the loop reached the end of a frame
void log_started();                             // the engine's log is open: stop lines go there too
void guarded(const char* name, void (*run)());  // runs a piece of the game under watch

// ---- pictures -----------------------------------------------------------------------
// Saves the main window's screen as shown (palette and presentation swap
// applied) as a PNG at path, each pixel a scale x scale block; false (and a
// logged error) on failure.
bool screenshot(const std::string& path, unsigned scale = 1);

} // namespace ember::host

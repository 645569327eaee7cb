// The development loop: the game folder watched and the game started afresh
// when a file of it is saved (or F5 is pressed), script errors shown over the
// window instead of only logged, a time limit on every callback, a console
// that shows error lines and the values of typed expressions, and a
// performance overlay (F3). All of it is off unless the host switches it on.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace ember::dev {

// Once, before the first start of the game: dev turns the loop on (watching
// the current folder), overlay shows the performance overlay from the start.
void start(bool dev, bool overlay);
void stop();  // at exit: the watch ends
bool on();

// Around every start of the game: lua_started right after the script host
// starts (before any script runs), game_started once the game's _init has run,
// game_ending before the engine shuts down.
void lua_started();
void game_started();
void game_ending();

// Around every call into the script: enter starts its time limit, leave
// takes its error, which in the loop stops the game's callbacks and shows it.
void enter();
void leave();
bool failed();  // the game's callbacks are stopped by an error

// Once per frame after the host keys ran: scrolling, copying, and whether the
// game is to start afresh now.
bool frame();

// ---- parts, public for tests ----------------------------------------------------------
// Whether a change to the file at path (relative to the game folder) counts.
bool counts(const std::string& path);
// Splits text into lines at most width wide, at spaces where it can, at any
// character where a word is too long; advance gives a character's width.
std::vector<std::string> wrap(const std::string& text, int width, const std::function<int(unsigned char)>& advance);
// The error as the view shows it: at most 16 KiB of it, then how much more
// the log holds; "" while the game runs.
const std::string& shown_error();
// Names of the global functions that look like misspelt callbacks, each with
// the callback meant, as "name (_callback?)".
std::vector<std::string> near_callbacks(const std::vector<std::string>& globals);

} // namespace ember::dev

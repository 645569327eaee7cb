/*
 * Brings the engine up, advances it by frames and takes it down, calling the gfx, input, time,
 * audio and memory modules in a fixed order. init_ember comes first, then ember_step for each
 * frame; shutdown_ember runs at the end or through the abort hook. The other functions are thin
 * wrappers over SDL and the platform layer.
 */
#include "ember/core.h"

#include "ember/audio.h"
#include "ember/debug.h"
#include "ember/gfx.h"
#include "ember/window.h"
#include "ember/input.h"
#include "ember/math.h"
#include "ember/memory.h"
#include "ember/platform.h"
#include "ember/time.h"

#include <SDL.h>

#include <cstdio>

namespace ember {

void init_ember(std::string title, unsigned int w, unsigned int h, unsigned int scale) {
    (void)title; (void)w; (void)h; (void)scale;
    debug::start_log("log.txt");
    // Set before the systems start, so a debug::abort() during start-up also runs shutdown_ember
    // before exiting with 1.
    debug::_set_abort_hook(shutdown_ember);
    debug::log("Initializing EMBER.");
    debug::log("Using SDL " + std::to_string(SDL_MAJOR_VERSION) + "." + std::to_string(SDL_MINOR_VERSION) +
               "." + std::to_string(SDL_PATCHLEVEL));
    // Software rendering presents straight to the window unless the user
    // asked otherwise; through OpenGL it costs time and memory for nothing.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK);
    memory::newchk(163840, reserved_chunk);
    gfx::init_gfx(w, h, scale);
    gfx::wintitle(title);
    SDL_CaptureMouse(SDL_TRUE);
    input::init_input();
    time::init_time();
    audio::init_audio(1.0f, 1.0f);

    int sec = 0, min = 0, hour = 0, mday = 0, mon = 0, year = 0;
    time::ltime(&sec, &min, &hour, &mday, &mon, &year, nullptr);
    // Unsigned, so a large sum wraps instead of overflowing. Different times can share a seed: 0
    // min 10 s and 1 min 0 s both add 10.
    math::srand((int)((uint32_t)sec + (uint32_t)min * 10u + (uint32_t)hour * 100u + (uint32_t)mday * 1000u +
                      (uint32_t)mon * 10000u + (uint32_t)year * 100000u));
    debug::log("All systems initialized.");
    debug::log("");
}

void ember_step() {
    gfx::flip(main_window);
    time::update_time();
    input::update_input();
}

void shutdown_ember() {
    debug::log("");
    debug::log("Initiating shutdown.");
    gfx::shutdown_gfx();
    input::shutdown_input();
    audio::shutdown_audio();
    memory::freemem();
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%f", time::t());
    debug::log(std::string("Application ran for ") + seconds + " seconds.");
    SDL_Quit();
    debug::log("All systems shut down.");
    // Closed last, so that the shutdown lines above still reach the file.
    debug::end_log();
}

// Returns the charge in percent, -1 when SDL cannot tell; *seconds_left is likewise -1 when
// unknown. Either pointer may be null.
int sysbat(bool* on_battery, int* seconds_left) {
    int secs = -1, pct = -1;
    SDL_PowerState state = SDL_GetPowerInfo(&secs, &pct);
    if (on_battery) *on_battery = state == SDL_POWERSTATE_ON_BATTERY;
    if (seconds_left) *seconds_left = secs;
    return pct;
}

void syscur(bool show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }
// SDL_QUERY reads the cursor state without changing it.
bool syscur() { return SDL_ShowCursor(SDL_QUERY) != 0; }

void url(std::string url) { platform::open_url(url); }

} // namespace ember

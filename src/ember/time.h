// Frame clock: pacing to a frame budget, delta time, frame-rate averages and
// calendar time.
#pragma once
#include <cstdint>

namespace ember::time {

void init_time();
void update_time();
void fpslimit(unsigned int fps);

double t();
double dt();
void sleep(float seconds);
void freeze(float seconds);
double fps();
double aft();

void ltime(int* sec, int* min, int* hour, int* mday, int* mon, int* year, int* wday);
void gtime(int* sec, int* min, int* hour, int* mday, int* mon, int* year, int* wday);

// The millisecond clock and the sleep behind every operation above: SDL's
// ticks and delay unless replaced (tests drive the pacing with given ticks).
struct clock_source_t {
    uint32_t (*ticks)();
    void (*delay)(uint32_t ms);
};
void _set_clock(clock_source_t clock);
// The two 64-frame histories in milliseconds (work before the wait, whole
// frame) and the slot of the latest entry, for the host's overlay.
void _histories(const uint32_t** work, const uint32_t** full, int* latest);
clock_source_t _sdl_clock();

} // namespace ember::time

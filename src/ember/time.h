// Frame clock: pacing to a frame budget, delta time, frame-rate averages and
// calendar time.
#pragma once
#include <cstdint>

namespace ember::time {

void init_time();
void update_time();
void fpslimit(unsigned int fps);
// Unpaced: the clocks move only by the frames and the script's waits, never
// by the wall clock. Each frame takes exactly its budget (1/50 s when the rate
// is not limited), a wait passes at once and adds its time, and nothing
// sleeps. The clock starts at zero with init_time. For runs whose result must
// not depend on the machine's speed (headless tests); off by default.
void set_unpaced(bool on);
bool unpaced();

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
// The calendar behind ltime and gtime, in seconds since 1970: the system's
// unless replaced (recordings keep it in step with the clock); null restores it.
void _set_calendar(int64_t (*now)());
// Empties both frame histories, as at program start (init_time keeps them).
void _clear_history();

} // namespace ember::time

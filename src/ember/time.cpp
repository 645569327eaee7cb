/*
 * Paces frames and keeps time on a replaceable millisecond clock. Each update_time measures the
 * work since the previous frame mark, waits out what is left of the budget set by fpslimit, then
 * sets the delta time and one slot in each of two 64-entry rings, which fps and aft average.
 * init_time sets the first mark, so it has to run before the first update_time. ltime and gtime
 * stand apart and read the calendar.
 */
#include "ember/time.h"

#include "ember/debug.h"

#include <SDL.h>

#include <cmath>
#include <ctime>

namespace ember::time {

static uint32_t _sdl_ticks() { return SDL_GetTicks(); }
static void _sdl_delay(uint32_t ms) { SDL_Delay(ms); }

static clock_source_t __clock = {_sdl_ticks, _sdl_delay};
// The unpaced clock: milliseconds moved only by the waits asked of it.
static bool __unpaced = false;
static uint32_t __unpaced_now = 0;
static uint32_t _unpaced_ticks() { return __unpaced_now; }
static void _unpaced_delay(uint32_t ms) { __unpaced_now += ms; }
// Without a frame limit an unpaced frame still takes time, as at 50 fps.
static const uint32_t __unlimited_unpaced_frame = 20;
static int64_t (*__calendar)() = nullptr;  // null: the system's calendar
static uint32_t __last_time = 0;
static uint32_t __frame_time = 0;
static double __ddelta_time = 0.033;
static int __ft_idx = 0;
static uint32_t __real_frame_time_buffer[64] = {};
static uint32_t __frame_time_buffer[64] = {};

// The tick count is scaled by 0.001 rounded to single precision, as a float
// constant, but the product is formed in double precision.
static const double __ms_to_s = (double)0.001f;

void init_time() {
    if (__unpaced) __unpaced_now = 0;
    __last_time = __clock.ticks();
    __frame_time = 0;
    __ddelta_time = 0.033;
    debug::log("Time system initialized.");
    if (__unpaced) debug::log("Frames are unpaced: the clock moves by each frame's budget, not by the wall clock.");
}

void update_time() {
    uint32_t now = __clock.ticks();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFFB to 5 is 10 ms.
    uint32_t elapsed = now - __last_time;
    __ft_idx = (__ft_idx + 1) & 63;
    __real_frame_time_buffer[__ft_idx] = elapsed;
    const uint32_t budget = __frame_time == 0 && __unpaced ? __unlimited_unpaced_frame : __frame_time;
    if (elapsed < budget) {
        __clock.delay(budget - elapsed);
        // The clock is read again because a delay may overrun; the overrun then counts in this
        // frame's delta time.
        now = __clock.ticks();
        elapsed = now - __last_time;
    }
    __last_time = now;
    __frame_time_buffer[__ft_idx] = elapsed;
    __ddelta_time = elapsed * 0.001;
}

void _histories(const uint32_t** work, const uint32_t** full, int* latest) {
    *work = __real_frame_time_buffer;
    *full = __frame_time_buffer;
    *latest = __ft_idx;
}

// Whole milliseconds, rounded down: 60 fps gives a budget of 16 ms, and rates above 1000 give 0,
// the same as no limit.
void fpslimit(unsigned int fps) { __frame_time = fps == 0 ? 0 : 1000u / fps; }

// __last_time still holds a tick of the previous clock afterwards, so init_time must follow before
// the next update_time, or the elapsed time mixes two clocks.
void set_unpaced(bool on) {
    __unpaced = on;
    __unpaced_now = 0;
    __clock = on ? clock_source_t{_unpaced_ticks, _unpaced_delay} : _sdl_clock();
}

bool unpaced() { return __unpaced; }

double t() { return __clock.ticks() * __ms_to_s; }
double dt() { return __ddelta_time; }

// Seconds to whole milliseconds; negative or not-a-number durations wait
// nothing, absurdly long ones are cut to the longest 32-bit wait.
static uint32_t _to_ms(float seconds) {
    float ms = seconds * 1000.0f;
    if (!(ms > 0.0f)) return 0;
    if (ms >= 4294967295.0f) return 0xFFFFFFFFu;
    return (uint32_t)(int64_t)ms;
}

void sleep(float seconds) {
    uint32_t ms = _to_ms(seconds);
    if (ms) __clock.delay(ms);
}

void freeze(float seconds) {
    uint32_t ms = _to_ms(seconds);
    if (ms) __clock.delay(ms);
    // Moves the frame mark along with the wait, so the next delta time leaves the freeze out; a
    // sleep is counted in it.
    __last_time += ms;
}

double fps() {
    uint32_t sum = 0;
    for (uint32_t v : __frame_time_buffer) sum += v;
    // The added 1 avoids a division by zero on an empty history; 64 frames of 20 ms give 64000 /
    // 1281, about 49.96.
    return 64000.0 / (1.0 + sum);
}

double aft() {
    uint32_t sum = 0;
    for (uint32_t v : __real_frame_time_buffer) sum += v;
    // The integer division drops fractions of a millisecond: a sum of 1000 gives 15 ms, returned
    // as 0.015.
    return (sum / 64u) * 0.001;
}

static void _split(const std::tm* tm, int* sec, int* min, int* hour, int* mday, int* mon, int* year,
                   int* wday) {
    // A failed conversion leaves the caller's values untouched. Months count from 0 and years from
    // 1900, as in std::tm.
    if (!tm) return;
    if (sec) *sec = tm->tm_sec;
    if (min) *min = tm->tm_min;
    if (hour) *hour = tm->tm_hour;
    if (mday) *mday = tm->tm_mday;
    if (mon) *mon = tm->tm_mon;
    if (year) *year = tm->tm_year;
    if (wday) *wday = tm->tm_wday;
}

void ltime(int* sec, int* min, int* hour, int* mday, int* mon, int* year, int* wday) {
    std::time_t now = __calendar ? (std::time_t)__calendar() : std::time(nullptr);
    std::tm tm;
    _split(localtime_r(&now, &tm), sec, min, hour, mday, mon, year, wday);
}

void gtime(int* sec, int* min, int* hour, int* mday, int* mon, int* year, int* wday) {
    std::time_t now = __calendar ? (std::time_t)__calendar() : std::time(nullptr);
    std::tm tm;
    _split(gmtime_r(&now, &tm), sec, min, hour, mday, mon, year, wday);
}

void _set_clock(clock_source_t clock) { __clock = clock; }
clock_source_t _sdl_clock() { return {_sdl_ticks, _sdl_delay}; }
void _set_calendar(int64_t (*now)()) { __calendar = now; }

void _clear_history() {
    __ft_idx = 0;
    for (int i = 0; i < 64; i++) __real_frame_time_buffer[i] = __frame_time_buffer[i] = 0;
}

} // namespace ember::time

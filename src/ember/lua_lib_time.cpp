// Script bindings: time and frame pacing.
#include "ember/lua_lib.h"
#include "ember/time.h"

namespace ember::lua {
namespace {

// Gives Lua scripts the clock, frame timing, waits and calendar dates of ember::time. The bindings
// keep no state of their own: they convert arguments, forward the call and return how many results
// they pushed. Calling fpslimit without an argument passes 0, which is also how a script lifts the
// limit.
int l_fpslimit(lua_State* L) {
    time::fpslimit(arg_count(L) == 0 ? 0u : arg_uint(L, 1));
    return 0;
}

int l_t(lua_State* L) { return push_num(L, time::t()); }
int l_dt(lua_State* L) { return push_num(L, time::dt()); }
int l_sleep(lua_State* L) { time::sleep(arg_float(L, 1)); return 0; }
int l_freeze(lua_State* L) { time::freeze(arg_float(L, 1)); return 0; }
int l_fps(lua_State* L) { return push_num(L, time::fps()); }
int l_aft(lua_State* L) { return push_num(L, time::aft()); }

// Both calendar functions must share one signature, as the pointer type is taken from ltime.
int _push_calendar(lua_State* L, decltype(&time::ltime) get) {
    // Zeroed first, so a field that get leaves unwritten reaches the script as 0.
    int v[7] = {};
    get(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
    // v[0] is pushed first and so becomes the script's first result; the order here is the order
    // scripts unpack, and the returned 7 must match the array's size.
    for (int x : v) lua_pushinteger(L, x);
    return 7;
}

int l_ltime(lua_State* L) { return _push_calendar(L, time::ltime); }
int l_gtime(lua_State* L) { return _push_calendar(L, time::gtime); }

const binding_t rows[] = {
    {"fpslimit", l_fpslimit, "[fps]", "Limit the frame rate; no argument or 0 lifts the limit."},
    {"t", l_t, "", "Seconds since start."},
    {"dt", l_dt, "", "Duration of the last frame in seconds."},
    {"time", l_t, "", "Seconds since start (same as t)."},
    {"delta", l_dt, "", "Duration of the last frame in seconds (same as dt)."},
    {"sleep", l_sleep, "seconds", "Wait; the time counts into the current frame."},
    {"freeze", l_freeze, "seconds", "Wait; the time is left out of the current frame."},
    {"fps", l_fps, "", "Average frames per second over the last 64 frames."},
    {"aft", l_aft, "", "Average working time per frame in seconds, waits excluded."},
    {"ltime", l_ltime, "", "Local time: sec, min, hour, day, month (0-11), year - 1900, weekday."},
    {"gtime", l_gtime, "", "Universal time, as ltime."},
};

} // namespace

EMBER_BINDING_GROUP(time_bindings, "time", rows, false);

} // namespace ember::lua

#include "host.h"

#include "ember/debug.h"
#include "ember/gfx.h"
#include "ember/lua.h"
#include "ember/platform.h"
#include "ember/host_api.h"

#include <SDL.h>
#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#ifdef EMBER_THREADS
#include <thread>
#endif

namespace ember::host {

using steady = std::chrono::steady_clock;

// ---- module state ---------------------------------------------------------------------

struct _key_action_t {
    int key;
    void (*action)();
};
static std::vector<_key_action_t> __keys;

constexpr auto __stuck_after = std::chrono::seconds(2);
constexpr auto __shutdown_budget = std::chrono::seconds(10);  // for _shutdown once a stop signal came
static const char __shutdown[] = "_shutdown";
static volatile std::sig_atomic_t __signalled = 0;   // the first stop signal, 0 before
static std::atomic<unsigned long> __frames_at_signal{0};  // frames ended when it came
static std::atomic<steady::rep> __shutdown_since{0};  // _shutdown began, and nothing of a game since; 0 else
static std::atomic<const char*> __running{nullptr};  // the piece of the game running now
static std::atomic<steady::rep> __running_since{0};
static std::atomic<unsigned long> __frames_ended{0};
static std::atomic<bool> __hooked{false};            // the host's hook on the script is set
static std::atomic<int> __log_fd{-1};  // the log's descriptor, read once the engine has started
// What the watchdog has seen: the stop signal it counts from (0: none yet),
// when it saw it, and whether a frame has ended since.
static int __seen_signal = 0;
static steady::time_point __signal_time;
static bool __ended_since_signal = false;
#ifdef EMBER_THREADS
static std::atomic<bool> __watchdog_quit{false};
// On the heap: an exit() through abort must not meet a joinable thread object.
static std::thread* __watchdog = nullptr;
#else
// Without threads the watchdog is a count hook on the script, called every
// this many instructions while a piece of the game runs.
constexpr int __hook_count = 10000;
#endif

[[noreturn]] static void _stop(int status);
static void _on_signal(int sig);
static bool _look(steady::time_point now);
static void _watch_close(lua_State* L, lua_Debug*);
#ifdef EMBER_THREADS
static void _watchdog_loop();
#else
static void _guard_hook(lua_State* L, lua_Debug* ar);
#endif

// ---- host keys ----------------------------------------------------------------------

void bind_key(int key, std::vector<input::input_id> inputs, void (*action)()) {
    // The engine's own keys, not the game's: bound without a log line.
    input::_register_btn(key, 0, std::move(inputs), false, false);
    for (_key_action_t& k : __keys)
        if (k.key == key) {
            k.action = action;
            return;
        }
    __keys.push_back({key, action});
}

void run_keys() {
    for (const _key_action_t& k : __keys)
        if (k.action && input::btnp(k.key, 0)) k.action();
}

// ---- display ------------------------------------------------------------------------

// SDL falls back to a window nobody sees (its offscreen driver) when no
// display can be opened. Unless the user chose a driver, try the ones that
// show something, keep the first that opens, and say why none did.
std::string find_display() {
    if (std::getenv("SDL_VIDEODRIVER")) {
        if (SDL_VideoInit(nullptr) != 0) return SDL_GetError();
        SDL_VideoQuit();
        return "";
    }
    std::string why;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); i++) {
        const char* name = SDL_GetVideoDriver(i);
        if (!std::strcmp(name, "offscreen") || !std::strcmp(name, "dummy") || !std::strcmp(name, "evdev")) continue;
        if (SDL_VideoInit(name) == 0) {
            SDL_VideoQuit();
            // In the environment, not as a hint: SDL_Quit clears hints, and
            // every later start of the engine (a reload) must use this one.
            platform::set_env_default("SDL_VIDEODRIVER", name);
            return "";
        }
        if (!why.empty()) why += ", ";
        why += SDL_GetError();
    }
    return why.empty() ? "no video driver" : why;
}

// ---- stopping a script that does not return --------------------------------------------

void start_guard() {
    platform::on_stop_signals(_on_signal);
#ifdef EMBER_THREADS
    __watchdog_quit = false;
    if (__watchdog) return;  // watching already
#endif
    __seen_signal = 0;
    __ended_since_signal = false;
#ifdef EMBER_THREADS
    __watchdog = new std::thread(_watchdog_loop);
#endif
}

void stop_guard() {
    __log_fd = -1;  // the log closes with the engine
#ifdef EMBER_THREADS
    __watchdog_quit = true;
    if (!__watchdog) return;
    __watchdog->join();
    delete __watchdog;
    __watchdog = nullptr;
#endif
}

bool stop_requested() { return __signalled != 0; }

void frame_ended() { __frames_ended++; }

void log_started() { __log_fd = debug::_log_descriptor(); }

void guarded(const char* name, void (*run)()) {
    const steady::rep now = steady::now().time_since_epoch().count();
    __shutdown_since.store(std::strcmp(name, __shutdown) ? 0 : now);
    __running_since.store(now);
    __running.store(name);
#ifndef EMBER_THREADS
    // The hook takes the watchdog's place while the piece runs. A hook the
    // host set for itself (the development loop's time limit) is left in
    // place, as the watchdog leaves it: it stops the call on its own.
    if (lua::__l && !lua_gethook(lua::__l)) {
        __hooked = true;
        lua_sethook(lua::__l, _guard_hook, LUA_MASKCOUNT, __hook_count);
    }
#endif
    run();
    __running.store(nullptr);
    if (__hooked.exchange(false) && lua::__l) lua_sethook(lua::__l, nullptr, 0, 0);
}

// ---- pictures -----------------------------------------------------------------------

bool screenshot(const std::string& path, unsigned scale) { return gfx::_screenshot(path, scale); }

// ---- the window shown ----------------------------------------------------------------

bool window_shown(std::string* driver) {
    const char* d = SDL_GetCurrentVideoDriver();
    *driver = d ? d : "none";
    auto it = gfx::__windows.find(main_window);
    if (!d || it == gfx::__windows.end() || !it->second->sdl_window) return false;
    if (!std::strcmp(d, "offscreen") || !std::strcmp(d, "dummy")) return false;
    return (SDL_GetWindowFlags(it->second->sdl_window) & (SDL_WINDOW_SHOWN | SDL_WINDOW_HIDDEN)) == SDL_WINDOW_SHOWN;
}

// ---- internals ------------------------------------------------------------------------

// Writes the stop line to standard output and the log, then ends the process.
// Only async-signal-safe work: it runs in a signal handler, in the watchdog
// thread, or in a hook while the main thread is stuck.
static void _stop(int status) {
    char line[160] = "ERR Stopped: ";
    const char* who = __running.load();
    std::strncat(line, who ? "the script did not return from " : "the frame did not end",
                 sizeof line - std::strlen(line) - 2);
    if (who) std::strncat(line, who, sizeof line - std::strlen(line) - 2);
    std::strcat(line, "\n");
    platform::write_and_exit(line, __log_fd.load(), status);
}

static void _on_signal(int sig) {
    if (__signalled) _stop(128 + __signalled);
    __frames_at_signal.store(__frames_ended.load());
    __signalled = sig;
}

// Runs in the main thread inside a callback that has run too long: looks for
// a closed window without taking the event from the queue.
static void _watch_close(lua_State*, lua_Debug*) {
    if (!__running.load() || !__hooked.load()) return;
    // Events are pumped a few times a second at most: a long but healthy
    // callback keeps most of its speed.
    static steady::time_point last;
    const steady::time_point now = steady::now();
    if (now - last < std::chrono::milliseconds(50)) return;
    last = now;
    SDL_PumpEvents();
    SDL_Event events[16];
    int n = SDL_PeepEvents(events, 16, SDL_PEEKEVENT, SDL_QUIT, SDL_WINDOWEVENT);
    for (int i = 0; i < n; i++)
        if (events[i].type == SDL_QUIT ||
            (events[i].type == SDL_WINDOWEVENT && events[i].window.event == SDL_WINDOWEVENT_CLOSE))
            _stop(1);
}

// One look at the game at now. After a stop signal, the frame it came in has
// two seconds to end. Once the loop got there the game ends through
// _shutdown, which with the rest of the way out has a budget of its own,
// counted from the later of the signal and its start: a game that saves on
// the way out gets the time to do it. Past those the process ends here; true
// when the piece of the game running now has run for two seconds.
static bool _look(steady::time_point now) {
    if (__signalled && !__seen_signal) {
        __seen_signal = __signalled;
        __signal_time = now;
    }
    if (__seen_signal) {
        __ended_since_signal = __ended_since_signal || __frames_ended.load() != __frames_at_signal.load();
        const steady::rep shutdown = __shutdown_since.load();
        if (shutdown) {
            const steady::time_point begun{steady::duration(shutdown)};
            if (now - std::max(__signal_time, begun) >= __shutdown_budget) _stop(128 + __seen_signal);
        } else if (!__ended_since_signal && now - __signal_time >= __stuck_after) {
            _stop(128 + __seen_signal);
        }
    }
    const steady::time_point since{steady::duration(__running_since.load())};
    return __running.load() && now - since >= __stuck_after;
}

#ifdef EMBER_THREADS

// Looks at the game every 20 ms; a piece that runs too long gets the
// close-watching hook. A hook the host set for itself (the development loop's
// time limit) is left in place: it stops the call on its own.
static void _watchdog_loop() {
    while (!__watchdog_quit.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (_look(steady::now()) && lua::__l && !lua_gethook(lua::__l) && !__hooked.exchange(true))
            lua_sethook(lua::__l, _watch_close, LUA_MASKCALL | LUA_MASKCOUNT, 10000);
    }
}

#else

// The watchdog's look, taken by the script itself while a piece runs; past
// two seconds it looks for a closed window too. Nothing looks while no script
// runs, nor inside a loop LuaJIT compiled (compiled code calls no hook): such
// a game is stopped by a second signal only. PUC Lua calls the hook anywhere.
static void _guard_hook(lua_State* L, lua_Debug* ar) {
    if (__running.load() && _look(steady::now())) _watch_close(L, ar);
}

#endif

} // namespace ember::host

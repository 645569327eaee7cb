#include "run.h"

#include "ember/audio.h"
#include "ember/console.h"
#include "ember/core.h"
#include "ember/debug.h"
#include "ember/host_api.h"
#include "ember/input.h"
#include "ember/lua.h"
#include "ember/time.h"
#include "ember/window.h"
#include "host/capture.h"
#include "host/dev.h"
#include "host/host.h"
#include "host/replay.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

namespace ember::host {

// ---- module state ---------------------------------------------------------------------

enum _state_t { stopped, starting, playing, ended };
static _state_t __state = stopped;
static run_options_t __options;
static long __frame = 1;  // the frame about to run, counted across reloads
static int __status = 0;

// ---- the game's pieces ----------------------------------------------------------------

// Runs "config.txt" as the expression assigned to the global config.
static void _read_config() {
    std::string text = debug::file("config.txt");
    if (!text.empty()) lua::do_lua("config = " + text);
}

// A piece of the game under the host's watch and, in the development loop,
// under its time limit, with its error shown; nothing of the game runs once
// an error stopped it there.
static void _guarded(const char* name, void (*run)()) {
    if (dev::failed()) return;
    dev::enter();
    guarded(name, run);
    dev::leave();
}

static void _toggle_fullscreen() { gfx::winfull(main_window, !gfx::winfull(main_window)); }

static void _bind_defaults() {
    const input::input_id defaults[] = {
        {input::key, SDLK_r},        {input::key, SDLK_LEFT},     {input::key, SDLK_RIGHT},
        {input::key, SDLK_UP},       {input::key, SDLK_DOWN},     {input::key, SDLK_z},
        {input::key, SDLK_x},        {input::mouse_pos, 0},       {input::mouse_pos, 1},
        {input::mouse_btn, 8},       {input::mouse_btn, 10},      {input::mouse_btn, 9},
    };
    const int ids[] = {button_reload_config, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (int i = 0; i < 12; i++) input::register_btn(ids[i], 0, defaults[i]);
    // F11, and Return while Alt is held, switch the main window in and out of
    // desktop fullscreen.
    bind_key(key_fullscreen, {{input::key, SDLK_F11}}, _toggle_fullscreen);
    bind_key(key_fullscreen_alt, {{input::key, SDLK_RETURN}}, [] {
        if (SDL_GetModState() & KMOD_ALT) _toggle_fullscreen();
    });
    bind_key(key_screenshot, {{input::key, SDLK_F6}}, capture::key_screenshot);
    bind_key(key_record, {{input::key, SDLK_F8}}, capture::key_record);
    bind_key(key_last_seconds, {{input::key, SDLK_F9}}, capture::key_last_seconds);
}

static void _init() {
    _bind_defaults();
    lua::init_lua(true);
    dev::lua_started();
    audio::load_game_sounds();
    _guarded("config.txt", _read_config);
    _guarded("script", [] { lua::load_lua("script"); });
    _guarded("_init", [] { lua::call_lua("_init"); });
}

static void _update() {
    if (input::btn(button_reload_config, 0)) _guarded("config.txt", _read_config);
    _guarded("_update", [] { lua::call_lua("_update"); });
    guarded("the console", debug::update_console);
    lua::take_error();  // typed commands' errors stay in the console
}

static void _draw() {
    _guarded("_draw", [] { lua::call_lua("_draw"); });
}

static void _shutdown() {
    debug::log("main loop exit");
    _guarded("_shutdown", [] { lua::call_lua("_shutdown"); });
    debug::log("called _shutdown()");
    lua::shutdown_lua();
    debug::log("Shut down lua.");
}

static void _show_console() {
    debug::init_console();
    debug::show_console(true);
}

// ---- a start and an end of the game ------------------------------------------------------

// Starts the engine and the game; false when there is no display to play on.
static bool _start_game() {
    const run_options_t& o = __options;
    init_ember(o.game.title, 128, 128, 4);
    log_started();
    pack::apply_game_info(o.game);
    if (!o.no_display.empty()) {
        debug::r_log("Could not open a display: " + o.no_display + "; run with --headless for no window");
        if (!o.headless) {
            stop_guard();
            shutdown_ember();
            __status = 1;
            return false;
        }
    }
    // A window nobody sees would look like a hung game (a reload is a new start).
    // SDL's invisible drivers are chosen on purpose, so a plain run under them
    // keeps its log as it always was; the development loop still says it.
    std::string driver;
    if (!o.headless && o.no_display.empty() && !window_shown(&driver) &&
        (o.dev || (driver != "dummy" && driver != "offscreen")))
        debug::w_log("The game window is not shown (video driver '" + driver + "').");
    time::fpslimit(50);
    replay::engine_started();
    input::register_btn(button_quit, 0, input::input_id{input::key, SDLK_ESCAPE});
    capture::init(o.capture_scale);
    // In the development loop the console is up before the game starts,
    // so that the errors of its start show there too.
    if (o.console && o.dev) _show_console();
    _init();
    dev::game_started();
    // The whole run's GIF goes beside any recording the script started.
    if (!o.gif.empty() && __frame == 1 && !capture::record_run(o.gif)) __status = 1;
    if (o.console && !o.dev) _show_console();
    return true;
}

// Shuts the game and the engine down; reload: the game starts afresh next.
static void _end_game(bool reload) {
    // A capture asked for on the command line that is not saved fails the run.
    if (!__options.screenshot.empty() && !reload &&
        !screenshot(__options.screenshot, std::max(__options.capture_scale, 1u)))
        __status = 1;
    _shutdown();
    dev::game_ending();
    if (!capture::shutdown()) __status = 1;
    if (!reload) stop_guard();
    shutdown_ember();
}

// One frame of the game at its pace; what comes after it.
enum _after_t { next, quit, reload };
static _after_t _play_frame() {
    _update();
    _draw();
    if (__options.console) debug::draw_console();
    ember_step();
    // A diverged replay ends on the differing screen (saved by --screenshot).
    const replay::result_t replayed = replay::frame();
    if (replayed == replay::diverged) {
        std::fprintf(stderr, "ember: replay diverged at frame %llu\n", (unsigned long long)replay::frames_done());
        __status = 1;
        return quit;
    }
    if (replayed == replay::ended) input::require_exit();
    capture::frame();
    frame_ended();
    run_keys();
    if (stop_requested() || (__options.frames >= 0 && __frame >= __options.frames)) input::require_exit();
    if (input::exit_required() || (__options.escape_quits && input::btnp(button_quit, 0))) return quit;
    if (dev::frame()) return reload;
    return next;
}

// ---- the run --------------------------------------------------------------------------

void start(const run_options_t& options) {
    __options = options;
    __frame = 1;
    __status = 0;
    __state = starting;
}

bool frame() {
    if (__state == starting) {
        if (!_start_game()) {
            __state = ended;
            return false;
        }
        __state = playing;
    }
    if (__state != playing) return false;
    // --frames 0 runs no frame at all.
    const _after_t after = __options.frames == 0 ? quit : _play_frame();
    __frame++;
    if (after == next) return true;
    _end_game(after == reload);
    __state = after == reload ? starting : ended;
    return __state == starting;
}

int finish() {
    dev::stop();
    replay::stop();
    __state = stopped;
    return __status;
}

} // namespace ember::host

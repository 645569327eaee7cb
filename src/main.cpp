// The host program: starts the engine, binds the default buttons, runs the
// game script's callbacks once per frame until the player quits.
#include "ember/audio.h"
#include "ember/console.h"
#include "ember/core.h"
#include "ember/debug.h"
#include "ember/host_api.h"
#include "ember/input.h"
#include "ember/lua.h"
#include "ember/lua_lib.h"
#include "ember/platform.h"
#include "ember/time.h"
#include "ember/window.h"
#include "host/capture.h"
#include "host/dev.h"
#include "host/host.h"
#include "host/pack.h"
#include "host/replay.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

using ember::input::input_id;
namespace host = ember::host;

namespace {

// ---- command line ------------------------------------------------------------

struct options_t {
    std::string game_dir;
    bool headless = false;
    long frames = -1;  // -1: until the player quits
    bool unpaced = false;  // frames not waited for, clocks moved by the frames alone
    std::string screenshot;
    std::string gif;             // records the whole run
    unsigned capture_scale = 0;  // 0: the window's
    bool console = false;
    bool dev = false, overlay = false;  // --dev, --overlay
    std::string pack_game, pack_out;  // --pack
    std::string record, replay;       // recording of the play session
};

const char* __usage =
    "usage: ember [options] [GAME_DIR]\n"
    "Runs the game in GAME_DIR (default: the current directory): its file \"script\",\n"
    "with \"config.txt\" read into the global config and the log written to \"log.txt\".\n"
    "\n"
    "options:\n"
    "  --headless          no window or sound device (SDL's dummy drivers)\n"
    "  --frames N          end the game after N frames, as require_exit() would\n"
    "  --unpaced           with --frames: no waiting for the frame rate; the game's clocks\n"
    "                      move by exactly one frame's time per frame (for tests)\n"
    "  --screenshot FILE   save the screen as a PNG just before shutdown\n"
    "  --gif FILE          record the whole run as a GIF (headless too)\n"
    "  --capture-scale N   scale of screenshots and GIFs, 1 to 16 (default: 1 for\n"
    "                      --screenshot, else the window's)\n"
    "  --record FILE       record the play session into FILE (relative: in GAME_DIR)\n"
    "  --replay FILE       play a recorded session back; ends with status 1 where the\n"
    "                      screen differs from the recorded one (see the guide)\n"
    "  --console           show the debug console over the game; typed commands run in it\n"
    "  --dev               reload on save or F5, show script errors on screen, F3: overlay\n"
    "  --overlay           show the performance overlay (fps, frame times, memory)\n"
    "  --pack GAME_DIR OUT_DIR  write GAME_DIR as a package for players into OUT_DIR\n"
    "  --api               print the script API reference (markdown)\n"
    "  --help              show this help\n"
    "  --version           show the version\n"
    "\n"
    "A relative FILE is taken inside GAME_DIR. The status is 1 when --screenshot or\n"
    "--gif could not be saved (the log says why).\n";

// Returns -1 to go on, else the exit status to end with.
int _parse_args(int argc, char** argv, options_t& o) {
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "ember: %s needs a value\n%s", name, __usage);
                return nullptr;
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(__usage, stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("ember %s\n", EMBER_VERSION);
            return 0;
        } else if (a == "--api") {
            std::fputs(ember::lua::api_reference().c_str(), stdout);
            return 0;
        } else if (a == "--console") {
            o.console = true;
        } else if (a == "--dev") {
            o.dev = true;
        } else if (a == "--overlay") {
            o.overlay = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--unpaced") {
            o.unpaced = true;
        } else if (a == "--frames") {
            const char* v = value("--frames");
            if (!v) return 2;
            char* end = nullptr;
            o.frames = std::strtol(v, &end, 10);
            if (*v == '\0' || *end != '\0' || o.frames < 0) {
                std::fprintf(stderr, "ember: --frames needs a number of frames\n%s", __usage);
                return 2;
            }
        } else if (a == "--screenshot") {
            const char* v = value("--screenshot");
            if (!v) return 2;
            o.screenshot = v;
        } else if (a == "--pack") {
            const char* game = value("--pack");
            const char* out = game ? value("--pack") : nullptr;
            if (!out) return 2;
            o.pack_game = game;
            o.pack_out = out;
        } else if (a == "--record" || a == "--replay") {
            const char* v = value(a.c_str());
            if (!v) return 2;
            (a == "--record" ? o.record : o.replay) = v;
            if (!o.record.empty() && !o.replay.empty()) {
                std::fprintf(stderr, "ember: --record and --replay cannot be used together\n%s", __usage);
                return 2;
            }
        } else if (a == "--gif") {
            const char* v = value("--gif");
            if (!v) return 2;
            o.gif = v;
        } else if (a == "--capture-scale") {
            const char* v = value("--capture-scale");
            if (!v) return 2;
            char* end = nullptr;
            const long n = std::strtol(v, &end, 10);
            if (*v == '\0' || *end != '\0' || n < 1 || n > (long)ember::capture::max_scale) {
                std::fprintf(stderr, "ember: --capture-scale needs a number from 1 to %u\n%s",
                             ember::capture::max_scale, __usage);
                return 2;
            }
            o.capture_scale = (unsigned)n;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "ember: unknown option '%s'\n%s", a.c_str(), __usage);
            return 2;
        } else if (o.game_dir.empty()) {
            o.game_dir = a;
        } else {
            std::fprintf(stderr, "ember: only one game folder may be given\n%s", __usage);
            return 2;
        }
    }
    // A replay has a clock of its own; a run without an end would spin.
    if (o.unpaced && (o.frames < 0 || !o.record.empty() || !o.replay.empty())) {
        std::fprintf(stderr, "ember: --unpaced needs --frames and goes with neither --record nor --replay\n%s",
                     __usage);
        return 2;
    }
    return -1;
}

// ---- host ------------------------------------------------------------------------

// Runs "config.txt" as the expression assigned to the global config.
void _read_config() {
    std::string text = ember::debug::file("config.txt");
    if (!text.empty()) ember::lua::do_lua("config = " + text);
}

// A piece of the game under the host's watch and, in the development loop,
// under its time limit, with its error shown; nothing of the game runs once
// an error stopped it there.
void _guarded(const char* name, void (*run)()) {
    if (ember::dev::failed()) return;
    ember::dev::enter();
    host::guarded(name, run);
    ember::dev::leave();
}

void _toggle_fullscreen() { ember::gfx::winfull(host::main_window, !ember::gfx::winfull(host::main_window)); }

void _init() {
    const input_id defaults[] = {
        {ember::input::key, SDLK_r},          {ember::input::key, SDLK_LEFT},
        {ember::input::key, SDLK_RIGHT},      {ember::input::key, SDLK_UP},
        {ember::input::key, SDLK_DOWN},       {ember::input::key, SDLK_z},
        {ember::input::key, SDLK_x},          {ember::input::mouse_pos, 0},
        {ember::input::mouse_pos, 1},         {ember::input::mouse_btn, 8},
        {ember::input::mouse_btn, 10},        {ember::input::mouse_btn, 9},
    };
    const int ids[] = {host::button_reload_config, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (int i = 0; i < 12; i++) ember::input::register_btn(ids[i], 0, defaults[i]);
    // F11, and Return while Alt is held, switch the main window in and out of
    // desktop fullscreen.
    host::bind_key(host::key_fullscreen, {{ember::input::key, SDLK_F11}}, _toggle_fullscreen);
    host::bind_key(host::key_fullscreen_alt, {{ember::input::key, SDLK_RETURN}}, [] {
        if (SDL_GetModState() & KMOD_ALT) _toggle_fullscreen();
    });
    host::bind_key(host::key_screenshot, {{ember::input::key, SDLK_F6}}, ember::capture::key_screenshot);
    host::bind_key(host::key_record, {{ember::input::key, SDLK_F8}}, ember::capture::key_record);
    host::bind_key(host::key_last_seconds, {{ember::input::key, SDLK_F9}}, ember::capture::key_last_seconds);

    ember::lua::init_lua(true);
    ember::dev::lua_started();
    ember::audio::load_game_sounds();
    _guarded("config.txt", _read_config);
    _guarded("script", [] { ember::lua::load_lua("script"); });
    _guarded("_init", [] { ember::lua::call_lua("_init"); });
}

void _update() {
    if (ember::input::btn(host::button_reload_config, 0)) _guarded("config.txt", _read_config);
    _guarded("_update", [] { ember::lua::call_lua("_update"); });
    host::guarded("the console", ember::debug::update_console);
    ember::lua::take_error();  // typed commands' errors stay in the console
}

void _draw() {
    _guarded("_draw", [] { ember::lua::call_lua("_draw"); });
}

void _shutdown() {
    ember::debug::log("main loop exit");
    _guarded("_shutdown", [] { ember::lua::call_lua("_shutdown"); });
    ember::debug::log("called _shutdown()");
    ember::lua::shutdown_lua();
    ember::debug::log("Shut down lua.");
}

} // namespace

int main(int argc, char** argv) {
    options_t opt;
    int status = _parse_args(argc, argv, opt);
    if (status >= 0) return status;
    if (opt.unpaced) ember::time::set_unpaced(true);
    if (!opt.pack_game.empty()) return ember::pack::pack(opt.pack_game, opt.pack_out);

    // A package runs its own game, and writes where the player may.
    std::string package_game, package_name;
    const bool packaged = ember::pack::packaged(&package_game, &package_name);
    if (packaged && !opt.game_dir.empty()) {
        std::fprintf(stderr, "ember: this package runs its own game only\n");
        return 2;
    }
    if (packaged) opt.game_dir = package_game;
    if (!opt.game_dir.empty() && !ember::platform::change_dir(opt.game_dir)) {
        std::fprintf(stderr, "ember: cannot enter game folder '%s'\n", opt.game_dir.c_str());
        return 2;
    }
    if (opt.headless) {
        ember::platform::set_env_default("SDL_VIDEODRIVER", "dummy");
        ember::platform::set_env_default("SDL_AUDIODRIVER", "dummy");
    }
    const ember::pack::game_info_t game = ember::pack::read_game_info(".", package_name, packaged);
    if (packaged) ember::pack::use_data_dir(game.name);
    // A recording is opened (and a replay checked whole) before the game runs.
    std::string why;
    if ((!opt.record.empty() && !ember::replay::record(opt.record, &why)) ||
        (!opt.replay.empty() && !ember::replay::replay(opt.replay, &why))) {
        std::fprintf(stderr, "ember: %s %s\n", opt.record.empty() ? "cannot replay:" : "cannot record:", why.c_str());
        return 2;
    }
    host::start_guard();
    const std::string no_display = host::find_display();
    ember::dev::start(opt.dev, opt.overlay);

    // The development loop starts the game afresh in this process as often as
    // it is reloaded; otherwise this runs once.
    long frame = 1;
    for (bool again = true; again;) {
        again = false;
        ember::init_ember(game.title, 128, 128, 4);
        host::log_started();
        ember::pack::apply_game_info(game);
        if (!no_display.empty()) {
            ember::debug::r_log("Could not open a display: " + no_display + "; run with --headless for no window");
            if (!opt.headless) {
                host::stop_guard();
                ember::shutdown_ember();
                ember::replay::stop();
                return 1;
            }
        }
        // A window nobody sees would look like a hung game (a reload is a new start).
        std::string driver;
        if (!opt.headless && no_display.empty() && !host::window_shown(&driver))
            ember::debug::w_log("The game window is not shown (video driver '" + driver + "').");
        ember::time::fpslimit(50);
        ember::replay::engine_started();
        ember::input::register_btn(host::button_quit, 0, input_id{ember::input::key, SDLK_ESCAPE});
        ember::capture::init(opt.capture_scale);
        // In the development loop the console is up before the game starts,
        // so that the errors of its start show there too.
        auto console = [] {
            ember::debug::init_console();
            ember::debug::show_console(true);
        };
        if (opt.console && opt.dev) console();
        _init();
        ember::dev::game_started();
        // The whole run's GIF goes beside any recording the script started.
        if (!opt.gif.empty() && frame == 1 && !ember::capture::record_run(opt.gif)) status = 1;
        if (opt.console && !opt.dev) console();

        // --frames 0 runs no frame at all.
        for (; opt.frames != 0; frame++) {
            _update();
            _draw();
            if (opt.console) ember::debug::draw_console();
            ember::ember_step();
            // A diverged replay ends on the differing screen (saved by --screenshot).
            const ember::replay::result_t replayed = ember::replay::frame();
            if (replayed == ember::replay::diverged) {
                std::fprintf(stderr, "ember: replay diverged at frame %llu\n",
                             (unsigned long long)ember::replay::frames_done());
                status = 1;
                break;
            }
            if (replayed == ember::replay::ended) ember::input::require_exit();
            ember::capture::frame();
            host::frame_ended();
            host::run_keys();
            if (host::stop_requested() || (opt.frames >= 0 && frame >= opt.frames)) ember::input::require_exit();
            if (ember::input::exit_required()) break;
            if (ember::input::btnp(host::button_quit, 0)) break;
            if ((again = ember::dev::frame())) {
                frame++;
                break;
            }
        }

        // A capture asked for on the command line that is not saved fails the run.
        if (!opt.screenshot.empty() && !again && !host::screenshot(opt.screenshot, std::max(opt.capture_scale, 1u)))
            status = 1;
        _shutdown();
        ember::dev::game_ending();
        if (!ember::capture::shutdown()) status = 1;
        if (!again) host::stop_guard();
        ember::shutdown_ember();
    }
    ember::dev::stop();
    ember::replay::stop();
    return status < 0 ? 0 : status;
}

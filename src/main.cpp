// The host program: reads the command line, then runs the game (host/run.h)
// frame by frame until the player quits.
#include "ember/host_api.h"
#include "ember/lua_lib.h"
#include "ember/platform.h"
#include "ember/time.h"
#include "host/dev.h"
#include "host/edit.h"
#include "host/host.h"
#include "host/pack.h"
#include "host/pack_web.h"
#include "host/pack_windows.h"
#include "host/replay.h"
#include "host/run.h"
#ifdef __EMSCRIPTEN__
#include "host/web.h"
#endif

#include <SDL.h>  // on some systems SDL renames main

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace host = ember::host;

namespace {

// ---- command line ------------------------------------------------------------

struct options_t {
    std::string game_dir;
    host::run_options_t run;  // how the game runs (headless, frames, captures, console, dev)
    bool unpaced = false;     // frames not waited for, clocks moved by the frames alone
    bool overlay = false;     // --overlay
    std::string pack_game, pack_out;  // --pack
    std::string pack_target;          // --pack --web or --windows: "--web", "--windows"; "": this system
    std::string record, replay;       // recording of the play session
    bool edit = false;                // --edit: the editors run on GAME_DIR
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
    "  --edit [GAME_DIR]   open the sprite, map and sound editors on GAME_DIR (made from\n"
    "                      a starter game when it does not exist or is empty)\n"
    "  --pack GAME_DIR OUT_DIR  write GAME_DIR as a package for players into OUT_DIR\n"
    "  --pack --web GAME_DIR OUT_DIR  write GAME_DIR as a page for a static web host into OUT_DIR\n"
    "  --pack --windows GAME_DIR OUT_DIR  write GAME_DIR as a package for Windows players into OUT_DIR\n"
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
            o.run.console = true;
        } else if (a == "--dev") {
            o.run.dev = true;
        } else if (a == "--edit") {
            o.edit = true;
        } else if (a == "--overlay") {
            o.overlay = true;
        } else if (a == "--headless") {
            o.run.headless = true;
        } else if (a == "--unpaced") {
            o.unpaced = true;
        } else if (a == "--frames") {
            const char* v = value("--frames");
            if (!v) return 2;
            char* end = nullptr;
            o.run.frames = std::strtol(v, &end, 10);
            if (*v == '\0' || *end != '\0' || o.run.frames < 0) {
                std::fprintf(stderr, "ember: --frames needs a number of frames\n%s", __usage);
                return 2;
            }
        } else if (a == "--screenshot") {
            const char* v = value("--screenshot");
            if (!v) return 2;
            o.run.screenshot = v;
        } else if (a == "--pack") {
            if (i + 1 < argc && (std::string(argv[i + 1]) == "--web" || std::string(argv[i + 1]) == "--windows")) {
                o.pack_target = argv[++i];
            }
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
            o.run.gif = v;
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
            o.run.capture_scale = (unsigned)n;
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
    if (o.unpaced && (o.run.frames < 0 || !o.record.empty() || !o.replay.empty())) {
        std::fprintf(stderr, "ember: --unpaced needs --frames and goes with neither --record nor --replay\n%s",
                     __usage);
        return 2;
    }
    if (o.edit && (!o.pack_game.empty() || !o.record.empty() || !o.replay.empty())) {
        std::fprintf(stderr, "ember: --edit goes with neither --pack, --record nor --replay\n%s", __usage);
        return 2;
    }
    return -1;
}

// --edit: the editors' folder becomes the game, the folder given is the one
// they edit (made from their starter game when it does not exist or is empty).
int _enter_editors(options_t& o) {
    std::string editors, made, why;
    const std::string game = o.game_dir.empty() ? "." : o.game_dir;
    if (!ember::edit::find_editors(&editors, &why) || !ember::edit::prepare_game(game, editors, &made, &why)) {
        std::fprintf(stderr, "ember: --edit: %s\n", why.c_str());
        return 2;
    }
    if (!made.empty()) std::printf("%s\n", made.c_str());
    std::error_code ec;
    ember::edit::__edited_game = std::filesystem::canonical(game, ec).string();
    if (ec) {
        std::fprintf(stderr, "ember: --edit: cannot enter '%s': %s\n", game.c_str(), ec.message().c_str());
        return 2;
    }
    o.game_dir = editors;
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    ember::platform::leave_own_console();
    std::vector<std::string> given = ember::platform::arguments(argc, argv);
    std::vector<char*> args;
    for (std::string& a : given) args.push_back(&a[0]);
    args.push_back(nullptr);
    options_t opt;
    int status = _parse_args((int)given.size(), args.data(), opt);
    if (status >= 0) return status;
    if (opt.unpaced) ember::time::set_unpaced(true);
#ifndef __EMSCRIPTEN__
    if (!opt.pack_game.empty()) {
        if (opt.pack_target == "--web") return ember::pack::pack_web(opt.pack_game, opt.pack_out);
        if (opt.pack_target == "--windows") return ember::pack::pack_windows(opt.pack_game, opt.pack_out);
        return ember::pack::pack(opt.pack_game, opt.pack_out);
    }
#endif

    // A package runs its own game, and writes where the player may.
    std::string package_game, package_name;
    const bool packaged = ember::pack::packaged(&package_game, &package_name);
    if (packaged && (!opt.game_dir.empty() || opt.edit)) {
        std::fprintf(stderr, "ember: this package runs its own game only\n");
        return 2;
    }
    if (packaged) opt.game_dir = package_game;
    // A package whose game cannot be read would play an empty screen.
    std::error_code ec;
    if (packaged && !std::filesystem::is_regular_file(std::filesystem::u8path(package_game) / "script", ec)) {
        std::fprintf(stderr, "ember: this package's game is missing (no '%s/script'); unpack the package again\n",
                     package_game.c_str());
        return 1;
    }
    if (opt.edit && !packaged && (status = _enter_editors(opt)) >= 0) return status;
    if (!opt.game_dir.empty() && !ember::platform::change_dir(opt.game_dir)) {
        std::fprintf(stderr, "ember: cannot enter game folder '%s'\n", opt.game_dir.c_str());
        return 2;
    }
    if (opt.run.headless) {
        ember::platform::set_env_default("SDL_VIDEODRIVER", "dummy");
        ember::platform::set_env_default("SDL_AUDIODRIVER", "dummy");
    }
#ifdef __EMSCRIPTEN__
    // A page plays the game the packer put at /game, named after game.txt; the
    // browser owns Escape (it leaves fullscreen), and drives the frames.
    opt.run.game = ember::pack::read_game_info(".", "game", true);
    opt.run.escape_quits = false;
#else
    opt.run.game = ember::pack::read_game_info(".", package_name, packaged);
    if (packaged) ember::pack::use_data_dir(opt.run.game.name);
    // The editors' own log goes beside them, else (installed where they cannot
    // write) into the user's data folder, as a packaged game's does.
    else if (opt.edit) ember::pack::use_data_dir("ember-editors");
#endif
    // A recording is opened (and a replay checked whole) before the game runs.
    std::string why;
    if ((!opt.record.empty() && !ember::replay::record(opt.record, &why)) ||
        (!opt.replay.empty() && !ember::replay::replay(opt.replay, &why))) {
        std::fprintf(stderr, "ember: %s %s\n", opt.record.empty() ? "cannot replay:" : "cannot record:", why.c_str());
        return 2;
    }
    host::start_guard();
    opt.run.no_display = host::find_display();
    ember::dev::start(opt.run.dev, opt.overlay);

    // The development loop starts the game afresh in this process as often as
    // it is reloaded; otherwise it starts once.
#ifdef __EMSCRIPTEN__
    host::run_in_browser(opt.run);
    return 0;
#else
    host::start(opt.run);
    while (host::frame()) {
    }
    return host::finish();
#endif
}

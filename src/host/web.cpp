#include "web.h"

#include "ember/debug.h"
#include "ember/host_api.h"
#include "ember/platform.h"
#include "ember/time.h"
#include "host/pack.h"
#include "host/replay.h"

#include <SDL.h>
#include <emscripten.h>

#include <algorithm>

namespace ember::host {

// ---- the frame clock ---------------------------------------------------------------------
// The engine paces a frame by waiting out its budget; a page must not block,
// so a wait only moves the clock on, and the next frame's timer fires when the
// clock says. A script's sleep() holds the screen the same way.

static uint32_t __promised = 0;  // the clock's reading once the waits asked for have passed

static uint32_t _ticks() { return std::max(SDL_GetTicks(), __promised); }
static void _delay(uint32_t ms) { __promised = _ticks() + ms; }

// ---- the page's hooks ----------------------------------------------------------------------

static long __frames = 0;

static void _error_line(const std::string& line) {
    EM_ASM({ if (Module.emberError) Module.emberError(UTF8ToString($0)); }, line.c_str());
}

static void _written(const std::string&) { platform::persist_files(); }

// The page counts the changes in how its stores fare: an error line when they
// begin to fail, and a line when one succeeds again.
static int __store_reports = 0;

static void _store_reports() {
    const int reports = EM_ASM_INT({ return Module.storeReports | 0; });
    if (reports == __store_reports) return;
    __store_reports = reports;
    std::string why;
    if (!platform::files_kept(&why)) debug::r_log("The saved files could not be stored: " + why + ".");
    else debug::log("The saved files are stored again.");
}

// A text the page holds in Module[key]; "" when it holds none.
static std::string _page_text(const char* key) {
    const int size = EM_ASM_INT({
        var text = Module[UTF8ToString($0)];
        return typeof text === 'string' ? lengthBytesUTF8(text) + 1 : 0;
    }, key);
    if (size <= 1) return "";
    std::string text(size, '\0');
    EM_ASM({ stringToUTF8(Module[UTF8ToString($0)], $1, $2); }, key, text.data(), size);
    text.pop_back();
    return text;
}

static void _step(void*) {
    const double started = emscripten_get_now();
    _store_reports();
    if (!frame()) {
        const int status = finish();
        platform::persist_files();  // the log's last lines too
        EM_ASM({ if (Module.emberEnded) Module.emberEnded($0); }, status);
        return;
    }
    __frames++;
    // The frame's count and its work in milliseconds (the pace's wait excluded).
    EM_ASM({ if (Module.emberFrame) Module.emberFrame($0, $1); }, __frames, emscripten_get_now() - started);
    const uint32_t now = SDL_GetTicks();
    const int wait = time::unpaced() || __promised <= now ? 0 : (int)(__promised - now);
    emscripten_async_call(_step, nullptr, wait);
}

// ---- keys the browser keeps -----------------------------------------------------------------
// SDL cancels the browser's handling of every key it takes. A chord with
// Ctrl, Alt or Meta (Ctrl+L, Alt+Left) stays the browser's unless the game
// reads its key: for each key press the page learns whether the game does.

static int _key_pressed(void*, SDL_Event* event) {
    if (event->type == SDL_KEYDOWN) {
        EM_ASM({ Module.emberKeyRead = !!$0; }, input::_reads_key(event->key.keysym.scancode));
    }
    return 1;
}

void run_in_browser(const run_options_t& given) {
    // Every page unpacks its game at /game; its own name and title are the
    // ones the packer wrote into the page, so that games on one site keep
    // their saves apart.
    run_options_t options = given;
    const std::string name = _page_text("emberName"), title = _page_text("emberTitle");
    if (!name.empty()) options.game.name = pack::safe_name(name);
    if (!title.empty()) options.game.title = title;
    // Saves and the log go to the stored folder, under the game's name.
    const std::string dir = pack::choose_data_dir(".", false, platform::user_data_dir(), options.game.name);
    if (!dir.empty() && platform::make_dirs(dir)) debug::write_dir(dir);
    EM_ASM({ Module.emberLog = UTF8ToString($0); }, debug::write_path("log.txt").c_str());
    platform::on_written(_written);
    debug::add_error_observer(_error_line);
    // Unpaced runs and replays keep clocks of their own, which never wait.
    if (!time::unpaced() && !replay::replaying() && !replay::recording()) time::_set_clock({_ticks, _delay});
    start(options);
    SDL_AddEventWatch(_key_pressed, nullptr);
    emscripten_async_call(_step, nullptr, 0);
}

} // namespace ember::host

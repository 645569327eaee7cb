#include "dev.h"

#include "host.h"

#include "ember/debug.h"
#include "ember/host_api.h"
#include "ember/window.h"
#include "ember/input.h"
#include "ember/lua.h"
#include "ember/memory.h"
#include "ember/platform.h"
#include "ember/time.h"

#include <SDL.h>
#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

namespace ember::dev {

using steady = std::chrono::steady_clock;

// ---- module state ---------------------------------------------------------------------

static bool __on = false;       // the development loop is running
static bool __overlay = false;  // the performance overlay is shown

constexpr auto __call_limit = std::chrono::seconds(2);
constexpr auto __settle = std::chrono::milliseconds(100);  // quiet time before a save counts
static steady::time_point __call_since;
static bool __in_call = false;

static std::string __error;  // the error shown; "" while the game runs
static int __scroll = 0;     // first line shown of the error
static std::vector<std::string> __wrapped;  // the error's lines at the width of __wrapped_w
static int __wrapped_w = -1;                // -1: not wrapped since the error changed
constexpr size_t __shown_most = 16384;     // bytes of an error shown; the log keeps it all
static bool __copy_held = false;

static bool __watching = false;               // the game folder is watched
static bool __changed = false;                // a counted change waits to settle
static steady::time_point __changed_at;
static std::string __changed_file;
static bool __reload_key = false;
// Files the engine wrote itself (saves, sounds, pictures), by absolute path,
// with when: their changes are the game's own and never reload it.
constexpr auto __own_write_quiet = std::chrono::seconds(3);
static std::map<std::string, steady::time_point> __own_writes;

static bool __placed = false;  // the main window's place from the last run
static int __win_x, __win_y, __win_w, __win_h;

static const char* const __status = "F5 or save to reload, Esc to quit, Ctrl+C copies";

// Each warning and error line is written once per start of the game: a broken
// file read every frame would otherwise flood the log. Lines kept back are counted.
constexpr size_t __seen_most = 4096;
static std::set<std::string> __seen;
static size_t __folded = 0;
// Error lines of the game's start (its script and _init): a game whose start
// failed is stopped with them shown, as a script error is.
constexpr size_t __start_errors_most = 20;
static bool __starting = false;
static std::vector<std::string> __start_errors;

static void _time_limit(lua_State* L, lua_Debug*);
static void _run_command(const std::string& command);
static void _error_line(const std::string& line);
static bool _first_time(const std::string& line);
static void _show_error(const std::string& error);
static int _show_values(lua_State* L);
static void _push_shown(lua_State* L, int idx, bool quoted);
static void _push_table(lua_State* L, int idx);
static int _traceback(lua_State* L);
static void _log_error(lua_State* L);
static void _warn_near_callbacks();
static void _present(gfx::window_t* win);
static void _draw_error(gfx::window_t* win, int u, int ow, int oh);
static void _draw_overlay(gfx::window_t* win, int u);
static int _text(SDL_Renderer* r, int x, int y, int u, const std::string& text);
static int _advance(unsigned char ch);
static gfx::window_t* _main_window();
static void _read_watch();
static void _own_write(const std::string& path);
static bool _is_own_write(const std::string& path);

// ---- lifetime ---------------------------------------------------------------------------

void start(bool dev, bool overlay) {
    __on = dev;
    __overlay = overlay;
    // In the loop the console shows error lines and the values of expressions.
    if (dev) {
        debug::add_error_observer(_error_line);
        if (!debug::set_command_runner(_run_command))
            std::fprintf(stderr, "ember: the console already has a command runner; typed values are not shown\n");
    }
    if (dev) platform::on_written(_own_write);
    if (dev && !debug::set_line_filter(_first_time))
        std::fprintf(stderr, "ember: the log already has a filter; repeated lines are all written\n");
    // The captures folder changes with every capture and never reloads the game.
    if (dev && !__watching) {
        __watching = platform::watch_folder(".", {"captures"});
        if (!__watching) std::fprintf(stderr, "ember: the game folder cannot be watched; F5 reloads\n");
    }
}

void stop() {
    debug::remove_error_observer(_error_line);
    if (__on) debug::set_command_runner(nullptr);
    if (__on) debug::set_line_filter(nullptr);
    if (__watching) platform::unwatch_all();
    __watching = false;
}

bool on() { return __on; }

void lua_started() {
    if (!__on) return;
#ifdef EMBER_LUAJIT
    // Hooks do not run inside compiled code: the interpreter alone keeps the
    // time limit enforceable.
    luaJIT_setmode(lua::__l, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
#endif
    lua_sethook(lua::__l, _time_limit, LUA_MASKCOUNT, 10000);
    lua::keep_tracebacks(true);
    __seen.clear();
    __folded = 0;
    __starting = true;
    __start_errors.clear();
}

void game_started() {
    if (__on && __starting) {
        __starting = false;
        std::string lines;
        for (const std::string& line : __start_errors) lines += "\n" + line;
        if (!lines.empty() && __error.empty()) _show_error("The game's start logged errors:" + lines);
    }
    if (__on) {
        host::bind_key(host::key_reload, {{input::key, SDLK_F5}}, [] { __reload_key = true; });
        host::bind_key(host::key_overlay, {{input::key, SDLK_F3}}, [] { __overlay = !__overlay; });
        _warn_near_callbacks();
        gfx::window_t* win = _main_window();
        if (__placed && win) {
            SDL_SetWindowPosition(win->sdl_window, __win_x, __win_y);
            SDL_SetWindowSize(win->sdl_window, __win_w, __win_h);
            gfx::_window_size_react(win, __win_w, __win_h);
        }
    }
    // Added after capture's: a capture shows the game, not what is drawn over it.
    if (__on || __overlay) gfx::_add_present_hook(_present);
}

void game_ending() {
    gfx::_remove_present_hook(_present);
    if (!__on) return;
    if (__folded > 0) {
        const size_t folded = __folded;
        __folded = 0;
        debug::log("The development loop wrote each warning and error once: " + std::to_string(folded) +
                   " repeats were left out.");
    }
    __seen.clear();
    __starting = false;
    if (gfx::window_t* win = _main_window()) {
        SDL_GetWindowPosition(win->sdl_window, &__win_x, &__win_y);
        SDL_GetWindowSize(win->sdl_window, &__win_w, &__win_h);
        __placed = true;
        // The next start's window opens where this one was, behind what has the keyboard.
        gfx::_open_next_window_at(__win_x, __win_y);
    }
    __error.clear();
    __scroll = 0;
    __wrapped.clear();
    __wrapped_w = -1;
    lua::keep_tracebacks(false);
}

// ---- calls into the script ------------------------------------------------------------------

void enter() {
    __call_since = steady::now();
    __in_call = true;
}

void leave() {
    __in_call = false;
    std::string error = lua::take_error();
    if (!__on || error.empty() || !__error.empty()) return;
    _show_error(error);
}

// Shows error in the view and stops the game until its next start.
static void _show_error(const std::string& error) {
    __error = error.size() > __shown_most
                  ? error.substr(0, __shown_most) + "\n... (" + std::to_string(error.size() - __shown_most) +
                        " more bytes in the log)"
                  : error;
    __scroll = 0;
    __wrapped_w = -1;
    debug::log("The game is stopped by the error; save a fix or press F5 to reload.");
}

bool failed() { return !__error.empty(); }

const std::string& shown_error() { return __error; }

// ---- each frame -------------------------------------------------------------------------

bool frame() {
    if (!__on) return false;
    if (!__error.empty()) {
        const int page = 4;
        if (input::btnp(2, 0)) __scroll--;
        if (input::btnp(3, 0)) __scroll++;
        const input::mouse_t m = input::mouse();
        if (m.wheel_y > 0) __scroll -= page;
        if (m.wheel_y < 0) __scroll += page;
        __scroll = std::max(0, std::min(__scroll, (int)__wrapped.size() - 1));
        const bool copy = SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_C] && (SDL_GetModState() & KMOD_CTRL);
        if (copy && !__copy_held) SDL_SetClipboardText(__error.c_str());
        __copy_held = copy;
    }
    _read_watch();
    if (__reload_key) {
        __reload_key = false;
        __changed = false;
        debug::log("Reloading the game (F5).");
        return true;
    }
    if (__changed && steady::now() - __changed_at >= __settle) {
        __changed = false;
        debug::log("Reloading the game: '" + __changed_file + "' changed.");
        return true;
    }
    return false;
}

// ---- parts ----------------------------------------------------------------------------------

bool counts(const std::string& path) {
    if (path == "log.txt" || path.rfind("captures/", 0) == 0 || path == "captures") return false;
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name == "script" || name == "config.txt") return true;
    // Assets by kind: files a game writes for itself (saves, counters) mostly
    // carry none of these endings, and editors' temporary files neither.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = (char)std::tolower((unsigned char)c);
    static const char* const kinds[] = {"lua", "png", "txt", "fnt", "wav", "ogg", "mp3", "flac", "voc",
                                        "aif", "aiff", "mod", "xm", "s3m", "it", "mid", "tmj", "json"};
    for (const char* k : kinds)
        if (ext == k) return true;
    return false;
}

std::vector<std::string> wrap(const std::string& text, int width, const std::function<int(unsigned char)>& advance) {
    width = std::max(width, 1);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line;
        for (size_t i = start; i < end; i++) line += text[i] == '\t' ? std::string("  ") : std::string(1, text[i]);
        // Break the paragraph into pieces that fit, each character measured
        // once: linear in the paragraph's length.
        size_t from = 0;
        while (true) {
            int w = 0;
            size_t fit = from, space = std::string::npos;
            while (fit < line.size() && w + advance((unsigned char)line[fit]) <= width) {
                w += advance((unsigned char)line[fit]);
                if (line[fit] == ' ') space = fit;
                fit++;
            }
            if (fit >= line.size()) {
                lines.push_back(line.substr(from));
                break;
            }
            if (fit == from) fit = from + 1;  // narrower than one character: one per line
            const size_t cut = space != std::string::npos && space > from ? space : fit;
            lines.push_back(line.substr(from, cut - from));
            from = cut < line.size() && line[cut] == ' ' ? cut + 1 : cut;
        }
        if (end == text.size()) break;
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> near_callbacks(const std::vector<std::string>& globals) {
    static const char* const callbacks[] = {"_init", "_update", "_draw", "_shutdown"};
    auto distance = [](const std::string& a, const std::string& b) {
        std::vector<size_t> row(b.size() + 1);
        for (size_t j = 0; j <= b.size(); j++) row[j] = j;
        for (size_t i = 1; i <= a.size(); i++) {
            size_t diag = row[0];
            row[0] = i;
            for (size_t j = 1; j <= b.size(); j++) {
                const size_t up = row[j];
                row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] != b[j - 1])});
                diag = up;
            }
        }
        return row[b.size()];
    };
    std::vector<std::string> found;
    for (const char* cb : callbacks) {
        if (std::find(globals.begin(), globals.end(), cb) != globals.end()) continue;
        for (const std::string& g : globals)
            if (g != cb && distance(g, cb) <= 2) found.push_back(g + " (" + cb + "?)");
    }
    return found;
}

// ---- internals ------------------------------------------------------------------------------

static bool _first_time(const std::string& line) {
    if (line.rfind(" !! ", 0) != 0 && line.rfind("ERR ", 0) != 0) return true;
    if (__seen.count(line)) {
        __folded++;
        return false;
    }
    if (__seen.size() < __seen_most) __seen.insert(line);
    return true;
}

// Stops a call into the script that has run too long. Raised as a plain text
// so that the message reads the same wherever the loop was.
static void _time_limit(lua_State* L, lua_Debug*) {
    if (!__in_call || steady::now() - __call_since < __call_limit) return;
    __in_call = false;  // the error handler and traceback run without the limit
    lua_pushstring(L, "script ran for more than 2 s without returning");
    lua_error(L);
}

// A typed command: an expression (or "=" and one) shows its values in the
// console and the log; anything else runs as a statement, as without the
// loop. Both run under the callbacks' time limit; errors are logged and so
// shown in the console.
static void _run_command(const std::string& command) {
    lua_State* L = lua::__l;
    if (!L) return;
    const bool forced = !command.empty() && command[0] == '=';
    const std::string text = forced ? command.substr(1) : command;
    const std::string code = "return " + text;
    const int top = lua_gettop(L);
    __call_since = steady::now();
    __in_call = true;
    if (luaL_loadbuffer(L, code.data(), code.size(), text.c_str()) != 0) {
        if (forced) _log_error(L);
        else lua::do_lua(text);
    } else {
        lua_pushcfunction(L, _traceback);
        lua_insert(L, top + 1);
        if (lua_pcall(L, 0, LUA_MULTRET, top + 1) != 0) {
            _log_error(L);
        } else if (lua_gettop(L) > top + 1) {
            // The values are shown protected too: a __tostring may fail.
            lua_pushcfunction(L, _show_values);
            lua_insert(L, top + 2);
            if (lua_pcall(L, lua_gettop(L) - top - 2, 1, top + 1) != 0) {
                _log_error(L);
            } else {
                const std::string shown = lua_tostring(L, -1);
                debug::log(shown);
                debug::_print_lines(shown);
            }
        }
    }
    __in_call = false;
    lua_settop(L, top);
}

// Error lines reach the console while the game has a screen; between two
// starts of the game there is none to measure lines by.
static void _error_line(const std::string& line) {
    if (__starting && __start_errors.size() < __start_errors_most) __start_errors.push_back(line);
    unsigned w = 0, h = 0;
    gfx::scrsize(&w, &h);
    if (w > 0) debug::_print_lines(line);
}

// The arguments as one text: each as tostring shows it, several separated by
// tabs.
static int _show_values(lua_State* L) {
    const int n = lua_gettop(L);
    for (int i = 1; i <= n; i++) {
        if (i > 1) lua_pushliteral(L, "\t");
        _push_shown(L, i, false);
        if (i > 1) lua_concat(L, 3);
    }
    return 1;
}

// Pushes the value at idx as tostring shows it; a table without a tostring of
// its own one level deep. Strings quoted inside tables.
static void _push_shown(lua_State* L, int idx, bool quoted) {
    luaL_checkstack(L, 8, "the value is too deep to show");
    if (luaL_callmeta(L, idx, "__tostring")) {
        if (!lua_isstring(L, -1)) luaL_error(L, "'__tostring' must return a string");
        return;
    }
    switch (lua_type(L, idx)) {
    case LUA_TNIL: lua_pushliteral(L, "nil"); break;
    case LUA_TBOOLEAN: lua_pushstring(L, lua_toboolean(L, idx) ? "true" : "false"); break;
    case LUA_TNUMBER:
        lua_pushvalue(L, idx);
        lua_tostring(L, -1);
        break;
    case LUA_TSTRING:
        if (quoted) lua_pushliteral(L, "\"");
        lua_pushvalue(L, idx);
        if (quoted) {
            lua_pushliteral(L, "\"");
            lua_concat(L, 3);
        }
        break;
    case LUA_TTABLE:
        if (!quoted) {
            _push_table(L, idx);
            break;
        }
        [[fallthrough]];
    default: lua_pushfstring(L, "%s: %p", luaL_typename(L, idx), lua_topointer(L, idx)); break;
    }
}

// {1, 2, a=1, [true]=3}: the first 16 entries in traversal order (the array
// part first, in order), nested tables as tostring shows them.
static void _push_table(lua_State* L, int idx) {
    const int most = 16;
    if (idx < 0) idx = lua_gettop(L) + idx + 1;
    // The entries are copied out first, so that no script code (a __tostring)
    // runs while the table is traversed.
    lua_createtable(L, 2 * most, 0);
    const int copy = lua_gettop(L);
    int n = 0;
    bool more = false;
    lua_pushnil(L);
    while (lua_next(L, idx)) {
        if (n == most) {
            lua_pop(L, 2);
            more = true;
            break;
        }
        lua_rawseti(L, copy, 2 * n + 2);
        lua_pushvalue(L, -1);
        lua_rawseti(L, copy, 2 * n + 1);
        n++;
    }
    lua_pushliteral(L, "{");
    for (int i = 0; i < n; i++) {
        if (i > 0) lua_pushliteral(L, ", ");
        else lua_pushliteral(L, "");
        lua_rawgeti(L, copy, 2 * i + 1);
        const int key = lua_gettop(L);
        size_t len = 0;
        const char* name = lua_type(L, key) == LUA_TSTRING ? lua_tolstring(L, key, &len) : nullptr;
        bool word = name && len > 0 && !std::isdigit((unsigned char)name[0]);
        for (size_t c = 0; word && c < len; c++) word = std::isalnum((unsigned char)name[c]) || name[c] == '_';
        if (lua_type(L, key) == LUA_TNUMBER && lua_tonumber(L, key) == i + 1) {
            lua_pushliteral(L, "");
        } else if (word) {
            lua_pushvalue(L, key);
            lua_pushliteral(L, "=");
            lua_concat(L, 2);
        } else {
            lua_pushliteral(L, "[");
            _push_shown(L, key, true);
            lua_pushliteral(L, "]=");
            lua_concat(L, 3);
        }
        lua_remove(L, key);
        lua_rawgeti(L, copy, 2 * i + 2);
        _push_shown(L, lua_gettop(L), true);
        lua_remove(L, -2);
        lua_concat(L, 4);  // "{" or what came before, separator, key, value
    }
    lua_pushstring(L, more ? ", ...}" : "}");
    lua_concat(L, 2);
    lua_remove(L, copy);
}

static int _traceback(lua_State* L) {
    if (lua_isstring(L, 1)) lua::push_traceback(L, lua_tostring(L, 1), 1);
    return 1;
}

static void _log_error(lua_State* L) {
    const char* text = lua_isstring(L, -1) ? lua_tostring(L, -1) : nullptr;
    debug::r_log(text ? text : std::string("(error object is a ") + luaL_typename(L, -1) + " value)");
    lua_pop(L, 1);
}

// A misspelt callback is never called, silently: name the likely mistake.
static void _warn_near_callbacks() {
    lua_State* L = lua::__l;
    if (!L) return;
    std::vector<std::string> globals;
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1)) globals.push_back(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    for (const std::string& n : near_callbacks(globals)) debug::w_log("the global function " + n + " is never called");
}

static gfx::window_t* _main_window() {
    auto it = gfx::__windows.find(host::main_window);
    return it == gfx::__windows.end() ? nullptr : it->second;
}

// Draws over the presented main window in window pixels, leaving the
// renderer's scale and viewport as they were.
static void _present(gfx::window_t* win) {
    if (win != _main_window() || (__error.empty() && !__overlay)) return;
    SDL_Renderer* r = win->renderer;
    float sx, sy;
    SDL_RenderGetScale(r, &sx, &sy);
    SDL_Rect view;
    SDL_RenderGetViewport(r, &view);
    int lw, lh;
    SDL_RenderGetLogicalSize(r, &lw, &lh);
    Uint8 cr, cg, cb, ca;
    SDL_GetRenderDrawColor(r, &cr, &cg, &cb, &ca);
    SDL_BlendMode blend;
    SDL_GetRenderDrawBlendMode(r, &blend);
    SDL_RenderSetLogicalSize(r, 0, 0);
    SDL_RenderSetScale(r, 1, 1);
    SDL_RenderSetViewport(r, nullptr);
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(r, &ow, &oh);
    const int sw = win->screen ? std::max(1, (int)win->screen->w) : 128;
    const int sh = win->screen ? std::max(1, (int)win->screen->h) : 128;
    const int u = std::max(1, std::min(ow / sw, oh / sh));
    if (!__error.empty()) _draw_error(win, u, ow, oh);
    if (__overlay) _draw_overlay(win, u);
    if (lw > 0 && lh > 0) SDL_RenderSetLogicalSize(r, lw, lh);
    SDL_RenderSetScale(r, sx, sy);
    SDL_RenderSetViewport(r, &view);
    SDL_SetRenderDrawBlendMode(r, blend);
    SDL_SetRenderDrawColor(r, cr, cg, cb, ca);
}

static void _draw_error(gfx::window_t* win, int u, int ow, int oh) {
    SDL_Renderer* r = win->renderer;
    const gfx::font_t* font = gfx::__default_font;
    const int line_h = (font ? font->line_h : 6) + 1;
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 190);
    SDL_RenderFillRect(r, nullptr);
    // Wrapped again only when the text or the window's width changed.
    if (__wrapped_w != ow / u - 2) {
        __wrapped_w = ow / u - 2;
        __wrapped = wrap(__error, __wrapped_w, _advance);
    }
    const std::vector<std::string>& lines = __wrapped;
    const std::vector<std::string> status = wrap(__status, ow / u - 2, _advance);
    const int rows = std::max(1, (oh / u - 2) / line_h - (int)status.size());
    int y = 1;
    SDL_SetRenderDrawColor(r, 255, 120, 120, 255);
    for (int i = __scroll; i < (int)lines.size() && i < __scroll + rows; i++, y += line_h)
        _text(r, 1, y, u, lines[(size_t)i]);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    const int top = oh / u - (int)status.size() * line_h - 1;
    SDL_Rect bar{0, top * u, ow, oh - top * u};
    SDL_RenderFillRect(r, &bar);
    SDL_SetRenderDrawColor(r, 255, 255, 255, 255);
    for (size_t i = 0; i < status.size(); i++) _text(r, 1, top + 1 + (int)i * line_h, u, status[i]);
}

static void _draw_overlay(gfx::window_t* win, int u) {
    SDL_Renderer* r = win->renderer;
    const uint32_t *work, *full;
    int latest;
    time::_histories(&work, &full, &latest);
    unsigned sum = 0;
    for (int i = 0; i < 64; i++) sum += full[i];
    char line[3][96];
    std::snprintf(line[0], sizeof line[0], "%.1f fps %.1f ms", time::fps(), sum / 64.0);
    std::snprintf(line[1], sizeof line[1], "lua %d kb", lua::__l ? lua_gc(lua::__l, LUA_GCCOUNT, 0) : 0);
    int size = 0, used = 0, free = 0;
    const std::string chunk = memory::chkinfo(&size, &used, &free);
    std::snprintf(line[2], sizeof line[2], "%s %d/%d", chunk.c_str(), used, size);
    const gfx::font_t* font = gfx::__default_font;
    const int line_h = (font ? font->line_h : 6) + 1;
    const int graph_h = 32;  // 1 pixel per millisecond
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 170);
    int w = 66;
    for (const char* l : line) w = std::max(w, _text(nullptr, 0, 0, 1, l) + 2);
    SDL_Rect back{0, 0, w * u, (3 * line_h + graph_h + 3) * u};
    SDL_RenderFillRect(r, &back);
    SDL_SetRenderDrawColor(r, 255, 255, 255, 255);
    for (int i = 0; i < 3; i++) _text(r, 1, 1 + i * line_h, u, line[i]);
    // Oldest frame on the left; work from the bottom, the wait above it.
    const int base = 2 + 3 * line_h + graph_h;
    for (int i = 0; i < 64; i++) {
        const int slot = (latest + 1 + i) & 63;
        const int wk = (int)std::min<uint32_t>(work[slot], graph_h);
        const int all = (int)std::min<uint32_t>(std::max(full[slot], work[slot]), graph_h);
        SDL_Rect a{(1 + i) * u, (base - wk) * u, u, wk * u};
        SDL_Rect b{(1 + i) * u, (base - all) * u, u, (all - wk) * u};
        SDL_SetRenderDrawColor(r, 255, 160, 0, 255);
        SDL_RenderFillRect(r, &a);
        SDL_SetRenderDrawColor(r, 60, 140, 255, 255);
        SDL_RenderFillRect(r, &b);
    }
}

// Draws text in the built-in font at (x, y) in units of u window pixels, in
// the renderer's colour; returns its width in units. A null renderer measures.
static int _text(SDL_Renderer* r, int x, int y, int u, const std::string& text) {
    const gfx::font_t* font = gfx::__default_font;
    int w = 0;
    if (!font || !font->ptr || !*font->ptr) return (int)text.size() * 4;
    const uint8_t* bits = *font->ptr;
    std::vector<SDL_Rect> dots;
    for (unsigned char ch : text) {
        const gfx::glyph_t* gl = font->lut[ch];
        if (!gl) {
            w += font->default_adv + 1;
            continue;
        }
        if (r)
            for (int i = 0; i < gl->w * gl->h; i++) {
                const uint32_t bit = gl->offset * 8 + (uint32_t)i;
                if (bit / 8 < font->size && bits[bit / 8] >> (bit % 8) & 1)
                    dots.push_back({(x + w + i % gl->w) * u, (y + gl->yoff + i / gl->w) * u, u, u});
            }
        w += gl->w + 1;
    }
    if (r && !dots.empty()) SDL_RenderFillRects(r, dots.data(), (int)dots.size());
    return w;
}

static int _advance(unsigned char ch) {
    const gfx::font_t* font = gfx::__default_font;
    if (!font) return 4;
    const gfx::glyph_t* gl = font->lut[ch];
    return gl ? gl->w + 1 : font->default_adv + 1;
}

static std::string _absolute(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

static void _own_write(const std::string& path) {
    const steady::time_point now = steady::now();
    for (auto it = __own_writes.begin(); it != __own_writes.end();)
        it = now - it->second >= __own_write_quiet ? __own_writes.erase(it) : std::next(it);
    __own_writes[_absolute(path)] = now;
}

static bool _is_own_write(const std::string& path) {
    auto it = __own_writes.find(_absolute(path));
    return it != __own_writes.end() && steady::now() - it->second < __own_write_quiet;
}

static void _read_watch() {
    for (const std::string& path : platform::watch_changes()) {
        if (!counts(path) || _is_own_write(path)) continue;
        __changed = true;
        __changed_at = steady::now();
        __changed_file = path;
    }
}

} // namespace ember::dev

/*
 * Keeps a scrolling text console: stored lines, the line being typed and a scroll position, all
 * shared as globals. Printing wraps text into stored lines, drops the oldest beyond the cap and
 * scrolls to the end; it does nothing while the console is closed. update_console turns button
 * presses into editing, scrolling and running a command, while typed characters arrive separately
 * through _console_input. draw_console paints the state without checking that the console is open,
 * so that choice is its caller's.
 */
#include "ember/console.h"

#include "ember/console_internal.h"
#include "ember/drawing.h"
#include "ember/gfx.h"
#include "ember/input.h"
#include "ember/math.h"
#include "ember/text.h"
#include "ember/time.h"
#include "ember/window.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace ember::debug {

bool __console = false;
std::vector<std::string> __console_lines;
std::string __input;
// Index of the first stored line drawn, counted in lines, not pixels.
int __scroll_y = 0;
void (*__default_command)(const std::string& command) = nullptr;
static void (*__run_command)(const std::string& command) = nullptr;  // a host's own runner

// Layout: characters are taken as 7 pixels wide for wrapping, lines are 11
// pixels high.
static const int __char_w = 7, __line_h = 11;

// Only the most recent lines are kept; older ones scroll away for good.
static const size_t __max_lines = 1000;

// Console buttons, all on player 0.
enum : int {
    __btn_left = input::reserved_buttons, __btn_right, __btn_up, __btn_down, __btn_enter, __btn_backspace, __btn_shift,
    __btn_alt, __btn_mouse_x, __btn_mouse_y, __btn_mouse_left, __btn_mouse_right, __btn_wheel,
};

// Signed sizes matter here: the scroll arithmetic subtracts them from line counts and must be able
// to go below zero.
static void _screen_size(int* w, int* h) {
    unsigned int sw = 0, sh = 0;
    gfx::scrsize(&sw, &sh);
    *w = (int)sw;
    *h = (int)sh;
}

void init_console() {
    using input::input_id;
    using input::key;
    input::register_btn(__btn_mouse_x, 0, input_id{input::mouse_pos, 0});
    input::register_btn(__btn_mouse_y, 0, input_id{input::mouse_pos, 1});
    input::register_btn(__btn_mouse_left, 0, input_id{input::mouse_btn, 1});
    input::register_btn(__btn_mouse_right, 0, input_id{input::mouse_btn, 3});
    input::register_btn(__btn_wheel, 0, input_id{input::mouse_btn, 7});
    input::register_btn(__btn_left, 0, input_id{key, SDLK_LEFT});
    input::register_btn(__btn_right, 0, input_id{key, SDLK_RIGHT});
    input::register_btn(__btn_up, 0, input_id{key, SDLK_UP});
    input::register_btn(__btn_down, 0, input_id{key, SDLK_DOWN});
    input::register_btn(__btn_enter, 0, {input_id{key, SDLK_RETURN}, input_id{key, SDLK_RETURN2}});
    input::register_btn(__btn_backspace, 0, {input_id{key, SDLK_BACKSPACE}, input_id{key, SDLK_KP_BACKSPACE}});
    input::register_btn(__btn_shift, 0, {input_id{key, SDLK_LSHIFT}, input_id{key, SDLK_RSHIFT}});
    input::register_btn(__btn_alt, 0, {input_id{key, SDLK_LALT}, input_id{key, SDLK_RALT}});
    input::read_text_input(_console_input);
}

void show_console(bool show) {
    if (show == __console) return;
    if (show) {
        input::read_text_input(_console_input);
        // Set before the greeting, since console_print drops everything while this is false.
        __console = true;
        console_print("EMBER >O<");
        console_print("v0.?.??");
    } else {
        __console = false;
        // The scroll position needs no reset, because the greeting printed on the next opening
        // recomputes it.
        __console_lines.clear();
    }
}

void show_logs(int) {
    if (!__console) show_console(true);
}

void console_print(std::string text) {
    if (!__console) return;
    int w, h;
    _screen_size(&w, &h);
    // A screen narrower than one character still gets one character a line.
    size_t n = (size_t)std::max(1, w / __char_w);
    // Lines that would scroll away at once are never made.
    const size_t pieces = text.empty() ? 1 : (text.size() + n - 1) / n;
    // Skips whole pieces, so the wrapping stays aligned: with n = 40, 40,100 characters make 1,003
    // pieces and printing starts at character 120.
    size_t at = pieces > __max_lines ? (pieces - __max_lines) * n : 0;
    // The test comes last so that an empty text still adds one blank line.
    do {
        __console_lines.push_back(text.substr(at, n));
        at += n;
    } while (at < text.size());
    if (__console_lines.size() > __max_lines)
        __console_lines.erase(__console_lines.begin(),
                              __console_lines.begin() + (ptrdiff_t)(__console_lines.size() - __max_lines));
    __scroll_y = std::max(0, (int)__console_lines.size() - h / __line_h + 1);
}

// A second, different runner is refused while one is set; null always clears it.
bool set_command_runner(void (*run)(const std::string& command)) {
    if (run && __run_command && __run_command != run) return false;
    __run_command = run;
    return true;
}

void console_print(std::string text, int) { console_print(text); }

void update_console() {
    if (!__console) return;
    if (input::btnp(__btn_enter, 0)) {
        console_print(">" + __input);
        std::string command = __input;
        // Emptied before the command runs, so anything the command puts into the input line
        // survives.
        __input.clear();
        if (__run_command) __run_command(command);
        else if (__default_command) __default_command(command);
    }
    if (input::btnp(__btn_backspace, 0) && !__input.empty()) __input.pop_back();

    // Negated, so a positive wheel value moves back toward older lines.
    int s = (int)-input::btnv(__btn_wheel, 0);
    if (s < 0) {
        __scroll_y = std::max(0, __scroll_y + s);
    } else if (s > 0) {
        int w, h;
        _screen_size(&w, &h);
        // The same position console_print scrolls to; when it is not positive, the lines and the
        // prompt already fit.
        int limit = (int)__console_lines.size() - h / __line_h + 1;
        if (limit > 0) __scroll_y = std::min(__scroll_y + s, limit);
    }
}

void draw_console() {
    int w, h;
    _screen_size(&w, &h);
    gfx::color((uint16_t)3);
    int y = 0;
    for (size_t i = (size_t)__scroll_y; i < __console_lines.size() && y < h; i++, y += __line_h)
        gfx::print(__console_lines[i], 1, y);

    // The prompt follows the last line drawn, so scrolling far enough back pushes it below the
    // screen.
    std::string prompt = ">" + __input;
    int d = gfx::strwidth(prompt);
    gfx::rectfill(1, y + 2, d + 6, y + 11, 0);
    gfx::color((uint16_t)4);
    gfx::print(prompt, 1, y);
    if (math::mod((float)time::t(), 1.0f) < 0.5f) gfx::rectfill(d + 1, y + 3, d + 6, y + 10);
}

void _console_input(std::string text) { __input += text; }

void _print_lines(const std::string& text) {
    if (!__console) return;
    // Only the lines that can stay are printed.
    size_t start = text.size(), breaks = 0;
    while (start > 0 && breaks < __max_lines) breaks += text[--start] == '\n';
    // The scan stopped on the 1,000th line break from the end; stepping past it leaves exactly
    // 1,000 lines.
    if (breaks == __max_lines) start++;
    for (;;) {
        // With no further break, find returns npos, which the minimum turns into the end of the
        // text.
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string line;
        for (size_t i = start; i < end; i++) {
            if (text[i] == '\t') line += "  ";
            else line += text[i];
        }
        console_print(line);
        if (end == text.size()) return;
        start = end + 1;
    }
}

} // namespace ember::debug

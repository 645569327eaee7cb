// The seams a host program uses beyond the areas' public headers: the records
// it reads (surfaces, windows, fonts, input passes), the hooks it sets and the
// building blocks of pictures it makes. Hosts (src/host, src/main.cpp) include
// this, never an area's *_internal.h.
//
// Hooks come in two kinds. Observers (presentation, error lines) are lists:
// every one added is called, in the order added. Providers (the input feed,
// the command runner) have one owner: setting a second is refused.
#pragma once
#include "ember/memory.h"

#include <SDL.h>

#include <bitset>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace ember::gfx {

// ---- records ------------------------------------------------------------------------

// An 8-bit palette-indexed image. Pixel (x, y) is the byte at offset
// x + y * w of the request reached through ptr; always go through the handle.
struct surface_t {
    std::string name;      // also the name of its memory request
    uint32_t w;
    uint32_t h;
    memory::handle_t ptr;  // *ptr is the address of pixel (0, 0)
    std::string chunk;     // chunk holding the pixels
    int32_t addr;          // offset of the pixels in that chunk
    bool protect;          // refused by delsrf while set
};

// One glyph. Its bitmap is w * h bits, row by row from the top, each row left
// to right, packed from the least significant bit of each byte upward with no
// row padding; it starts on a byte and takes (w * h + 7) / 8 bytes.
struct glyph_t {
    uint8_t w;        // width, also the advance before the 1-pixel gap
    uint8_t h;        // height
    uint8_t yoff;     // rows between the text position and the glyph's top row
    uint32_t offset;  // byte offset of the bits from the start of the font's bitmap
};

struct font_t {
    std::string name;
    uint8_t default_adv = 0;         // advance of a character without a glyph
    uint8_t max_w = 0;               // largest glyph width
    uint8_t line_h = 0;              // largest yoff + h, in 8 bits
    std::string chunk;               // chunk holding the bitmap
    int32_t addr = 0;                // offset of the bitmap in that chunk
    uint32_t size = 0;               // bitmap bytes; every glyph's bits lie inside them
    memory::handle_t ptr = nullptr;  // *ptr is the bitmap's first byte
    std::unordered_map<uint16_t, glyph_t> wglyphs;  // every glyph
    std::unordered_map<uint8_t, glyph_t> glyphs;    // the glyphs of codes 0-255
    const glyph_t* lut[256] = {};  // the entries of glyphs by byte, null where none; for drawing
};

struct window_t {
    SDL_Window* sdl_window;
    SDL_Renderer* renderer;  // always software
    SDL_Texture* texture;    // ARGB8888, streaming, the screen's size
    int wmode;               // 0 "resize", 1 "fullscreen", 2 "borderless", 3 "fixed"
    surface_t* screen;       // "{name}_screen"; null while the window has no usable screen
    int smode;               // 0 "stretch", 1 "intscale", 2 "scale", 3 "fixed", 4 "resize"
    float scale_x;           // renderer scale of the "fixed" and "resize" screen modes
    float scale_y;
    int trsp;                // palette index shown as transparent, negative for none
};

extern std::unordered_map<std::string, window_t*> __windows;
// Presentation observers: each is called, in the order added, by _flip once
// a window's screen is on it and before it is shown, so a host can draw over
// the presented picture (or copy it) without touching the screen. Adding one
// twice keeps one.
void _add_present_hook(void (*hook)(window_t* win));
void _remove_present_hook(void (*hook)(window_t* win));
void _window_size_react(unsigned int id, int w, int h);  // SDL window id
void _window_size_react(window_t* win, int w, int h);
// The next window newwin makes opens at (x, y) on the desktop, shown without
// raising it or taking the keyboard where the system allows: a game started
// again keeps its window out of the way of what the user works in. Once.
void _open_next_window_at(int x, int y);

extern font_t* __default_font;   // the font font() returns to; may be null
extern uint32_t __plt[256];      // 0xFFRRGGBB, repeated cyclically past __pltlen
extern uint8_t __pltswp_fp[256]; // presentation swap: applied when shown or shot

// ---- pictures -----------------------------------------------------------------------

// The main window's screen as presented (palette and presentation swap
// applied), each pixel a scale x scale block, written as a PNG file at path.
// False on failure.
bool _screenshot(std::string path, unsigned scale = 1);
// Writes w x h pixels (rows of w bytes) as an 8-bit palette PNG at path, each
// pixel a scale x scale block of colour colours[index[byte]] (0xRRGGBB); the
// file is replaced only once whole. The image must have at least one pixel and
// fit in memory. Returns the reason of a failure, else "".
std::string _write_png8(const uint8_t* pixels, uint32_t w, uint32_t h, unsigned scale, const uint8_t index[256],
                        const uint32_t* colours, unsigned ncolours, const std::string& path);

} // namespace ember::gfx

namespace ember::input {

struct input_id;

// Whether the game reads the key: a button of any player is bound to it, or
// the script asked for it by name (key, keyp, keyr).
bool _reads_key(SDL_Scancode key);

// register_btn with its log lines chosen: the override warning, and the
// "Registered" line (the host binds its own keys without either).
int _register_btn(int id, unsigned int player, std::vector<input_id> inputs, bool warn_override, bool log_it);

// A controller as the buttons read it in one pass: its joystick's raw
// buttons, axes and hats and, for a game controller, SDL's standard buttons
// and axes. Presses and hat directions met during the pass are folded in, so
// a tap between two passes still shows.
struct pad_t {
    int id = 0;             // the engine's controller id
    bool standard = false;  // a game controller; the std_ fields are 0 otherwise
    std::vector<Uint8> buttons;  // 1: held or pressed
    std::vector<Sint16> axes;
    std::vector<Uint8> hats;     // directions held or taken
    Uint32 std_buttons = 0;      // bit b: SDL_GameControllerButton b held or pressed
    Sint16 std_axes[SDL_CONTROLLER_AXIS_MAX] = {};

    bool operator==(const pad_t& o) const {
        return id == o.id && standard == o.standard && buttons == o.buttons && axes == o.axes && hats == o.hats &&
               std_buttons == o.std_buttons && std::equal(std_axes, std_axes + SDL_CONTROLLER_AXIS_MAX, o.std_axes);
    }
    bool operator!=(const pad_t& o) const { return !(*this == o); }
};

// One input pass as taken from the keyboard, the mouse, the controllers and
// the window events: all that the buttons, the key names and mouse() read,
// and the events handed on. Recordings store these.
struct pass_t {
    struct resize_t {
        Uint32 window;
        int w, h;
    };
    std::bitset<SDL_NUM_SCANCODES> keys;  // held at the snapshot or pressed during the pass
    Uint32 mouse = 0;                     // buttons over the engine's windows (presses included)
    Uint32 global_mouse = 0;              // buttons anywhere on the desktop (presses included)
    int mx = 0, my = 0;                   // position in screen pixels
    // The desktop position mouse() reads, from the main window's top left
    // corner: the same wherever the window sits on the desktop.
    int gx = 0, gy = 0;
    float wheel_x = 0.0f, wheel_y = 0.0f;
    std::vector<std::string> text;        // typed text, in order
    std::vector<resize_t> resizes;        // windows resized, in order
    std::vector<pad_t> pads;              // open controllers, by id
};
// taken: called after every pass from the devices with what it took. feed:
// when set, fills each pass instead of the devices; live events are still
// read, but only a window's close, a quit and the Escape key count (the
// Escape press ends the game). Null hooks: the devices, unobserved.
void _set_pass_hooks(void (*taken)(const pass_t&), void (*feed)(pass_t*));

} // namespace ember::input

namespace ember::debug {

// Error-line observers: each is called with every error line the log writes
// (prefix included); a line an observer logs itself is not passed on again.
void add_error_observer(void (*observer)(const std::string& line));
void remove_error_observer(void (*observer)(const std::string& line));
// The console's command runner in place of the script host's do_lua; false
// (nothing changed) when another runner is set. Null gives it back.
bool set_command_runner(void (*run)(const std::string& command));
void _print_lines(const std::string& text);  // prints text line by line to the console, tabs as two spaces
// A filter every log line passes first: a line it answers false for is neither
// written nor passed to the observers. One owner; false (nothing changed) when
// another filter is set. Null takes it away.
bool set_line_filter(bool (*keep)(const std::string& line));

} // namespace ember::debug

namespace ember::capture {

constexpr unsigned max_scale = 16;  // the largest scale a capture may ask for

// The script's screenshot and recgif globals call these; a host with capture
// sets them when it starts. While one is null the globals log that capture
// is not available and return false.
struct script_calls_t {
    bool (*screenshot)(const std::string& path, unsigned scale);
    bool (*record)(const std::string& path, unsigned scale);
    bool (*stop)();
};
extern script_calls_t __script_calls;

} // namespace ember::capture

namespace ember::edit {

// The folder of the game the editors work on (ember --edit), as an absolute
// path; "" in any other run. The script reads it with editgame().
extern std::string __edited_game;

} // namespace ember::edit

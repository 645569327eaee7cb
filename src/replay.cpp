/*
 * Records a play session into a file, or plays one back in place of the real clock and input while
 * checking that the screen comes out the same. Both record() and replay() end in _take_over(),
 * which puts this module's functions behind the engine's clock, calendar and input pass; from then
 * on the engine drives it. Clock readings gather in __frame, or are handed out from it, until an
 * input pass closes the frame. Frames are stored as differences from the one before, so they can
 * be decoded only in order from the first. The state is shared by the whole module, so one session
 * runs at a time, until stop() gives the engine back its own clock and input.
 */
#include "replay.h"

#include "host.h"
#include "ember/debug.h"
#include "ember/gfx_internal.h"
#include "ember/input.h"
#include "ember/input_internal.h"
#include "ember/math.h"
#include "ember/platform.h"
#include "ember/time.h"

#include <SDL.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <new>
#include <vector>

namespace ember::replay {

using input::pass_t;

// One frame of a recording.
struct _frame_t {
    // Whole readings in memory; the file holds the difference from one reading to the next,
    // carried on across frames.
    std::vector<uint32_t> ticks;  // clock readings, in order
    pass_t pass;                  // the input pass
    uint32_t screen = 0;          // checksum of the screen presented before the pass
};

// The header's fields.
struct _header_t {
    uint16_t version = replay::version;
    int64_t calendar = 0;
    // Given to the random generator by engine_started() in both modes, so the recorded run and its
    // replay draw the same numbers.
    uint32_t seed = 0;
    uint32_t script = 0;
    uint32_t config = 0;
};

// Decodes frames one after another; each is read against the one before it.
struct _reader_t {
    // Points into bytes owned elsewhere (__data during a replay), which must neither move nor be
    // freed while the reader is in use.
    const uint8_t* p = nullptr;
    const uint8_t* end = nullptr;
    uint32_t last_tick = 0;
    // The state the next frame's differences apply to: keys, buttons, positions and controllers
    // carry over, while wheel, text and resizes are emptied after each frame.
    pass_t last;
};

enum _mode_t { _off, _recording, _replaying };

static const char __magic[8] = {'E', 'M', 'B', 'E', 'R', 'R', 'E', 'C'};
// Magic, version, a zero field, calendar, then seed and two checksums: 8 + 2 + 2 + 8 + 12 = 32
// bytes. _decode_header() reads its fields at fixed offsets that must agree with this order.
static const size_t __header_size = 8 + 2 + 2 + 8 + 4 * 3;
// This limit and the two below bind both sides: the encoder cuts what exceeds them and the decoder
// refuses it as damage, so lowering one makes older recordings unreadable.
static const size_t __max_text = 4096;  // bytes of one typed text
static const uint32_t __max_pads = 64;     // controllers in one frame
static const uint32_t __max_pad_parts = 1024;  // buttons, axes or hats of one controller

static _mode_t __mode = _off;
static _header_t __header;
static FILE* __out = nullptr;             // the recording being written
static std::vector<uint8_t> __data;       // the recording being replayed
static _reader_t __reader;                // where the replay has got to in __data
static _frame_t __frame;                  // recording: gathered so far; replay: the current frame
static size_t __tick_next = 0;            // replay: next clock reading of the frame
static uint64_t __frame_no = 0;           // frames finished
static uint64_t __frames = 0;             // replay: frames in the recording
static result_t __result = go_on;         // replay: how it stands
static bool __have_tick = false;          // a clock reading has been made
static uint32_t __first_tick = 0, __last_tick = 0;
static uint32_t __last_written_tick = 0;  // recording: the last reading written out
static pass_t __last_written;             // recording: the last pass written out

static void _take_over();
static uint32_t _record_ticks();
static void _record_delay(uint32_t ms);
static uint32_t _replay_ticks();
static void _replay_delay(uint32_t ms);
static void _note_tick(uint32_t t);
static int64_t _calendar();
static void _pass_taken(const pass_t& p);
static void _pass_feed(pass_t* p);
static uint32_t _file_crc(const char* path);
static uint32_t _screen_crc();
static std::string _encode_header(const _header_t& h);
static bool _decode_header(const uint8_t* data, size_t size, _header_t* h, std::string* why);
static void _encode_frame(const _frame_t& f, uint32_t last_tick, const pass_t& last, std::vector<uint8_t>& out);
static void _encode_pads(const std::vector<input::pad_t>& pads, const std::vector<input::pad_t>& last,
                         std::vector<uint8_t>& out);
static int _decode_pads(_reader_t& r, std::vector<input::pad_t>* pads);
static int _decode_frame(_reader_t& r, _frame_t* f);

// ---- starting ----------------------------------------------------------------------

bool record(const std::string& path, std::string* why) {
    if (__mode != _off) {
        *why = "a recording or replay is already running";
        return false;
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        *why = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    _header_t h;
    h.calendar = (int64_t)std::time(nullptr);
    // The factor is odd, so two calendar values that differ in their low 32 bits give different
    // seeds, and neighbouring seconds land far apart: 1 gives 2654435761, 2 gives 1013904226.
    h.seed = (uint32_t)((uint64_t)h.calendar * 2654435761u);
    h.script = _file_crc("script");
    h.config = _file_crc("config.txt");
    const std::string bytes = _encode_header(h);
    // Flushed here so that a file that cannot take even the header is reported before the game
    // runs.
    if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fflush(out) != 0) {
        *why = "cannot write '" + path + "': " + std::strerror(errno);
        std::fclose(out);
        return false;
    }
    // The module's state is touched only once nothing can fail any more; a refused recording
    // leaves the mode off. The mode is set before _take_over(), which chooses its functions by it.
    __out = out;
    __header = h;
    __mode = _recording;
    _take_over();
    return true;
}

bool replay(const std::string& path, std::string* why) {
    if (__mode != _off) {
        *why = "a recording or replay is already running";
        return false;
    }
    std::string bytes;
    switch (platform::read_file(path, bytes, false)) {
    case platform::read_t::ok: break;
    case platform::read_t::not_regular: *why = "cannot read '" + path + "': not a regular file"; return false;
    case platform::read_t::too_large:
        *why = "cannot read '" + path + "': larger than " + platform::max_read_text + ", the most the engine reads";
        return false;
    default: *why = "cannot read '" + path + "': " + std::strerror(errno); return false;
    }
    std::vector<uint8_t> data;
    try {
        data.assign(bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
        *why = "cannot read '" + path + "': out of memory";
        return false;
    }
    // Lets go of the text copy, so that the recording is not held twice while it is checked and
    // played.
    bytes = std::string();
    uint64_t frames = 0;
    // The whole recording is decoded once before the game starts. This is why the later decoding
    // calls need not look at their status.
    if (!check(data.data(), data.size(), why, &frames)) {
        *why = "'" + path + "': " + *why;
        return false;
    }
    _decode_header(data.data(), data.size(), &__header, why);
    __data = std::move(data);
    __frames = frames;
    // Taken after the move, since the pointers must go into __data itself. The reader starts from
    // tick 0 and an empty pass, the same base the recorder encodes its first frame against.
    __reader = _reader_t{__data.data() + __header_size, __data.data() + __data.size(), 0, pass_t{}};
    __frame = _frame_t{};
    // The first frame is needed before any input pass, because the clock is read while that frame
    // runs.
    if (__frames > 0) _decode_frame(__reader, &__frame);
    __mode = _replaying;
    _take_over();
    return true;
}

// Walks every frame without touching the module's state. A file with a header and no frames passes
// with a count of 0; frames may be null. The loop comes to an end because a decoded frame takes at
// least 6 bytes: a count, the flags and the checksum.
bool check(const uint8_t* data, size_t size, std::string* why, uint64_t* frames) {
    _header_t h;
    if (!_decode_header(data, size, &h, why)) return false;
    _reader_t r{data + __header_size, data + size, 0, pass_t{}};
    _frame_t f;
    uint64_t n = 0;
    while (r.p < r.end) {
        const int status = _decode_frame(r, &f);
        if (status < 0) {
            *why = (status == -1 ? "the recording is cut short in frame " : "the recording is damaged in frame ") +
                   std::to_string(n + 1);
            return false;
        }
        n++;
    }
    if (frames) *frames = n;
    return true;
}

// Must run after the engine is up and before the game's script, so that the script's first random
// number already follows the recorded seed. A changed script or config.txt only warns, since the
// replay may still match.
void engine_started() {
    if (__mode == _off) return;
    math::srand((int)__header.seed);
    if (__mode != _replaying) return;
    if (_file_crc("script") != __header.script)
        debug::w_log("This replay runs a different script than the one recorded; it may diverge.");
    if (_file_crc("config.txt") != __header.config)
        debug::w_log("This replay runs a different config.txt than the one recorded; it may diverge.");
    debug::log("Replaying " + std::to_string(__frames) + " recorded frames.");
}

// ---- frames ------------------------------------------------------------------------

result_t frame() { return __mode == _replaying ? __result : go_on; }

// Counts input passes. It is raised before the screen is compared, so after a divergence it is the
// number of the differing frame, counted from 1.
uint64_t frames_done() { return __frame_no; }

void stop() {
    // The mode decides, not __out: a recording whose write failed has no file left but still holds
    // the clock and the hooks, which have to be given back.
    if (__mode == _off) return;
    if (__out) std::fclose(__out);
    __out = nullptr;
    time::_set_clock(time::_sdl_clock());
    time::_set_calendar(nullptr);
    input::_set_pass_hooks(nullptr, nullptr);
    __data.clear();
    // clear() alone would keep the recording's memory.
    __data.shrink_to_fit();
    __frame = _frame_t{};
    __last_written = pass_t{};
    __reader = _reader_t{};
    __header = _header_t{};
    __frame_no = __frames = 0;
    __result = go_on;
    __tick_next = 0;
    __have_tick = false;
    __first_tick = __last_tick = __last_written_tick = 0;
    __mode = _off;
}

// Stays true after a failed write has closed the file, because the recording clock is still in
// place until stop().
bool recording() { return __mode == _recording; }
bool replaying() { return __mode == _replaying; }

// ---- internals ---------------------------------------------------------------------

static void _take_over() {
    __frame_no = 0;
    __result = go_on;
    __tick_next = 0;
    __have_tick = false;
    // Recording only listens to the passes the engine takes; a replay supplies them instead. Each
    // mode therefore fills one of the two hooks and leaves the other null.
    if (__mode == _recording) {
        time::_set_clock({_record_ticks, _record_delay});
        input::_set_pass_hooks(_pass_taken, nullptr);
    } else {
        time::_set_clock({_replay_ticks, _replay_delay});
        input::_set_pass_hooks(nullptr, _pass_feed);
    }
    // Set in both modes, so that the recorded run already sees the calendar its replay will
    // compute.
    time::_set_calendar(_calendar);
    // The averages start from an empty history, as in a fresh program.
    time::_clear_history();
}

static uint32_t _record_ticks() {
    // Every reading is kept, repeated values too, because a replay hands them out by position and
    // not by time.
    const uint32_t t = SDL_GetTicks();
    __frame.ticks.push_back(t);
    _note_tick(t);
    return t;
}

// The wait is real here and is not stored itself; it shows in the readings that follow it.
static void _record_delay(uint32_t ms) { SDL_Delay(ms); }

// Past the frame's readings (a changed script reads more) the last one stays.
static uint32_t _replay_ticks() {
    // With recorded readings 100, 100 and 120, a fourth call in the same frame gets 120 again,
    // since _note_tick() remembered it.
    uint32_t t = __last_tick;
    if (__tick_next < __frame.ticks.size()) t = __frame.ticks[__tick_next++];
    _note_tick(t);
    return t;
}

// A replay waits for nothing: the recorded readings already hold the waits.
static void _replay_delay(uint32_t) {}

static void _note_tick(uint32_t t) {
    // Tested before the flag is set; the first reading stays the zero point of _calendar() for the
    // whole session.
    if (!__have_tick) __first_tick = t;
    __have_tick = true;
    __last_tick = t;
}

// The recorded calendar, advanced by the clock since its first reading.
static int64_t _calendar() {
    // Whole seconds since the first reading: 500 to 2600 is 2100 ms and adds 2. The unsigned
    // difference also holds when the 32-bit clock wraps: 4294967000 to 1704 is 2000 ms. Before any
    // reading the recorded start is given as it is.
    return __header.calendar + (__have_tick ? (int64_t)((uint32_t)(__last_tick - __first_tick) / 1000u) : 0);
}

// A frame ends with its input pass, which comes right after the screen was
// presented: the frame goes out with the screen's checksum, flushed at once
// so that a crash keeps every whole frame.
static void _pass_taken(const pass_t& p) {
    __frame.pass = p;
    __frame.screen = _screen_crc();
    std::vector<uint8_t> bytes;
    _encode_frame(__frame, __last_written_tick, __last_written, bytes);
    // A frame without readings leaves the base as it was, just as the decoder's last_tick stays
    // put.
    if (!__frame.ticks.empty()) __last_written_tick = __frame.ticks.back();
    // Moved only after encoding. Its wheel, text and resizes may stay in it, because the encoder
    // does not compare those with the frame before.
    __last_written = std::move(__frame.pass);
    __frame = _frame_t{};
    __frame_no++;
    // A failed write ends the recording but not the game. Later passes still come through here and
    // are encoded, then dropped because __out is null.
    if (__out && (std::fwrite(bytes.data(), 1, bytes.size(), __out) != bytes.size() || std::fflush(__out) != 0)) {
        debug::r_log("Could not write the recording: " + std::string(std::strerror(errno)) + "; recording stopped.");
        std::fclose(__out);
        // Keeps stop() from closing the file a second time.
        __out = nullptr;
    }
}

// Checks the screen just presented against the recorded one, hands over the
// frame's pass and moves on to the next frame, whose clock readings follow.
// Past the end the input stays as it last was, without new events.
static void _pass_feed(pass_t* p) {
    // Raised first, so messages count frames from 1 and a number above __frames means past the
    // end. With an empty recording the very first pass is already past it.
    __frame_no++;
    if (__frame_no > __frames) {
        *p = __reader.last;
        if (__result == go_on) {
            debug::log("The recording ended after " + std::to_string(__frames) + " frames.");
            __result = ended;
        }
        return;
    }
    // Compared only until the first difference, so that a divergence is reported once; the
    // recorded input is still handed over afterwards.
    if (__result == go_on && _screen_crc() != __frame.screen) {
        debug::r_log("replay diverged at frame " + std::to_string(__frame_no));
        __result = diverged;
    }
    *p = std::move(__frame.pass);
    if (__header.version == 1) {
        // The first version kept the mouse's desktop position as it was on the
        // recording's desktop.
        int wx = 0, wy = 0;
        auto it = gfx::__windows.find(host::main_window);
        if (it != gfx::__windows.end() && it->second->sdl_window)
            SDL_GetWindowPosition(it->second->sdl_window, &wx, &wy);
        // Takes away where the window stands now: a stored 500 with the window at 300 becomes 200.
        // Only the pass handed over changes; __reader.last keeps the stored position, which later
        // frames may build on.
        p->gx -= wx;
        p->gy -= wy;
    }
    // Emptied before decoding, so that after the last frame no readings are left and the clock
    // stands still at the last one.
    __frame = _frame_t{};
    __tick_next = 0;
    if (__reader.p < __reader.end) _decode_frame(__reader, &__frame);
    // The end is declared together with the last recorded pass, so frame() can report it without a
    // further pass. A divergence found in that last frame is not overwritten.
    if (__frame_no == __frames && __result == go_on) {
        debug::log("The recording ended after " + std::to_string(__frames) + " frames.");
        __result = ended;
    }
}

// CRC-32 of a regular file's bytes; 0 when there is none (a pipe is never read).
static uint32_t _file_crc(const char* path) {
    std::string bytes;
    // A file that cannot be read counts as 0, so one missing both at recording and at replay
    // raises no warning. An empty file gives 0 as well.
    if (platform::read_file(path, bytes, false) != platform::read_t::ok) return 0;
    return (uint32_t)crc32_z(crc32(0L, Z_NULL, 0), (const Bytef*)bytes.data(), bytes.size());
}

// The main window's screen as presented: its bytes and the colours they show as.
static uint32_t _screen_crc() {
    uLong crc = crc32(0L, Z_NULL, 0);
    auto it = gfx::__windows.find(host::main_window);
    // Without a window or a screen the checksum is 0, which still matches a recording made in the
    // same state.
    if (it == gfx::__windows.end() || !it->second->screen) return (uint32_t)crc;
    const gfx::surface_t* s = it->second->screen;
    // One byte a pixel, so the length is width times height.
    if (s->ptr && *s->ptr) crc = crc32(crc, (const Bytef*)*s->ptr, (uInt)(s->w * s->h));
    uint32_t colours[256];
    // Each pixel value is followed through the swap table to its colour, so a palette change
    // counts as a difference even when the pixels stay the same.
    for (int p = 0; p < 256; p++) colours[p] = gfx::__plt[gfx::__pltswp_fp[p]];
    return (uint32_t)crc32(crc, (const Bytef*)colours, sizeof colours);
}

// ---- encoding ----------------------------------------------------------------------

static void _put_u(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    // Lowest byte first, whatever the machine's own order: 0x1234 in two bytes goes out as 0x34,
    // 0x12.
    for (int i = 0; i < bytes; i++) out.push_back((uint8_t)(v >> (8 * i)));
}

// Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC, 0x02.
// Values below 128 take one byte, the largest five.
static void _put_var(std::vector<uint8_t>& out, uint32_t v) {
    while (v >= 0x80) {
        out.push_back((uint8_t)(v | 0x80));
        v >>= 7;
    }
    out.push_back((uint8_t)v);
}

// Folds the sign into the lowest bit so that small negative numbers stay short too: 0, -1, 1, -2
// become 0, 1, 2, 3.
static void _put_zig(std::vector<uint8_t>& out, int32_t v) { _put_var(out, ((uint32_t)v << 1) ^ (uint32_t)(v >> 31)); }

static void _put_f32(std::vector<uint8_t>& out, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    _put_u(out, u, 4);
}

static std::string _encode_header(const _header_t& h) {
    std::vector<uint8_t> out(__magic, __magic + 8);
    // The current version is written, not h.version, because the frames that follow are encoded in
    // the current format.
    _put_u(out, version, 2);
    _put_u(out, 0, 2);
    _put_u(out, (uint64_t)h.calendar, 8);
    _put_u(out, h.seed, 4);
    _put_u(out, h.script, 4);
    _put_u(out, h.config, 4);
    return std::string(out.begin(), out.end());
}

// Writes the clock readings, a byte of flags, the sections those flags announce in the order of
// their bits, and the checksum. _decode_frame() must read exactly this order. A frame with no
// readings and no change takes 6 bytes.
static void _encode_frame(const _frame_t& f, uint32_t last_tick, const pass_t& last, std::vector<uint8_t>& out) {
    _put_var(out, (uint32_t)f.ticks.size());
    for (uint32_t t : f.ticks) {
        // After 1000, a reading of 1020 is stored as 20. The difference is unsigned and wraps, and
        // the decoder's addition wraps back.
        _put_var(out, t - last_tick);
        last_tick = t;
    }
    const pass_t& p = f.pass;
    // Keys, buttons, position and controllers are states and written when they differ from the
    // last frame; wheel, text and resizes are events and written whenever present.
    const bool keys = p.keys != last.keys;
    const bool buttons = p.mouse != last.mouse || p.global_mouse != last.global_mouse;
    const bool position = p.mx != last.mx || p.my != last.my || p.gx != last.gx || p.gy != last.gy;
    const bool wheel = p.wheel_x != 0.0f || p.wheel_y != 0.0f;
    const bool pads = p.pads != last.pads;
    // Keys and position changed give 1 + 4 = 5. The top bit stays clear, which the decoder checks.
    out.push_back((uint8_t)(keys | buttons << 1 | position << 2 | wheel << 3 | !p.text.empty() << 4 |
                            !p.resizes.empty() << 5 | pads << 6));
    if (keys) {
        // Only the keys that changed are listed, by scancode: a key held for many frames is
        // written once when it goes down and once when it comes up.
        const auto flipped = p.keys ^ last.keys;
        _put_var(out, (uint32_t)flipped.count());
        for (uint32_t sc = 0; sc < flipped.size(); sc++)
            if (flipped[sc]) _put_var(out, sc);
    }
    if (buttons) {
        _put_var(out, p.mouse);
        _put_var(out, p.global_mouse);
    }
    if (position) {
        _put_zig(out, p.mx);
        _put_zig(out, p.my);
        _put_zig(out, p.gx);
        _put_zig(out, p.gy);
    }
    if (wheel) {
        _put_f32(out, p.wheel_x);
        _put_f32(out, p.wheel_y);
    }
    if (!p.text.empty()) {
        _put_var(out, (uint32_t)p.text.size());
        for (const std::string& t : p.text) {
            const size_t n = std::min(t.size(), __max_text);
            _put_var(out, (uint32_t)n);
            out.insert(out.end(), t.begin(), t.begin() + n);
        }
    }
    if (!p.resizes.empty()) {
        _put_var(out, (uint32_t)p.resizes.size());
        for (const pass_t::resize_t& r : p.resizes) {
            _put_var(out, r.window);
            _put_zig(out, r.w);
            _put_zig(out, r.h);
        }
    }
    if (pads) _encode_pads(p.pads, last.pads, out);
    _put_u(out, f.screen, 4);
}

// Every open controller, each against its own state in the frame before
// (none when it was not open then): which parts changed, and those parts.
static void _encode_pads(const std::vector<input::pad_t>& pads, const std::vector<input::pad_t>& last,
                         std::vector<uint8_t>& out) {
    _put_var(out, (uint32_t)std::min<size_t>(pads.size(), __max_pads));
    // Controllers go out in the order given; the decoder refuses ids that do not rise, so the list
    // has to be in rising order already.
    for (size_t i = 0; i < pads.size() && i < __max_pads; i++) {
        const input::pad_t& d = pads[i];
        input::pad_t before;
        for (const input::pad_t& l : last)
            if (l.id == d.id) before = l;
        const auto n = [](size_t size) { return std::min<size_t>(size, __max_pad_parts); };
        const bool buttons = d.buttons != before.buttons, axes = d.axes != before.axes, hats = d.hats != before.hats;
        const bool std_buttons = d.std_buttons != before.std_buttons;
        const bool std_axes = !std::equal(d.std_axes, d.std_axes + SDL_CONTROLLER_AXIS_MAX, before.std_axes);
        _put_var(out, (uint32_t)d.id);
        // Bit 0 is the controller's standard flag itself; the other bits tell which parts changed
        // and follow.
        out.push_back((uint8_t)(d.standard | buttons << 1 | axes << 2 | hats << 3 | std_buttons << 4 | std_axes << 5));
        if (buttons) {
            _put_var(out, (uint32_t)n(d.buttons.size()));
            // Eight buttons a byte, the first in the lowest bit: ten buttons take two bytes, with
            // button 9 in bit 1 of the second. Each button's value is taken to be 0 or 1.
            for (size_t b = 0; b < n(d.buttons.size()); b += 8) {
                uint8_t bits = 0;
                for (size_t k = 0; k < 8 && b + k < n(d.buttons.size()); k++) bits |= (uint8_t)(d.buttons[b + k] << k);
                out.push_back(bits);
            }
        }
        if (axes) {
            // From 100 to 90 an axis stores -10. An axis that was not there before counts from 0,
            // as it does in the decoder.
            _put_var(out, (uint32_t)n(d.axes.size()));
            for (size_t a = 0; a < n(d.axes.size()); a++)
                _put_zig(out, d.axes[a] - (a < before.axes.size() ? before.axes[a] : 0));
        }
        if (hats) {
            _put_var(out, (uint32_t)n(d.hats.size()));
            for (size_t h = 0; h < n(d.hats.size()); h++) out.push_back(d.hats[h]);
        }
        if (std_buttons) _put_var(out, d.std_buttons);
        if (std_axes)
            for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; a++) _put_zig(out, d.std_axes[a] - before.std_axes[a]);
    }
}

// ---- decoding ----------------------------------------------------------------------

static uint64_t _get_u(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    // Widened before the shift, which reaches 56 bits for the calendar. The bounds are the
    // caller's to check.
    for (int i = 0; i < bytes; i++) v |= (uint64_t)p[i] << (8 * i);
    return v;
}

static bool _decode_header(const uint8_t* data, size_t size, _header_t* h, std::string* why) {
    // The magic is tested before the full length, so a short file of another kind is called no
    // recording rather than a cut one. The fields of h are set only after all tests have passed.
    if (size < 8 || std::memcmp(data, __magic, 8) != 0) {
        *why = "not an Ember recording";
        return false;
    }
    if (size < __header_size) {
        *why = "the recording's header is cut short";
        return false;
    }
    const uint16_t v = (uint16_t)_get_u(data + 8, 2);
    if (v < 1 || v > version) {
        *why = "recording version " + std::to_string(v) + " is not supported (this is version " +
               std::to_string(version) + ")";
        return false;
    }
    if (_get_u(data + 10, 2) != 0) {
        *why = "the recording's header is damaged";
        return false;
    }
    h->version = v;
    h->calendar = (int64_t)_get_u(data + 12, 8);
    h->seed = (uint32_t)_get_u(data + 20, 4);
    h->script = (uint32_t)_get_u(data + 24, 4);
    h->config = (uint32_t)_get_u(data + 28, 4);
    return true;
}

// The readers give 0, or -1 at the end of the data, -2 for a value out of range.
static int _get_var(_reader_t& r, uint32_t* v) {
    uint32_t out = 0;
    for (int i = 0; i < 5; i++) {
        if (r.p >= r.end) return -1;
        const uint8_t b = *r.p++;
        // The fifth byte has room for 4 bits, since 28 are already read. Anything above 0x0F would
        // overflow 32 bits or announce a sixth byte.
        if (i == 4 && b > 0x0F) return -2;
        out |= (uint32_t)(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) {
            *v = out;
            return 0;
        }
    }
    return -2;
}

static int _get_zig(_reader_t& r, int* v) {
    // Undoes _put_zig(): an odd value has all its bits flipped after the shift, so 3 gives 1 and
    // then -2.
    uint32_t u = 0;
    if (int e = _get_var(r, &u)) return e;
    *v = (int)((u >> 1) ^ (0u - (u & 1)));
    return 0;
}

static int _get_fixed(_reader_t& r, int bytes, uint32_t* v) {
    if (r.end - r.p < bytes) return -1;
    *v = (uint32_t)_get_u(r.p, bytes);
    r.p += bytes;
    return 0;
}

static int _get_f32(_reader_t& r, float* v) {
    uint32_t u = 0;
    if (int e = _get_fixed(r, 4, &u)) return e;
    std::memcpy(v, &u, 4);
    // An infinity or NaN counts as damage, so neither reaches the game as wheel movement.
    return std::isfinite(*v) ? 0 : -2;
}

// Decodes the next frame against the one before it: 0, or -1 (cut short) / -2
// (damaged). No count may exceed the bytes left, so nothing grows past the
// file's size.
static int _decode_frame(_reader_t& r, _frame_t* f) {
// Passes the first error on by returning from the function around it, so it can stand only where
// an int status is returned.
#define EMBER_GET(call) \
    if (int e_ = (call)) return e_
    uint32_t n = 0, v = 0;
    EMBER_GET(_get_var(r, &n));
    // A reading takes at least one byte, so a count above the bytes left can only mean a cut file;
    // it is caught before anything is stored.
    if (n > (size_t)(r.end - r.p)) return -1;
    f->ticks.clear();
    for (uint32_t i = 0; i < n; i++) {
        EMBER_GET(_get_var(r, &v));
        r.last_tick += v;
        f->ticks.push_back(r.last_tick);
    }
    uint32_t flags = 0;
    EMBER_GET(_get_fixed(r, 1, &flags));
    if (flags & 0x80) return -2;
    pass_t& p = f->pass;
    // Sections that are absent mean no change, so the pass begins as a copy of the state before.
    p = r.last;
    if (flags & 1) {
        EMBER_GET(_get_var(r, &n));
        if (n > (size_t)(r.end - r.p)) return -1;
        for (uint32_t i = 0; i < n; i++) {
            EMBER_GET(_get_var(r, &v));
            if (v >= p.keys.size()) return -2;
            p.keys.flip(v);
        }
    }
    if (flags & 2) {
        EMBER_GET(_get_var(r, &p.mouse));
        EMBER_GET(_get_var(r, &p.global_mouse));
    }
    if (flags & 4) {
        EMBER_GET(_get_zig(r, &p.mx));
        EMBER_GET(_get_zig(r, &p.my));
        EMBER_GET(_get_zig(r, &p.gx));
        EMBER_GET(_get_zig(r, &p.gy));
    }
    if (flags & 8) {
        EMBER_GET(_get_f32(r, &p.wheel_x));
        EMBER_GET(_get_f32(r, &p.wheel_y));
    }
    if (flags & 16) {
        EMBER_GET(_get_var(r, &n));
        if (n > (size_t)(r.end - r.p)) return -1;
        for (uint32_t i = 0; i < n; i++) {
            EMBER_GET(_get_var(r, &v));
            // A length above the limit is damage; one within it that runs past the data means the
            // file is cut short.
            if (v > __max_text) return -2;
            if (v > (size_t)(r.end - r.p)) return -1;
            p.text.emplace_back((const char*)r.p, v);
            r.p += v;
        }
    }
    if (flags & 32) {
        EMBER_GET(_get_var(r, &n));
        if (n > (size_t)(r.end - r.p)) return -1;
        for (uint32_t i = 0; i < n; i++) {
            pass_t::resize_t z{};
            EMBER_GET(_get_var(r, &z.window));
            EMBER_GET(_get_zig(r, &z.w));
            EMBER_GET(_get_zig(r, &z.h));
            p.resizes.push_back(z);
        }
    }
    if (flags & 64) EMBER_GET(_decode_pads(r, &p.pads));
    EMBER_GET(_get_fixed(r, 4, &f->screen));
#undef EMBER_GET
    // The next frame starts from this one's state, without its events.
    r.last = p;
    // These happened in one frame only. Left in place, they would come again in the next frame and
    // in the passes fed after the end.
    r.last.wheel_x = r.last.wheel_y = 0.0f;
    r.last.text.clear();
    r.last.resizes.clear();
    return 0;
}

// An axis moved by a zigzag difference; -2 past 16 bits.
static int _get_axis(_reader_t& r, Sint16* axis) {
    int delta = 0;
    if (int e = _get_zig(r, &delta)) return e;
    // Added in 64 bits, because the difference may be any 32-bit value. An axis at 30000 moved by
    // 5000 would be 35000, above 32767, and is refused.
    const int64_t value = (int64_t)*axis + delta;
    if (value < INT16_MIN || value > INT16_MAX) return -2;
    *axis = (Sint16)value;
    return 0;
}

// Controllers, each against its state in the frame before: 0, -1 or -2 as
// _decode_frame. Ids come in rising order, axes stay within 16 bits.
static int _decode_pads(_reader_t& r, std::vector<input::pad_t>* pads) {
#define EMBER_GET(call) \
    if (int e_ = (call)) return e_
    uint32_t pads_n = 0, n = 0, v = 0;
    EMBER_GET(_get_var(r, &pads_n));
    if (pads_n > __max_pads) return -2;
    // Gathered apart, because *pads still holds the old states each controller is looked up in. A
    // controller missing from the new list is thereby gone.
    std::vector<input::pad_t> out;
    for (uint32_t i = 0; i < pads_n; i++) {
        uint32_t id = 0, parts = 0;
        EMBER_GET(_get_var(r, &id));
        // Rising ids also rule out a controller listed twice.
        if (id > (uint32_t)INT32_MAX || (!out.empty() && (int)id <= out.back().id)) return -2;
        EMBER_GET(_get_fixed(r, 1, &parts));
        if (parts & 0xC0) return -2;
        input::pad_t d;
        for (const input::pad_t& l : *pads)
            if (l.id == (int)id) d = l;
        d.id = (int)id;
        d.standard = parts & 1;
        const auto count = [&](uint32_t* c) {
            if (int e = _get_var(r, c)) return e;
            return *c > __max_pad_parts ? -2 : 0;
        };
        if (parts & 2) {
            EMBER_GET(count(&n));
            // Buttons are stored whole, not as differences, so the old ones are cleared first.
            d.buttons.assign(n, 0);
            for (uint32_t b = 0; b < n; b += 8) {
                EMBER_GET(_get_fixed(r, 1, &v));
                for (uint32_t k = 0; k < 8 && b + k < n; k++) d.buttons[b + k] = (v >> k) & 1;
            }
        }
        if (parts & 4) {
            EMBER_GET(count(&n));
            // Axes shared with the frame before keep their values, which the differences build on;
            // added ones start at 0.
            d.axes.resize(n, 0);
            for (uint32_t a = 0; a < n; a++) EMBER_GET(_get_axis(r, &d.axes[a]));
        }
        if (parts & 8) {
            EMBER_GET(count(&n));
            if (n > (size_t)(r.end - r.p)) return -1;
            d.hats.assign(r.p, r.p + n);
            r.p += n;
        }
        if (parts & 16) EMBER_GET(_get_var(r, &d.std_buttons));
        if (parts & 32)
            for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; a++) EMBER_GET(_get_axis(r, &d.std_axes[a]));
        out.push_back(std::move(d));
    }
    *pads = std::move(out);
    return 0;
#undef EMBER_GET
}

} // namespace ember::replay

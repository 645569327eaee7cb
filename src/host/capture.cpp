#include "capture.h"

#include "host.h"
#include "ember/debug.h"
#include "ember/gfx.h"
#include "ember/text.h"
#include "ember/time.h"
#include "ember/window.h"
#include "ember/host_api.h"
#include "ember/platform.h"

#include <SDL.h>
#include <gif_lib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>
#ifdef EMBER_THREADS
#include <condition_variable>
#include <thread>
#endif

namespace ember::capture {

namespace fs = std::filesystem;
using steady = std::chrono::steady_clock;
using debug::log;
using debug::r_log;

// ---- types ---------------------------------------------------------------------------

// The 256 colours the screen's bytes show as (palette through the presentation swap).
struct _palette_t {
    uint32_t c[256];
};

// One copied screen; never changed once made, so both threads may hold it.
struct _frame_t {
    uint32_t w, h;
    std::shared_ptr<const _palette_t> palette;
    std::vector<uint8_t> pixels;
};
using _frame_ptr = std::shared_ptr<const _frame_t>;

// A frame and how long it was shown, in microseconds.
struct _timed_t {
    _frame_ptr frame;
    int64_t us = 0;
};

// Work for the encoder: a GIF file is one open, its frames, one close.
struct _job_t {
    enum kind_t { open, frame, close } kind;
    int file;
    _timed_t timed;       // frame
    bool counted = false; // frame: its bytes count against the queue limit
    FILE* out = nullptr;  // open: the temporary file, created by the game thread
    std::string path;     // open: the final name
    std::string temp;     // open: the temporary file's name
    bool unique = false;  // open: never replace a file at path
    unsigned scale = 1;   // open
};
static _job_t _open_job(int file, FILE* out, const std::string& path, const std::string& temp, bool unique,
                        unsigned scale) {
    _job_t j{_job_t::open, file, {}, false, out, path, temp, unique, scale};
    return j;
}
static _job_t _frame_job(int file, const _timed_t& timed, bool counted) {
    _job_t j{_job_t::frame, file, timed, counted, nullptr, "", "", false, 1};
    return j;
}
static _job_t _close_job(int file) {
    _job_t j{_job_t::close, file, {}, false, nullptr, "", "", false, 1};
    return j;
}

// A recording as the game thread sees it. The newest frame waits here until
// its successor shows how long it was on screen.
struct _recording_t {
    int file;
    std::string path;
    std::string first;  // the first file's name; the files after it are named from it
    bool unique;
    unsigned asked;     // the scale asked for, 0: the default
    unsigned scale;     // the GIF's, once its size is known
    uint32_t w = 0, h = 0;
    bool has_pending = false;
    _timed_t pending;
    unsigned long dropped = 0;
    int part = 1;  // files of this recording so far (a screen resize starts another)
    bool whole_run = false;  // the recording of the whole run (--gif)
    FILE* out = nullptr;     // the temporary file until the encoder takes it
    std::string temp;
};

// An encoder result for the game thread to log.
struct _result_t {
    bool ok;
    std::string line;
    int file;
};

// An open GIF on the encoder's side.
struct _gif_t {
    FILE* out = nullptr;
    GifFileType* gif = nullptr;
    std::string path, temp;
    bool unique = false;
    unsigned scale = 1;
    std::string error;  // the first failure; nothing more is written after it
    uint32_t w = 0, h = 0;
    _palette_t global{};                  // the palette of the global colour table
    std::vector<GifColorType> global_map; // its distinct colours
    uint8_t global_index[256] = {};       // screen byte -> global table entry
    _frame_ptr last;                      // the last frame written
    int64_t us_total = 0, cs_total = 0;   // time so far, exact and as written
    long images = 0;
    std::vector<GifPixelType> line;
    // The frame being written, a screen row at a time (null: none): its
    // images are the rectangle that changed, then, while more delay is left
    // than one image can carry, the corner pixel again.
    _frame_ptr frame;
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the image being written
    int64_t delay = 0;                         // hundredths left to show, this image's included
    int image_delay = 0;                       // this image's hundredths
    uint32_t row = 0;                          // its screen rows written
    bool image_begun = false;                  // its descriptor is written
    bool global_colours = true;                // the frame's colours are the global table's
    uint8_t local_index[256] = {};             // else its entries
    std::vector<GifColorType> local;           // and its own table
};

// ---- module state ------------------------------------------------------------------------

static bool __running = false;
static unsigned __scale = 0;  // --capture-scale, 0: the window's

// Game thread.
static _frame_ptr __last;                 // the newest frame taken
static std::deque<_timed_t> __ring;       // the last seconds, oldest first, all one size
static _timed_t __ring_pending;           // the frame shown now (null frame: none yet)
static int64_t __ring_us = 0;             // time of the frames in __ring
static size_t __ring_bytes = 0;           // their bytes
static bool __ring_short_said = false;    // the memory limit was logged for this size
static bool __ring_off_said = false;      // a screen too large was logged
static int __ring_saving = 0;             // the file id of a last-seconds save in progress, else 0
uint64_t __max_pixels = 1ull << 28;      // the largest image written
static std::unique_ptr<_recording_t> __rec;      // a script's or F8's
static std::unique_ptr<_recording_t> __run_rec;  // the whole run's, beside it
static std::set<int> __run_files;               // its files the encoder has not finished
static bool __run_failed = false;               // one of them could not be saved
static int __next_file = 1;
static std::string __notice;
static double __notice_until = 0;

#ifdef EMBER_THREADS
bool __sliced = false;
#else
bool __sliced = true;
#endif
int64_t __slice_us = 3000;
static bool __slicing = false;  // this run encodes in slices on the game thread

// Shared with the encoder thread, under __mutex. On the heap and never freed:
// a script's abort() calls exit() while the encoder waits, and destroying a
// condition variable that a thread waits on would hang the exit.
static std::mutex& __mutex = *new std::mutex;
static std::deque<_job_t>& __jobs = *new std::deque<_job_t>;
static size_t __queued_bytes = 0;
static std::vector<_result_t>& __results = *new std::vector<_result_t>;
static std::map<int, std::string>& __writing = *new std::map<int, std::string>;  // final names of files in progress
#ifdef EMBER_THREADS
static std::condition_variable& __work = *new std::condition_variable;  // a job arrived, or quit
static std::condition_variable& __idle = *new std::condition_variable;  // the encoder has nothing left
static bool __busy = false;
static bool __quit = false;
static std::thread* __worker = nullptr;
#endif

// The encoder's side only: the worker thread's, or the game thread's when it
// encodes in slices. On the heap too: an exit() must not free them under the worker.
static std::map<int, _gif_t>& __gifs = *new std::map<int, _gif_t>;
static _job_t& __job = *new _job_t;  // the job being done
static bool __has_job = false;       // __job is taken from the queue and not finished

static gfx::window_t* _main_window();
static unsigned _window_scale();
static _frame_ptr _take();
static size_t _bytes(const _frame_t& f);
static void _ring_add(const _frame_ptr& f);
static void _ring_clear();
static bool _start(std::unique_ptr<_recording_t>& slot, const std::string& path, unsigned scale, bool whole_run);
static void _rec_add(std::unique_ptr<_recording_t>& slot, const _frame_ptr& f);
static bool _rec_open(std::unique_ptr<_recording_t>& slot, const std::string& path, const std::string& first,
                      bool unique, bool whole_run, unsigned scale, uint32_t w, uint32_t h);
static void _rec_close(std::unique_ptr<_recording_t>& slot, int64_t last_us);
static FILE* _create(const std::string& path, int file, std::string& temp);
static void _unreserve(int file);
static void _post(_job_t job);
static void _drain();
static void _notify(const std::string& text);
static void _draw_notice(gfx::window_t* win);
static bool _pick_name(std::string& path, const char* ext);
static std::string _unique(const std::string& path);
static bool _gif_scale(uint32_t w, uint32_t h, unsigned asked, unsigned& scale, const std::string& path);
static std::string _png(const _frame_t& f, unsigned scale, const std::string& path);
static bool _encode(steady::time_point deadline);
#ifdef EMBER_THREADS
static void _worker_loop();
#endif
static void _gif_frame(_gif_t& g, const _timed_t& t);
static bool _gif_rows(_gif_t& g, steady::time_point deadline);
static _result_t _gif_close(_gif_t& g, int file);

// The same three script calls every time; set while capture runs.
static bool _script_screenshot(const std::string& path, unsigned scale) { return screenshot(path, scale); }
static bool _script_record(const std::string& path, unsigned scale) { return record(path, scale); }

// ---- lifetime ----------------------------------------------------------------------

void init(unsigned scale) {
    if (__running) return;
    __scale = scale;
    __run_failed = false;
#ifdef EMBER_THREADS
    __slicing = __sliced;
    __quit = false;
    if (!__slicing) __worker = new std::thread(_worker_loop);
#else
    __slicing = true;
#endif
    gfx::_add_present_hook(_draw_notice);
    __script_calls = {_script_screenshot, _script_record, stop};
    __running = true;
}

bool shutdown() {
    if (!__running) return true;
    if (__rec) stop();
    if (__run_rec) _rec_close(__run_rec, (int64_t)(time::dt() * 1e6 + 0.5));
    flush();
#ifdef EMBER_THREADS
    if (__worker) {
        {
            std::lock_guard<std::mutex> lock(__mutex);
            __quit = true;
        }
        __work.notify_all();
        __worker->join();
        delete __worker;
        __worker = nullptr;
    }
#endif
    _drain();
    _ring_clear();
    __last.reset();
    __ring_saving = 0;
    gfx::_remove_present_hook(_draw_notice);
    __script_calls = {};
    __running = false;
    __run_files.clear();
    return !__run_failed;
}

void frame() {
    if (!__running) return;
    if (__slicing) _encode(steady::now() + std::chrono::microseconds(__slice_us));
    _drain();
    // dt is the time from the previous presentation to this one: how long
    // the frames waiting for a successor have been shown so far.
    const int64_t us = (int64_t)(time::dt() * 1e6 + 0.5);
    if (__ring_pending.frame) __ring_pending.us += us;
    for (auto* slot : {&__rec, &__run_rec})
        if (*slot && (*slot)->has_pending) (*slot)->pending.us += us;
    _frame_ptr f = _take();
    if (!f) return;
    _ring_add(f);
    if (__rec) _rec_add(__rec, f);
    if (__run_rec) _rec_add(__run_rec, f);
}

// ---- captures ----------------------------------------------------------------------

bool screenshot(const std::string& path, unsigned scale) {
    std::string file = debug::write_path(path);
    if (scale > max_scale) {
        r_log("Couldn't save screenshot: the scale must be 1 to " + std::to_string(max_scale) + ".");
        return false;
    }
    gfx::window_t* win = _main_window();
    if (!win || !win->screen || !*win->screen->ptr || !win->screen->w || !win->screen->h) {
        r_log("Couldn't save screenshot" + (file.empty() ? std::string() : " at " + file) + ": no screen.");
        return false;
    }
    if (file.empty() && !_pick_name(file, ".png")) return false;
    _frame_t f{win->screen->w, win->screen->h, nullptr, {}};
    auto palette = std::make_shared<_palette_t>();
    gfx::presented_palette(palette->c);
    f.palette = palette;
    f.pixels.assign(*win->screen->ptr, *win->screen->ptr + (size_t)f.w * f.h);
    std::string reason = _png(f, scale ? scale : std::min(_window_scale(), max_scale), file);
    if (!reason.empty()) {
        r_log("Couldn't save screenshot at " + file + ": " + reason);
        _notify("capture failed");
        return false;
    }
    log("Saved screenshot at " + file);
    _notify("screenshot saved");
    return true;
}

bool record(const std::string& path, unsigned scale) {
    if (!__running) return false;
    if (__rec) {
        r_log("Couldn't start recording: a recording is running (" + __rec->path + ").");
        return false;
    }
    return _start(__rec, path, scale, false);
}

bool record_run(const std::string& path) {
    if (!__running) return false;
    if (__run_rec) {
        r_log("Couldn't start recording: the whole run is recorded already (" + __run_rec->path + ").");
        return false;
    }
    if (_start(__run_rec, path, 0, true)) return true;
    __run_failed = true;
    return false;
}

bool stop() {
    if (!__rec) {
        r_log("Couldn't stop recording: no recording is running.");
        return false;
    }
    // The newest frame stays on screen until the next presentation.
    _rec_close(__rec, (int64_t)(time::dt() * 1e6 + 0.5));
    return true;
}

bool recording() { return __rec != nullptr; }

bool save_last_seconds(const std::string& path, unsigned scale) {
    if (!__running) return false;
    if (!__ring_pending.frame) {
        r_log("Couldn't save the last seconds: no frame was shown yet.");
        return false;
    }
    if (__ring_saving) {
        r_log("Couldn't save the last seconds: the previous save is not finished.");
        return false;
    }
    const _frame_t& newest = *__ring_pending.frame;
    std::string file = debug::write_path(path);
    if (file.empty() && !_pick_name(file, ".gif")) return false;
    unsigned s = 0;
    if (!_gif_scale(newest.w, newest.h, scale, s, file)) return false;
    std::string temp;
    const int id = __next_file++;
    FILE* out = _create(file, id, temp);
    if (!out) return false;
    _job_t open = _open_job(id, out, file, temp, path.empty(), s);
    // Only the last seconds: the oldest frame shows just for the part of its
    // time that lies inside them.
    std::vector<_timed_t> frames(__ring.begin(), __ring.end());
    frames.push_back(__ring_pending);
    frames.back().us += (int64_t)(time::dt() * 1e6 + 0.5);
    int64_t excess = -(int64_t)(last_seconds * 1e6);
    for (const _timed_t& t : frames) excess += t.us;
    size_t first = 0;
    while (excess > 0 && first + 1 < frames.size() && frames[first].us <= excess) excess -= frames[first++].us;
    if (excess > 0) frames[first].us -= excess;
    frames.erase(frames.begin(), frames.begin() + (ptrdiff_t)first);
    __ring_saving = id;
    _post(std::move(open));
    for (const _timed_t& t : frames) _post(_frame_job(id, t, false));
    _post(_close_job(id));
    return true;
}

void flush() {
    if (!__running) return;
    if (__slicing) {
        _encode(steady::time_point::max());
    } else {
#ifdef EMBER_THREADS
        std::unique_lock<std::mutex> lock(__mutex);
        __idle.wait(lock, [] { return __jobs.empty() && !__busy; });
#endif
    }
    _drain();
}

// ---- host keys ----------------------------------------------------------------------

void key_screenshot() { screenshot(); }

void key_record() {
    if (__rec) stop();
    else record();
}

void key_last_seconds() { save_last_seconds(); }

// ---- internals: frames ------------------------------------------------------------------

static gfx::window_t* _main_window() {
    auto it = gfx::__windows.find(host::main_window);
    return it == gfx::__windows.end() ? nullptr : it->second;
}

// The whole multiple of the screen that the main window shows, at least 1.
static unsigned _window_scale() {
    gfx::window_t* win = _main_window();
    if (!win || !win->screen || !win->screen->w || !win->screen->h) return 1;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(win->sdl_window, &ww, &wh);
    const unsigned sx = (unsigned)std::max(ww, 0) / win->screen->w, sy = (unsigned)std::max(wh, 0) / win->screen->h;
    return std::max(1u, std::min(sx, sy));
}

static size_t _bytes(const _frame_t& f) { return f.pixels.size() + sizeof(_frame_t) + sizeof(_palette_t); }

// The main window's screen as presented now: the newest frame again when
// nothing changed, null when there is no screen or no one needs it.
static _frame_ptr _take() {
    gfx::window_t* win = _main_window();
    if (!win || !win->screen || !*win->screen->ptr) return nullptr;
    const gfx::surface_t* screen = win->screen;
    const size_t n = (size_t)screen->w * screen->h;
    if (n == 0) return nullptr;
    if (n + sizeof(_frame_t) + sizeof(_palette_t) > max_ring_bytes && !__rec && !__run_rec) {
        if (!__ring_off_said) {
            log("Screen of " + std::to_string(screen->w) + "x" + std::to_string(screen->h) +
                " is too large to keep the last seconds.");
            __ring_off_said = true;
        }
        _ring_clear();
        __last.reset();
        return nullptr;
    }
    uint32_t colours[256];
    gfx::presented_palette(colours);
    const uint8_t* px = *screen->ptr;
    if (__last && __last->w == screen->w && __last->h == screen->h &&
        !std::memcmp(__last->palette->c, colours, sizeof colours) && !std::memcmp(__last->pixels.data(), px, n))
        return __last;
    auto f = std::make_shared<_frame_t>();
    f->w = screen->w;
    f->h = screen->h;
    if (__last && !std::memcmp(__last->palette->c, colours, sizeof colours)) {
        f->palette = __last->palette;
    } else {
        auto p = std::make_shared<_palette_t>();
        std::memcpy(p->c, colours, sizeof colours);
        f->palette = p;
    }
    f->pixels.assign(px, px + n);
    __last = f;
    return __last;
}

static void _ring_clear() {
    __ring.clear();
    __ring_pending = {};
    __ring_us = 0;
    __ring_bytes = 0;
}

static void _ring_add(const _frame_ptr& f) {
    if (__ring_pending.frame == f) return;
    if (__ring_pending.frame && (__ring_pending.frame->w != f->w || __ring_pending.frame->h != f->h)) {
        _ring_clear();
        __ring_short_said = false;
    }
    if (__ring_pending.frame) {
        __ring.push_back(__ring_pending);
        __ring_us += __ring_pending.us;
        __ring_bytes += _bytes(*__ring_pending.frame);
    }
    __ring_pending = {f, 0};
    const int64_t limit = (int64_t)(last_seconds * 1e6);
    // Keep the oldest frame while it is still needed to fill the last seconds.
    while (!__ring.empty() && __ring_us - __ring.front().us >= limit) {
        __ring_us -= __ring.front().us;
        __ring_bytes -= _bytes(*__ring.front().frame);
        __ring.pop_front();
    }
    while (!__ring.empty() && __ring_bytes + _bytes(*f) > max_ring_bytes) {
        if (!__ring_short_said) {
            char secs[32];
            std::snprintf(secs, sizeof secs, "%.1f", __ring_us / 1e6);
            log("The last-seconds buffer keeps " + std::string(secs) + " s of " + std::to_string(f->w) + "x" +
                std::to_string(f->h) + " frames (" + std::to_string(max_ring_bytes >> 20) + " MiB).");
            __ring_short_said = true;
        }
        __ring_us -= __ring.front().us;
        __ring_bytes -= _bytes(*__ring.front().frame);
        __ring.pop_front();
    }
}

// ---- internals: recording ---------------------------------------------------------------

// Starts a recording in slot, beginning with the frame shown now.
static bool _start(std::unique_ptr<_recording_t>& slot, const std::string& path, unsigned scale, bool whole_run) {
    if (scale > max_scale) {
        r_log("Couldn't start recording: the scale must be 1 to " + std::to_string(max_scale) + ".");
        return false;
    }
    // Without a screen now, the recording takes its size from the first frame shown.
    const uint32_t w = __last ? __last->w : 0, h = __last ? __last->h : 0;
    if (!_rec_open(slot, path, path, path.empty(), whole_run, scale, w, h)) return false;
    log("Recording GIF to " + slot->path);
    _notify("recording");
    if (__last) {
        slot->pending = {__last, 0};
        slot->has_pending = true;
    }
    return true;
}

static void _rec_add(std::unique_ptr<_recording_t>& slot, const _frame_ptr& f) {
    _recording_t& r = *slot;
    if (r.has_pending && r.pending.frame == f) return;
    if (r.w && (r.w != f->w || r.h != f->h)) {
        // A GIF keeps one frame size: the file ends here and another begins,
        // named after the first with the number of its part (run-2.gif, run-3.gif, ...).
        const std::string old = r.path, first = r.first;
        const bool unique = r.unique, whole_run = r.whole_run;
        const unsigned asked = r.asked;
        const int part = r.part + 1;
        _rec_close(slot, 0);
        std::string next;
        if (!unique) {
            const fs::path p(first);
            next = (p.parent_path() / (p.stem().string() + "-" + std::to_string(part) + p.extension().string())).string();
        }
        if (!_rec_open(slot, next, first, unique, whole_run, asked, f->w, f->h)) {
            if (whole_run) __run_failed = true;
            return;
        }
        slot->part = part;
        log("The screen is now " + std::to_string(f->w) + "x" + std::to_string(f->h) +
            " and a GIF keeps one frame size: " + old + " ends, the recording goes on in " + slot->path);
        slot->pending = {f, 0};
        slot->has_pending = true;
        return;
    }
    if (!r.w) {
        unsigned s = 0;
        if (!_gif_scale(f->w, f->h, r.asked, s, r.path)) return;
        r.w = f->w;
        r.h = f->h;
        r.scale = s;
        _post(_open_job(r.file, r.out, r.path, r.temp, r.unique, s));
        r.out = nullptr;
    }
    if (!r.has_pending) {
        r.pending = {f, 0};
        r.has_pending = true;
        return;
    }
    {
        // The encoder is behind: this frame is left out and the one before it
        // stays on screen longer, so the recording keeps its timing.
        std::lock_guard<std::mutex> lock(__mutex);
        if (__queued_bytes && __queued_bytes + _bytes(*r.pending.frame) > max_queue_bytes) {
            r.dropped++;
            return;
        }
    }
    _post(_frame_job(r.file, r.pending, true));
    r.pending = {f, 0};
}

// Reserves the file (its temporary beside the final name is created now, so
// a folder that cannot be written fails at once) and fills slot. The GIF
// itself opens with the first frame, whose size it takes.
static bool _rec_open(std::unique_ptr<_recording_t>& slot, const std::string& path, const std::string& first,
                      bool unique, bool whole_run, unsigned scale, uint32_t w, uint32_t h) {
    std::string file = debug::write_path(path);
    if (file.empty() && !_pick_name(file, ".gif")) return false;
    unsigned s = scale;
    if (w && !_gif_scale(w, h, scale, s, file)) return false;
    std::string temp;
    const int id = __next_file++;
    FILE* out = _create(file, id, temp);
    if (!out) return false;
    slot.reset(new _recording_t);
    *slot = {id, file, first.empty() ? file : first, unique, scale, s, 0, 0, false, {}, 0, 1, whole_run, out, temp};
    if (whole_run) __run_files.insert(id);
    // The open job goes first; with no size yet it is posted with the first frame.
    if (w) {
        slot->w = w;
        slot->h = h;
        _post(_open_job(id, out, file, temp, unique, s));
        slot->out = nullptr;
    }
    return true;
}

// Hands the newest frame, shown last_us more, and the end of the file to the encoder.
static void _rec_close(std::unique_ptr<_recording_t>& slot, int64_t last_us) {
    std::unique_ptr<_recording_t> r = std::move(slot);
    if (r->dropped)
        log("The GIF encoder fell behind: " + std::to_string(r->dropped) + " frames of " + r->path +
            " were left out (the frames before them show longer).");
    if (!r->w) {
        // Never saw a frame: nothing to encode.
        std::fclose(r->out);
        std::remove(r->temp.c_str());
        _unreserve(r->file);
        r_log("Couldn't save GIF at " + r->path + ": no frame was shown.");
        if (r->whole_run) __run_failed = true;
        return;
    }
    if (r->has_pending) {
        r->pending.us += last_us;
        _post(_frame_job(r->file, r->pending, false));
    }
    _post(_close_job(r->file));
}

// ---- internals: files ------------------------------------------------------------------

// A new name "captures/{game folder}_{date}_{time}{ext}" (in the write folder) for a capture, with
// "-2", "-3", ... when taken; false (and one logged error) when the folder
// cannot be made.
static bool _pick_name(std::string& path, const char* ext) {
    std::error_code ec;
    const std::string folder = debug::write_path("captures");
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) {
        r_log("Couldn't create the folder captures: " + (ec ? ec.message() : std::string("not a folder")));
        _notify("capture failed");
        return false;
    }
    std::string game = fs::u8path(platform::current_dir()).filename().u8string();
    if (game.empty()) game = "ember";
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    char stamp[32] = "0";
#ifdef _WIN32
    if (localtime_s(&tm, &now) == 0) std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &tm);
#else
    if (localtime_r(&now, &tm)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &tm);
#endif
    path = _unique(folder + "/" + game + "_" + stamp + ext);
    return true;
}

// path, or path with "-2", "-3", ... before its extension: the first name that
// is neither a file nor a capture still being written. Either thread.
static std::string _unique(const std::string& path) {
    const fs::path p(path);
    std::string name = path;
    std::error_code ec;
    std::lock_guard<std::mutex> lock(__mutex);
    auto writing = [](const std::string& n) {
        for (const auto& w : __writing)
            if (w.second == n) return true;
        return false;
    };
    for (int n = 2; fs::exists(fs::symlink_status(name, ec)) || writing(name); n++)
        name = (p.parent_path() / (p.stem().string() + "-" + std::to_string(n) + p.extension().string())).string();
    return name;
}

// Creates the temporary file of the capture file (id) that ends as path and
// reserves the name; null (and one logged error) on failure.
static FILE* _create(const std::string& path, int file, std::string& temp) {
    FILE* out = platform::create_temp(path, temp);
    if (!out) {
        r_log("Couldn't save GIF at " + path + ": " + std::strerror(errno));
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(__mutex);
    __writing[file] = path;
    return out;
}

static void _unreserve(int file) {
    std::lock_guard<std::mutex> lock(__mutex);
    __writing.erase(file);
}

// The scale of a GIF of a w x h screen: the asked one, else the window's at
// most 4, made smaller (with a warning) where a frame would pass GIF's 65535
// pixels a side or __max_pixels in all.
static bool _gif_scale(uint32_t w, uint32_t h, unsigned asked, unsigned& scale, const std::string& path) {
    if (w > 65535 || h > 65535) {
        r_log("Couldn't save GIF at " + path + ": a screen of " + std::to_string(w) + "x" + std::to_string(h) +
              " is larger than a GIF can be.");
        return false;
    }
    const unsigned wanted = asked ? asked : (__scale ? __scale : std::min(_window_scale(), max_gif_default_scale));
    auto side = [w, h](unsigned s) { return (uint64_t)w * s > 65535 || (uint64_t)h * s > 65535; };
    auto area = [w, h](unsigned s) { return (uint64_t)w * s * h * s > __max_pixels; };
    scale = wanted;
    while (scale > 1 && (side(scale) || area(scale))) scale--;
    if (scale < wanted)
        debug::w_log("GIF at " + path + " is scaled " + std::to_string(scale) + " times instead of " +
                     std::to_string(wanted) + ": at " + std::to_string(wanted) + " a " + std::to_string(w) + "x" +
                     std::to_string(h) + " screen makes frames larger than " +
                     (side(wanted) ? std::string("65535 pixels a side.") : std::to_string(__max_pixels) + " pixels."));
    return true;
}

// Encodes a frame as an 8-bit palette PNG at scale and writes it at path
// (beside and renamed); the reason on failure, else "".
static std::string _png(const _frame_t& f, unsigned scale, const std::string& path) {
    const uint64_t w = (uint64_t)f.w * scale, h = (uint64_t)f.h * scale;
    if (w * h > __max_pixels)
        return "image of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is too large";
    // The table holds each colour shown once, in order of the bytes showing it.
    uint8_t index[256];
    std::vector<uint32_t> colours;
    for (int p = 0; p < 256; p++) {
        const uint32_t c = f.palette->c[p] & 0xFFFFFF;
        size_t k = 0;
        while (k < colours.size() && colours[k] != c) k++;
        if (k == colours.size()) colours.push_back(c);
        index[p] = (uint8_t)k;
    }
    return gfx::_write_png8(f.pixels.data(), f.w, f.h, scale, index, colours.data(), (unsigned)colours.size(), path);
}

// ---- internals: the game thread's side of the encoder ------------------------------------

static void _post(_job_t job) {
    {
        std::lock_guard<std::mutex> lock(__mutex);
        if (job.counted) __queued_bytes += _bytes(*job.timed.frame);
        __jobs.push_back(std::move(job));
    }
#ifdef EMBER_THREADS
    __work.notify_one();
#endif
}

// Logs what the encoder finished since the last call.
static void _drain() {
    std::vector<_result_t> results;
    {
        std::lock_guard<std::mutex> lock(__mutex);
        results.swap(__results);
    }
    for (const _result_t& r : results) {
        if (r.ok) log(r.line);
        else r_log(r.line);
        if (__run_files.erase(r.file) && !r.ok) __run_failed = true;
        if (r.file == __ring_saving) __ring_saving = 0;
        _notify(r.ok ? "GIF saved" : "capture failed");
    }
}

// ---- internals: the notice -----------------------------------------------------------------

static void _notify(const std::string& text) {
    __notice = text;
    __notice_until = time::t() + 1.0;
}

// Draws the notice as a bar along the bottom of the main window, over the
// presented picture only.
static void _draw_notice(gfx::window_t* win) {
    if (__notice.empty() || time::t() >= __notice_until || win != _main_window() || !win->screen) return;
    const gfx::font_t* font = gfx::__default_font;
    const int sw = (int)win->screen->w, sh = (int)win->screen->h;
    const int line = font ? font->line_h : 5;
    int ux = 1, uy = 1;  // window units per screen pixel
    if (win->smode == 0) {
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(win->renderer, &ow, &oh);
        ux = std::max(1, ow / std::max(1, sw));
        uy = std::max(1, oh / std::max(1, sh));
    }
    Uint8 r, g, b, a;
    SDL_GetRenderDrawColor(win->renderer, &r, &g, &b, &a);
    const int top = sh - line - 2;
    SDL_SetRenderDrawColor(win->renderer, 0, 0, 0, 255);
    SDL_Rect bar{0, top * uy, sw * ux, (line + 2) * uy};
    SDL_RenderFillRect(win->renderer, &bar);
    if (font && *font->ptr) {
        std::vector<SDL_Rect> dots;
        const uint8_t* bits = *font->ptr;
        int x = 1;
        for (unsigned char ch : __notice) {
            const gfx::glyph_t* gl = font->lut[ch];
            if (!gl) {
                x += font->default_adv + 1;
                continue;
            }
            for (int i = 0; i < gl->w * gl->h; i++) {
                const uint32_t bit = gl->offset * 8 + (uint32_t)i;
                if (bit / 8 < font->size && bits[bit / 8] >> (bit % 8) & 1)
                    dots.push_back({(x + i % gl->w) * ux, (top + 1 + gl->yoff + i / gl->w) * uy, ux, uy});
            }
            x += gl->w + 1;
        }
        SDL_SetRenderDrawColor(win->renderer, 255, 255, 255, 255);
        if (!dots.empty()) SDL_RenderFillRects(win->renderer, dots.data(), (int)dots.size());
    }
    SDL_SetRenderDrawColor(win->renderer, r, g, b, a);
}

// ---- internals: the encoder ------------------------------------------------------------------

// Does queued jobs until none is left (false) or the deadline has passed
// (true: more is left), at least one screen row of a frame each call. The
// worker thread calls it without a deadline whenever jobs arrive; without it
// the game thread calls it once a frame with a deadline a few milliseconds
// away, so both write the same files.
static bool _encode(steady::time_point deadline) {
    for (;;) {
        if (!__has_job) {
            std::lock_guard<std::mutex> lock(__mutex);
            if (__jobs.empty()) return false;
            __job = std::move(__jobs.front());
            __jobs.pop_front();
            __has_job = true;
        }
        _job_t& job = __job;
        _result_t result{true, "", 0};
        bool report = false;
        switch (job.kind) {
        case _job_t::open: {
            _gif_t& g = __gifs[job.file];
            g.path = job.path;
            g.temp = job.temp;
            g.unique = job.unique;
            g.scale = job.scale;
            g.out = job.out;
            break;
        }
        case _job_t::frame: {
            auto it = __gifs.find(job.file);
            if (it == __gifs.end()) break;
            // A frame in progress has its rows left to write.
            if (!it->second.frame) _gif_frame(it->second, job.timed);
            if (!_gif_rows(it->second, deadline)) return true;
            break;
        }
        case _job_t::close: {
            auto it = __gifs.find(job.file);
            if (it != __gifs.end()) {
                result = _gif_close(it->second, job.file);
                __gifs.erase(it);
                report = true;
            }
            break;
        }
        }
        std::lock_guard<std::mutex> lock(__mutex);
        if (job.counted) __queued_bytes -= _bytes(*job.timed.frame);
        if (report) {
            __writing.erase(job.file);
            __results.push_back(std::move(result));
        }
        __job = _job_t{};
        __has_job = false;
        if (deadline != steady::time_point::max() && steady::now() >= deadline) return !__jobs.empty();
    }
}

#ifdef EMBER_THREADS
static void _worker_loop() {
    std::unique_lock<std::mutex> lock(__mutex);
    for (;;) {
        __busy = false;
        if (__jobs.empty()) __idle.notify_all();
        __work.wait(lock, [] { return __quit || !__jobs.empty(); });
        if (__jobs.empty()) return;
        __busy = true;
        lock.unlock();
        _encode(steady::time_point::max());
        lock.lock();
    }
}
#endif

static int _gif_write(GifFileType* gif, const GifByteType* bytes, int n) {
    _gif_t* g = (_gif_t*)gif->UserData;
    const size_t done = std::fwrite(bytes, 1, (size_t)n, g->out);
    if (done < (size_t)n && g->error.empty()) g->error = std::strerror(errno);
    return (int)done;
}

// The distinct colours of a palette, in order of the bytes showing them, and
// each byte's entry; the table is padded to a power of two as GIF needs.
static std::vector<GifColorType> _colour_map(const _palette_t& p, uint8_t index[256]) {
    std::vector<GifColorType> map;
    std::vector<uint32_t> seen;
    for (int i = 0; i < 256; i++) {
        const uint32_t c = p.c[i] & 0xFFFFFF;
        size_t k = 0;
        while (k < seen.size() && seen[k] != c) k++;
        if (k == seen.size()) {
            seen.push_back(c);
            map.push_back({(GifByteType)(c >> 16), (GifByteType)(c >> 8), (GifByteType)c});
        }
        index[i] = (uint8_t)k;
    }
    size_t n = 2;
    while (n < map.size()) n *= 2;
    map.resize(n, GifColorType{0, 0, 0});
    return map;
}

static bool _gif_ok(_gif_t& g, int status) {
    if (status == GIF_ERROR && g.error.empty()) g.error = GifErrorString(g.gif->Error);
    return g.error.empty();
}

// Writes the header from the first frame: size, its palette as the global
// colour table, and endless looping.
static bool _gif_start(_gif_t& g, const _frame_t& f) {
    int err = 0;
    g.gif = EGifOpen(&g, _gif_write, &err);
    if (!g.gif) {
        g.error = GifErrorString(err);
        return false;
    }
    EGifSetGifVersion(g.gif, true);
    g.w = f.w;
    g.h = f.h;
    g.global = *f.palette;
    g.global_map = _colour_map(g.global, g.global_index);
    ColorMapObject* map = GifMakeMapObject((int)g.global_map.size(), g.global_map.data());
    if (!map) {
        g.error = "out of memory";
        return false;
    }
    const int status = EGifPutScreenDesc(g.gif, (int)(f.w * g.scale), (int)(f.h * g.scale), 8, 0, map);
    GifFreeMapObject(map);
    if (!_gif_ok(g, status)) return false;
    static const char app[] = "NETSCAPE2.0";
    const unsigned char loop[3] = {1, 0, 0};  // sub-block 1: repeat count 0, for ever
    return _gif_ok(g, EGifPutExtensionLeader(g.gif, APPLICATION_EXT_FUNC_CODE)) &&
           _gif_ok(g, EGifPutExtensionBlock(g.gif, 11, app)) && _gif_ok(g, EGifPutExtensionBlock(g.gif, 3, loop)) &&
           _gif_ok(g, EGifPutExtensionTrailer(g.gif));
}

// Starts the image of the rectangle (x0, y0)-(x1, y1) of the frame in
// progress, in screen pixels, shown for its image_delay hundredths: its
// extension and descriptor; the rows follow.
static bool _gif_image(_gif_t& g) {
    GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, g.image_delay, NO_TRANSPARENT_COLOR};
    GifByteType ext[4];
    const size_t n = EGifGCBToExtension(&gcb, ext);
    if (!_gif_ok(g, EGifPutExtension(g.gif, GRAPHICS_EXT_FUNC_CODE, (int)n, ext))) return false;
    ColorMapObject* map = nullptr;
    if (!g.global_colours) {
        map = GifMakeMapObject((int)g.local.size(), g.local.data());
        if (!map) {
            g.error = "out of memory";
            return false;
        }
    }
    const unsigned s = g.scale;
    const int status = EGifPutImageDesc(g.gif, (int)(g.x0 * s), (int)(g.y0 * s), (int)((g.x1 - g.x0) * s),
                                        (int)((g.y1 - g.y0) * s), false, map);
    if (map) GifFreeMapObject(map);
    return _gif_ok(g, status);
}

// Takes a frame shown for t.us microseconds into progress. Delays are whole
// hundredths: each frame ends at the rounded total time so far, so rounding
// never adds up; a frame that gets no hundredth at all is left out.
static void _gif_frame(_gif_t& g, const _timed_t& t) {
    if (!g.error.empty()) return;
    const _frame_t& f = *t.frame;
    g.us_total += t.us;
    int64_t delay = (g.us_total + 5000) / 10000 - g.cs_total;
    if (delay <= 0) {
        if (g.images) return;
        delay = 1;
    }
    g.cs_total += delay;
    if (!g.gif && !_gif_start(g, f)) return;
    if (f.w != g.w || f.h != g.h) {
        g.error = "the frame size changed";
        return;
    }
    g.global_colours = !std::memcmp(f.palette->c, g.global.c, sizeof g.global.c);
    g.local.clear();
    if (!g.global_colours) g.local = _colour_map(*f.palette, g.local_index);
    // Only the rectangle that changed, unless the colours did.
    uint32_t x0 = 0, y0 = 0, x1 = f.w, y1 = f.h;
    if (g.last && (g.last->palette == f.palette || !std::memcmp(g.last->palette->c, f.palette->c, sizeof g.global.c))) {
        const uint8_t* a = g.last->pixels.data();
        const uint8_t* b = f.pixels.data();
        x0 = f.w, y0 = f.h, x1 = 0, y1 = 0;
        for (uint32_t y = 0; y < f.h; y++) {
            const uint8_t* ra = a + (size_t)y * f.w;
            const uint8_t* rb = b + (size_t)y * f.w;
            if (!std::memcmp(ra, rb, f.w)) continue;
            uint32_t l = 0, r = f.w;
            while (ra[l] == rb[l]) l++;
            while (ra[r - 1] == rb[r - 1]) r--;
            y0 = std::min(y0, y), y1 = y + 1;
            x0 = std::min(x0, l), x1 = std::max(x1, r);
        }
        if (x0 >= x1) x0 = 0, y0 = 0, x1 = 1, y1 = 1;  // nothing changed: one pixel carries the delay
    }
    g.frame = t.frame;
    g.x0 = x0, g.y0 = y0, g.x1 = x1, g.y1 = y1;
    g.delay = delay;
    g.image_begun = false;
    g.last = t.frame;
}

// Writes the frame in progress a screen row at a time (scale lines of the
// GIF) until it is done or failed (true), or the deadline has passed after a
// row (false). A delay longer than GIF's longest repeats the frame's corner
// pixel.
static bool _gif_rows(_gif_t& g, steady::time_point deadline) {
    while (g.frame && g.error.empty()) {
        if (!g.image_begun) {
            g.image_delay = (int)std::min<int64_t>(g.delay, 65535);
            if (!_gif_image(g)) break;
            g.image_begun = true;
            g.row = 0;
        }
        const _frame_t& f = *g.frame;
        const uint8_t* index = g.global_colours ? g.global_index : g.local_index;
        const unsigned s = g.scale;
        const uint32_t w = g.x1 - g.x0;
        g.line.resize((size_t)w * s);
        const uint8_t* src = &f.pixels[(size_t)(g.y0 + g.row) * f.w + g.x0];
        for (uint32_t x = 0; x < w; x++) std::memset(&g.line[(size_t)x * s], index[src[x]], s);
        for (unsigned k = 0; k < s; k++)
            if (!_gif_ok(g, EGifPutLine(g.gif, g.line.data(), (int)g.line.size()))) break;
        if (!g.error.empty()) break;
        if (++g.row == g.y1 - g.y0) {
            g.images++;
            g.delay -= g.image_delay;
            g.image_begun = false;
            if (g.delay <= 0) break;
            g.x0 = 0, g.y0 = 0, g.x1 = 1, g.y1 = 1;
        }
        if (deadline != steady::time_point::max() && steady::now() >= deadline) return false;
    }
    g.frame.reset();
    return true;
}

static _result_t _gif_close(_gif_t& g, int file) {
    if (g.gif) {
        int err = 0;
        if (EGifCloseFile(g.gif, &err) == GIF_ERROR && g.error.empty()) g.error = GifErrorString(err);
        g.gif = nullptr;
    } else if (g.error.empty()) {
        g.error = "no frame was shown";
    }
    if (g.out && std::fclose(g.out) != 0 && g.error.empty()) g.error = std::strerror(errno);
    g.out = nullptr;
    std::string path = g.path;
    if (g.error.empty()) {
        std::error_code ec;
        if (g.unique && fs::exists(fs::symlink_status(path, ec))) path = _unique(path);
        fs::rename(g.temp, path, ec);
        if (ec) g.error = ec.message();
    }
    if (!g.error.empty()) {
        std::remove(g.temp.c_str());
        return {false, "Couldn't save GIF at " + g.path + ": " + g.error, file};
    }
    char secs[32];
    std::snprintf(secs, sizeof secs, "%.2f", g.cs_total / 100.0);
    return {true, "Saved GIF at " + path + " (" + std::to_string(g.images) + " frames, " + secs + " s)", file};
}

} // namespace ember::capture

// Replays: a session recorded while keys, text and the wheel arrive replays to
// the same screens, with the same clock, calendar and random numbers, while
// live input is ignored; a changed game diverges at the first differing
// frame; damaged recordings are refused whole.
#include "host/replay.h"
#include "ember/core.h"
#include "ember/gfx_internal.h"
#include "ember/input.h"
#include "ember/lua.h"
#include "ember/time.h"
#include "host/host.h"
#include "support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace ember;

namespace {

// The screen is drawn from everything that reaches the game from outside:
// a held or tapped key, the wheel, the frame's delta, the time since start,
// the averages, the calendar and the random numbers.
const char* __game = R"LUA(
x, y = 10, 10
function _update()
  if btn(1) then x = x + 1 end
  y = (y + btnv(20) + rnd(2)) % 128
  frame = (frame or 0) + 1
  sec, min = ltime()
end
function _draw()
  cls(0)
  pset(x % 128, math.floor(y), 7)
  pset(math.floor(dt() * 1000) % 128, 40, 8)
  pset(math.floor(t() * 1000) % 128, 50, 9)
  pset(math.floor(fps()) % 128, 60, 10)
  pset(math.floor(aft() * 1000) % 128, 70, 11)
  pset((sec * 2 + min) % 128, 80, 12)
  pset(math.floor(rnd(128)), 90, 13)
  if frame == DIFFER_AT then pset(0, 127, 14) end
end
)LUA";

void write_game(int differ_at) {
    std::string text = __game;
    const std::string mark = "DIFFER_AT";
    text.replace(text.find(mark), mark.size(), std::to_string(differ_at));
    std::ofstream("script", std::ios::binary) << text;
}

std::vector<std::string> __texts;  // typed texts seen, tagged with their frame
int __frame = 0;
void on_text(std::string text) { __texts.push_back(std::to_string(__frame) + ":" + text); }

void push_key(SDL_Keycode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&e);
}

void push_text(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    SDL_PushEvent(&e);
}

void push_wheel(int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    SDL_PushEvent(&e);
}

std::vector<uint8_t> screen() {
    const gfx::surface_t* s = gfx::__windows.at(host::main_window)->screen;
    return std::vector<uint8_t>(*s->ptr, *s->ptr + s->w * s->h);
}

struct session_t {
    std::vector<std::vector<uint8_t>> screens;  // every presented screen
    std::vector<std::string> texts;
    replay::result_t result = replay::go_on;
    uint64_t frames_done = 0;
};

// Runs the host's loop for up to `frames` frames. While recording, the player
// taps the right arrow, holds it, types, turns the wheel and has a slow
// frame; while replaying, other live events arrive, which must be ignored.
session_t run(int frames) {
    session_t s;
    __texts.clear();
    init_ember("EMBER", 128, 128, 4);
    time::fpslimit(200);
    replay::engine_started();
    input::register_btn(1, 0, input::input_id{input::key, SDLK_RIGHT});
    input::register_btn(20, 0, input::input_id{input::mouse_btn, 7});
    input::read_text_input(on_text);
    lua::init_lua(true);
    lua::load_lua("script");
    lua::call_lua("_init");
    for (__frame = 1; __frame <= frames; __frame++) {
        lua::call_lua("_update");
        lua::call_lua("_draw");
        if (replay::recording()) {
            if (__frame == 3) push_key(SDLK_RIGHT, true), push_key(SDLK_RIGHT, false);
            if (__frame == 5) push_text("hé");
            if (__frame == 7) push_wheel(3), push_text("z");
            if (__frame == 9 || __frame == 10) push_key(SDLK_RIGHT, true);
            if (__frame == 11) time::sleep(0.03f);  // a slow frame
            if (__frame == 12) push_key(SDLK_RIGHT, false);
        } else if (__frame % 2 == 0) {
            push_key(SDLK_RIGHT, true);  // live input, which a replay ignores
            push_wheel(-1);
            push_text("live");
        }
        ember_step();
        s.screens.push_back(screen());
        s.result = replay::frame();
        if (s.result != replay::go_on) break;
    }
    s.frames_done = replay::frames_done();
    s.texts = __texts;
    lua::shutdown_lua();
    shutdown_ember();
    replay::stop();
    return s;
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    const std::string s = test::read_file(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

class Replay : public ::testing::Test {
protected:
    // One recorded session of 20 frames, shared by the tests.
    static void SetUpTestSuite() {
        write_game(-1);
        std::string why;
        ASSERT_TRUE(replay::record("session.rec", &why)) << why;
        recorded_ = new session_t(run(20));
    }
    static void TearDownTestSuite() { delete recorded_; }
    static session_t* recorded_;
};
session_t* Replay::recorded_ = nullptr;

TEST_F(Replay, ReplaysToIdenticalFramesAndEndsWithTheRecording) {
    ASSERT_EQ(recorded_->screens.size(), 20u);
    // The game did depend on its input: the screens are not all alike.
    EXPECT_NE(recorded_->screens[1], recorded_->screens[15]);
    EXPECT_EQ(recorded_->texts, (std::vector<std::string>{"5:hé", "7:z"}));

    std::string why;
    ASSERT_TRUE(replay::replay("session.rec", &why)) << why;
    const session_t replayed = run(40);
    const std::string log = test::read_text("log.txt");
    EXPECT_EQ(replayed.result, replay::ended);
    ASSERT_EQ(replayed.screens.size(), 20u);
    for (size_t i = 0; i < 20; i++) EXPECT_EQ(replayed.screens[i], recorded_->screens[i]) << "frame " << i + 1;
    EXPECT_EQ(replayed.texts, recorded_->texts);
    EXPECT_NE(log.find("  . The recording ended after 20 frames.\n"), std::string::npos);
    EXPECT_EQ(log.find("diverged"), std::string::npos);
}

TEST_F(Replay, AChangedScriptDivergesAtTheFirstDifferingFrame) {
    write_game(13);
    std::string why;
    ASSERT_TRUE(replay::replay("session.rec", &why)) << why;
    const session_t replayed = run(40);
    const std::string log = test::read_text("log.txt");
    write_game(-1);
    EXPECT_EQ(replayed.result, replay::diverged);
    EXPECT_EQ(replayed.frames_done, 13u);
    EXPECT_EQ(replayed.screens.size(), 13u);
    EXPECT_NE(log.find("ERR replay diverged at frame 13\n"), std::string::npos);
    EXPECT_NE(log.find("different script"), std::string::npos);
}

TEST_F(Replay, TheFileIsSmallAndCheckable) {
    const std::vector<uint8_t> bytes = read_bytes("session.rec");
    uint64_t frames = 0;
    std::string why;
    ASSERT_TRUE(replay::check(bytes.data(), bytes.size(), &why, &frames)) << why;
    EXPECT_EQ(frames, 20u);
    // Only changes are stored: a quiet frame costs its clock readings, a
    // flag byte and the checksum.
    EXPECT_LT(bytes.size(), 32u + 20u * 24u);
}

// Damaged recordings, each refused with its reason before anything runs.
TEST_F(Replay, DamagedRecordingsAreRefused) {
    const std::vector<uint8_t> good = read_bytes("session.rec");
    const size_t header = 32;
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> b = good;
        b.at(at) = value;
        return b;
    };
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    std::vector<uint8_t> overlong_varint(good.begin(), good.begin() + header);
    for (int i = 0; i < 6; i++) overlong_varint.push_back(0xFF);
    std::vector<uint8_t> unknown_flag(good.begin(), good.begin() + header);
    for (uint8_t b : {0, 0x80, 0, 0, 0, 0}) unknown_flag.push_back(b);
    std::vector<uint8_t> bad_key(good.begin(), good.begin() + header);
    for (uint8_t b : {0, 1, 1, 0x80, 0x04}) bad_key.push_back(b);  // scancode 512
    std::vector<uint8_t> long_text(good.begin(), good.begin() + header);
    for (uint8_t b : {0, 16, 1, 0x81, 0x40}) long_text.push_back(b);  // a text of 8193 bytes
    // Controllers: ids 3 then 1; an axis moved by 65536; 65 controllers.
    std::vector<uint8_t> pads_unordered(good.begin(), good.begin() + header);
    for (uint8_t b : {0, 64, 2, 3, 0, 1, 0}) pads_unordered.push_back(b);
    std::vector<uint8_t> axis_past_16_bits(good.begin(), good.begin() + header);
    for (uint8_t b : {0, 64, 1, 0, 4, 1, 0x80, 0x80, 0x08}) axis_past_16_bits.push_back(b);
    std::vector<uint8_t> too_many_pads(good.begin(), good.begin() + header);
    for (uint8_t b : {0, 64, 65}) too_many_pads.push_back(b);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "not an Ember recording"},
        {"foreign", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13}, "not an Ember recording"},
        {"header cut", cut(20), "header is cut short"},
        {"newer version", with(8, 3), "recording version 3 is not supported"},
        {"reserved field", with(10, 1), "header is damaged"},
        {"frame cut", cut(good.size() - 2), "cut short in frame 20"},
        {"unknown flag", unknown_flag, "damaged in frame 1"},
        {"overlong number", overlong_varint, "damaged in frame 1"},
        {"scancode out of range", bad_key, "damaged in frame 1"},
        {"text too long", long_text, "damaged in frame 1"},
        {"controllers out of order", pads_unordered, "damaged in frame 1"},
        {"axis past 16 bits", axis_past_16_bits, "damaged in frame 1"},
        {"too many controllers", too_many_pads, "damaged in frame 1"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(replay::check(c.bytes.data(), c.bytes.size(), &why)) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
        write_bytes("bad.rec", c.bytes);
        EXPECT_FALSE(replay::replay("bad.rec", &why)) << c.name;
        EXPECT_FALSE(replay::replaying()) << c.name;
    }
    std::string why;
    EXPECT_FALSE(replay::replay("no such file.rec", &why));
    EXPECT_NE(why.find("cannot read"), std::string::npos) << why;
}

// ---- controllers and the mouse ------------------------------------------------------

// A game drawn from a game controller's button, stick and hat and from the
// mouse's position.
const char* __pad_game = R"LUA(
function _init()
  bind(2, 0, "pad:a")
  bind(3, 0, "pad:leftx")
end
function _draw()
  cls(0)
  local x, y = mouse()
  if x >= 0 and x < 128 and y >= 0 and y < 128 then pset(x, y, 7) end
  if btn(2) then circfill(20, 20, 5, 8) end
  if btn(4) then pset(5, 5, 10) end
  pset(64 + math.floor(btnv(3) * 60), 100, 9)
end
)LUA";

// Runs the pad game for 12 frames. Recording, a virtual game controller is
// plugged in and moved and the pointer warped into the window; replaying,
// no controller is plugged in and the window sits elsewhere on the desktop.
std::vector<std::vector<uint8_t>> run_pad_game() {
    const bool recording = replay::recording();
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    init_ember("EMBER", 128, 128, 4);
    SDL_Window* window = gfx::__windows.at(host::main_window)->sdl_window;
    replay::engine_started();
    SDL_Joystick* pad = nullptr;
    if (recording) {
        SDL_VirtualJoystickDesc d;
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = 6;
        d.nbuttons = 15;
        d.nhats = 1;
        d.name = "Replayed pad";
        const int index = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(index, 0) << SDL_GetError();
        input::update_input();  // opens it as controller 0; a recorded frame
        pad = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
        EXPECT_NE(pad, nullptr);
    } else {
        int x = 0, y = 0;
        SDL_GetWindowPosition(window, &x, &y);
        SDL_SetWindowPosition(window, x + 100, y + 37);
        input::update_input();
    }
    input::register_btn(4, 0, input::input_id{input::ctrlr_hat, SDL_HAT_UP});
    input::player_assign_ctrlr(0, 0);
    lua::init_lua(true);
    lua::load_lua("script");
    lua::call_lua("_init");
    std::vector<std::vector<uint8_t>> screens;
    for (int frame = 1; frame <= 12 && replay::frame() == replay::go_on; frame++) {
        lua::call_lua("_update");
        lua::call_lua("_draw");
        if (pad) {
            if (frame == 2) SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
            if (frame == 4) SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 0);
            if (frame == 5) SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 16384);
            if (frame == 7) SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -30000);
            if (frame == 8) SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_UP);
            // The dummy driver has no desktop: the pointer's place in the
            // window also stands for its place on the desktop.
            int x = 0, y = 0;
            SDL_GetWindowPosition(window, &x, &y);
            if (frame == 6) SDL_WarpMouseInWindow(window, x + 40 * 4 + 2, y + 60 * 4 + 1);
        }
        ember_step();
        screens.push_back(screen());
    }
    lua::shutdown_lua();
    shutdown_ember();
    replay::stop();
    return screens;
}

TEST(ReplayDevices, ControllersAndTheMouseReplayWithoutThePadAndWithTheWindowMoved) {
    std::ofstream("script", std::ios::binary) << __pad_game;
    std::string why;
    ASSERT_TRUE(replay::record("pad.rec", &why)) << why;
    const auto recorded = run_pad_game();
    ASSERT_EQ(recorded.size(), 12u);
    // What the pad and the pointer did shows: the button held (frames 3, 4),
    // the stick both ways, the hat, the pointer at (40, 60).
    auto at = [](const std::vector<uint8_t>& s, int x, int y) { return s[(size_t)y * 128 + x]; };
    EXPECT_EQ(at(recorded[2], 20, 20), 8);
    EXPECT_EQ(at(recorded[5], 20, 20), 0);
    EXPECT_EQ(at(recorded[6], 64 + 30, 100), 9);
    EXPECT_EQ(at(recorded[7], 64 - 60, 100), 9);
    EXPECT_EQ(at(recorded[9], 5, 5), 10);
    EXPECT_EQ(at(recorded[6], 40, 60), 7);

    ASSERT_TRUE(replay::replay("pad.rec", &why)) << why;
    const auto replayed = run_pad_game();
    EXPECT_EQ(test::read_text("log.txt").find("diverged"), std::string::npos);
    ASSERT_EQ(replayed.size(), recorded.size());
    for (size_t i = 0; i < recorded.size(); i++) EXPECT_EQ(replayed[i], recorded[i]) << "frame " << i + 1;
}

} // namespace

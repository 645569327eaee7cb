// Players, buttons and game controllers, driven by SDL's virtual joysticks,
// pushed events and the keyboard state array.
#include "ember/core.h"
#include "ember/input.h"
#include "ember/gfx_internal.h"
#include "ember/input_internal.h"
#include "ember/window.h"
#include "support.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace ember::input {
// Both operators sit in the namespace of input_id so that argument-dependent lookup finds them
// from inside gtest's templates; in the anonymous namespace below, EXPECT_EQ on two ids would not
// see them.
inline bool operator==(const input_id& a, const input_id& b) { return a.kind == b.kind && a.code == b.code; }
// Lets a failed comparison print both numbers, such as {5, 2}, instead of raw bytes.
inline std::ostream& operator<<(std::ostream& os, const input_id& in) {
    return os << "{" << in.kind << ", " << in.code << "}";
}
} // namespace ember::input

using namespace ember;
using input::input_id;

namespace {

// A virtual pad with 6 axes, 15 buttons and one hat. Type GAMECONTROLLER
// pads come with SDL's mapping, others have none. A mapping added for one
// pad's GUID may also reach pads of the same product.
SDL_JoystickID attach(const char* name, bool gamecontroller = false, Uint16 product = 0x5678) {
    SDL_VirtualJoystickDesc d;
    // Zeroing leaves the callbacks and masks of the description empty, so the pad's state changes
    // only through the SDL_JoystickSetVirtual calls. The version has to be set after this, since
    // SDL rejects a description whose version it does not know.
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = gamecontroller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
    d.naxes = 6;
    d.nbuttons = 15;
    d.nhats = 1;
    d.vendor_id = 0x1234;
    // The product becomes part of the pad's GUID. Pads that must not share a mapping are therefore
    // given different products, as 0x5678 and 0x9999 are in the mapping tests.
    d.product_id = product;
    d.name = name;
    int index = SDL_JoystickAttachVirtualEx(&d);
    EXPECT_GE(index, 0) << SDL_GetError();
    // The instance id is returned, not the index: indexes shift when another device goes away,
    // while the instance id stays with this pad until it is detached.
    return SDL_JoystickGetDeviceInstanceID(index);
}

// SDL detaches by device index, so the instance is looked up first. The loop ends right after the
// detach because the indexes have changed by then. An unknown instance fails the test, though
// ASSERT and FAIL leave only this helper and the calling test runs on.
void detach(SDL_JoystickID instance) {
    for (int i = 0; i < SDL_NumJoysticks(); i++)
        if (SDL_JoystickGetDeviceInstanceID(i) == instance) {
            ASSERT_EQ(SDL_JoystickDetachVirtual(i), 0) << SDL_GetError();
            return;
        }
    FAIL() << "no device with instance " << instance;
}

// The GUID as text, the form a mapping line starts with. It has 32 hex digits and a terminator, so
// 64 characters are ample. A device that is not attached gives an empty string.
std::string guid_of(SDL_JoystickID instance) {
    for (int i = 0; i < SDL_NumJoysticks(); i++)
        if (SDL_JoystickGetDeviceInstanceID(i) == instance) {
            char text[64];
            SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), text, sizeof text);
            return text;
        }
    return "";
}

// The engine's open handle of a pad; the virtual state is set through it.
SDL_Joystick* joy(SDL_JoystickID instance) {
    // SDL finds a joystick by instance only while somebody has it open. Call this after start(),
    // or after the frame that picks up a pad plugged in later; before that the handle is null and
    // the expectation fails.
    SDL_Joystick* j = SDL_JoystickFromInstanceID(instance);
    EXPECT_NE(j, nullptr) << "pad not opened by the engine";
    return j;
}

// The controller id whose device has this name, or -1.
int id_named(const std::string& name) {
    // Returns the first match, so pads that a test looks up this way need distinct names. Tests
    // use it where the id depends on the order in which pads were opened.
    for (int id : input::ctrlr_list())
        if (input::ctrlr_name(id) == name) return id;
    return -1;
}

std::vector<int> sorted_ids() {
    // The tests do not rely on the order of ctrlr_list(), so ids are sorted before they are
    // compared with a fixed list.
    auto ids = input::ctrlr_list();
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Fixture for the input tests. SetUp does not start the engine: a test first attaches the pads or
// writes the mappings file it needs and then calls start(). Checks on messages call mark(), act,
// and compare logged() with the exact lines expected. One call of frame() is one input pass, so
// states that last a frame must be read before the next call.
class Input : public ::testing::Test {
protected:
    // The joystick layer is up before the engine, so pads can be attached
    // "before start-up". Dummy windows never get the focus, without which SDL
    // ignores pad presses.
    void SetUp() override {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    }
    void TearDown() override {
        // The text callback is dropped first so that none outlives its test. The engine goes down
        // before SDL does, and SDL_Quit also removes the virtual pads, so the next test begins
        // with no device attached.
        input::read_text_input(nullptr);
        if (started_) ember::shutdown_ember();
        SDL_Quit();
    }
    void start() {
        ember::init_ember("EMBER", 128, 128, 4);
        started_ = true;
    }
    // Remembers a number of lines, not a place in the file; logged() reads the log again and skips
    // that many.
    void mark() { mark_ = all_lines().size(); }
    static std::vector<std::string> all_lines() { return test::split_lines(test::read_text("log.txt")); }
    // Log lines written since the last mark().
    std::vector<std::string> logged() const {
        auto all = all_lines();
        // The smaller of the two keeps the start inside the vector. With a mark of 12 and a log
        // that now has 5 lines, the range starts at 5 and is empty instead of beginning past the
        // end.
        return std::vector<std::string>(all.begin() + std::min(mark_, all.size()), all.end());
    }
    // Counts whole lines that are equal to the text, so a longer line that merely contains it does
    // not count.
    int count(const std::string& line) const {
        auto l = logged();
        return (int)std::count(l.begin(), l.end(), line);
    }
    static void frame() { input::update_input(); }

private:
    bool started_ = false;
    size_t mark_ = 0;
};

// ---- controller table ----------------------------------------------------------------

TEST_F(Input, TwoPadsAtStartGetIdsZeroAndOneWithOneOpeningLineEach) {
    // Pad A brings SDL's own mapping and Stick B has none, which is why one is announced as a game
    // controller and the other as a plain controller, and why their default bindings differ below.
    attach("Pad A", true);
    attach("Stick B", false);
    start();
    auto lines = all_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  . New game controller!"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  . New controller!"), 1);
    EXPECT_EQ(sorted_ids(), (std::vector<int>{0, 1}));
    EXPECT_EQ(input::ctrlr_count(), 2u);
    // At start the ids follow SDL's device order.
    EXPECT_EQ(input::ctrlr_name(0), "Pad A");
    EXPECT_EQ(input::ctrlr_name(1), "Stick B");
    EXPECT_TRUE(input::ctrlr_has_default_bindings(0));
    EXPECT_FALSE(input::ctrlr_has_default_bindings(1));

    // Starting again while started opens nothing twice.
    mark();
    // The pads are already open here, so a second start must leave the table at two entries and
    // write no opening line.
    input::init_input();
    EXPECT_TRUE(logged().empty());
    EXPECT_EQ(input::ctrlr_count(), 2u);

    // A frame without changes keeps the table.
    frame();
    EXPECT_TRUE(logged().empty());
    EXPECT_EQ(sorted_ids(), (std::vector<int>{0, 1}));
}

TEST_F(Input, ShutdownClosesEveryDeviceAndARestartReopensThem) {
    SDL_JoystickID a = attach("Pad A", true), b = attach("Stick B");
    start();
    // Both handles exist while the engine has the devices open. After the shutdown below SDL must
    // return null for them, although the pads are still attached; that difference is what shows
    // they were closed.
    ASSERT_NE(SDL_JoystickFromInstanceID(a), nullptr);
    ASSERT_NE(SDL_JoystickFromInstanceID(b), nullptr);
    input::shutdown_input();
    EXPECT_EQ(SDL_JoystickFromInstanceID(a), nullptr);
    EXPECT_EQ(SDL_JoystickFromInstanceID(b), nullptr);
    EXPECT_EQ(input::ctrlr_count(), 0u);
    // Only the input layer was shut down, so the virtual pads are still there to be found. The ids
    // begin at 0 again and follow the device order, which puts Pad A back at 0.
    input::init_input();
    EXPECT_EQ(sorted_ids(), (std::vector<int>{0, 1}));
    EXPECT_EQ(input::ctrlr_name(0), "Pad A");
}

TEST_F(Input, UnpluggingAnAssignedPadUnassignsThePlayerAndAnUnusedPadGoesSilently) {
    SDL_JoystickID a = attach("Pad A"), b = attach("Pad B");
    start();
    // Bound now but read much later: once Pad C has taken over id 0, this button shows whether
    // player 0 still follows that id.
    input::register_btn(1, 0, input_id{input::ctrlr_btn, 0});
    input::player_assign_ctrlr(0, id_named("Pad A"));

    mark();
    detach(a);
    // The detach is noticed during the pass, so the message and the smaller table can be checked
    // only after a frame.
    frame();
    EXPECT_EQ(logged(), (std::vector<std::string>{" !! Player 0's controller was disconnected."}));
    EXPECT_EQ(input::ctrlr_count(), 1u);
    // Pad B keeps id 1 although it is the one pad left: ids are not moved down when a lower one
    // becomes free.
    EXPECT_EQ(id_named("Pad B"), 1);

    mark();
    detach(b);
    frame();
    EXPECT_TRUE(logged().empty());
    EXPECT_EQ(input::ctrlr_count(), 0u);

    // The player no longer has a controller: a new pad takes the freed id 0,
    // yet its button does not reach the player, and no lookup is made.
    SDL_JoystickID c = attach("Pad C");
    frame();
    // The check below depends on this. Player 0 was assigned id 0, so an assignment that survived
    // the unplugging would now read Pad C and its pressed button.
    ASSERT_EQ(id_named("Pad C"), 0);
    SDL_JoystickSetVirtualButton(joy(c), 0, 1);
    mark();
    frame();
    frame();
    EXPECT_FALSE(input::btn(1, 0));
    EXPECT_EQ(input::ctrlr_count(), 1u);
    EXPECT_TRUE(logged().empty());
}

// Steps of plugging: "+X" attaches pad X, "-X" detaches it; each step is one
// frame. After every frame each live pad is reachable under exactly one id.
TEST_F(Input, HotPluggingInAnyOrderKeepsEveryLivePadReachable) {
    // Some steps mix both kinds, as "-A +B" does, so a single frame has to deal with a removal and
    // an arrival together. The first plan leaves {A, B}, {B}, {B, C}, {C}, {C, D, E}, {E} and {E,
    // F} after its seven steps.
    const std::vector<std::vector<std::string>> plans = {
        {"+A +B", "-A", "+C", "-B", "+D +E", "-C -D", "+F"},
        {"+A +B +C", "-B", "+D", "-A", "+E", "+F -C", "-D -E -F", "+G"},
        {"+A", "-A +B", "+A2 -B +C", "-A2", "+D"},
        {"+A +B +C +D", "-A -C", "+E +F +G", "-G", "+H"},
        {"+A", "-A", "+B", "-B", "+C"},
    };
    for (size_t n = 0; n < plans.size(); n++) {
        SCOPED_TRACE("plan " + std::to_string(n));
        start();
        std::map<std::string, SDL_JoystickID> live;
        for (const std::string& step : plans[n]) {
            SCOPED_TRACE(step);
            std::istringstream ops(step);
            for (std::string op; ops >> op;) {
                // The sign is cut off and the rest names the pad: "+A2" attaches "Pad A2", a
                // different pad from "Pad A".
                std::string name = "Pad " + op.substr(1);
                if (op[0] == '+') live[name] = attach(name.c_str());
                else {
                    detach(live[name]);
                    live.erase(name);
                }
            }
            frame();
            std::set<std::string> reachable;
            for (int id : input::ctrlr_list()) {
                std::string name = input::ctrlr_name(id);
                // insert() reports false for a name already in the set, which here means that one
                // pad is listed under two ids.
                EXPECT_TRUE(reachable.insert(name).second) << name << " opened twice";
            }
            std::set<std::string> want;
            for (const auto& [name, instance] : live) want.insert(name);
            EXPECT_EQ(reachable, want);
            EXPECT_EQ(input::ctrlr_count(), live.size());
        }
        // A plan can end with pads attached; the first one leaves E and F. The next plan starts
        // with an empty live map, so those pads must be gone by then or its first comparison
        // fails. The joystick layer is then brought up again, as SetUp does.
        ember::shutdown_ember();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    }
    start();  // for TearDown
}

// The player's buttons follow the controller assigned to it, and only that one.
TEST_F(Input, PadsRouteToTheRightPlayer) {
    SDL_JoystickID a = attach("Pad A"), b = attach("Pad B");
    start();
    // Player 0 exists from the start; this adds player 1, without which the binding for player 1
    // would be refused.
    input::new_player();
    // Both players bind the same button number on the same pad button, so nothing but the assigned
    // controller can tell them apart.
    input::register_btn(0, 0, input_id{input::ctrlr_btn, 3});
    input::register_btn(0, 1, input_id{input::ctrlr_btn, 3});
    // Assigned crosswise: Pad A was opened first, yet it goes to player 1. Code that took the
    // player's number for the controller id would fail here.
    input::player_assign_ctrlr(0, id_named("Pad B"));
    input::player_assign_ctrlr(1, id_named("Pad A"));
    SDL_JoystickSetVirtualButton(joy(b), 3, 1);
    frame();
    EXPECT_TRUE(input::btn(0, 0));
    EXPECT_FALSE(input::btn(0, 1));
    // One pad lets go and the other is pressed within the same frame, so both players change in a
    // single pass.
    SDL_JoystickSetVirtualButton(joy(b), 3, 0);
    SDL_JoystickSetVirtualButton(joy(a), 3, 1);
    frame();
    EXPECT_FALSE(input::btn(0, 0));
    EXPECT_TRUE(input::btn(0, 1));
}

TEST_F(Input, PadButtonsAxesAndHatsDriveBoundButtons) {
    SDL_JoystickID a = attach("Pad A");
    start();
    input::register_btn(10, 0, input_id{input::ctrlr_btn, 2});
    input::register_btn(11, 0, input_id{input::ctrlr_axis, 1});
    // A hat code is the hat's number times 16 plus a mask of directions. For hat 0, down is 4, and
    // up with left is 1 + 8 = 9.
    input::register_btn(12, 0, input_id{input::ctrlr_hat, 0 * 16 + SDL_HAT_DOWN});
    input::register_btn(13, 0, input_id{input::ctrlr_hat, 0 * 16 + (SDL_HAT_UP | SDL_HAT_LEFT)});

    // Without an assigned controller nothing reaches the player.
    SDL_JoystickSetVirtualButton(joy(a), 2, 1);
    frame();
    EXPECT_FALSE(input::btn(10, 0));
    // Let go before the controller is assigned; otherwise the first frame with an assignment would
    // already see a press and the table below would start from the wrong state.
    SDL_JoystickSetVirtualButton(joy(a), 2, 0);

    input::player_assign_ctrlr(0, 0);
    frame();

    // Button: press for two frames, then release.
    struct { Uint8 state; bool btn, btnp, btnr; float value; } presses[] = {
        {1, true, true, false, 1.0f},
        {1, true, false, false, 1.0f},
        {0, false, false, true, 0.0f},
        {0, false, false, false, 0.0f},
    };
    for (const auto& p : presses) {
        SDL_JoystickSetVirtualButton(joy(a), 2, p.state);
        frame();
        EXPECT_EQ(input::btn(10, 0), p.btn);
        EXPECT_EQ(input::btnp(10, 0), p.btnp);
        EXPECT_EQ(input::btnr(10, 0), p.btnr);
        EXPECT_EQ(input::btnv(10, 0), p.value);
    }

    // Axis: dead zone up to |t| = 0.1, full deflection from 0.9.
    struct { Sint16 raw; bool held; float value; } axes[] = {
        {0, false, 0.0f},      {3276, false, 0.0f}, {3277, true, 0.0000267f},  {-3277, false, 0.0f},
        {-3278, true, -0.0000267f}, {-16384, true, -0.5f}, {16384, true, 0.5f}, {29491, true, 1.0f},
        {32767, true, 1.0f},   {-32768, true, -1.0f},
    };
    for (const auto& ax : axes) {
        SCOPED_TRACE(ax.raw);
        SDL_JoystickSetVirtualAxis(joy(a), 1, ax.raw);
        frame();
        EXPECT_EQ(input::btn(11, 0), ax.held);
        EXPECT_NEAR(input::btnv(11, 0), ax.value, 1e-4);
        // The tolerance above would accept 0.99995 as full deflection, so the rows at either end
        // are compared exactly as well.
        if (std::fabs(ax.value) == 1.0f) {
            EXPECT_EQ(input::btnv(11, 0), ax.value);
        }
    }

    // Hat: a button is held when the hat points in one of its directions.
    struct { Uint8 hat; bool down, up_or_left; } hats[] = {
        {SDL_HAT_CENTERED, false, false}, {SDL_HAT_DOWN, true, false},      {SDL_HAT_LEFTDOWN, true, true},
        {SDL_HAT_UP, false, true},        {SDL_HAT_RIGHT, false, false},    {SDL_HAT_LEFT, false, true},
    };
    for (const auto& h : hats) {
        SCOPED_TRACE((int)h.hat);
        SDL_JoystickSetVirtualHat(joy(a), 0, h.hat);
        frame();
        EXPECT_EQ(input::btn(12, 0), h.down);
        EXPECT_EQ(input::btn(13, 0), h.up_or_left);
        EXPECT_EQ(input::btnv(13, 0), h.up_or_left ? 1.0f : 0.0f);
    }
}

TEST_F(Input, BindingsOfAMappedPadTranslateToInputIds) {
    // Attached without SDL's automatic mapping, so the one added below is the mapping it uses. The
    // other stick has its own product and so stays unmapped.
    SDL_JoystickID m = attach("Mapped Pad");
    attach("Plain Stick", false, 0x9999);
    std::string mapping =
        guid_of(m) + ",Mapped Pad,a:b2,b:b1,dpdown:h0.4,dpleft:h0.8,leftx:a0,lefty:a1,lefttrigger:a4,";
    // SDL returns 1 for a mapping that is new and 0 for one that replaces another. It is added
    // before start() because the pad is opened there, as a game controller only if a mapping is
    // known.
    ASSERT_EQ(SDL_GameControllerAddMapping(mapping.c_str()), 1) << SDL_GetError();
    start();
    int mapped = id_named("Mapped Pad"), plain = id_named("Plain Stick");
    ASSERT_GE(mapped, 0);
    ASSERT_GE(plain, 0);
    EXPECT_TRUE(input::ctrlr_has_default_bindings(mapped));
    EXPECT_FALSE(input::ctrlr_has_default_bindings(plain));

    const std::string unbound_mapped =
        " !! Attempt to get input id for non-binded button on controller " + std::to_string(mapped);
    const std::string unbound_plain =
        " !! Attempt to get input id for non-binded button on controller " + std::to_string(plain);
    const std::string missing = "ERR Attempting to check on bindings for non-existant controller 7";
    // The kinds appear as numbers: 5 is a raw button, 6 an axis and 7 a hat. In the mapping "a:b2"
    // gives {5, 2}, "lefty:a1" gives {6, 1} and "dpdown:h0.4" gives {7, 0 * 16 + 4}. Names left
    // out of the mapping, numbers outside SDL's range (99, -1) and missing controllers all give
    // {0, 0} and one log line.
    struct { bool axis; int id, which; input_id want; std::string line; } cases[] = {
        {false, mapped, SDL_CONTROLLER_BUTTON_A, {5, 2}, ""},
        {false, mapped, SDL_CONTROLLER_BUTTON_B, {5, 1}, ""},
        {false, mapped, SDL_CONTROLLER_BUTTON_DPAD_DOWN, {7, 0 * 16 + 4}, ""},
        {false, mapped, SDL_CONTROLLER_BUTTON_DPAD_LEFT, {7, 0 * 16 + 8}, ""},
        {true, mapped, SDL_CONTROLLER_AXIS_LEFTY, {6, 1}, ""},
        {true, mapped, SDL_CONTROLLER_AXIS_TRIGGERLEFT, {6, 4}, ""},
        {false, mapped, SDL_CONTROLLER_BUTTON_X, {0, 0}, unbound_mapped},
        {true, mapped, SDL_CONTROLLER_AXIS_RIGHTX, {0, 0}, unbound_mapped},
        {false, mapped, 99, {0, 0}, unbound_mapped},
        {true, mapped, -1, {0, 0}, unbound_mapped},
        {false, plain, SDL_CONTROLLER_BUTTON_A, {0, 0}, unbound_plain},
        {true, plain, SDL_CONTROLLER_AXIS_LEFTX, {0, 0}, unbound_plain},
        {false, 7, SDL_CONTROLLER_BUTTON_A, {0, 0}, missing},
        {true, 7, SDL_CONTROLLER_AXIS_LEFTX, {0, 0}, missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + (c.axis ? " axis " : " button ") + std::to_string(c.which));
        mark();
        // Axes and buttons have their own lookup but share the wording of the warning, which says
        // "button" for an axis too.
        input_id got = c.axis ? input::ctrlr_axis_id(c.id, c.which) : input::ctrlr_button_id(c.id, c.which);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(logged(), c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }

    // The translated id binds a player's button directly.
    input::register_btn(4, 0, input::ctrlr_button_id(mapped, SDL_CONTROLLER_BUTTON_A));
    input::player_assign_ctrlr(0, mapped);
    // Raw button 2 is pressed, not SDL's number for A: the id bound above was already translated
    // to {5, 2}.
    SDL_JoystickSetVirtualButton(joy(m), 2, 1);
    frame();
    EXPECT_TRUE(input::btn(4, 0));
}

TEST_F(Input, MissingControllersAreReportedWithANeutralResult) {
    start();
    mark();
    // The two lines in the log are compared in the order of these calls. The name lookup answers
    // with a fixed text and the bindings check with false, so a caller gets a usable value either
    // way.
    EXPECT_EQ(input::ctrlr_name(7), "non-existant");
    EXPECT_FALSE(input::ctrlr_has_default_bindings(-2));
    EXPECT_EQ(logged(), (std::vector<std::string>{"ERR Attempting to get name of non-existant controller 7",
                                                  "ERR Attempting to check on bindings for non-existant controller -2"}));
}

TEST_F(Input, AssignmentMessages) {
    SDL_JoystickID a = attach("Pad A");
    start();
    input::register_btn(0, 0, input_id{input::ctrlr_btn, 0});
    // The pad's button stays down through all the rows, so btn(0, 0) tells after each one whether
    // player 0 still has the pad.
    SDL_JoystickSetVirtualButton(joy(a), 0, 1);
    // The rows run in order. A missing player is reported and leaves player 0's assignment alone;
    // -1 as an unsigned player is 4294967295. A negative controller id unassigns without a
    // message, and the last row shows that the pad can be assigned again afterwards.
    struct { unsigned player; int id; std::vector<std::string> lines; bool held; } cases[] = {
        {0, 0, {}, true},
        {3, 0, {"ERR Attempting to assign controller to non-existant Player 3"}, true},
        {(unsigned)-1, -1, {"ERR Attempting to assign controller to non-existant Player 4294967295"}, true},
        {0, -5, {}, false},
        {0, 0, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.player) + " " + std::to_string(c.id));
        mark();
        input::player_assign_ctrlr(c.player, c.id);
        EXPECT_EQ(logged(), c.lines);
        frame();
        EXPECT_EQ(input::btn(0, 0), c.held);  // player 0 reads the pad only while assigned
    }
}

// An id without a device: a warning, an empty record for one frame, then
// the disconnection that unassigns the player.
TEST_F(Input, AssigningAMissingIdEntersAnEmptyRecordForOneFrame) {
    attach("Pad A");
    start();
    input::register_btn(0, 0, input_id{input::ctrlr_btn, 0});
    mark();
    // Pad A has id 0 and nothing has id 9. The call itself only warns; the table changes during
    // the frames that follow.
    input::player_assign_ctrlr(0, 9);
    EXPECT_EQ(logged(), (std::vector<std::string>{" !! Assigning non-existant controller (9) to Player 0"}));

    mark();
    frame();
    EXPECT_EQ(logged(), (std::vector<std::string>{
                            "ERR Creating a constroller struct for an inexistant struct. (probably a map call?)"}));
    // For this one frame the table lists 9 next to the real pad, so code that walks the ids must
    // cope with an entry that has no device behind it.
    EXPECT_EQ(sorted_ids(), (std::vector<int>{0, 9}));
    EXPECT_EQ(input::ctrlr_name(9), "no name");
    EXPECT_FALSE(input::ctrlr_has_default_bindings(9));
    EXPECT_FALSE(input::btn(0, 0));

    mark();
    frame();
    EXPECT_EQ(logged(), (std::vector<std::string>{" !! Player 0's controller was disconnected."}));
    EXPECT_EQ(sorted_ids(), (std::vector<int>{0}));
    // A third frame must be silent: the player was unassigned in the second, so the missing id is
    // neither entered again nor reported again.
    mark();
    frame();
    EXPECT_TRUE(logged().empty());
}

// ---- mappings file ---------------------------------------------------------------------

TEST_F(Input, MappingsFromTheGameFolderMakePadsGameControllers) {
    SDL_JoystickID m = attach("Custom Pad");
    std::string platform = SDL_GetPlatform();
    {
        // The inner braces close the stream, so the whole file is on disk before start() reads it.
        std::ofstream db("gamecontrollerdb.txt");
        // The first entry names the running platform and the second one that does not exist. The
        // second is left out of the count, which is why the log must say 1 and not 2.
        db << "# mappings\n"
           << guid_of(m) << ",Custom Pad,a:b5,b:b6,leftx:a2,platform:" << platform << ",\n"
           << "03000000aaaa0000bbbb000000000000,Other Platform Pad,a:b0,platform:NoSuchOS,\n";
    }
    start();
    // The mappings are in memory after start(). The file is removed at once so that a later test
    // does not load it too.
    std::filesystem::remove("gamecontrollerdb.txt");
    auto lines = all_lines();
    auto loaded = std::find(lines.begin(), lines.end(), "  . Loaded 1 controller mappings from gamecontrollerdb.txt.");
    auto opened = std::find(lines.begin(), lines.end(), "  . New game controller!");
    EXPECT_NE(loaded, lines.end());
    // Both iterators point into the same vector, so this compares positions in the log. The
    // mappings have to be loaded before the pads are opened, or this pad would be opened as a
    // plain controller.
    EXPECT_LT(loaded, opened);
    int id = id_named("Custom Pad");
    EXPECT_TRUE(input::ctrlr_has_default_bindings(id));
    EXPECT_EQ(input::ctrlr_button_id(id, SDL_CONTROLLER_BUTTON_A), (input_id{5, 5}));
    EXPECT_EQ(input::ctrlr_axis_id(id, SDL_CONTROLLER_AXIS_LEFTX), (input_id{6, 2}));
}

TEST_F(Input, TheRealMappingsFileLoads) {
    std::filesystem::copy_file(EMBER_TESTDATA "/controllers/gamecontrollerdb.txt", "gamecontrollerdb.txt",
                               std::filesystem::copy_options::overwrite_existing);
    start();
    std::filesystem::remove("gamecontrollerdb.txt");
    // The number is captured and not fixed, since it depends on the platform and on the contents
    // of the file; the test asks for one such line with a count above 100.
    std::regex line(R"(  \. Loaded (\d+) controller mappings from gamecontrollerdb\.txt\.)");
    int found = 0;
    for (const auto& l : all_lines()) {
        std::smatch m;
        if (std::regex_match(l, m, line)) {
            found++;
            EXPECT_GT(std::stoi(m[1]), 100);
        }
    }
    EXPECT_EQ(found, 1);
}

// A large file of real-looking lines: five platforms (the name in any case),
// repeated GUIDs, comments, lines without a platform, CRLF endings and GUIDs
// of other lengths. Returns the number of GUIDs for this platform that SDL
// tells apart.
int write_large_mappings(const std::string& first, const std::string& last) {
    // Three layouts used in turn, with plain buttons and axes, hats, and half axes such as "-a4",
    // so that the parser meets several forms of binding.
    const std::string bodies[] = {
        "a:b0,b:b1,back:b6,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b8,leftshoulder:b4,leftx:a0,lefty:a1,"
        "rightshoulder:b5,righttrigger:a5,rightx:a3,righty:a4,start:b7,x:b2,y:b3,",
        "a:b1,b:b2,back:b8,dpdown:+a5,dpleft:-a4,dpright:+a4,dpup:-a5,leftshoulder:b4,lefttrigger:b6,leftx:a0,lefty:a1,"
        "rightshoulder:b5,righttrigger:b7,start:b9,x:b0,y:b3,",
        "a:b2,b:b3,dpdown:h0.4,dpup:h0.1,leftx:a0,lefty:a1,start:b9,",
    };
    const std::string here = SDL_GetPlatform();
    std::string lower = here;
    // The cast matters because tolower is undefined for a negative char.
    for (char& c : lower) c = (char)std::tolower((unsigned char)c);
    const std::string other = here == "Windows" ? "Linux" : "Windows";  // one platform that is not this one
    // The entry at index 0 is the running platform and i % 5 picks the entry, so rows where i is a
    // multiple of 5 are the ones meant for this machine.
    const std::string platforms[] = {here, other, "Mac OS X", "Android", "iOS"};
    // Holds the GUIDs and not a running count, because repeated ones must add nothing to the
    // result.
    std::set<std::string> ours;
    // Binary mode keeps the endings as written; in text mode Windows would turn "\n" into "\r\n"
    // and the mix of line endings would be lost.
    std::ofstream db("gamecontrollerdb.txt", std::ios::binary);
    db << first;
    for (int i = 0; i < 40000; i++) {
        // i = 999, 1999 and so on become comment lines. None of these is a multiple of 5, so no
        // mapping for this platform is lost to them.
        if (i % 1000 == 999) {
            db << "# section " << i / 1000 << "\n";
            continue;
        }
        // i = 25 uses g = 20 and so repeats the GUID written for i = 20. Going back by 5 keeps i %
        // 5 the same, so the repeat is for this platform as well and has to be counted once.
        int g = i % 25 == 0 && i > 0 ? i - 5 : i;  // every 25th line repeats an earlier GUID
        char guid[40];
        // Eight digits in place of 32: i = 10 gives "0400000a", 3 + 10 % 3 followed by 00 and the
        // number in hex.
        if (i % 5000 == 10)
            std::snprintf(guid, sizeof guid, "%02x00%04x", 3 + g % 3, g & 0xffff);  // short: SDL pads it with zeros
        else
            std::snprintf(guid, sizeof guid, "%02x000000%02x%02x0000%04x0000%04x0000", 3 + g % 3, g % 251, 0xd0,
                          (g * 40503) & 0xffff, g % 7);
        std::string platform = platforms[i % 5];
        // i % 10 == 5 falls on every second row for this platform, so about half of them match
        // only if the platform's name is compared without regard to case.
        if (i % 10 == 5) platform = lower;
        db << guid << ",Pad " << i << "," << bodies[i % 3];
        if (i % 1000 == 998) db << "\n";  // no platform: for none
        else db << "platform:" << platform << "," << (i % 7 == 0 ? "\r\n" : "\n");
        if (i % 5 == 0 && i % 1000 != 998) {
            // SDL tells GUIDs apart without their CRC digits (4..7).
            char canonical[33];
            SDL_JoystickGetGUIDString(SDL_JoystickGetGUIDFromString(guid), canonical, sizeof canonical);
            // Skips digits 4 to 7. The short GUIDs have their number just there, so i = 10 and i =
            // 15010, both starting with "0400", become the same entry and count as one.
            ours.insert(std::string(canonical, 4) + (canonical + 8));
        }
    }
    db << last;
    return (int)ours.size();
}

// Tens of thousands of lines load in one pass: the count covers every GUID
// for this platform once, and pads present at start or plugged in later get
// the last of their mappings.
TEST_F(Input, ALargeMappingsFileLoadsWithEveryPadsLastMapping) {
    // The early pad is there before start() and the late one comes after it, so the test covers
    // pads opened together with the loading and pads opened long after.
    SDL_JoystickID early = attach("Early Pad");
    std::string platform = SDL_GetPlatform();
    // The late pad is of another product, so its GUID is known only once it
    // is attached; its line is written from the GUID SDL gives it then.
    SDL_JoystickID probe = attach("Late Pad", false, 0x4321);
    std::string late_guid = guid_of(probe);
    detach(probe);
    // The early pad's GUID stands at the top of the file with a:b0 and again at the bottom with
    // a:b7. The later line has to win, hence button 7 below.
    std::string first = guid_of(early) + ",Early Pad,a:b0,platform:" + platform + ",\n";
    std::string last = guid_of(early) + ",Early Pad,a:b7,platform:" + platform + ",\n" +  //
                       late_guid + ",Late Pad,a:b9,platform:" + platform + ",\n";
    int distinct = write_large_mappings(first, last);
    start();
    std::filesystem::remove("gamecontrollerdb.txt");
    auto lines = all_lines();
    // The 2 stands for the early and the late pad. The early one has two lines but a single GUID,
    // so it adds one, not two.
    std::string loaded = "  . Loaded " + std::to_string(distinct + 2) + " controller mappings from gamecontrollerdb.txt.";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), loaded), 1) << "expected: " << loaded;

    int e = id_named("Early Pad");
    ASSERT_GE(e, 0);
    EXPECT_TRUE(input::ctrlr_has_default_bindings(e));
    EXPECT_EQ(input::ctrlr_button_id(e, SDL_CONTROLLER_BUTTON_A), (input_id{5, 7}));

    mark();
    attach("Late Pad", false, 0x4321);
    // The file is already gone, so the mapping that makes this pad a game controller must have
    // been kept from the start.
    frame();
    EXPECT_EQ(count("  . New game controller!"), 1);
    int l = id_named("Late Pad");
    ASSERT_GE(l, 0);
    EXPECT_EQ(input::ctrlr_button_id(l, SDL_CONTROLLER_BUTTON_A), (input_id{5, 9}));
}

// No file, or something that is not a file, loads nothing and says nothing.
TEST_F(Input, NoMappingsFileIsSilent) {
    // remove_all and not remove, because the same name is used for a directory in the second
    // round. The first round runs with nothing there at all.
    std::filesystem::remove_all("gamecontrollerdb.txt");
    for (bool dir : {false, true}) {
        if (dir) std::filesystem::create_directory("gamecontrollerdb.txt");
        start();
        for (const auto& l : all_lines()) EXPECT_EQ(l.find("controller mappings"), std::string::npos) << l;
        ember::shutdown_ember();
        // The next start() needs the joystick layer up again after the shutdown, the state in
        // which SetUp leaves it.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    }
    std::filesystem::remove_all("gamecontrollerdb.txt");
    start();
}

// ---- buttons ---------------------------------------------------------------------------

TEST_F(Input, RegisteringButtons) {
    start();
    const input_id z{input::key, SDLK_z}, x{input::key, SDLK_x};
    // The rows run in order and share player 0's table. A negative id takes the smallest free
    // number: with 0, 1 and 3 taken, -7 gives 2, and the following -1 gives 4. An id in use is
    // overridden after a warning, an empty input list is accepted, and a missing player gives -1.
    struct { int id; unsigned player; std::vector<input_id> inputs; int result; std::vector<std::string> lines; } cases[] = {
        {-1, 0, {z, x}, 0, {"  . Registered 2 input for button 0 on player 0"}},
        {1, 0, {z}, 1, {"  . Registered 1 input for button 1 on player 0"}},
        {3, 0, {}, 3, {"  . Registered 0 input for button 3 on player 0"}},
        {-7, 0, {x}, 2, {"  . Registered 1 input for button 2 on player 0"}},
        {-1, 0, {x}, 4, {"  . Registered 1 input for button 4 on player 0"}},
        {1, 0, {x}, 1, {" !! Button 1 already exists, overriding.", "  . Registered 1 input for button 1 on player 0"}},
        {5, 1, {x}, -1, {" !! Attempting to register button for player 1 which doesn't exists."}},
        {5, (unsigned)-1, {x}, -1, {" !! Attempting to register button for player 4294967295 which doesn't exists."}},
        {-2147483647 - 1, 0, {x}, 5, {"  . Registered 1 input for button 5 on player 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        mark();
        EXPECT_EQ(input::register_btn(c.id, c.player, c.inputs), c.result);
        EXPECT_EQ(logged(), c.lines);
    }

    mark();
    EXPECT_EQ(input::new_player(), 1);
    // Numbers are handed out per player: 0 is free for player 1 although player 0 has long used
    // it.
    EXPECT_EQ(input::register_btn(-1, 1, z), 0);
    EXPECT_EQ(logged(), (std::vector<std::string>{"  . Player 1 has been added.",
                                                  "  . Registered 1 input for button 0 on player 1"}));
}

TEST_F(Input, ReadingMissingPlayersAndButtonsWarnsEveryTime) {
    start();
    input::register_btn(0, 0, input_id{input::key, SDLK_z});
    mark();
    // The expected lines are in the order of these five calls. The player is looked up before the
    // button, so button 3 of the missing player 1 produces the line about the player. The repeated
    // read of button 99 is reported both times.
    EXPECT_FALSE(input::btn(3, 1));
    EXPECT_FALSE(input::btnp(99, 0));
    EXPECT_FALSE(input::btnr(99, 0));
    EXPECT_EQ(input::btnv(-4, 0), 0.0f);
    EXPECT_FALSE(input::btn(0, (unsigned)-1));
    EXPECT_EQ(logged(), (std::vector<std::string>{
                            " !! Player 1 doesn't exist.", " !! Button 99for player 0 isn't registered.",
                            " !! Button 99for player 0 isn't registered.", " !! Button -4for player 0 isn't registered.",
                            " !! Player 4294967295 doesn't exist."}));
}

// Keys are read from SDL's keyboard state array, written here directly.
TEST_F(Input, KeysOverFramesAndOverriddenBindings) {
    start();
    // SDL returns a pointer to its own array, indexed by scancode. Writing to it makes a key look
    // held until the test clears it, with no event queued.
    Uint8* keys = const_cast<Uint8*>(SDL_GetKeyboardState(nullptr));
    const SDL_Scancode z = SDL_GetScancodeFromKey(SDLK_z), x = SDL_GetScancodeFromKey(SDLK_x);
    // The same physical key bound in two ways, by keycode and by scancode. The loop below expects
    // both buttons to agree in every frame.
    input::register_btn(5, 0, input_id{input::key, SDLK_z});
    input::register_btn(6, 0, input_id{input::scancode, SDL_SCANCODE_Z});
    EXPECT_FALSE(input::btn(5, 0));  // nothing before the first pass

    // Z held for three frames, then released.
    struct { bool down, btn, btnp, btnr; } frames[] = {
        {true, true, true, false}, {true, true, false, false}, {true, true, false, false},
        {false, false, false, true}, {false, false, false, false},
    };
    for (const auto& f : frames) {
        keys[z] = f.down;
        frame();
        for (int id : {5, 6}) {
            EXPECT_EQ(input::btn(id, 0), f.btn);
            EXPECT_EQ(input::btnp(id, 0), f.btnp);
            EXPECT_EQ(input::btnr(id, 0), f.btnr);
            EXPECT_EQ(input::btnv(id, 0), f.btn ? 1.0f : 0.0f);
        }
    }

    // Rebinding button 5 to X: Z no longer counts.
    input::register_btn(5, 0, std::vector<input_id>{{input::key, SDLK_x}});
    keys[z] = 1;
    frame();
    EXPECT_FALSE(input::btn(5, 0));
    keys[z] = 0;
    keys[x] = 1;
    frame();
    EXPECT_TRUE(input::btn(5, 0));
    keys[x] = 0;
    frame();
}

// Events as SDL queues them for a tap: the press, then the release.
SDL_Event key_event(Uint32 type, SDL_Scancode sc, Uint8 repeat = 0) {
    SDL_Event e = {};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    return e;
}
// Window id and position stay 0, so the event says which button changed but not where.
SDL_Event mouse_event(Uint32 type, Uint8 button) {
    SDL_Event e = {};
    e.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    return e;
}
// SDL_Event is a union, so the type decides which member is filled. "what" is the hat's number for
// hat motion, SDL's standard button for controller events and the raw button otherwise; "value" is
// used for the hat's direction alone.
SDL_Event pad_event(Uint32 type, SDL_JoystickID which, Uint8 what, Uint8 value = 0) {
    SDL_Event e = {};
    e.type = type;
    switch (type) {
    case SDL_JOYHATMOTION: e.jhat.which = which; e.jhat.hat = what; e.jhat.value = value; break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: e.cbutton.which = which; e.cbutton.button = what; break;
    default: e.jbutton.which = which; e.jbutton.button = what; break;
    }
    return e;
}

// A press and release that both fall between two frames is held for exactly
// one frame, whatever the device; the snapshot alone never sees it.
TEST_F(Input, ATapBetweenTwoFramesHoldsItsButtonForOneFrame) {
    SDL_JoystickID pad = attach("Mapped Pad"), other = attach("Other Pad", false, 0x9999);
    // This mapping makes raw button 2 the standard button A, which is what links the controller
    // event in the table to the binding {ctrlr_btn, 2}.
    std::string mapping = guid_of(pad) + ",Mapped Pad,a:b2,b:b1,dpup:h0.1,";
    ASSERT_EQ(SDL_GameControllerAddMapping(mapping.c_str()), 1) << SDL_GetError();
    start();
    SDL_Window* win = SDL_CreateWindow("taps", 0, 0, 64, 64, 0);
    ASSERT_NE(win, nullptr);
    input::player_assign_ctrlr(0, id_named("Mapped Pad"));
    const SDL_Scancode z = SDL_GetScancodeFromKey(SDLK_z);
    // "seen" is false where the events must hold nothing: a repeat without a press, a pad assigned
    // to nobody, and an instance id that no device has. In the hat row the pad points left and up,
    // which is enough for a binding to up alone.
    struct {
        const char* what;
        input_id bound;
        std::vector<SDL_Event> events;
        bool seen;
    } taps[] = {
        {"key by keycode", {input::key, SDLK_z}, {key_event(SDL_KEYDOWN, z), key_event(SDL_KEYUP, z)}, true},
        {"key by scancode", {input::scancode, SDL_SCANCODE_A},
         {key_event(SDL_KEYDOWN, SDL_SCANCODE_A), key_event(SDL_KEYUP, SDL_SCANCODE_A)}, true},
        {"auto-repeat alone", {input::scancode, SDL_SCANCODE_B}, {key_event(SDL_KEYDOWN, SDL_SCANCODE_B, 1)}, false},
        {"click over a window", {input::mouse_btn, 1},
         {mouse_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT), mouse_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT)}, true},
        {"click is also a desktop click", {input::mouse_btn, 10},
         {mouse_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT), mouse_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT)}, true},
        {"extra mouse button", {input::mouse_btn, 5},
         {mouse_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X2), mouse_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_X2)}, true},
        {"pad button", {input::ctrlr_btn, 4},
         {pad_event(SDL_JOYBUTTONDOWN, pad, 4), pad_event(SDL_JOYBUTTONUP, pad, 4)}, true},
        {"standard button through its mapping", {input::ctrlr_btn, 2},
         {pad_event(SDL_CONTROLLERBUTTONDOWN, pad, SDL_CONTROLLER_BUTTON_A),
          pad_event(SDL_CONTROLLERBUTTONUP, pad, SDL_CONTROLLER_BUTTON_A)}, true},
        {"hat", {input::ctrlr_hat, 0 * 16 + SDL_HAT_UP},
         {pad_event(SDL_JOYHATMOTION, pad, 0, SDL_HAT_LEFTUP), pad_event(SDL_JOYHATMOTION, pad, 0, SDL_HAT_CENTERED)},
         true},
        {"another player's pad", {input::ctrlr_btn, 6},
         {pad_event(SDL_JOYBUTTONDOWN, other, 6), pad_event(SDL_JOYBUTTONUP, other, 6)}, false},
        {"a device that is not open", {input::ctrlr_btn, 7},
         {pad_event(SDL_JOYBUTTONDOWN, 4242, 7), pad_event(SDL_JOYBUTTONUP, 4242, 7)}, false},
    };
    const int n = (int)(sizeof taps / sizeof taps[0]);
    // The row number is also the button's id. As a tap must hold its own button and no other, a
    // new row needs an input that the events of the other rows do not touch.
    for (int i = 0; i < n; i++) input::register_btn(i, 0, taps[i].bound);
    // One pass before the first tap, so that the buttons have a known released state to start
    // from.
    frame();

    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(taps[i].what);
        for (SDL_Event e : taps[i].events) ASSERT_EQ(SDL_PushEvent(&e), 1);
        // The tapped button, and no other, over three frames.
        struct { bool btn, btnp, btnr; } want[] = {{true, true, false}, {false, false, true}, {false, false, false}};
        for (int f = 0; f < 3; f++) {
            frame();
            for (int j = 0; j < n; j++) {
                // For the other buttons, and for rows that must not be seen, this is false and so
                // the expected state is false in all three frames.
                bool mine = j == i && taps[i].seen;
                EXPECT_EQ(input::btn(j, 0), mine && want[f].btn) << "frame " << f << " button " << j;
                EXPECT_EQ(input::btnp(j, 0), mine && want[f].btnp) << "frame " << f << " button " << j;
                EXPECT_EQ(input::btnr(j, 0), mine && want[f].btnr) << "frame " << f << " button " << j;
                EXPECT_EQ(input::btnv(j, 0), mine && want[f].btn ? 1.0f : 0.0f) << "frame " << f << " button " << j;
            }
        }
    }
    SDL_DestroyWindow(win);
}

// A key held across frames reads from the keyboard state as before: its
// auto-repeat and a release and press inside one frame are no new press.
TEST_F(Input, AHeldKeyIsPressedOnce) {
    start();
    Uint8* keys = const_cast<Uint8*>(SDL_GetKeyboardState(nullptr));
    const SDL_Scancode z = SDL_GetScancodeFromKey(SDLK_z);
    input::register_btn(0, 0, input_id{input::key, SDLK_z});
    // Takes the event by value because SDL_PushEvent wants the address of one that can be changed.
    auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); };
    // A pushed event does not alter SDL's keyboard array, so the array and the queue are set
    // together to look like a real press.
    keys[z] = 1;
    push(key_event(SDL_KEYDOWN, z));
    frame();
    EXPECT_TRUE(input::btnp(0, 0));
    for (int f = 0; f < 3; f++) {
        push(key_event(SDL_KEYDOWN, z, 1));
        // The array still says held when the frame reads it. The release and the new press have
        // cancelled out by then, so neither btnr nor btnp may show.
        if (f == 1) {
            push(key_event(SDL_KEYUP, z));
            push(key_event(SDL_KEYDOWN, z));
        }
        frame();
        EXPECT_TRUE(input::btn(0, 0));
        EXPECT_FALSE(input::btnp(0, 0));
        EXPECT_FALSE(input::btnr(0, 0));
    }
    // Now the array and the event agree that the key is up, so the hold ends with one btnr and a
    // quiet frame after it.
    keys[z] = 0;
    push(key_event(SDL_KEYUP, z));
    frame();
    EXPECT_TRUE(input::btnr(0, 0));
    frame();
    EXPECT_FALSE(input::btn(0, 0));
    EXPECT_FALSE(input::btnr(0, 0));
}

// The value comes from the last input in the list that writes one; a
// mouse_pos input writes on every frame.
TEST_F(Input, TheLastValueWriterWins) {
    start();
    SDL_Window* win = SDL_CreateWindow("mouse", 0, 0, 64, 64, 0);
    ASSERT_NE(win, nullptr);
    // Puts the pointer at x 0, so the position input writes exactly 0 and can be told from the 1
    // that the key writes.
    SDL_WarpMouseInWindow(win, 0, 0);
    Uint8* keys = const_cast<Uint8*>(SDL_GetKeyboardState(nullptr));
    // Buttons 0 and 1 have the same two inputs in opposite order. With Z held both are down, but
    // button 0 ends with the position's 0 and button 1 with the key's 1.
    input::register_btn(0, 0, std::vector<input_id>{{input::key, SDLK_z}, {input::mouse_pos, 0}});
    input::register_btn(1, 0, std::vector<input_id>{{input::mouse_pos, 0}, {input::key, SDLK_z}});
    // A position code that does not exist and two unknown kinds follow the key. They must neither
    // replace its value nor hold the button after Z is let go.
    input::register_btn(2, 0, std::vector<input_id>{{input::key, SDLK_z}, {input::mouse_pos, 9}, {0, 1}, {42, 1}});
    keys[SDL_GetScancodeFromKey(SDLK_z)] = 1;
    frame();
    // The results belong to the pass already made, so the key can be cleared before they are read.
    keys[SDL_GetScancodeFromKey(SDLK_z)] = 0;
    // The mouse is at x 0.
    EXPECT_TRUE(input::btn(0, 0));
    EXPECT_EQ(input::btnv(0, 0), 0.0f);
    EXPECT_EQ(input::btnv(1, 0), 1.0f);
    EXPECT_EQ(input::btnv(2, 0), 1.0f);  // unknown kinds and codes write nothing
    frame();
    EXPECT_FALSE(input::btn(2, 0));
    SDL_DestroyWindow(win);
}

TEST_F(Input, MousePositionButtonsFollowMovement) {
    start();
    // Large enough for both targets below, (800, 0) and (0, 600), to lie inside the window.
    SDL_Window* win = SDL_CreateWindow("mouse", 0, 0, 1024, 1024, 0);
    ASSERT_NE(win, nullptr);
    // Codes 0 and 1 give the position in x and y, 2 and 3 the movement since the last pass. The
    // buttons of all four are held by movement along their axis, not by the value being other than
    // 0.
    input::register_btn(0, 0, input_id{input::mouse_pos, 0});
    input::register_btn(1, 0, input_id{input::mouse_pos, 1});
    input::register_btn(2, 0, input_id{input::mouse_pos, 2});
    input::register_btn(3, 0, input_id{input::mouse_pos, 3});
    SDL_WarpMouseInWindow(win, 0, 0);
    // The first pass takes in whatever jump the warp caused; the second is the first one known to
    // have no movement.
    frame();
    frame();  // nothing moved since the last pass
    for (int id : {0, 1, 2, 3}) EXPECT_FALSE(input::btn(id, 0)) << id;
    EXPECT_EQ(input::btnv(0, 0), 0.0f);

    SDL_WarpMouseInWindow(win, 800, 0);
    frame();
    float x = input::btnv(0, 0);
    EXPECT_GT(x, 0.0f);
    EXPECT_TRUE(input::btn(0, 0));
    EXPECT_FALSE(input::btn(1, 0));
    EXPECT_TRUE(input::btn(2, 0));
    // The pointer came from 0, so the distance moved equals the new position.
    EXPECT_EQ(input::btnv(2, 0), x);
    EXPECT_FALSE(input::btn(3, 0));

    frame();  // still: the position is still written, the motion is 0
    for (int id : {0, 1, 2, 3}) EXPECT_FALSE(input::btn(id, 0)) << id;
    EXPECT_EQ(input::btnv(0, 0), x);
    EXPECT_EQ(input::btnv(2, 0), 0.0f);

    // Moves along both axes at once: x goes back to 0 and y from 0 to 600. Button 0 is then held
    // with the value 0, and the x movement is the earlier one with its sign turned.
    SDL_WarpMouseInWindow(win, 0, 600);
    frame();
    EXPECT_TRUE(input::btn(0, 0));
    EXPECT_TRUE(input::btn(1, 0));
    EXPECT_EQ(input::btnv(0, 0), 0.0f);
    EXPECT_EQ(input::btnv(2, 0), -x);
    EXPECT_GT(input::btnv(1, 0), 0.0f);
    EXPECT_EQ(input::btnv(3, 0), input::btnv(1, 0));
    SDL_DestroyWindow(win);
}

TEST_F(Input, WheelButtonsHoldOnlyInFramesWithWheelEvents) {
    start();
    // Code 7 carries the vertical wheel and 6 the horizontal one, both with their sign.
    input::register_btn(0, 0, input_id{input::mouse_btn, 7});
    input::register_btn(1, 0, input_id{input::mouse_btn, 6});
    auto wheel = [](int x, int y) {
        SDL_Event e = {};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.x = x;
        e.wheel.y = y;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    };
    wheel(0, 1);
    frame();
    EXPECT_TRUE(input::btn(0, 0));
    EXPECT_EQ(input::btnv(0, 0), 1.0f);
    EXPECT_FALSE(input::btn(1, 0));
    frame();
    EXPECT_FALSE(input::btn(0, 0));
    EXPECT_EQ(input::btnv(0, 0), 0.0f);
    wheel(0, 1);
    wheel(3, -2);  // the later event replaces the earlier one
    frame();
    // Adding the two events would give 1 - 2 = -1; the expected -2 shows that the second one took
    // the place of the first.
    EXPECT_EQ(input::btnv(0, 0), -2.0f);
    EXPECT_EQ(input::btnv(1, 0), 3.0f);
}

// At namespace scope because the callback is a plain function and has no other place to put its
// text. The test clears it before use.
std::vector<std::string> __typed;
void _on_text(std::string text) { __typed.push_back(text); }

TEST_F(Input, TypedTextReachesTheCallbackWhileSet) {
    start();
    auto type = [](const char* text) {
        SDL_Event e = {};
        e.type = SDL_TEXTINPUT;
        // Copies at most the size of the event's fixed text field, with the terminator. The bytes
        // after the h are one two-byte UTF-8 character and must arrive unchanged.
        SDL_strlcpy(e.text.text, text, sizeof e.text.text);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    };
    __typed.clear();
    input::read_text_input(_on_text);
    type("h\xC3\xA9");
    type("!");
    frame();
    // The callback is removed before "lost" is queued, so the next pass finds that event with
    // nobody to give it to.
    input::read_text_input(nullptr);
    type("lost");
    frame();
    // Two entries and not one joined string: the callback runs once per text event, in the order
    // of the queue.
    EXPECT_EQ(__typed, (std::vector<std::string>{"h\xC3\xA9", "!"}));
}

// Leaves the exit flag raised: the flag is never cleared.
TEST_F(Input, QuitAndClosingAWindowRequireExit) {
    start();
    SDL_Window* other = SDL_CreateWindow("other", 0, 0, 64, 64, 0);
    ASSERT_NE(other, nullptr);
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_Event close = {};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    // The close event needs the id of a window that exists, which is why a second window is opened
    // for it.
    close.window.windowID = SDL_GetWindowID(other);
    for (SDL_Event e : {quit, close}) {
        mark();
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        frame();
        // The flag is still raised from the first event when the second is tried, so the log line
        // is what shows that the close event was acted on too.
        EXPECT_EQ(count("  . Exit required."), 1);
        EXPECT_TRUE(input::exit_required());
    }
    EXPECT_NE(SDL_GetWindowFromID(SDL_GetWindowID(other)), nullptr);  // closing does not destroy
    SDL_DestroyWindow(other);
}

// ---- keys by name, inputs by text, the mouse over the window ---------------------------

TEST_F(Input, InputTextsOfEveryKindParse) {
    start();
    // The kind ends at the first colon, so "key::" names the colon key. Names match in any case,
    // as "key:W" and "mouse:Right" show. An axis code is the axis times 4, plus 1 for "+" or 2 for
    // "-": "pad:lefty+" is 1 * 4 + 1 = 5 and "pad:righttrigger" is 5 * 4 = 20.
    struct { const char* text; input_id want; } good[] = {
        {"key:space", {input::key, SDLK_SPACE}},
        {"key:W", {input::key, SDLK_w}},
        {"key:left shift", {input::key, SDLK_LSHIFT}},
        {"key:f1", {input::key, SDLK_F1}},
        {"key::", {input::key, SDLK_COLON}},
        {"scancode:w", {input::scancode, SDL_SCANCODE_W}},
        {"mouse:left", {input::mouse_btn, 1}},
        {"mouse:middle", {input::mouse_btn, 2}},
        {"mouse:Right", {input::mouse_btn, 3}},
        {"mouse:x1", {input::mouse_btn, 4}},
        {"mouse:x2", {input::mouse_btn, 5}},
        {"mouse:wheel up", {input::mouse_wheel, 0}},
        {"mouse:wheel down", {input::mouse_wheel, 1}},
        {"mouse:wheel left", {input::mouse_wheel, 2}},
        {"mouse:wheel right", {input::mouse_wheel, 3}},
        {"pad:a", {input::pad_button, SDL_CONTROLLER_BUTTON_A}},
        {"pad:dpup", {input::pad_button, SDL_CONTROLLER_BUTTON_DPAD_UP}},
        {"pad:start", {input::pad_button, SDL_CONTROLLER_BUTTON_START}},
        {"pad:leftx", {input::pad_axis, SDL_CONTROLLER_AXIS_LEFTX * 4}},
        {"pad:leftx-", {input::pad_axis, SDL_CONTROLLER_AXIS_LEFTX * 4 + 2}},
        {"pad:lefty+", {input::pad_axis, SDL_CONTROLLER_AXIS_LEFTY * 4 + 1}},
        {"pad:righttrigger", {input::pad_axis, SDL_CONTROLLER_AXIS_TRIGGERRIGHT * 4}},
    };
    for (const auto& c : good) {
        SCOPED_TRACE(c.text);
        // Starts from a pair that no row expects, so a parser that returns true without writing a
        // result is caught.
        input_id got{-1, -1};
        std::string why;
        EXPECT_TRUE(input::parse_input(c.text, &got, &why)) << why;
        EXPECT_EQ(got, c.want);
    }
    // Unlike the names, the kind must be in lower case, so "Key:space" fails. A sign is accepted
    // after an axis but not after a button. Each message quotes the full text, which lets the
    // caller print it without adding the input itself.
    struct { const char* text; const char* why; } bad[] = {
        {"", "unknown input kind in ''"},
        {"space", "unknown input kind in 'space'"},
        {"kbd:space", "unknown input kind in 'kbd:space'"},
        {"Key:space", "unknown input kind in 'Key:space'"},
        {"key:", "unknown key name in 'key:'"},
        {"key:nosuchkey", "unknown key name in 'key:nosuchkey'"},
        {"scancode:nosuchkey", "unknown key name in 'scancode:nosuchkey'"},
        {"mouse:thumb", "unknown mouse input in 'mouse:thumb'"},
        {"mouse:wheel", "unknown mouse input in 'mouse:wheel'"},
        {"pad:z", "unknown controller input in 'pad:z'"},
        {"pad:a+", "unknown controller input in 'pad:a+'"},
        {"pad:+", "unknown controller input in 'pad:+'"},
        {"pad:", "unknown controller input in 'pad:'"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        input_id got{-1, -1};
        std::string why;
        EXPECT_FALSE(input::parse_input(c.text, &got, &why));
        EXPECT_EQ(why, c.why);
    }
}

TEST_F(Input, BindReplacesRemovesAndRefusesWithoutBindingAnything) {
    start();
    Uint8* keys = const_cast<Uint8*>(SDL_GetKeyboardState(nullptr));
    // Either input holds the button: Space, the second in the list, is enough here. The return
    // value is the button's id.
    EXPECT_EQ(input::bind(20, 0, {"key:w", "key:space"}), 20);
    keys[SDL_SCANCODE_SPACE] = 1;
    frame();
    EXPECT_TRUE(input::btn(20, 0));
    keys[SDL_SCANCODE_SPACE] = 0;

    // A bad text anywhere in the list binds nothing: button 20 keeps W and Space.
    mark();
    EXPECT_EQ(input::bind(20, 0, {"key:a", "key:nosuch"}), -1);
    EXPECT_EQ(logged(), std::vector<std::string>{
                            "ERR Cannot bind button 20 of player 0: unknown key name in 'key:nosuch'."});
    // "key:a" was valid and stood before the bad text, so A would work now if inputs were bound as
    // they were parsed.
    keys[SDL_SCANCODE_A] = 1;
    frame();
    EXPECT_FALSE(input::btn(20, 0));
    keys[SDL_SCANCODE_A] = 0;
    keys[SDL_SCANCODE_W] = 1;
    frame();
    EXPECT_TRUE(input::btn(20, 0));
    keys[SDL_SCANCODE_W] = 0;

    // The first reserved number is 61440, and 123 + 61440 = 61563 is refused even with an empty
    // list, so the engine's buttons cannot be removed this way either. An empty list needs a
    // button that exists; with a negative id there is none to remove, whereas with inputs a
    // negative id asks for a free number.
    struct { int id; unsigned player; std::vector<std::string> texts; int result; std::string line; } refused[] = {
        {input::reserved_buttons, 0, {"key:w"}, -1,
         "ERR Cannot bind button 61440 of player 0: the button belongs to the engine."},
        {123 + input::reserved_buttons, 0, {}, -1,
         "ERR Cannot bind button 61563 of player 0: the button belongs to the engine."},
        {21, 0, {"joy:1"}, -1, "ERR Cannot bind button 21 of player 0: unknown input kind in 'joy:1'."},
        {21, 3, {"key:w"}, -1, " !! Attempting to register button for player 3 which doesn't exists."},
        {21, 0, {}, -1, " !! Button 21for player 0 isn't registered."},
        {-1, 0, {}, -1, "ERR Cannot bind button -1 of player 0: no such button."},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.line);
        mark();
        EXPECT_EQ(input::bind(r.id, r.player, r.texts), r.result);
        EXPECT_EQ(logged(), std::vector<std::string>{r.line});
    }

    // A negative id takes the smallest free one; no inputs removes the button.
    input::register_btn(0, 0, input_id{input::key, SDLK_z});
    EXPECT_EQ(input::bind(-1, 0, {"mouse:left"}), 1);
    mark();
    EXPECT_EQ(input::bind(20, 0, {}), 20);
    EXPECT_EQ(logged(), std::vector<std::string>{"  . Removed button 20 of player 0"});
    keys[SDL_SCANCODE_W] = 1;
    frame();
    keys[SDL_SCANCODE_W] = 0;
    // Set after the frame, so the log that follows holds nothing but the warning from the read. A
    // removed button is treated like one that was never registered.
    mark();
    EXPECT_FALSE(input::btn(20, 0));
    EXPECT_EQ(logged(), std::vector<std::string>{" !! Button 20for player 0 isn't registered."});
}

// Keys by name follow every press as buttons do: a tap between two frames is
// held for one frame; a held key is pressed once.
TEST_F(Input, KeysByNameSeeTapsAndHeldKeys) {
    start();
    auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); };
    // Rows are successive frames. The key is already up in SDL's array when the first frame runs,
    // so the hold can come only from the queued events.
    struct { bool held, pressed, released; } tap[] = {{true, true, false}, {false, false, true}, {false, false, false}};
    push(key_event(SDL_KEYDOWN, SDL_SCANCODE_SPACE));
    push(key_event(SDL_KEYUP, SDL_SCANCODE_SPACE));
    for (int f = 0; f < 3; f++) {
        SCOPED_TRACE("tap, frame " + std::to_string(f));
        frame();
        // No button is registered in this test; the key is asked for directly, and its name
        // matches in either case.
        for (const char* name : {"space", "Space"}) {
            EXPECT_EQ(input::key_held(name), tap[f].held);
            EXPECT_EQ(input::key_pressed(name), tap[f].pressed);
            EXPECT_EQ(input::key_released(name), tap[f].released);
        }
        EXPECT_FALSE(input::key_held("return"));
    }

    Uint8* keys = const_cast<Uint8*>(SDL_GetKeyboardState(nullptr));
    keys[SDL_SCANCODE_LSHIFT] = 1;
    push(key_event(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT));
    // "down" is what goes into the keyboard array before the frame. In the last row the array
    // alone says the key is up, with no release event queued, and that is enough for a release.
    struct { bool down, held, pressed, released; } hold[] = {
        {true, true, true, false}, {true, true, false, false}, {false, false, false, true}};
    for (int f = 0; f < 3; f++) {
        SCOPED_TRACE("hold, frame " + std::to_string(f));
        keys[SDL_SCANCODE_LSHIFT] = hold[f].down;
        frame();
        EXPECT_EQ(input::key_held("left shift"), hold[f].held);
        EXPECT_EQ(input::key_pressed("left shift"), hold[f].pressed);
        EXPECT_EQ(input::key_released("left shift"), hold[f].released);
    }

    mark();
    for (int i = 0; i < 3; i++) {
        EXPECT_FALSE(input::key_held("nosuchkey"));
        EXPECT_FALSE(input::key_pressed("nosuchkey"));
        EXPECT_FALSE(input::key_held(""));
    }
    // Nine calls but two lines: an unknown name is reported the first time and not again, and the
    // empty name counts as a name of its own. Missing buttons differ, as they are reported on each
    // read.
    EXPECT_EQ(logged(), (std::vector<std::string>{" !! Unknown key name 'nosuchkey'.", " !! Unknown key name ''."}));
}

TEST_F(Input, WheelDirectionsHoldTheirButtonsWithTheAmountThatWay) {
    start();
    // Button d is bound to wheel direction d, in the order up, down, left, right, which is also
    // the order of the expected values below.
    for (int d = 0; d < 4; d++) input::register_btn(d, 0, input_id{input::mouse_wheel, d});
    // The amounts are positive whatever the direction: x = -3 gives 3 on the left button and 0 on
    // the right. A diagonal turn of (1, 1) holds two buttons at once.
    struct { int x, y; float up, down, left, right; } cases[] = {
        {0, 2, 2, 0, 0, 0}, {0, -1, 0, 1, 0, 0}, {-3, 0, 0, 0, 3, 0}, {1, 1, 1, 0, 0, 1}, {0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        // The last row queues no event, which checks that buttons and wheel amounts fall back to 0
        // in a frame without one.
        if (c.x || c.y) {
            SDL_Event e = {};
            e.type = SDL_MOUSEWHEEL;
            e.wheel.x = c.x;
            e.wheel.y = c.y;
            ASSERT_EQ(SDL_PushEvent(&e), 1);
        }
        frame();
        const float want[] = {c.up, c.down, c.left, c.right};
        for (int d = 0; d < 4; d++) {
            EXPECT_EQ(input::btn(d, 0), want[d] > 0) << d;
            EXPECT_EQ(input::btnv(d, 0), want[d]) << d;
        }
        // mouse() keeps the sign that the four buttons drop, so -3 is read here as -3.
        EXPECT_EQ(input::mouse().wheel_x, (float)c.x);
        EXPECT_EQ(input::mouse().wheel_y, (float)c.y);
    }
}

// Pad inputs by standard name read the player's controller, or without one
// the controller whose id is the player's number.
TEST_F(Input, PadInputsByNameReadTheGameController) {
    SDL_JoystickID m = attach("Mapped Pad");
    std::string mapping = guid_of(m) + ",Mapped Pad,a:b2,dpup:h0.1,leftx:a0,righttrigger:a5,";
    ASSERT_EQ(SDL_GameControllerAddMapping(mapping.c_str()), 1) << SDL_GetError();
    start();
    // Player 0 is not assigned a controller in this test, so the reads below work only because
    // this pad's id equals the player's number.
    ASSERT_EQ(id_named("Mapped Pad"), 0);
    ASSERT_EQ(input::bind(0, 0, {"pad:a"}), 0);
    ASSERT_EQ(input::bind(1, 0, {"pad:leftx-"}), 1);
    ASSERT_EQ(input::bind(2, 0, {"pad:leftx+"}), 2);
    ASSERT_EQ(input::bind(3, 0, {"pad:leftx"}), 3);
    ASSERT_EQ(input::bind(4, 0, {"pad:righttrigger"}), 4);
    ASSERT_EQ(input::bind(5, 0, {"pad:dpup"}), 5);
    ASSERT_EQ(input::bind(6, 0, {"pad:b"}), 6);  // not in the mapping

    // SDL reads a trigger's raw axis -32768..32767 as released..fully pulled.
    struct { Uint8 b2; Sint16 x, trigger; Uint8 hat; float want[7]; } states[] = {
        {1, 0, -32768, SDL_HAT_CENTERED, {1, 0, 0, 0, 0, 0, 0}},
        {0, -16384, -32768, SDL_HAT_CENTERED, {0, 0.5f, 0, -0.5f, 0, 0, 0}},
        {0, 32767, 32767, SDL_HAT_UP, {0, 0, 1, 1, 1, 1, 0}},
        {0, 3000, -32768, SDL_HAT_LEFTUP, {0, 0, 0, 0, 0, 1, 0}},
    };
    for (const auto& st : states) {
        SDL_JoystickSetVirtualButton(joy(m), 2, st.b2);
        SDL_JoystickSetVirtualAxis(joy(m), 0, st.x);
        SDL_JoystickSetVirtualAxis(joy(m), 5, st.trigger);
        SDL_JoystickSetVirtualHat(joy(m), 0, st.hat);
        frame();
        for (int i = 0; i < 7; i++) {
            // A button counts as held exactly when its value is not 0, so the negative value of
            // plain "leftx" holds it as well.
            EXPECT_EQ(input::btn(i, 0), st.want[i] != 0) << "button " << i << " at x " << st.x;
            EXPECT_NEAR(input::btnv(i, 0), st.want[i], 1e-4) << "button " << i << " at x " << st.x;
        }
    }
    SDL_JoystickSetVirtualHat(joy(m), 0, SDL_HAT_CENTERED);

    // A tap of the mapped raw button between two frames holds "pad:a" once.
    SDL_JoystickSetVirtualButton(joy(m), 2, 0);
    frame();
    // Raw joystick events, not controller events: they carry button 2, which has to be led back
    // through the mapping to reach "pad:a".
    for (SDL_Event e : {pad_event(SDL_JOYBUTTONDOWN, m, 2), pad_event(SDL_JOYBUTTONUP, m, 2)})
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    frame();
    EXPECT_TRUE(input::btnp(0, 0));
    frame();
    EXPECT_TRUE(input::btnr(0, 0));

    // Player 1 has no controller of its own and there is no controller 1.
    ASSERT_EQ(input::new_player(), 1);
    ASSERT_EQ(input::bind(0, 1, {"pad:a"}), 0);
    // The pad is pressed for both checks: player 0 sees it through controller 0, while player 1
    // looks for controller 1 and finds none. Once assigned, the same pad serves both players.
    SDL_JoystickSetVirtualButton(joy(m), 2, 1);
    frame();
    EXPECT_TRUE(input::btn(0, 0));
    EXPECT_FALSE(input::btn(0, 1));
    input::player_assign_ctrlr(1, 0);
    frame();
    EXPECT_TRUE(input::btn(0, 1));
}

// A centred, letterboxed screen: a 700 x 560 window at (100, 50) shows the
// 128 x 128 screen at scale 4 from (94, 24) of the window.
TEST_F(Input, DesktopPointsMapToThePixelOfTheCurrentScreen) {
    start();
    gfx::winlay(100, 50, 700, 560);
    // Scale 4 is the largest whole factor that fits, since 560 / 128 is about 4.4. The picture is
    // then 512 wide and high, leaving (700 - 512) / 2 = 94 and (560 - 512) / 2 = 24 around it.
    const int x0 = 100 + 94, y0 = 50 + 24;
    // Results are rounded down, not towards zero: 5 to the left of the screen is -1.25 and gives
    // -2, and the desktop's corner is (0 - 194) / 4 = -48.5, which gives -49. Points outside are
    // not clamped, so 512 gives 128, one past the last pixel.
    struct { int gx, gy, x, y; } points[] = {
        {x0, y0, 0, 0},
        {x0 + 3, y0 + 3, 0, 0},
        {x0 + 4, y0 + 7, 1, 1},
        {x0 + 511, y0, 127, 0},
        {x0, y0 + 511, 0, 127},
        {x0 + 511, y0 + 511, 127, 127},
        {x0 + 256, y0 + 258, 64, 64},
        {x0 + 512, y0 + 512, 128, 128},
        {x0 - 1, y0 - 1, -1, -1},
        {x0 - 5, y0 - 4, -2, -1},
        {0, 0, -49, -19},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(std::to_string(p.gx) + ", " + std::to_string(p.gy));
        // Starts at a value no row expects, so a coordinate that was not written shows up as a
        // failure.
        int x = 1000, y = 1000;
        EXPECT_TRUE(gfx::_desktop_to_screen(p.gx, p.gy, &x, &y));
        EXPECT_EQ(x, p.x);
        EXPECT_EQ(y, p.y);
    }

    // "stretch" fills the window: 700 / 128 window pixels per screen pixel.
    gfx::scrmode("stretch", 0, 0);
    int x = 0, y = 0;
    // The last window pixel: 699 * 128 / 700 is 127.8 and 559 * 128 / 560 about 127.8, both
    // rounded down to 127. The middle below comes out at exactly 64.
    gfx::_desktop_to_screen(100 + 699, 50 + 559, &x, &y);
    EXPECT_EQ(x, 127);
    EXPECT_EQ(y, 127);
    gfx::_desktop_to_screen(100 + 350, 50 + 280, &x, &y);
    EXPECT_EQ(x, 64);
    EXPECT_EQ(y, 64);

    // Another window's screen is measured from that window.
    ASSERT_TRUE(gfx::newwin("other", 32, 32, 2, "fixed", "intscale", -1));
    // newwin has made the new window the current one, so the layout and the mapping apply to it.
    // At scale 2 the 32 pixels fill the 64 without a border, and 63 / 2 rounds down to 31.
    gfx::winlay(10, 20, 64, 64);
    gfx::_desktop_to_screen(10 + 63, 20, &x, &y);
    EXPECT_EQ(x, 31);
    EXPECT_EQ(y, 0);
    gfx::delwin("other");
}

TEST_F(Input, MouseButtonsAreThoseOverTheWindowsWithTapsSeenOnce) {
    start();
    auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); };
    push(mouse_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
    push(mouse_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
    push(mouse_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT));
    push(mouse_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT));
    frame();
    input::mouse_t m = input::mouse();
    EXPECT_TRUE(m.left);
    EXPECT_FALSE(m.middle);
    EXPECT_TRUE(m.right);
    // The taps are over after one pass, so a second look must find all three buttons up.
    frame();
    m = input::mouse();
    EXPECT_FALSE(m.left || m.middle || m.right);
    push(mouse_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE));
    frame();
    EXPECT_TRUE(input::mouse().middle);
}

// With several windows, mouse() gives the buttons pressed over the current
// one only: a click in one window is not a click in every window.
TEST_F(Input, MouseButtonsBelongToTheWindowUnderThePointer) {
    start();
    gfx::winlay(0, 0, 512, 512);
    ASSERT_TRUE(gfx::newwin("other", 32, 32, 2, "fixed", "intscale", -1));
    gfx::winlay(600, 0, 64, 64);
    // Static so that the lambda can reach it without a capture. The hook copies it over the pass's
    // own data, which lets the test choose the pointer and the buttons freely.
    static input::pass_t pass;
    input::_set_pass_hooks(nullptr, [](input::pass_t* p) { *p = pass; });
    // The main window covers 0 to 511 in both directions, and the other one 600 to 663 across and
    // 0 to 63 down. The point (511, 511) tests the last pixel that still belongs to the main
    // window.
    struct { int gx, gy; const char* current; bool left; } cases[] = {
        {610, 10, "other", true},          {610, 10, "__ember__", false},
        {10, 10, "__ember__", true},       {10, 10, "other", false},
        {511, 511, "__ember__", true},
        {700, 10, "other", true},  // outside every window (dragged out): kept, as a held button is
    };
    for (auto& c : cases) {
        // Cleared first so that nothing from the previous row is left in the fields that are not
        // set here.
        pass = {};
        pass.gx = c.gx;  // from the main window's top left corner
        pass.gy = c.gy;
        pass.mouse = SDL_BUTTON_LMASK;
        frame();
        // Chosen after the frame: the pass records the buttons, and mouse() then judges them
        // against whichever window is current when it is called.
        gfx::window(c.current);
        EXPECT_EQ(input::mouse().left, c.left) << c.gx << "," << c.gy << " in " << c.current;
    }
    // Without this the hook would go on feeding the last row's click to every pass that follows.
    // The main window is made current again before the other one is deleted.
    input::_set_pass_hooks(nullptr, nullptr);
    gfx::window("__ember__");
    gfx::delwin("other");
}

} // namespace

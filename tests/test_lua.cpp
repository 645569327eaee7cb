/*
 * Checks the Lua binding layer from three sides. The Bindings tests work on a bare interpreter
 * state and call the conversion helpers and the exception guard directly. The Registry tests need
 * no interpreter: they compare the binding tables with a fixture list and with the text of the
 * binding sources. The Host tests go through the engine's shared state, lua::__l, which init_lua
 * must set up before a script runs and shutdown_lua must end, and they judge results by captured
 * log lines, globals and stack height.
 */
#include "ember/lua.h"
#include "ember/lua_lib.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>
#include <stdexcept>

using namespace ember;

TEST(Conventions, IntegersRoundHalvesToEvenAndKeepTheLow32Bits) {
    // Halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. Out-of-range values wrap
    // instead of saturating: 4294967303 leaves 7, and -2147483649 wraps to 2147483647. 1e300 gives
    // 0 because it is a multiple of 2^32.
    struct { double in; int32_t out; } cases[] = {
        {2.5, 2}, {3.5, 4}, {-1.5, -2}, {255.9, 256}, {0.49, 0}, {-0.5, 0}, {1e300, 0},
        {4294967296.0 + 7, 7}, {2147483648.0, -2147483647 - 1}, {-2147483649.0, 2147483647},
        {NAN, 0}, {INFINITY, 0}, {-INFINITY, 0},
    };
    for (auto& c : cases) EXPECT_EQ(lua::_round_to_int(c.in), c.out) << c.in;
}

class Bindings : public testing::Test {
protected:
    // No standard libraries are opened here, and the stack starts empty, so the first value a test
    // pushes is argument 1.
    void SetUp() override { L = luaL_newstate(); }
    void TearDown() override { lua_close(L); }
    lua_State* L;
};

TEST_F(Bindings, ArgumentReadersFollowTheConventions) {
    lua_pushstring(L, "12");         // 1
    lua_pushnil(L);                  // 2
    lua_newtable(L);                 // 3
    lua_pushnumber(L, 12);           // 4
    // The explicit length of 5 gets the zero byte and "cd" into the Lua string; arg_str is
    // expected to stop at that zero and return "ab".
    lua_pushlstring(L, "ab\0cd", 5); // 5
    lua_pushboolean(L, 0);           // 6
    lua_pushnumber(L, 0);            // 7
    lua_pushstring(L, "");           // 8
    lua_pushnumber(L, 2.5);          // 9
    EXPECT_EQ(lua::arg_int(L, 1), 12);
    EXPECT_EQ(lua::arg_int(L, 2), 0);
    EXPECT_EQ(lua::arg_int(L, 3), 0);
    EXPECT_EQ(lua::arg_int(L, 20), 0);  // missing
    EXPECT_EQ(lua::arg_str(L, 4), "12");
    // lua_tolstring turns a number into a string in its own stack slot, so reading slot 4 directly
    // would change the caller's argument. The type check after the read catches that.
    EXPECT_EQ(lua_type(L, 4), LUA_TNUMBER);  // converted on a copy
    EXPECT_EQ(lua::arg_str(L, 9), "2.5");
    EXPECT_EQ(lua::arg_str(L, 2), "");
    EXPECT_EQ(lua::arg_str(L, 3), "");
    EXPECT_EQ(lua::arg_str(L, 20), "");
    EXPECT_EQ(lua::arg_str(L, 5), "ab");
    EXPECT_FALSE(lua::arg_bool(L, 2));
    EXPECT_FALSE(lua::arg_bool(L, 6));
    EXPECT_FALSE(lua::arg_bool(L, 20));
    // Lua truth applies, not C truth: 0 and the empty string count as true, while nil, false and a
    // missing argument are false.
    EXPECT_TRUE(lua::arg_bool(L, 7));
    EXPECT_TRUE(lua::arg_bool(L, 8));
    EXPECT_TRUE(lua::arg_bool(L, 3));
    EXPECT_DOUBLE_EQ(lua::arg_num(L, 1), 12);
    EXPECT_DOUBLE_EQ(lua::arg_num(L, 3), 0);
}

// Every global runs behind a guard: a binding whose allocation fails (an
// exception from inside the engine) ends the call with one error line and no
// results, and the script goes on; errors the interpreter raises pass as ever.
TEST_F(Bindings, AnExceptionInABindingIsOneErrorLineAndNoResults) {
    // Static storage lets the rows outlast TearDown, which closes the state only after this body's
    // locals are gone.
    static const lua::binding_t rows[] = {
        {"hungry", [](lua_State* L) -> int {
             // The value pushed before the throw is bait: if the guard returned what was left on
             // the stack, a would be 1 instead of nil.
             lua_pushinteger(L, 1);
             throw std::bad_alloc();
         }, "", ""},
        {"broken", [](lua_State*) -> int { throw std::length_error("basic_string::_M_create"); }, "", ""},
        {"fine", [](lua_State* L) { return lua::push_int(L, 7); }, "", ""},
        {"raises", [](lua_State* L) { return luaL_error(L, "raised"); }, "", ""},
    };
    // The last script needs pcall, which comes from the base library.
    luaL_openlibs(L);
    for (const auto& row : rows) {
        lua::push_binding(L, row);
        lua_setglobal(L, row.name);
    }
    test::LogCapture cap;
    ASSERT_EQ(luaL_dostring(L, "a, b = hungry(1, 2); c = broken(); d = fine(); e = 'after'"), 0) << lua_tostring(L, -1);
    // bad_alloc gets a fixed wording, while the other exception is reported with its own what()
    // text.
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"ERR hungry: out of memory.",
                                                     "ERR broken: basic_string::_M_create."}));
    for (const char* name : {"a", "b", "c"}) {
        lua_getglobal(L, name);
        EXPECT_TRUE(lua_isnil(L, -1)) << name;
        lua_pop(L, 1);
    }
    lua_getglobal(L, "d");
    EXPECT_EQ(lua_tointeger(L, -1), 7);
    lua_getglobal(L, "e");
    EXPECT_STREQ(lua_tostring(L, -1), "after");
    lua_settop(L, 0);
    // An error the interpreter raises from inside a call is not the guard's.
    ASSERT_EQ(luaL_dostring(L, "ok, why = pcall(raises)"), 0);
    lua_getglobal(L, "ok");
    EXPECT_FALSE(lua_toboolean(L, -1));
    lua_getglobal(L, "why");
    // luaL_error puts a position in front only when the caller is Lua code. Here pcall, a C
    // function, calls raises directly, so the message stays bare.
    EXPECT_STREQ(lua_tostring(L, -1), "raised");
    // Still the two lines from the first script: the guard must not log an error that pcall
    // handles.
    EXPECT_EQ(cap.lines().size(), 2u);
}

TEST(Registry, NamesAreUniqueAndDocumented) {
    size_t ngroups = 0;
    auto groups = lua::registry(&ngroups);
    std::vector<std::string> names;
    for (size_t g = 0; g < ngroups; g++)
        for (size_t i = 0; i < groups[g]->count; i++) {
            const auto& row = groups[g]->rows[i];
            EXPECT_NE(row.fn, nullptr) << row.name;
            EXPECT_GT(std::strlen(row.help), 0u) << row.name;
            // The row is compared with the earlier names before its own is added, so it never
            // meets itself, and duplicates across groups are found too.
            for (auto& n : names) EXPECT_NE(n, row.name);
            names.push_back(row.name);
        }
}

// The core globals are exactly the engine's 115, in their order; everything
// else comes from groups marked as extensions.
TEST(Registry, CoreGlobalsInOrderPlusExtensions) {
    std::string list = test::read_file(EMBER_FIXTURES "/api/names.lua");
    std::vector<std::string> want;
    // Takes the text between each pair of double quotes. For a file starting with "cos", the
    // quotes are at 0 and 4, substr(1, 3) yields cos, and the search resumes at 5. Any other
    // double-quoted text in the fixture would count as a name.
    for (size_t p = 0; (p = list.find('"', p)) != std::string::npos;) {
        size_t end = list.find('"', p + 1);
        want.push_back(list.substr(p + 1, end - p - 1));
        p = end + 1;
    }
    ASSERT_EQ(want.size(), 115u);
    size_t ngroups = 0;
    auto groups = lua::registry(&ngroups);
    std::vector<std::string> core;
    for (size_t g = 0; g < ngroups; g++)
        if (!groups[g]->extension)
            for (size_t i = 0; i < groups[g]->count; i++) core.push_back(groups[g]->rows[i].name);
    // Vector equality also compares order, so moving a row or a core group breaks this even when
    // the set of names is unchanged.
    EXPECT_EQ(core, want);
}

// Every group some bindings file defines is in the list of groups (a group
// left out compiles but never registers), and every group's section is one
// the reference knows.
TEST(Registry, EveryDefinedGroupIsListedUnderAKnownSection) {
    size_t ngroups = 0, nsections = 0;
    auto groups = lua::registry(&ngroups);
    auto sections = lua::api_sections(&nsections);
    std::set<std::string> listed;
    for (size_t g = 0; g < ngroups; g++) {
        listed.insert(groups[g]->id);
        bool known = false;
        for (size_t s = 0; s < nsections; s++) known |= std::strcmp(sections[s], groups[g]->area) == 0;
        EXPECT_TRUE(known) << groups[g]->id << ": unknown section '" << groups[g]->area << "'";
    }
    std::set<std::string> defined;
    for (const auto& entry : std::filesystem::directory_iterator(EMBER_SOURCES)) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 is a prefix test. The directory iterator does not descend into
        // subdirectories, so only sources directly in this directory are scanned.
        if (name.rfind("lua_lib_", 0) != 0 || entry.path().extension() != ".cpp") continue;
        const std::string text = test::read_file(entry.path().string());
        const std::string mark = "EMBER_BINDING_GROUP(";
        // The id is the raw text from the parenthesis to the next comma, so a space after the
        // parenthesis would become part of it and match no listed id.
        for (size_t p = 0; (p = text.find(mark, p)) != std::string::npos; p += mark.size()) {
            size_t start = p + mark.size(), end = text.find(',', start);
            defined.insert(text.substr(start, end - start));
        }
    }
    ASSERT_FALSE(defined.empty());
    for (const auto& id : defined) EXPECT_TRUE(listed.count(id)) << id << " is defined but not in the list of groups";
    for (const auto& id : listed) EXPECT_TRUE(defined.count(id)) << id << " is listed but defined nowhere";
}

class Host : public testing::Test {
protected:
    void SetUp() override { lua::init_lua(true); }
    void TearDown() override { lua::shutdown_lua(); }
    std::string global_str(const char* name) {
        lua_getglobal(lua::__l, name);
        // lua_isstring also accepts numbers, so a numeric 1 comes back as "1". The text is copied
        // before the pop because Lua may collect the string once it leaves the stack.
        std::string s = lua_isstring(lua::__l, -1) ? lua_tostring(lua::__l, -1) : "<none>";
        lua_pop(lua::__l, 1);
        return s;
    }
};

TEST_F(Host, ErrorsAreLoggedOnceAndTheStateStaysUsable) {
    test::LogCapture cap;
    lua::do_lua("x = ");
    // Tables without __tostring and booleans have no string form through lua_tostring, so these
    // two scripts check that such error values still produce a log line each.
    lua::do_lua("error({})");
    lua::do_lua("error(true)");
    lua::do_lua("y = 'ok'");
    auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 3u) << cap.text();
    // The chunk is named after its own source text, hence the script inside the brackets.
    EXPECT_EQ(lines[0].rfind("ERR [string \"x = \"]:1:", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("ERR ", 0), 0u);
    EXPECT_EQ(global_str("y"), "ok");
    EXPECT_EQ(lua_gettop(lua::__l), 0);
}

TEST_F(Host, CallbacksByName) {
    test::LogCapture cap;
    lua::do_lua("n = 0 function f() n = n + 1 end function g() n = 'half' error('stop') n = 'never' end");
    lua::call_lua("f");
    // Calling an undefined function is silent: the single line expected below belongs to g.
    lua::call_lua("missing");
    EXPECT_EQ(global_str("n"), "1");
    lua::call_lua("g");
    // The assignment made before the error stays; a failed callback is not rolled back.
    EXPECT_EQ(global_str("n"), "half");
    auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("stop"), std::string::npos);
    // Repetition makes a leak visible: one value left per miss would end with 1000 on the stack.
    for (int i = 0; i < 1000; i++) lua::call_lua("missing");
    EXPECT_EQ(lua_gettop(lua::__l), 0);
}

TEST_F(Host, MissingFileIsOneErrorLine) {
    test::LogCapture cap;
    lua::load_lua("no_such_script");
    auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("cannot open no_such_script"), std::string::npos) << lines[0];
}

TEST_F(Host, TestFooRejectsNonNumbersWithATraceback) {
    test::LogCapture cap;
    // A fractional number is accepted without logging, so the first captured line has to come from
    // the string argument below.
    lua::do_lua("test_foo(2.5)");
    lua::do_lua("function _update() test_foo('a') end");
    lua::call_lua("_update");
    auto lines = cap.lines();
    ASSERT_GE(lines.size(), 2u) << cap.text();
    EXPECT_EQ(lines[0], "ERR Wrong type: ");
    EXPECT_EQ(lines[1], "stack traceback:");
}

// Uses no fixture because Host would start the state with the standard libraries.
TEST(HostLibs, WithoutStandardLibrariesOnlyEngineGlobalsExist) {
    lua::init_lua(false);
    lua_State* L = lua::__l;
    for (const char* name : {"string", "table", "math", "io", "pairs", "tostring", "require", "os"}) {
        lua_getglobal(L, name);
        EXPECT_TRUE(lua_isnil(L, -1)) << name;
        lua_pop(L, 1);
    }
    // With the base library absent, the assert found here has to be the engine's own.
    for (const char* name : {"cos", "log", "test_foo", "assert"}) {
        lua_getglobal(L, name);
        EXPECT_TRUE(lua_iscfunction(L, -1)) << name;
        lua_pop(L, 1);
    }
    lua::shutdown_lua();
}

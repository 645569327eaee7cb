// A game's own description (game.txt), where a packaged game writes, and the
// log's and file()'s folder for writing.
#include "ember/debug.h"
#include "host/pack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using ember::pack::game_info_t;

namespace {

std::string _slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void _spit(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh folder under the test's working folder.
fs::path _fresh(const std::string& name) {
    const fs::path dir = fs::current_path() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

} // namespace

TEST(GameInfo, NameTitleAndIconWithTheirDefaults) {
    struct case_t {
        const char* game_txt;  // null: no game.txt
        bool packaged;
        const char* name, *title, *icon;
        size_t notes;
    } cases[] = {
        {nullptr, false, "folder", "EMBER", "", 0},  // a plain run keeps the engine's title
        {nullptr, true, "folder", "folder", "", 0},
        {"", false, "folder", "EMBER", "", 0},
        {"name = Space Cats\n", false, "Space-Cats", "Space Cats", "", 0},
        {"# mine\r\n\r\ntitle = \"Cats: the return\"\r\nicon=art/icon.png\r\n", true, "folder", "Cats: the return",
         "art/icon.png", 0},
        {"name = ../../etc\ntitle=T\n", false, "etc", "T", "", 0},
        {"colour = red\njust words\ntitle = T\n", false, "folder", "T", "", 2},
        {"name = game\n", true, "play-game", "game", "", 0},  // never the package's game folder
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.game_txt ? c.game_txt : "(none)");
        const fs::path dir = _fresh("info");
        if (c.game_txt) _spit(dir / "game.txt", c.game_txt);
        const game_info_t info = ember::pack::read_game_info(dir.string(), "folder", c.packaged);
        EXPECT_EQ(info.name, c.name);
        EXPECT_EQ(info.title, c.title);
        EXPECT_EQ(info.icon, c.icon);
        EXPECT_EQ(info.notes.size(), c.notes);
    }
}

TEST(GameInfo, UnreadableGameTxtIsNotedAndIgnored) {
    const fs::path dir = _fresh("info_dir");
    fs::create_directories(dir / "game.txt");  // a folder where the file should be
    game_info_t info = ember::pack::read_game_info(dir.string(), "folder", false);
    EXPECT_EQ(info.title, "EMBER");
    ASSERT_EQ(info.notes.size(), 1u);

    fs::remove_all(dir / "game.txt");
    _spit(dir / "game.txt", "title = big\n" + std::string(70 * 1024, '#'));
    info = ember::pack::read_game_info(dir.string(), "folder", false);
    EXPECT_EQ(info.title, "EMBER");
    EXPECT_EQ(info.notes.size(), 1u);
}

TEST(GameInfo, SafeNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"breakout", "breakout"}, {"My Game!", "My-Game"},   {".hidden", "hidden"}, {"--help", "help"},
        {"a/b\\c", "a-b-c"},      {"v1.2_x-y", "v1.2_x-y"}, {"\xc3\xa9t\xc3\xa9", "t"}, {"2048", "2048"},
        // the package's own entries are never the launcher's name
        {"game", "play-game"},    {"GAME", "play-GAME"},    {"lib", "play-lib"},   {"licences", "play-licences"},
        {"ember-package.txt", "play-ember-package.txt"},    {"games", "games"},    {"", "play-game"},
    };
    for (const auto& [text, name] : cases) EXPECT_EQ(ember::pack::safe_name(text), name) << text;
}

// A name with nothing safe in it gets one of its own, the same every time.
TEST(GameInfo, NamesWithNothingSafeDifferFromEachOther) {
    std::set<std::string> names;
    for (const char* text : {"\xe6\x97\xa5\xe6\x9c\xac", "\xe4\xb8\xad\xe5\x9b\xbd", "...", "***", "!"}) {
        const std::string name = ember::pack::safe_name(text);
        EXPECT_EQ(name, ember::pack::safe_name(text));
        EXPECT_EQ(name.size(), 13u) << name;
        EXPECT_EQ(name.rfind("game-", 0), 0u) << name;
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 5), std::string::npos) << name;
        EXPECT_EQ(ember::pack::safe_name(name), name);  // the launcher's file name gives it back
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 5u);
}

TEST(DataDir, BesideTheGameWhenWritableElseTheUsersDataFolder) {
    using ember::pack::choose_data_dir;
    EXPECT_EQ(choose_data_dir("/games/cats/game", true, "/home/p/.local/share", "cats"), "/games/cats/game");
    EXPECT_EQ(choose_data_dir("/opt/cats/game", false, "/home/p/.local/share", "cats"), "/home/p/.local/share/cats");
    EXPECT_EQ(choose_data_dir("/opt/cats/game", false, "", "cats"), "");
}

// The log and relative writes go to the chosen folder; a relative read finds
// the player's copy there first and the game's own file otherwise.
TEST(DataDir, LogAndFilesFollowTheWriteFolder) {
    const fs::path game = _fresh("game_here");
    const fs::path data = _fresh("data_here");
    const fs::path before = fs::current_path();
    fs::current_path(game);
    _spit(game / "levels.txt", "shipped");
    _spit(game / "best.txt", "old");
    _spit(data / "best.txt", "mine");

    ember::debug::write_dir(data.string());
    ember::debug::start_log("log.txt");
    ember::debug::file("save.txt", "progress");
    const std::string levels = ember::debug::file("levels.txt");
    const std::string best = ember::debug::file("best.txt");
    const std::string absolute = ember::debug::file((game / "best.txt").string());
    ember::debug::end_log();
    ember::debug::write_dir("");
    fs::current_path(before);

    EXPECT_EQ(levels, "shipped");
    EXPECT_EQ(best, "mine");
    EXPECT_EQ(absolute, "old");
    EXPECT_EQ(_slurp(data / "save.txt"), "progress");
    EXPECT_FALSE(fs::exists(game / "save.txt"));
    EXPECT_FALSE(fs::exists(game / "log.txt"));
    const std::string log = _slurp(data / "log.txt");
    EXPECT_NE(log.find("Writing to " + (data / "log.txt").string()), std::string::npos);
    EXPECT_NE(log.find("Successfully wrote 'save.txt'."), std::string::npos);  // the script's own name
}

TEST(DataDir, WithoutAWriteFolderEverythingStaysInTheWorkingFolder) {
    const fs::path game = _fresh("plain");
    const fs::path before = fs::current_path();
    fs::current_path(game);
    ember::debug::start_log("log.txt");
    ember::debug::file("save.txt", "x");
    ember::debug::end_log();
    fs::current_path(before);
    EXPECT_EQ(_slurp(game / "save.txt"), "x");
    EXPECT_NE(_slurp(game / "log.txt").find("Writing to log.txt\n"), std::string::npos);
}

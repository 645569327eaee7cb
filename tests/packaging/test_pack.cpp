// A game's own description (game.txt), where a packaged game writes, the
// log's and file()'s folder for writing, and the web packer's page, archives,
// warnings and refusals.
#include "ember/debug.h"
#include "ember/platform.h"
#include "host/pack.h"
#include "host/pack_web.h"
#include "host/pack_windows.h"

#include <gtest/gtest.h>
#include <lodepng.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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

// Writes each file (path relative to dir: its text), making its folders.
void _spit_all(const fs::path& dir, const std::map<std::string, std::string>& files) {
    for (const auto& [path, text] : files) {
        fs::create_directories((dir / path).parent_path());
        _spit(dir / path, text);
    }
}

// The names in a folder (not below it).
std::set<std::string> _names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

std::vector<std::string> _lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A web engine of three small files; the page template shows the title twice.
const char* const __page = "<html><head><title>{{TITLE}}</title>{{ICON}}</head><body data-title=\"{{TITLE}}\">";
const std::string __wasm("\0asm\1\0\0\0", 8);

fs::path _fake_engine(const std::string& name) {
    const fs::path dir = _fresh(name);
    _spit_all(dir, {{"ember.js", "var Module = {};\n"}, {"ember.wasm", __wasm}, {"index.html", __page}});
    return dir;
}

// The web packer's status and what it said on standard output and error,
// with EMBER_WEB_DIR set to engine.
struct packed_t {
    int status;
    std::string out, err;
};

packed_t _pack_web(const fs::path& engine, const fs::path& game, const fs::path& out) {
    setenv("EMBER_WEB_DIR", engine.c_str(), 1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    packed_t packed;
    packed.status = ember::pack::pack_web(game.string(), out.string());
    std::fflush(stdout);
    std::fflush(stderr);
    packed.out = testing::internal::GetCapturedStdout();
    packed.err = testing::internal::GetCapturedStderr();
    unsetenv("EMBER_WEB_DIR");
    return packed;
}

std::vector<std::string> _warnings(const std::string& err) {
    std::vector<std::string> warnings;
    for (const std::string& line : _lines(err)) {
        if (line.rfind("ember: warning: ", 0) == 0) warnings.push_back(line);
    }
    return warnings;
}

// A zip's members in order, each with its bytes, read back with libzip.
std::vector<std::pair<std::string, std::string>> _zip_members(const fs::path& path) {
    std::vector<std::pair<std::string, std::string>> members;
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive) return members;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); i++) {
        zip_stat_t stat;
        zip_file_t* file = nullptr;
        std::string bytes;
        if (zip_stat_index(archive, (zip_uint64_t)i, 0, &stat) == 0 &&
            (file = zip_fopen_index(archive, (zip_uint64_t)i, 0)) != nullptr) {
            bytes.resize((size_t)stat.size);
            if (zip_fread(file, bytes.data(), stat.size) != (zip_int64_t)stat.size) bytes = "(short read)";
            zip_fclose(file);
        }
        members.emplace_back(zip_get_name(archive, (zip_uint64_t)i, 0), bytes);
    }
    zip_close(archive);
    return members;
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
        // An icon outside the game folder is never published.
        {"icon = ../private.png\n", true, "folder", "folder", "", 1},
        {"icon = /etc/hostname\n", true, "folder", "folder", "", 1},
        {"icon = art/../logo.png\n", true, "folder", "folder", "art/../logo.png", 0},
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

// A link in the game folder leading out is outside as well.
TEST(GameInfo, AnIconLinkedFromOutsideIsNotUsed) {
    const fs::path dir = _fresh("info_link");
    _spit(dir.parent_path() / "private.png", "secret");
    fs::create_directories(dir / "art");
    fs::create_symlink(dir.parent_path() / "private.png", dir / "art" / "icon.png");
    _spit(dir / "game.txt", "icon = art/icon.png\n");
    const game_info_t info = ember::pack::read_game_info(dir.string(), "folder", true);
    EXPECT_EQ(info.icon, "");
    ASSERT_EQ(info.notes.size(), 1u);
    EXPECT_NE(info.notes[0].find("outside the game folder"), std::string::npos) << info.notes[0];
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

// ---- packing for the web -------------------------------------------------------------------

// The page, the game's archive and the zip of a game with a sub-folder, an
// icon, MIDI music, extra windows and what the game maker's runs left behind.
TEST(PackWeb, WritesThePageTheGameArchiveAndTheZip) {
    const fs::path engine = _fake_engine("web_engine");
    const fs::path game = _fresh("web_game");
    const fs::path out = _fresh("web_out");
    std::vector<unsigned char> png;
    ASSERT_EQ(lodepng::encode(png, std::vector<unsigned char>(4 * 4 * 4, 200), 4, 4), 0u);
    const std::string icon(png.begin(), png.end());
    _spit_all(game, {{"script", "function _init() w = newwin(64, 64) end\n"},
                     {"game.txt", "name = Cat & Mouse\ntitle = Tom & Jerry's <\"Chase\">\nicon = art/logo.png\n"},
                     {"art/logo.png", icon},
                     {"sfx/1.wav", "RIFF"},
                     {"music/Theme.MID", "MThd"},
                     {"log.txt", "a run's log"},
                     {"captures/shot.png", "a screenshot"}});
    const fs::path root = out / "Cat---Mouse-web";
    const fs::path zip = out / "Cat---Mouse-web.zip";
    // Whatever is planted under the zip's temporary name is never written through.
    _spit(out / "victim.txt", "victim");
    fs::create_symlink(out / "victim.txt", out / "Cat---Mouse-web.zip.partial~");

    const packed_t packed = _pack_web(engine, game, out);
    ASSERT_EQ(packed.status, 0) << packed.err;

    EXPECT_EQ(_names_in(root), (std::set<std::string>{"ember.js", "ember.wasm", "game.tar", "icon.png", "index.html",
                                                      "manifest.webmanifest", "sw.js"}));
    // The manifest's texts are JSON strings, whatever the title holds.
    const std::string manifest = _slurp(root / "manifest.webmanifest");
    EXPECT_NE(manifest.find("\"name\": \"Tom & Jerry's <\\\"Chase\\\">\","), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("\"short_name\": \"Cat---Mouse\","), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("\"src\": \"icon.png\""), std::string::npos) << manifest;
    EXPECT_EQ(_slurp(root / "ember.wasm"), __wasm);
    EXPECT_EQ(_slurp(root / "icon.png"), icon);
    const std::string title = "Tom &amp; Jerry&#39;s &lt;&quot;Chase&quot;&gt;";
    EXPECT_EQ(_slurp(root / "index.html"), "<html><head><title>" + title +
                                               "</title><link rel=\"icon\" href=\"icon.png\"></head><body data-title=\"" +
                                               title + "\">");

    // game.tar: what a desktop package's game/ holds, by paths inside the game.
    std::string listing;
    ASSERT_EQ(ember::platform::run_program({"tar", "-tf", (root / "game.tar").string()}, &listing, false), 0);
    EXPECT_EQ(_lines(listing),
              (std::vector<std::string>{"./", "./art/", "./art/logo.png", "./game.txt", "./music/",
                                        "./music/Theme.MID", "./script", "./sfx/", "./sfx/1.wav"}));
    // A POSIX header ("ustar\0" then "00"), owned by user and group 0.
    const std::string tar = _slurp(root / "game.tar");
    ASSERT_GE(tar.size(), 512u);
    EXPECT_EQ(tar.substr(257, 8), std::string("ustar\0" "00", 8));
    EXPECT_EQ(std::strtol(tar.substr(108, 8).c_str(), nullptr, 8), 0);
    EXPECT_EQ(std::strtol(tar.substr(116, 8).c_str(), nullptr, 8), 0);

    // The zip holds the same files at its root.
    const auto members = _zip_members(zip);
    std::set<std::string> names;
    for (const auto& [name, bytes] : members) {
        names.insert(name);
        EXPECT_EQ(bytes, _slurp(root / name)) << name;
    }
    EXPECT_EQ(names, _names_in(root));
    EXPECT_EQ(members.size(), 7u);

    const std::string said = "Packed 'Tom & Jerry's <\"Chase\">' for the web: " + root.string() + "/ and " +
                             zip.string() + " (";
    EXPECT_EQ(packed.out.rfind(said, 0), 0u) << packed.out;
    const std::vector<std::string> warnings = _warnings(packed.err);
    ASSERT_EQ(warnings.size(), 2u) << packed.err;
    EXPECT_NE(warnings[0].find("MIDI"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("'music/Theme.MID'"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("'script' uses newwin"), std::string::npos) << warnings[1];
    EXPECT_EQ(_slurp(out / "victim.txt"), "victim");
    EXPECT_EQ(_names_in(out), (std::set<std::string>{"Cat---Mouse-web", "Cat---Mouse-web.zip", "victim.txt"}));

    // Packing again replaces the old page whole.
    _spit(root / "stale.txt", "from before");
    ASSERT_EQ(_pack_web(engine, game, out).status, 0);
    EXPECT_FALSE(fs::exists(root / "stale.txt"));
    EXPECT_EQ(_names_in(out), (std::set<std::string>{"Cat---Mouse-web", "Cat---Mouse-web.zip", "victim.txt"}));
}

// One warning for each thing the browser build cannot do, none otherwise; an
// icon the desktop could not use is no icon for the page either.
TEST(PackWeb, WarnsOfWhatTheBrowserCannotDo) {
    const fs::path engine = _fake_engine("web_engine");
    struct case_t {
        const char* what;
        std::map<std::string, std::string> files;  // besides script
        std::vector<std::string> expected;         // what the one warning names, if any
        std::vector<std::string> not_named;
    } cases[] = {
        {"nothing to warn of", {{"notes.txt", "newwin here is no script"}, {"song.mid.txt", ""}}, {}, {}},
        {"MIDI in any case",
         {{"a.MIDI", ""}, {"music/b.mid", ""}, {"c.midi.txt", ""}},
         {"MIDI", "'a.MIDI', 'music/b.mid' will not play"},
         {"c.midi"}},
        {"newwin in a module",
         {{"lib/windows.lua", "return function() newwin(8, 8) end"}, {"notes.txt", "newwin"}},
         {"'lib/windows.lua' uses newwin"},
         {"notes"}},
        {"an icon that is no PNG", {{"game.txt", "icon = art/icon.png\n"}, {"art/icon.png", "not a png"}},
         {"'art/icon.png' cannot be the page's icon"}, {}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path game = _fresh("web_warned");
        const fs::path out = _fresh("web_warned_out");
        _spit(game / "script", "function _draw() cls() end\n");
        _spit_all(game, c.files);
        const packed_t packed = _pack_web(engine, game, out);
        ASSERT_EQ(packed.status, 0) << packed.err;
        const std::vector<std::string> warnings = _warnings(packed.err);
        ASSERT_EQ(warnings.size(), c.expected.empty() ? 0u : 1u) << packed.err;
        for (const std::string& part : c.expected) EXPECT_NE(warnings[0].find(part), std::string::npos) << warnings[0];
        for (const std::string& part : c.not_named) EXPECT_EQ(warnings[0].find(part), std::string::npos) << warnings[0];
        // None of these has a usable icon: no link, no icon.png.
        EXPECT_EQ(_slurp(out / "web_warned-web" / "index.html"),
                  "<html><head><title>web_warned</title></head><body data-title=\"web_warned\">");
        EXPECT_FALSE(fs::exists(out / "web_warned-web" / "icon.png"));
        EXPECT_EQ(_zip_members(out / "web_warned-web.zip").size(), 6u);  // every file of the page but icon.png
    }
}

// Each refusal is one error, status 1, and nothing written.
TEST(PackWeb, RefusesWithoutEngineGameOrRoom) {
    const fs::path engine = _fake_engine("web_engine");
    const fs::path half_engine = _fake_engine("web_half_engine");
    fs::remove(half_engine / "ember.wasm");
    struct case_t {
        const char* what;
        fs::path engine;
        bool script;         // the game folder holds a script
        bool in_the_way;     // out/<name>-web is a folder of someone else's
        std::vector<std::string> said;
    } cases[] = {
        {"an engine folder without ember.wasm", half_engine, true, false,
         {"EMBER_WEB_DIR names '" + half_engine.string() + "', which has no ember.wasm"}},
        {"no script", engine, false, false, {"is not a game folder"}},
        {"a folder in the way", engine, true, true, {"web_refused-web' is in the way and is not a web package"}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path game = _fresh("web_refused");
        const fs::path out = _fresh("web_refused_out");
        _spit(game / "game.txt", "title = T\n");
        if (c.script) _spit(game / "script", "cls()\n");
        if (c.in_the_way) {
            fs::create_directories(out / "web_refused-web");
            _spit(out / "web_refused-web" / "index.html", "mine");
        }
        const std::set<std::string> before = _names_in(out);
        const packed_t packed = _pack_web(c.engine, game, out);
        EXPECT_EQ(packed.status, 1);
        EXPECT_EQ(packed.out, "");
        const std::vector<std::string> lines = _lines(packed.err);
        ASSERT_EQ(lines.size(), 1u) << packed.err;
        EXPECT_EQ(lines[0].rfind("ember: ", 0), 0u) << lines[0];
        for (const std::string& part : c.said) EXPECT_NE(lines[0].find(part), std::string::npos) << lines[0];
        EXPECT_EQ(_names_in(out), before);
        if (c.in_the_way) {
            EXPECT_EQ(_slurp(out / "web_refused-web" / "index.html"), "mine");
        }
    }
}

// Every packer copies the game through _copy_game, which compiles the script
// and .lua files it ships and names each that cannot load, with its line.
TEST(CopyGame, ScriptsThatDoNotCompileAreNamedWithTheirLine) {
    struct case_t {
        const char* what;
        std::map<std::string, std::string> files;
        std::vector<std::string> expected;  // the start of each warning, in order
    } cases[] = {
        {"all compile",
         {{"script", "function _draw() cls() end\n"}, {"lib/a.lua", "return 1\n"}, {"notes.txt", "not lua ("}},
         {}},
        {"the script", {{"script", "function _draw()\n  cls(\nend\n"}}, {"script:3: "}},
        {"modules in any case and folder",
         {{"script", "dofile('lib/a.lua')\n"}, {"lib/a.lua", "x = = 1\n"}, {"B.LUA", "\n\nlocal 1\n"}},
         {"B.LUA:3: ", "lib/a.lua:1: "}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path game = _fresh("copy_checked");
        const fs::path to = fs::current_path() / "copy_checked_to";
        fs::remove_all(to);
        _spit_all(game, c.files);
        testing::internal::CaptureStderr();
        const bool copied = ember::pack::_copy_game(game.string(), to.string(), (game / "out").string());
        std::fflush(stderr);
        const std::vector<std::string> warnings = _warnings(testing::internal::GetCapturedStderr());
        EXPECT_TRUE(copied);
        ASSERT_EQ(warnings.size(), c.expected.size());
        std::vector<std::string> sorted = warnings;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 0; i < sorted.size(); i++) {
            EXPECT_EQ(sorted[i].rfind("ember: warning: " + c.expected[i], 0), 0u) << sorted[i];
            EXPECT_NE(sorted[i].find("will not load"), std::string::npos) << sorted[i];
        }
    }
}

// The page's archive holds names of any length (a file system allows 255
// bytes a name) and any number of files, however many lie in one folder.
TEST(PackWeb, LongNamesAndManyFilesInTheArchive) {
    const fs::path engine = _fake_engine("web_engine_long");
    const fs::path game = _fresh("web_long");
    const fs::path out = _fresh("web_long_out");
    const std::string long_name(250, 'n');
    std::string deep;
    for (int i = 0; i < 6; i++) deep += std::string(60, (char)('a' + i)) + "/";
    deep += "level.txt";
    _spit_all(game, {{"script", "function _draw() cls() end\n"}, {long_name, "long"}, {deep, "deep"}});
    const int many = 25000;
    for (int i = 0; i < many; i++) _spit(game / ("f" + std::to_string(i)), "");
    const packed_t packed = _pack_web(engine, game, out);
    ASSERT_EQ(packed.status, 0) << packed.err;

    // Read back by tar itself.
    const std::string list = "tar -tf '" + (out / "web_long-web" / "game.tar").string() + "'";
    FILE* p = popen(list.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> names;
    for (char line[4096]; std::fgets(line, sizeof line, p);) {
        std::string name = line;
        while (!name.empty() && name.back() == '\n') name.pop_back();
        if (name.rfind("./", 0) == 0) name = name.substr(2);
        if (!name.empty() && name.back() != '/') names.insert(name);
    }
    EXPECT_EQ(pclose(p), 0);
    EXPECT_EQ(names.size(), (size_t)many + 3);
    EXPECT_EQ(names.count(long_name), 1u);
    EXPECT_EQ(names.count(deep), 1u);
}

// A Windows package leaves out, with a warning each, names Windows cannot
// hold: devices' names with any extension, refused characters, a trailing dot
// or space, and a name that differs from another beside it only by case.
TEST(PackWindows, NamesWindowsCannotHoldAreLeftOut) {
    const fs::path engine = _fresh("windows_engine");
    _spit_all(engine, {{"ember.exe", "MZ"}, {"libxmp.dll", "MZ"}, {"licences/libraries.txt", "none"}});
    const fs::path game = _fresh("win_names");
    const fs::path out = _fresh("win_names_out");
    // Of README and Readme, the first in sorted order stays.
    const std::vector<std::string> kept = {"script",    "README",  "art/hero.png", "console.txt",
                                           "com10.png", "lpt.txt", "データ-é.txt"};
    const std::vector<std::string> left = {"con", "aux.txt", "art/COM1.png", "a:b.png", "q?.txt", "Readme",
                                           "trailing.", "nul/inside.txt"};
    for (const std::string& name : kept) _spit_all(game, {{name, name == "script" ? "cls()" : "x"}});
    for (const std::string& name : left) _spit_all(game, {{name, "x"}});
    setenv("EMBER_WINDOWS_DIR", engine.c_str(), 1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = ember::pack::pack_windows(game.string(), out.string());
    std::fflush(stdout);
    testing::internal::GetCapturedStdout();
    const std::vector<std::string> warnings = _warnings(testing::internal::GetCapturedStderr());
    unsetenv("EMBER_WINDOWS_DIR");
    ASSERT_EQ(status, 0);
    const fs::path shipped = out / "win_names-windows" / "game";
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(shipped / name)) << name;
    for (const std::string& name : left) EXPECT_FALSE(fs::exists(shipped / name)) << name;
    EXPECT_EQ(warnings.size(), left.size()) << ::testing::PrintToString(warnings);
    for (const std::string& w : warnings) EXPECT_NE(w.find("left out of the Windows package"), std::string::npos) << w;

    // The zip marks its names as UTF-8, which unzippers then read as such.
    int code = 0;
    zip_t* archive = zip_open((out / "win_names-windows.zip").c_str(), ZIP_RDONLY, &code);
    ASSERT_NE(archive, nullptr);
    std::set<std::string> names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); i++)
        names.insert(zip_get_name(archive, (zip_uint64_t)i, ZIP_FL_ENC_STRICT));
    zip_close(archive);
    EXPECT_EQ(names.count("win_names/game/データ-é.txt"), 1u) << ::testing::PrintToString(names);
}

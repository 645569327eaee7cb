// The write folder (a packaged game's data folder): every file the game, a
// capture key or a command-line option writes by a relative path goes there,
// sub-folders of the game folder included, and the game folder stays as it was.
#include "host/capture.h"
#include "ember/core.h"
#include "ember/debug.h"
#include "ember/gfx.h"
#include "ember/synth.h"
#include "host/host.h"
#include "host/replay.h"
#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

using namespace ember;
namespace fs = std::filesystem;

namespace {

// Every file and folder under dir, by relative path.
std::set<std::string> tree(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) out.insert(e.path().lexically_relative(dir).string());
    return out;
}

// Files in folder with the extension ext.
size_t count(const fs::path& folder, const std::string& ext) {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) n += e.path().extension() == ext;
    return n;
}

} // namespace

TEST(DataFolder, EveryWriterWritesThere) {
    const fs::path top = fs::current_path();
    const fs::path game = top / "game", data = top / "data";
    fs::remove_all(game);
    fs::remove_all(data);
    fs::create_directories(game / "saves");
    fs::create_directories(data);
    std::ofstream(game / "script") << "-- a game\n";
    fs::current_path(game);
    const std::set<std::string> shipped = tree(game);

    debug::write_dir(data.string());
    init_ember("EMBER", 128, 128, 4);
    capture::init(1);
    synth::params_t coin;
    synth::preset("coin", 7, coin);
    ASSERT_EQ(synth::newsfx(0, coin), 0);
    gfx::cls(8);
    ember_step();
    capture::frame();

    debug::file("saves/slot1.txt", "level 3");
    gfx::srfshot(1, "saves/target");
    EXPECT_TRUE(synth::savesfx(0, "saves/coin.wav"));
    EXPECT_TRUE(capture::screenshot("shot.png"));
    EXPECT_TRUE(host::screenshot("final.png"));
    EXPECT_TRUE(capture::record("run.gif"));
    capture::key_screenshot();  // F6
    capture::key_record();      // F8: stops run.gif
    capture::key_record();      // F8: a new one in captures
    ember_step();
    capture::frame();
    capture::key_record();
    capture::key_last_seconds();  // F9
    capture::flush();
    std::string why;
    EXPECT_TRUE(replay::record("play.rec", &why)) << why;
    replay::stop();
    // A folder the game does not have is not made for it.
    debug::file("elsewhere/x.txt", "x");

    capture::shutdown();
    shutdown_ember();
    debug::write_dir("");
    fs::current_path(top);

    EXPECT_EQ(tree(game), shipped);
    for (const char* file : {"log.txt", "saves/slot1.txt", "saves/target.png", "saves/coin.wav", "shot.png",
                             "final.png", "run.gif", "play.rec"})
        EXPECT_TRUE(fs::is_regular_file(data / file)) << file;
    EXPECT_EQ(test::read_file((data / "saves/slot1.txt").string()), "level 3");
    EXPECT_EQ(count(data / "captures", ".png"), 1u);
    EXPECT_EQ(count(data / "captures", ".gif"), 2u);
    EXPECT_FALSE(fs::exists(data / "elsewhere"));
}

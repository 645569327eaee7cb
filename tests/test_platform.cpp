// Folder watching: the files that changed below a watched folder, by their
// path there, each change once; skipped folders and files merely created stay
// quiet. inotify queues a change before the call making it returns, so
// nothing here waits.
#include "ember/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace ember;
namespace fs = std::filesystem;

namespace {

void write(const std::string& path) { std::ofstream(path) << "x"; }

#ifdef __linux__

// Each row: what is done, then the changes reported for it.
TEST(PlatformWatch, ReportsTheFilesChangedBelowTheFolder) {
    fs::remove_all("game");
    fs::create_directories("game/old");
    fs::create_directories("game/skipped");
    write("game/script");
    write("outside.txt");
    ASSERT_TRUE(platform::watch_folder("game", {"skipped"}));
    using list = std::vector<std::string>;
    struct row_t {
        const char* what;
        std::function<void()> act;
        list changes;
    };
    const row_t rows[] = {
        {"written", [] { write("game/script"); }, {"game/script"}},
        {"below", [] { write("game/old/b.txt"); }, {"game/old/b.txt"}},
        {"a new folder", [] { fs::create_directory("game/new"); }, {}},
        {"in the new folder", [] { write("game/new/a.png"); }, {"game/new/a.png"}},
        {"skipped", [] { write("game/skipped/c.txt"); }, {}},
        {"moved in", [] { fs::rename("outside.txt", "game/in.txt"); }, {"game/in.txt"}},
        {"moved within", [] { fs::rename("game/in.txt", "game/old/in.txt"); }, {"game/in.txt", "game/old/in.txt"}},
        {"removed", [] { fs::remove("game/script"); }, {"game/script"}},
        {"merely created", [] { fs::create_hard_link("game/old/b.txt", "game/link.txt"); }, {}},
    };
    for (const row_t& r : rows) {
        r.act();
        EXPECT_EQ(platform::watch_changes(), r.changes) << r.what;
    }
    platform::unwatch_all();
    write("game/old/b.txt");
    EXPECT_TRUE(platform::watch_changes().empty());
    // The current folder adds nothing to the paths; a missing folder is not watched.
    EXPECT_FALSE(platform::watch_folder("missing"));
    ASSERT_TRUE(platform::watch_folder("."));
    write("game/old/b.txt");
    EXPECT_EQ(platform::watch_changes(), list{"game/old/b.txt"});
    platform::unwatch_all();
}

#else

TEST(PlatformWatch, NotSupported) {
    EXPECT_FALSE(platform::watch_folder("."));
    write("changed.txt");
    EXPECT_TRUE(platform::watch_changes().empty());
}

#endif

} // namespace

/*
 * Takes the engine through one start, step and shutdown and checks the order of the lines in
 * log.txt, then calls two helpers with no engine running. The line search takes a start index, so
 * repeated lookups walk forward and prove order as well as presence.
 */
#include "ember/core.h"
#include "support.h"

#include <SDL.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace ember;

// Index of the first line at or after `from` that equals `line`, or -1.
static int _find(const std::vector<std::string>& lines, const std::string& line, int from) {
    for (size_t i = from; i < lines.size(); i++)
        if (lines[i] == line) return (int)i;
    // A start past the end skips the loop and also gives -1.
    return -1;
}

TEST(Lifecycle, StartUpAndShutdownLinesInOrder) {
    ember::init_ember("EMBER", 128, 128, 4);
    ember::ember_step();
    ember::shutdown_ember();
    auto lines = test::split_lines(test::read_text("log.txt"));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "  . Starting log.");
    EXPECT_EQ(lines[1], "  . Writing to log.txt");
    EXPECT_EQ(lines[2], "  . Initializing EMBER.");
    EXPECT_EQ(lines[3], "  . Using SDL " + std::to_string(SDL_MAJOR_VERSION) + "." +
                            std::to_string(SDL_MINOR_VERSION) + "." + std::to_string(SDL_PATCHLEVEL));
    // Sub-systems report in start-up order, then the closing banner.
    const char* order[] = {"  . Input system initialized.", "  . Time system initialized.",
                           "  . All systems initialized.", "  . ", "  . ", "  . Initiating shutdown.",
                           "  . Input system shut down."};
    int at = 4;
    for (const char* line : order) {
        int found = _find(lines, line, at);
        ASSERT_GE(found, 0) << "missing in order: " << line;
        // Stepping past the match makes the two equal "  . " entries need two separate lines.
        at = found + 1;
    }
    ASSERT_GE(lines.size(), 4u);
    size_t n = lines.size();
    EXPECT_EQ(lines[n - 3].rfind("  . Application ran for ", 0), 0u);
    EXPECT_EQ(lines[n - 3].substr(lines[n - 3].size() - 9), " seconds.");
    EXPECT_EQ(lines[n - 2], "  . All systems shut down.");
    EXPECT_EQ(lines[n - 1], "  . Ending Log.");
}

TEST(Lifecycle, SystemHelpersAnswerWithoutAStartedEngine) {
    int pct = ember::sysbat(nullptr, nullptr);
    EXPECT_GE(pct, -1);
    EXPECT_LE(pct, 100);
}

TEST(Lifecycle, UrlHandsTheTextToTheOpenerAsOneArgument) {
    // A stand-in opener first on the PATH records the arguments it gets.
    ASSERT_EQ(system("rm -rf opener && mkdir opener"), 0);
    {
        std::ofstream opener("opener/xdg-open");
        // Each argument is printed with a bar after it, so a text split at its space would show
        // more than one bar.
        opener << "#!/bin/sh\nprintf '%s|' \"$@\" > opened.txt\n";
    }
    ASSERT_EQ(chmod("opener/xdg-open", 0755), 0);
    std::string path = std::string(getenv("PATH") ? getenv("PATH") : "");
    setenv("PATH", ("opener:" + path).c_str(), 1);
    remove("opened.txt");
    ember::url("http://example.com/a b; touch injected");
    setenv("PATH", path.c_str(), 1);
    std::string opened;
    // The opener may outlive the call, so its file is polled for about two seconds: 100 tries, 20
    // ms apart.
    for (int i = 0; i < 100 && opened.empty(); i++) {
        SDL_Delay(20);
        opened = test::read_file("opened.txt");
    }
    EXPECT_EQ(opened, "http://example.com/a b; touch injected|");
    // Had a shell parsed the text, the part after the semicolon would have created this file.
    EXPECT_NE(access("injected", F_OK), 0);
}

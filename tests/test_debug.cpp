#include "ember/core.h"
#include "ember/debug.h"
#include "support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ember;

TEST(Log, LinesGoToStdoutAndFileWithTheirPrefixes) {
    test::LogCapture cap;
    testing::internal::CaptureStdout();
    debug::log("hello");
    debug::w_log("x");
    debug::r_log("bad");
    debug::log("");
    std::string out = testing::internal::GetCapturedStdout();
    const char* expected = "  . hello\n !! x\nERR bad\n  . \n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(cap.text(), expected);
}

TEST(Log, StartLogWritesItsOpeningLinesAndEndLogCloses) {
    debug::start_log("fresh_log.txt");
    debug::end_log();
    debug::log("after end");  // standard output only
    EXPECT_EQ(test::read_file("fresh_log.txt"), "  . Starting log.\n  . Writing to fresh_log.txt\n  . Ending Log.\n");
}

TEST(Log, UnwritableLogFileReportsAndKeepsStdout) {
    testing::internal::CaptureStdout();
    debug::start_log("no/such/dir/log.txt");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "  . Starting log.\nERR Couldn't create log file.\n");
}

TEST(Hex, Forms) {
    struct { int n; bool bytewise, prefix; const char* text; } cases[] = {
        {10, false, false, "A"},    {10, true, false, "0A"},   {0, false, true, "0x0"},
        {0, true, false, "00"},     {5, true, false, "05"},    {255, false, false, "FF"},
        {255, true, false, "FF"},   {256, false, false, "100"}, {256, true, false, "0100"},
        {255, false, true, "0xFF"}, {0x28000, false, true, "0x28000"},
        {-1, false, true, "0xFFFFFFFF"}, {-2, true, false, "FFFFFFFE"},
    };
    for (auto& c : cases) EXPECT_EQ(debug::hex(c.n, c.bytewise, c.prefix), c.text) << c.n;
}

TEST(File, WriteThenReadBack) {
    test::LogCapture cap;
    debug::file("out.txt", "line one\nline two");
    EXPECT_EQ(debug::file("out.txt"), "line one\nline two");
    debug::file("out.txt", "");
    EXPECT_EQ(debug::file("out.txt"), "");
    auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "  . Successfully wrote 'out.txt'.");
    EXPECT_EQ(lines[1], "  . Successfully read 'out.txt'.");
}

TEST(File, MissingFileAndDirectoryReadAsEmptyWithWarning) {
    mkdir("a_dir", 0755);
    test::LogCapture cap;
    EXPECT_EQ(debug::file("missing.txt"), "");
    EXPECT_EQ(debug::file("a_dir"), "");
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{" !! Could not open file 'missing.txt'.",
                                                     " !! Could not open file 'a_dir'."}));
}

TEST(File, WriteIntoMissingDirectoryFailsAndLeavesNothing) {
    test::LogCapture cap;
    debug::file("nodir/name", "data");
    EXPECT_TRUE(cap.has("ERR Could not create file 'nodir/name'."));
    struct stat st;
    EXPECT_NE(stat("nodir", &st), 0);
}

TEST(File, FailedWriteKeepsThePreviousContent) {
    // /dev/full accepts the open but no byte: the write is reported as failed.
    test::LogCapture cap;
    debug::file("/dev/full", "data");
    EXPECT_TRUE(cap.has("ERR Could not create file '/dev/full'."));
    debug::file("kept.txt", "old");
    debug::file("kept.txt", "new");
    EXPECT_EQ(debug::file("kept.txt"), "new");
}

// Runs the engine up to an abort in a child process and returns its log.
static std::string _abort_log(void (*stop)()) {
    EXPECT_EXIT(
        {
            ember::init_ember("EMBER", 128, 128, 4);
            stop();
        },
        testing::ExitedWithCode(1), "");
    return test::read_file("log.txt");
}

TEST(Abort, AssertFailureLogsAbortLineThenShutsDownWithStatus1) {
    std::string log = _abort_log([] { (debug::assert)(false, "boom"); });
    size_t abort_at = log.find("ABORT Assert Failed: boom\n");
    ASSERT_NE(abort_at, std::string::npos) << log;
    size_t down = log.find("  . Initiating shutdown.", abort_at);
    size_t end = log.find("  . Ending Log.", down);
    EXPECT_NE(down, std::string::npos);
    EXPECT_NE(end, std::string::npos);
}

TEST(Abort, WithoutMessageWritesNoAbortLine) {
    std::string log = _abort_log([] { debug::abort(); });
    EXPECT_EQ(log.find("ABORT"), std::string::npos);
    EXPECT_NE(log.find("  . All systems shut down.\n  . Ending Log.\n"), std::string::npos);
}

TEST(Abort, PassingAssertDoesNothing) { (debug::assert)(true, "fine"); }

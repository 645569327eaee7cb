/*
 * Checks the log, the hex formatter, whole-file reads and writes, and the abort path by what they
 * leave behind: captured log lines, standard output, file contents and exit status. The cases
 * mostly use relative paths in one working directory, so several remove leftovers of an earlier
 * run before they start. Whatever would end or limit the test process itself, such as an abort, a
 * file size cap or competing writers, runs in a child process, and the parent then inspects the
 * results.
 */
#include "ember/core.h"
#include "ember/debug.h"
#include "ember/platform.h"
#include "support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>

using namespace ember;

TEST(Log, LinesGoToStdoutAndFileWithTheirPrefixes) {
    test::LogCapture cap;
    testing::internal::CaptureStdout();
    debug::log("hello");
    debug::w_log("x");
    debug::r_log("bad");
    debug::log("");
    std::string out = testing::internal::GetCapturedStdout();
    // One string serves both outputs. An empty message still gives its prefix and a newline.
    const char* expected = "  . hello\n !! x\nERR bad\n  . \n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(cap.text(), expected);
}

TEST(Log, StartLogWritesItsOpeningLinesAndEndLogCloses) {
    debug::start_log("fresh_log.txt");
    debug::end_log();
    debug::log("after end");  // standard output only
    // The exact match also proves that the line logged after the end stayed out of the file.
    EXPECT_EQ(test::read_file("fresh_log.txt"), "  . Starting log.\n  . Writing to fresh_log.txt\n  . Ending Log.\n");
}

TEST(Log, UnwritableLogFileReportsAndKeepsStdout) {
    testing::internal::CaptureStdout();
    debug::start_log("no/such/dir/log.txt");
    std::string out = testing::internal::GetCapturedStdout();
    // The error takes the place of the "Writing to" line, and both lines still reach standard
    // output.
    EXPECT_EQ(out, "  . Starting log.\nERR Couldn't create log file.\n");
}

TEST(Hex, Forms) {
    // With bytewise set, digits are padded to an even count: 5 gives "05" and 256 gives "0100",
    // while 255 already fills two. Negative numbers show as 32-bit two's complement, so -2 gives
    // "FFFFFFFE".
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
    // Passing a text makes the call a write even when that text is empty, so this empties the file
    // instead of reading it.
    debug::file("out.txt", "");
    EXPECT_EQ(debug::file("out.txt"), "");
    auto lines = cap.lines();
    // Two writes and two reads, one line each.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "  . Successfully wrote 'out.txt'.");
    EXPECT_EQ(lines[1], "  . Successfully read 'out.txt'.");
}

TEST(File, MissingFileAndDirectoryReadAsEmptyWithWarning) {
    // The result is not checked, so a folder left by an earlier run serves as well.
    mkdir("a_dir", 0755);
    test::LogCapture cap;
    // An empty result would also fit an empty file; the warning is what tells the two apart.
    EXPECT_EQ(debug::file("missing.txt"), "");
    EXPECT_EQ(debug::file("a_dir"), "");
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{" !! Could not open file 'missing.txt'.",
                                                     " !! Could not open file 'a_dir'."}));
}

// A file larger than the engine reads is refused from its size, before any
// memory is taken for it; the limit itself still reads.
TEST(File, LargerThanTheLimitIsRefusedFromItsSize) {
    // The maximum is a parameter, so the exact boundary can be tried with small files: 4096 bytes
    // against 4096 must read, 4097 must not.
    struct {
        const char* name;
        uint64_t size, max;
        platform::read_t result;
    } cases[] = {
        {"huge.bin", 64ull << 30, platform::max_read_bytes, platform::read_t::too_large},
        {"tebibyte.bin", 1ull << 40, platform::max_read_bytes, platform::read_t::too_large},
        {"at_limit.bin", 4096, 4096, platform::read_t::ok},
        {"past_limit.bin", 4097, 4096, platform::read_t::too_large},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FILE* f = std::fopen(c.name, "wb");
        ASSERT_NE(f, nullptr);
        // ftruncate sets the size without writing data, so where sparse files exist even a
        // tebibyte takes hardly any disk space. Elsewhere it may fail, and the test is skipped.
        const bool made = ftruncate(fileno(f), (off_t)c.size) == 0;
        std::fclose(f);
        if (!made) {
            std::remove(c.name);
            GTEST_SKIP() << "this filesystem makes no sparse file of " << c.size << " bytes";
        }
        // Starts non-empty so that a refused read is seen to clear the buffer, not just leave it
        // alone.
        std::string out = "stale";
        EXPECT_EQ(platform::read_file(c.name, out, false, c.max), c.result);
        EXPECT_EQ(out.size(), c.result == platform::read_t::ok ? c.size : 0u);
        std::remove(c.name);
    }
}

TEST(File, ReadingAFileLargerThanTheLimitIsOneErrorLine) {
    FILE* f = std::fopen("huge.txt", "wb");
    ASSERT_NE(f, nullptr);
    const bool made = ftruncate(fileno(f), (off_t)(64ull << 30)) == 0;
    std::fclose(f);
    if (!made) {
        std::remove("huge.txt");
        GTEST_SKIP() << "this filesystem makes no sparse 64 GiB file";
    }
    test::LogCapture cap;
    // The caller gets the same empty string as for a file that cannot be opened, but the log line
    // is an error instead of a warning.
    EXPECT_EQ(debug::file("huge.txt"), "");
    EXPECT_EQ(cap.lines(), std::vector<std::string>{
                               "ERR Could not read file 'huge.txt': it is larger than 1 GiB, the most the engine reads."});
    std::remove("huge.txt");
}

TEST(File, WriteIntoMissingDirectoryFailsAndLeavesNothing) {
    test::LogCapture cap;
    debug::file("nodir/name", "data");
    EXPECT_TRUE(cap.has("ERR Could not create file 'nodir/name'."));
    struct stat st;
    // The write must not create the parent folder as a side effect.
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

// Names in the working directory that begin with prefix.
static std::vector<std::string> _names_from(const std::string& prefix) {
    // The prefix matches the target itself too, so a test that expects no leftovers expects a
    // count of one.
    std::vector<std::string> names;
    if (DIR* d = opendir(".")) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).rfind(prefix, 0) == 0) names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Runs body in a child process whose files may grow to at most limit bytes,
// as on a full disk; returns the child's exit status.
static int _with_file_size_limit(rlim_t limit, const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
        // Set after the fork, so the cap binds the child alone and the test process can go on
        // writing files of any size.
        struct rlimit rl = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
        // _exit skips exit handlers and does not flush stdio buffers copied from the parent, whose
        // text could otherwise appear twice.
        _exit(body());
    }
    int status = -1;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, which cannot be mistaken for an exit status of 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(File, LinkPlantedBesideTheTargetIsNeverFollowed) {
    // A link at the name a writer might choose for its temporary file must not
    // redirect the write.
    debug::file("victim.txt", "victim");
    // symlink fails if its name already exists, so both names are cleared first.
    std::remove("saved.txt");
    std::remove("saved.txt.tmp~");
    ASSERT_EQ(symlink("victim.txt", "saved.txt.tmp~"), 0);
    test::LogCapture cap;
    debug::file("saved.txt", "new content");
    EXPECT_TRUE(cap.has("  . Successfully wrote 'saved.txt'.")) << cap.text();
    EXPECT_EQ(test::read_file("saved.txt"), "new content");
    EXPECT_EQ(test::read_file("victim.txt"), "victim");
    struct stat st;
    // lstat describes the link itself; stat would follow it and describe victim.txt.
    ASSERT_EQ(lstat("saved.txt.tmp~", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // The two names are saved.txt and the planted link.
    EXPECT_EQ(_names_from("saved.txt").size(), 2u);  // nothing left behind
    std::remove("saved.txt.tmp~");
}

TEST(File, ReplacingKeepsTheOldFilesPermissions) {
    debug::file("mode.txt", "one");
    // A newly created file commonly gets 0644, so 0640 makes a mode lost in the replacement
    // visible.
    ASSERT_EQ(chmod("mode.txt", 0640), 0);
    debug::file("mode.txt", "two");
    struct stat st;
    ASSERT_EQ(stat("mode.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(File, ConcurrentWritersLeaveOneWholeVersionForEveryReader) {
    // Two processes replace one file over and over with contents of different
    // lengths; every read must see one of them whole.
    const std::string a(96 * 1024, 'a'), b(64 * 1024, 'b');
    // Written before the fork, so even the first read finds a whole version.
    debug::file("shared.txt", a);
    pid_t writers[2];
    for (int k = 0; k < 2; k++) {
        writers[k] = fork();
        if (writers[k] == 0) {
            // Each child silences its standard output and opens its own log, so 300 success lines
            // neither flood the test output nor mix with the other writer's.
            if (FILE* quiet = std::freopen("/dev/null", "w", stdout)) (void)quiet;
            debug::start_log(k ? "writer_b.log" : "writer_a.log");
            for (int i = 0; i < 300; i++) debug::file("shared.txt", k ? b : a);
            _exit(0);
        }
    }
    int reads = 0, torn = 0, running = 2;
    while (running > 0) {
        std::string seen = test::read_file("shared.txt");
        reads++;
        // An empty or partial text equals neither version and counts as torn.
        if (seen != a && seen != b) torn++;
        // WNOHANG returns at once, so reading goes on while the writers work. A finished writer's
        // entry becomes 0 and is skipped from then on; waitpid with 0 would mean any child in the
        // process group.
        for (pid_t& w : writers)
            if (w > 0 && waitpid(w, nullptr, WNOHANG) == w) w = 0, running--;
    }
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_EQ(_names_from("shared.txt").size(), 1u);
}

TEST(File, WriteCutShortKeepsTheOldFileWhole) {
    debug::file("whole.txt", "old content");
    test::LogCapture cap;
    // 5000 bytes against a cap of 1000 means the content can never be written in full, yet the
    // child itself must survive and return 0.
    int status = _with_file_size_limit(1000, [] {
        debug::file("whole.txt", std::string(5000, 'x'));
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(cap.has("ERR Could not create file 'whole.txt'.")) << cap.text();
    EXPECT_FALSE(cap.has("  . Successfully wrote 'whole.txt'."));
    EXPECT_EQ(test::read_file("whole.txt"), "old content");
    EXPECT_EQ(_names_from("whole.txt").size(), 1u);
}

TEST(File, NamedPipesAreRefusedAtOnce) {
    // Each call must return with its failure line instead of waiting for the
    // pipe's other end; the alarm turns a hang into a failure.
    std::remove("pipe");
    ASSERT_EQ(mkfifo("pipe", 0644), 0);
    struct {
        const char* what;
        std::function<void()> call;
        const char* line;
    } cases[] = {
        {"read", [] { EXPECT_EQ(debug::file("pipe"), ""); }, " !! Could not open file 'pipe'."},
        {"write", [] { debug::file("pipe", "data"); }, "ERR Could not create file 'pipe'."},
    };
    for (auto& c : cases) {
        test::LogCapture cap;
        alarm(10);
        c.call();
        // Cancels the pending alarm, which would otherwise end the whole test program during some
        // later test.
        alarm(0);
        EXPECT_EQ(cap.lines(), std::vector<std::string>{c.line}) << c.what;
    }
    struct stat st;
    ASSERT_EQ(lstat("pipe", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));  // left as it was
    std::remove("pipe");
}

TEST(Log, PipeOrLinkInPlaceOfTheLogFileLogsToStdoutOnly) {
    // A link must not let a run empty the file it points to; a pipe must not
    // stop the engine waiting for a reader.
    std::remove("log_pipe");
    std::remove("log_link");
    ASSERT_EQ(mkfifo("log_pipe", 0644), 0);
    debug::file("log_victim.txt", "keep me");
    ASSERT_EQ(symlink("log_victim.txt", "log_link"), 0);
    struct {
        const char* path;
        const char* warning;
    } cases[] = {
        {"log_pipe", " !! Couldn't create log file: log_pipe is not a regular file; logging to standard output only."},
        {"log_link", " !! Couldn't create log file: log_link is a symbolic link; logging to standard output only."},
    };
    for (auto& c : cases) {
        testing::internal::CaptureStdout();
        alarm(10);
        debug::start_log(c.path);
        debug::log("still here");
        alarm(0);
        std::string out = testing::internal::GetCapturedStdout();
        // The warning stands where "Writing to" would be, and the next line still prints: only the
        // file is lost.
        EXPECT_EQ(out, "  . Starting log.\n" + std::string(c.warning) + "\n  . still here\n") << c.path;
    }
    debug::end_log();
    EXPECT_EQ(test::read_file("log_victim.txt"), "keep me");
    std::remove("log_pipe");
    std::remove("log_link");
}

// Runs the engine up to an abort in a child process and returns its log.
static std::string _abort_log(void (*stop)()) {
    // The statement runs in a child that must exit with status 1; a stop that returned would fail
    // the check. The empty pattern accepts any error output. The engine's memory is gone with the
    // child, but log.txt stays on disk for the parent to read.
    EXPECT_EXIT(
        {
            ember::init_ember("EMBER", 128, 128, 4);
            stop();
        },
        testing::ExitedWithCode(1), "");
    return test::read_text("log.txt");
}

TEST(Abort, AssertFailureLogsAbortLineThenShutsDownWithStatus1) {
    // The parentheses keep a function-like macro named assert from expanding here.
    std::string log = _abort_log([] { (debug::assert)(false, "boom"); });
    size_t abort_at = log.find("ABORT Assert Failed: boom\n");
    ASSERT_NE(abort_at, std::string::npos) << log;
    // Each search begins at the previous match, which proves the order. If this one fails, the
    // next starts from npos and fails too.
    size_t down = log.find("  . Initiating shutdown.", abort_at);
    size_t end = log.find("  . Ending Log.", down);
    EXPECT_NE(down, std::string::npos);
    EXPECT_NE(end, std::string::npos);
}

TEST(Abort, WithoutMessageWritesNoAbortLine) {
    std::string log = _abort_log([] { debug::abort(); });
    EXPECT_EQ(log.find("ABORT"), std::string::npos);
    // An abort without a message still goes through the full shutdown, with these two lines
    // directly after each other.
    EXPECT_NE(log.find("  . All systems shut down.\n  . Ending Log.\n"), std::string::npos);
}

// Getting past the call is the check, since a failed assert ends the process.
TEST(Abort, PassingAssertDoesNothing) { (debug::assert)(true, "fine"); }

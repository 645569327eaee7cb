/*
 * Exercises named memory chunks, the requests placed inside them, and byte access to whichever
 * chunk is current. Creating a chunk also selects it, so the order of make and chunk calls decides
 * what a test works on. Requests hand out handles, pointers to a cell holding the address, which
 * must stay right when growth moves the storage. The fixture swaps the allocator back and removes
 * its chunks after each test, while the hooks and the reserved chunk are shared by the whole
 * process.
 */
#include "ember/memory_internal.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace ember;

namespace {

// The three outputs of chkinfo are optional; with null for each of them it just returns the name
// of the current chunk.
std::string current() { return memory::chkinfo(nullptr, nullptr, nullptr); }

int chunk_size() {
    int size = 0;
    memory::chkinfo(&size, nullptr, nullptr);
    return size;
}

// Allocation that fails above one gigabyte, like a machine without the room.
void* small_machine_realloc(void* p, size_t size) { return size > (1u << 30) ? nullptr : std::realloc(p, size); }

// Every test starts with "_ember_" current and deletes the chunks it made.
class Memory : public testing::Test {
protected:
    // Runs once per suite, and Bytes and MemoryDeathTest inherit it. If the chunk already exists,
    // newchk returns false and the existing one is kept, which is why the result is not checked.
    static void SetUpTestSuite() { memory::newchk(163840, "_ember_"); }
    void SetUp() override { memory::chunk("_ember_"); }
    // The normal allocator is put back first, so that a test that stopped early cannot leave its
    // replacement active for the next one. A name in made_ may already be deleted by the test;
    // delchk then only logs an error.
    void TearDown() override {
        memory::_set_realloc(nullptr);
        for (const auto& name : made_) memory::delchk(name);
        memory::chunk("_ember_");
    }
    // A failed ASSERT returns from this helper, not from the calling test. The name is recorded
    // only after success, so TearDown does not try to delete a chunk that was never made.
    void make(unsigned size, const std::string& name) {
        ASSERT_TRUE(memory::newchk(size, name));
        made_.push_back(name);
    }
    std::vector<std::string> made_;
};

// ---- chunks and requests ------------------------------------------------------

TEST_F(Memory, NewChunkIsCurrentAndEmpty) {
    test::LogCapture cap;
    make(100, "fresh");
    int size, used, free;
    EXPECT_EQ(memory::chkinfo(&size, &used, &free), "fresh");
    EXPECT_EQ(size, 100);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(free, 100);
    EXPECT_TRUE(cap.has("  . Created new memory chunk 'fresh'."));
}

TEST_F(Memory, FirstFitTakesTheLowestHoleThatFits) {
    make(64, "ff");
    unsigned addr = 99;
    ASSERT_NE(memory::reqchk(7u, "first", &addr, false), nullptr);
    EXPECT_EQ(addr, 0u) << "an empty chunk places at 0";
    memory::unreq("first");

    // Leaves a hole of 10 bytes at 10 to 20 and free room from 30 to 64. Size 10 just fits the
    // hole, 11 must go to 30, and 34 ends exactly at 64.
    ASSERT_NE(memory::reqchk(0u, 10u, "a", false), nullptr);
    ASSERT_NE(memory::reqchk(20u, 10u, "b", false), nullptr);
    struct { unsigned size, addr; } cases[] = {{10, 10}, {11, 30}, {1, 10}, {34, 30}};
    for (auto& c : cases) {
        // 99 is a marker no case expects, so a request that fails to write the address cannot pass
        // with the value from the round before.
        addr = 99;
        memory::handle_t h = memory::reqchk(c.size, "probe", &addr, false);
        ASSERT_NE(h, nullptr) << c.size;
        EXPECT_EQ(addr, c.addr) << c.size;
        EXPECT_EQ(*h, memory::chkptr(c.addr)) << c.size;
        memory::unreq("probe");
    }
    // From 30 the request would end at 65, one byte beyond the chunk, and the last argument
    // forbids growing.
    EXPECT_EQ(memory::reqchk(35u, "toobig", nullptr, false), nullptr);
}

TEST_F(Memory, ExplicitRequestLogsAndHandsOutTheAddress) {
    make(0x40, "ex");
    test::LogCapture cap;
    memory::handle_t h = memory::reqchk(0x10u, 0x20u, "spr", false);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(*h, memory::chkptr(0x10u));
    // chkptr has two forms: an address gives a byte pointer into the current chunk, while a name
    // gives the handle of that request, the same one reqchk returned.
    EXPECT_EQ(memory::chkptr(std::string("spr")), h);
    EXPECT_EQ(memory::chkptr(std::string("none")), nullptr);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"  . Correctly requested 'spr' 0x20 bytes at 0x10 in chunk 'ex'."});
}

TEST_F(Memory, GrowingForARequestRelocatesAndRewritesEveryHandle) {
    make(64, "mv");
    make(64, "neighbour");  // sits behind "mv" on the heap
    // Making the neighbour also selected it, so "mv" has to be chosen again before anything is
    // requested.
    memory::chunk("mv");
    std::vector<memory::handle_t> handles;
    unsigned addrs[] = {0, 10, 40};
    for (unsigned a : addrs) handles.push_back(memory::reqchk(a, 8u, "r" + std::to_string(a), false));
    // Marks the first byte of each request, so that the check after the move proves the contents
    // came along and not just the pointers.
    for (size_t i = 0; i < handles.size(); i++) (*handles[i])[0] = (uint8_t)(0xA0 + i);
    uint8_t* before = memory::chkptr(0u);

    test::LogCapture cap;
    unsigned addr = 0;
    // The holes at 8 to 10 and 18 to 40 are far too small, so the request goes behind the last
    // one, at 40 + 8 = 48. The new size is 48 + 0x1000000 = 0x1000030.
    memory::handle_t big = memory::reqchk(16u << 20, "big", &addr, true);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(addr, 48u);
    EXPECT_EQ(chunk_size(), 48 + (16 << 20)) << "grows to exactly the request's end";
    ASSERT_NE(memory::chkptr(0u), before) << "a 16 MB block cannot stay in place";
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{
                               "  . Relocating chunk 'mv' for resizing.",
                               "  . Resized 'mv' to 0x1000030 bytes to fit new 'big' req.",
                               "  . Correctly requested 'big' 0x1000000 bytes at 0x30 in chunk 'mv'.",
                           }));
    for (size_t i = 0; i < handles.size(); i++) {
        // The handles were obtained before the growth and are not fetched again: the cell behind
        // each one has to be rewritten when the storage moves. A raw pointer copied out of a
        // handle would not follow.
        EXPECT_EQ(*handles[i], memory::chkptr(addrs[i]));
        EXPECT_EQ((*handles[i])[0], 0xA0 + i) << "contents move with the chunk";
    }
    EXPECT_EQ(*big, memory::chkptr(48u));
}

TEST_F(Memory, GrowthInPlaceLogsNoRelocation) {
    make(32, "g");
    ASSERT_NE(memory::reqchk(0u, 20u, "low", false), nullptr);
    test::LogCapture cap;
    unsigned addr = 0;
    ASSERT_NE(memory::reqchk(30u, "more", &addr, true), nullptr);
    // The first free byte is 20, so the chunk has to end at 20 + 30 = 50, which the log shows as
    // 0x32.
    EXPECT_EQ(addr, 20u);
    EXPECT_EQ(chunk_size(), 50);
    EXPECT_TRUE(cap.has("  . Resized 'g' to 0x32 bytes to fit new 'more' req."));
}

// Each failure logs exactly its lines and leaves the chunks as they were.
TEST_F(Memory, FailuresLogTheirLinesAndChangeNothing) {
    make(16, "e1");
    make(16, "e2");
    // Starts at 4, which leaves byte 0 for the marker. It is both the occupied address for the
    // "twin" case and the reason "huge" is placed at 8: the gap of 4 bytes below it is too small.
    ASSERT_NE(memory::reqchk(4u, 4u, "held", false), nullptr);
    memory::poke(0, 0x5A);
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> lines;
    } cases[] = {
        {"existing name", [] { EXPECT_FALSE(memory::newchk(8, "e1")); },
         {"ERR There already exists a memory chunk with the name 'e1'."}},
        {"no such chunk to use", [] { memory::chunk("nope"); }, {" !! Attempt to use inexistant chunk 'nope'."}},
        {"reserved chunk", [] { memory::delchk("_ember_"); },
         {"ERR The '_ember_' chunk may only be freed internally, from shutting down."}},
        {"no such chunk to delete", [] { memory::delchk("nope"); }, {"ERR Could not delete inexistant chunk 'nope'."}},
        {"beyond the end", [] { EXPECT_EQ(memory::reqchk(10u, 8u, "r", false), nullptr); },
         {"ERR Chunk 'e2' is not big enough (0x10 bytes) to occupy 0x8 bytes at 0xA."}},
        {"end wraps past 4 GB", [] { EXPECT_EQ(memory::reqchk(0xFFFFFFF8u, 0x10u, "w", true), nullptr); },
         {"ERR Chunk 'e2' is not big enough (0x10 bytes) to occupy 0x10 bytes at 0xFFFFFFF8."}},
        {"address taken", [] { EXPECT_EQ(memory::reqchk(4u, 2u, "twin", true), nullptr); },
         {"ERR Could not request 'twin' at 0x4 in chunk 'e2': that address is already taken."}},
        {"resize fails", [] { memory::_set_realloc(small_machine_realloc); EXPECT_FALSE(memory::modchk(3000000000u)); },
         {"ERR Failed to resize 'e2' to 3000000000 bytes."}},
        {"growth fails",
         [] {
             memory::_set_realloc(small_machine_realloc);
             // Placed at 8, the request ends at 0x80000008, or 2147483656. Two lines are expected:
             // one from the failed resize and one from the request that needed it.
             EXPECT_EQ(memory::reqchk(0x80000000u, "huge", nullptr, true), nullptr);
         },
         {"ERR Failed to resize 'e2' to 2147483656 bytes.",
          "ERR Could not resize 'e2' chunk to 0x80000008 bytes to fit new req 'huge'."}},
        {"creation fails",
         [] {
             memory::_set_realloc(small_machine_realloc);
             EXPECT_FALSE(memory::newchk(0xC0000000u, "huge"));
         },
         {"ERR Could not create memory chunk 'huge': memory allocation failed."}},
    };
    for (auto& c : cases) {
        // A case may leave another chunk selected, so each starts by selecting "e2", before the
        // capture opens and its lines are counted.
        memory::chunk("e2");
        uint8_t* data = memory::chkptr(0u);
        test::LogCapture cap;
        c.act();
        // Restored straight after the action, so the replacement does not reach into the next
        // case.
        memory::_set_realloc(nullptr);
        EXPECT_EQ(cap.lines(), c.lines) << c.what;
        EXPECT_EQ(current(), "e2") << c.what;
        EXPECT_EQ(chunk_size(), 16) << c.what;
        // The same address as before shows that a failed resize neither moved nor released the old
        // storage.
        EXPECT_EQ(memory::chkptr(0u), data) << c.what;
        EXPECT_EQ(memory::peek(0), 0x5A) << c.what;
        std::vector<std::string> names;
        std::vector<int> addrs, sizes;
        memory::lsreqs(names, addrs, sizes);
        EXPECT_EQ(names, std::vector<std::string>{"held"}) << c.what;
    }
    test::LogCapture cap;
    memory::chunk("huge");
    memory::chunk("_ember_");
    EXPECT_TRUE(cap.has(" !! Attempt to use inexistant chunk 'huge'.")) << "a failed creation leaves no chunk";
    EXPECT_EQ(current(), "_ember_") << "the reserved chunk survives";
}

TEST_F(Memory, EmptyRequestsNeverShareAnAddressWithFirstFit) {
    make(16, "z");
    ASSERT_NE(memory::reqchk(0u, 0u, "empty", false), nullptr);
    unsigned addr = 0;
    ASSERT_NE(memory::reqchk(4u, "four", &addr, false), nullptr);
    // An empty request holds its address as if it were one byte long. Without that, the next
    // first-fit request would also land on 0.
    EXPECT_NE(addr, 0u);
    ASSERT_NE(memory::reqchk(0u, "empty2", &addr, false), nullptr);
    std::vector<std::string> names;
    std::vector<int> addrs, sizes;
    memory::lsreqs(names, addrs, sizes);
    EXPECT_EQ(names.size(), 3u);
}

// Whatever came before (explicit requests that overlap, empty ones,
// releases by name and by handle, resizes), a first-fit request lands where a
// walk over every request from the lowest address puts it.
TEST_F(Memory, FirstFitAgreesWithAFullWalkAfterAnyHistory) {
    make(64, "walk");
    // An independent model of first fit. It relies on lsreqs listing requests by rising address,
    // and stops at the first gap of at least the needed size. An empty request counts as one byte,
    // both when placed and when passed over.
    auto walked = [](unsigned size) {
        std::vector<std::string> names;
        std::vector<int> addrs, sizes;
        memory::lsreqs(names, addrs, sizes);
        uint64_t next = 0, need = size ? size : 1;
        for (size_t i = 0; i < addrs.size(); i++) {
            if ((uint64_t)addrs[i] >= next + need) break;
            // Taking the maximum matters because explicit requests may overlap: after one at 0 to
            // 10 and another at 2 to 5, the next free byte is still 10, not 5.
            next = std::max<uint64_t>(next, (uint64_t)addrs[i] + std::max(sizes[i], 1));
        }
        return next;
    };
    struct held_t { memory::handle_t h; unsigned addr; std::string name; };
    std::vector<held_t> held;
    uint32_t seed = 12345;
    // A fixed seed repeats the same history on each run, so a failing step number can be
    // reproduced. The low 8 bits are dropped because they repeat quickly in this kind of
    // generator.
    auto rnd = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 3000; step++) {
        const std::string name = "r" + std::to_string(step);
        // Of ten values, 0 to 4 make a first-fit request, 5 and 6 an explicit one, 7 and 8 a
        // release, and 9 a resize. A release drawn while nothing is held falls through to the
        // resize.
        const unsigned op = rnd(10);
        if (op < 5) {
            // Three in four sizes are below 24, zero included, so that small holes get reused; the
            // rest go up to 199 and often have to pass over them.
            const unsigned size = rnd(4) ? rnd(24) : rnd(200);
            // Has to be computed before the request, which changes the list the model walks over.
            const uint64_t want = walked(size);
            unsigned addr = 0;
            memory::handle_t h = memory::reqchk(size, name, &addr, true);
            ASSERT_NE(h, nullptr) << step;
            ASSERT_EQ(addr, want) << "step " << step << ", size " << size;
            held.push_back({h, addr, name});
        } else if (op < 7) {
            int used = 0;
            memory::chkinfo(nullptr, &used, nullptr);
            const unsigned addr = rnd((unsigned)used + 64);
            // The address may fall inside another request, which is allowed. Only a start that is
            // already taken gives null, and then there is nothing to hold.
            if (memory::handle_t h = memory::reqchk(addr, rnd(30), name, true)) held.push_back({h, addr, name});
        } else if (op < 9 && !held.empty()) {
            const size_t k = rnd((unsigned)held.size());
            // Each step uses its own name, so releasing by name hits the same request the handle
            // would.
            if (op == 7) memory::_unreq(held[k].h);
            else memory::unreq(held[k].name);
            held.erase(held.begin() + (long)k);
        } else {
            int used = 0;
            memory::chkinfo(nullptr, &used, nullptr);
            // The new size runs from 1 to used + 100, so the chunk is often cut below live
            // requests, and those must keep their place in the list.
            ASSERT_TRUE(memory::modchk(1 + rnd((unsigned)used + 100)));
        }
    }
    std::vector<std::string> names;
    std::vector<int> addrs, sizes;
    memory::lsreqs(names, addrs, sizes);
    EXPECT_EQ(names.size(), held.size()) << "every release took exactly its own request";
    // Checks the handles after all the growing, shrinking and releasing, when the storage may have
    // moved many times.
    for (const held_t& r : held) EXPECT_EQ(*r.h, memory::chkptr(r.addr)) << r.name;
}

size_t __reallocs = 0;
void* counting_realloc(void* p, size_t size) {
    __reallocs++;
    return std::realloc(p, size);
}

// A chunk grown by one request after another keeps room to spare behind its
// end, so it is reallocated (and its cells rewritten) only now and then;
// scripts still see it end exactly at the last request.
TEST_F(Memory, GrowingRequestByRequestReallocatesOnlyNowAndThen) {
    make(16, "grow");
    // Reset after make, so the allocation for creating the chunk is not counted.
    __reallocs = 0;
    memory::_set_realloc(counting_realloc);
    std::vector<memory::handle_t> handles;
    for (unsigned i = 0; i < 2000; i++) {
        unsigned addr = 0;
        // The same name is used 2000 times: names need not be unique, only start addresses.
        handles.push_back(memory::reqchk(10u, "r", &addr, true));
        ASSERT_NE(handles.back(), nullptr);
        ASSERT_EQ(addr, 10 * i);
        // The chunk keeps its 16 bytes for the first request and then ends exactly at the last
        // one: 20 after the second, 30 after the third.
        ASSERT_EQ(chunk_size(), (int)std::max(16u, 10 * (i + 1)));
    }
    // Growing by exactly 10 bytes each time could cost a reallocation for nearly every one of the
    // 2000 requests.
    EXPECT_LT(__reallocs, 40u);
    for (unsigned i = 0; i < handles.size(); i++) ASSERT_EQ(*handles[i], memory::chkptr(10 * i)) << i;
    memory::poke(20000, 1);
    EXPECT_EQ(memory::peek(20000), 0) << "the room to spare is out of reach";
    // Only bytes 19998 and 19999 lie inside the chunk, so 8 requested bytes are cut to 2, written
    // as 4 hex digits.
    EXPECT_EQ(memory::read(19998, 8, false).size(), 4u);
}

TEST_F(Memory, ListAndReleaseRequestsInAddressOrder) {
    make(64, "ls");
    memory::reqchk(30u, 5u, "x", false);
    memory::reqchk(0u, 10u, "x", false);
    memory::reqchk(12u, 3u, "y", false);
    // Two requests are called "x". Release by name takes the one at the lower address, 0, although
    // it was made later, and leaves the one at 30.
    memory::unreq("x");  // the lower one goes
    memory::unreq("absent");
    // The stale entry proves that lsreqs replaces what the lists held instead of adding to it.
    std::vector<std::string> names = {"stale"};
    std::vector<int> addrs, sizes;
    memory::lsreqs(names, addrs, sizes);
    EXPECT_EQ(names, (std::vector<std::string>{"y", "x"}));
    EXPECT_EQ(addrs, (std::vector<int>{12, 30}));
    EXPECT_EQ(sizes, (std::vector<int>{3, 5}));
}

TEST_F(Memory, UsedIsTheHighestEndAndFreeMayGoNegative) {
    make(64, "info");
    memory::reqchk(0u, 10u, "a", false);
    memory::reqchk(20u, 10u, "b", false);
    int size, used, free;
    memory::chkinfo(&size, &used, &free);
    EXPECT_EQ(used, 30) << "holes below the highest request count as used";
    EXPECT_EQ(free, 34);

    memory::handle_t b = memory::chkptr(std::string("b"));
    // A shrink is allowed to cut through a request: "b" still ends at 30, so free becomes 24 - 30
    // = -6.
    ASSERT_TRUE(memory::modchk(24));
    memory::chkinfo(&size, &used, &free);
    EXPECT_EQ(size, 24);
    EXPECT_EQ(used, 30);
    EXPECT_EQ(free, -6);
    // Bytes past the end are out of reach for byte access, but the request
    // cut by the shrink still points at storage that exists.
    std::fill(*b, *b + 10, 0x77);
    EXPECT_EQ(memory::peek(25), 0);
    EXPECT_EQ(memory::peek(23), 0x77);
    // In this mode each byte gives one digit, its low half. Only bytes 20 to 23 are inside the
    // chunk, hence four digits for ten requested bytes.
    EXPECT_EQ(memory::read(20, 10, true), "7777");
}

TEST_F(Memory, ResizeToZeroLeavesAUsableChunk) {
    make(32, "zero");
    // Size zero is valid, not a failure. Byte access then finds nothing in range, and the chunk
    // can still grow for a later request.
    ASSERT_TRUE(memory::modchk(0));
    EXPECT_EQ(chunk_size(), 0);
    memory::poke(0, 1);
    EXPECT_EQ(memory::peek(0), 0);
    EXPECT_EQ(memory::read(0, 4, false), "");
    unsigned addr = 1;
    memory::handle_t h = memory::reqchk(8u, "after", &addr, true);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(addr, 0u);
    EXPECT_EQ(chunk_size(), 8);
    memory::poke4(4, 0xCAFEBABE);
    EXPECT_EQ(memory::peek4(4), 0xCAFEBABEu);
    // The lowest byte of 0xCAFEBABE is stored first, so the handle sees 0xBE at offset 4.
    EXPECT_EQ((*h)[4], 0xBE);
}

std::vector<std::pair<std::string, std::string>> __hook_calls;  // deleted name, current chunk then
// Reads the current chunk at the moment of the call, which lets the test tell whether the hook ran
// before or after the deletion.
void record_hook(const std::string& name) { __hook_calls.push_back({name, current()}); }

TEST_F(Memory, DeletingTheCurrentChunkSelectsAnotherAndTellsTheHooks) {
    memory::_on_delchk(record_hook);
    memory::_on_delchk(record_hook);  // once is enough
    make(8, "keep");
    make(8, "other");
    make(8, "gone");
    memory::reqchk(0u, 4u, "r", false);
    // The hook stays registered for the rest of the process and records deletions by other tests
    // too, so the list is emptied before counting.
    __hook_calls.clear();

    test::LogCapture cap;
    memory::delchk("other");
    EXPECT_EQ(current(), "gone") << "deleting another chunk leaves the current one";
    memory::delchk("gone");
    std::string now = current();
    EXPECT_NE(now, "gone");
    EXPECT_NE(now, "other");
    EXPECT_NE(now, "");
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"  . Deleted memory chunk 'other'.",
                                                     "  . Deleted memory chunk 'gone'."}));
    // Two deletions give two entries although the hook was registered twice.
    ASSERT_EQ(__hook_calls.size(), 2u);
    EXPECT_EQ(__hook_calls[0].first, "other");
    EXPECT_EQ(__hook_calls[1].first, "gone");
    EXPECT_EQ(__hook_calls[1].second, now) << "hooks run after the chunk is gone";
    // Uses newchk directly because "gone" is already in the fixture's list, so TearDown removes
    // the new chunk as well.
    EXPECT_TRUE(memory::newchk(4, "gone")) << "the name is free again";
}

// freemem ends the memory system for good, so it runs in a child process.
void freemem_child() {
    memory::newchk(16, "a");
    memory::reqchk(0u, 8u, "r", false);
    memory::newchk(16, "b");
    __hook_calls.clear();
    memory::_on_delchk(record_hook);
    test::LogCapture cap("freemem_log.txt");
    memory::freemem();
    auto lines = cap.lines();
    // Sorted so that the test does not depend on the order in which freemem deletes the chunks.
    std::sort(lines.begin(), lines.end());
    bool ok = lines == std::vector<std::string>{"  . Deleted memory chunk '_ember_'.", "  . Deleted memory chunk 'a'.",
                                                "  . Deleted memory chunk 'b'."};
    // Three hook calls are the two chunks made here and "_ember_", which delchk refuses to remove
    // but freemem does not.
    ok = ok && __hook_calls.size() == 3 && current() == "";
    // With no chunk left everything answers neutrally.
    memory::poke(0, 1);
    memory::memset(0, 4, 1);
    memory::transfer(0, "a", 0, 4);
    ok = ok && memory::peek(0) == 0 && memory::read(0, 4, false) == "" && memory::chkptr(0u) == nullptr;
    ok = ok && memory::reqchk(4u, "late", nullptr, true) == nullptr && !memory::modchk(8);
    std::exit(ok ? 0 : 1);
}

using MemoryDeathTest = Memory;
// GoogleTest runs suites whose names end in DeathTest before the others, which is why the alias
// exists. The child inherits the reserved chunk from the fixture.
TEST_F(MemoryDeathTest, FreememDeletesEveryChunkOnlyAtShutdown) {
    EXPECT_EXIT(freemem_child(), testing::ExitedWithCode(0), "");
}

// ---- byte access ------------------------------------------------------------------

class Bytes : public Memory {
protected:
    static constexpr unsigned kSize = 16;
    // Replaces the base SetUp without calling it, since make already selects the new chunk. Byte i
    // holds i + 1, so a value tells where it came from and none starts as 0, the answer for a read
    // out of range.
    void SetUp() override {
        make(kSize, "bytes");
        for (unsigned i = 0; i < kSize; i++) memory::poke(i, (uint8_t)(i + 1));
    }
    std::vector<int> all() {
        std::vector<int> v;
        for (unsigned i = 0; i < kSize; i++) v.push_back(memory::peek(i));
        return v;
    }
};

TEST_F(Bytes, ReadsStopAtTheChunkEnd) {
    const unsigned s = kSize;
    EXPECT_EQ(memory::peek(s - 1), 16);
    EXPECT_EQ(memory::peek(s), 0);
    // Bytes 14 and 15 hold 0x0F and 0x10, lowest first, giving 0x100F. One address further, half
    // of the value is outside, and the whole read gives 0 instead of the part that exists.
    EXPECT_EQ(memory::peek2(s - 2), 0x100F);
    EXPECT_EQ(memory::peek2(s - 1), 0);
    EXPECT_EQ(memory::peek4(s - 4), 0x100F0E0Du);
    EXPECT_EQ(memory::peek4(s - 3), 0u);
    EXPECT_EQ(memory::peek2(0xFFFFFFFFu), 0) << "addr + 2 wraps to 1";
    EXPECT_EQ(memory::peek4(0xFFFFFFFEu), 0u) << "addr + 4 wraps to 2";
}

TEST_F(Bytes, WritesStopAtTheChunkEnd) {
    const unsigned s = kSize;
    std::vector<int> before = all();
    memory::poke(s, 0xEE);
    // Byte 15 is still in range, but a write that does not fit completely is dropped as a whole,
    // so it must stay unchanged.
    memory::poke2(s - 1, 0xEEEE);
    memory::poke4(s - 3, 0xEEEEEEEE);
    memory::poke2(0xFFFFFFFFu, 0xEEEE);
    memory::poke4(0xFFFFFFFEu, 0xEEEEEEEE);
    EXPECT_EQ(all(), before);
    memory::poke4(s - 4, 0xAABBCCDD);
    EXPECT_EQ(memory::peek(s - 1), 0xAA);
}

TEST_F(Bytes, ValuesAreLittleEndianAtAnyAddress) {
    memory::poke4(0, 0x11223344);
    EXPECT_EQ(memory::peek(0), 0x44);
    EXPECT_EQ(memory::peek2(2), 0x1122);
    memory::poke2(5, 0xBEEF);
    EXPECT_EQ(memory::peek(5), 0xEF);
    EXPECT_EQ(memory::peek(6), 0xBE);
    // Reads across both writes: 0x11 at 3, the untouched 5 at 4, then 0xEF and 0xBE.
    EXPECT_EQ(memory::peek4(3), 0xBEEF0511u);
    memory::poke4(9, 0xFFFFFFFF);
    EXPECT_EQ(memory::peek4(9), 0xFFFFFFFFu);
}

TEST_F(Bytes, MemcpyHandlesOverlapAndCutsAtTheEnd) {
    // Destination comes first, then source. Copying naively upwards would spread byte 0 over the
    // whole range; the second call tests the overlap in the other direction.
    memory::memcpy(1, 0, 10);
    EXPECT_EQ(all(), (std::vector<int>{1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16}));
    memory::memcpy(0, 1, 10);
    EXPECT_EQ(all(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 13, 14, 15, 16}));
    memory::memcpy(0, 12, 100);  // cut to size - 12
    EXPECT_EQ(all(), (std::vector<int>{13, 14, 15, 16, 5, 6, 7, 8, 9, 10, 10, 12, 13, 14, 15, 16}));
    std::vector<int> before = all();
    memory::memcpy(kSize + 1, 0, 4);
    memory::memcpy(0, kSize + 1, 4);
    // A destination near the top of the 32-bit range must not wrap round to the start of the
    // chunk.
    memory::memcpy(0xFFFFFFFFu, 0, 4);
    EXPECT_EQ(all(), before);
}

TEST_F(Bytes, MemsetAndWipe) {
    // The order is address, count, value, unlike the C function, which takes the value second.
    // Only 2 of the 100 bytes fit.
    memory::memset(kSize - 2, 100, 7);
    EXPECT_EQ(all(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 7, 7}));
    memory::memset(kSize, 5, 9);
    memory::memset(kSize + 1, 5, 9);
    EXPECT_EQ(memory::peek(kSize - 3), 14);
    memory::memset(2, 3, 0);
    EXPECT_EQ(all(), (std::vector<int>{1, 2, 0, 0, 0, 6, 7, 8, 9, 10, 11, 12, 13, 14, 7, 7}));
    memory::wipe(0xAB);
    EXPECT_EQ(all(), std::vector<int>(kSize, 0xAB));
}

TEST_F(Bytes, HexTextRoundTrip) {
    // With false, two digits make a byte; with true, each digit fills a byte of its own. Reading
    // in digit mode shows only the low half, so 0A FF 10 becomes "AF0".
    memory::write(0, "0aFF10", false);
    EXPECT_EQ(memory::peek(0), 0x0A);
    EXPECT_EQ(memory::peek(1), 0xFF);
    EXPECT_EQ(memory::peek(2), 0x10);
    EXPECT_EQ(memory::read(0, 3, false), "0AFF10");
    EXPECT_EQ(memory::read(0, 3, true), "AF0");
    EXPECT_EQ(memory::read(kSize - 2, 10, false), "0F10");
    EXPECT_EQ(memory::read(kSize, 1, false), "");
    EXPECT_EQ(memory::read(4, 0, false), "");

    memory::write(3, "ABC", true);
    EXPECT_EQ(memory::peek(3), 10);
    EXPECT_EQ(memory::peek(4), 11);
    EXPECT_EQ(memory::peek(5), 12);
    memory::write(3, "", false);
    memory::write(3, "", true);
    EXPECT_EQ(memory::read(3, 3, false), "0A0B0C");
}

TEST_F(Bytes, OddTextStoresWholePairsOnly) {
    memory::write(6, "ABC", false);
    EXPECT_EQ(memory::peek(6), 0xAB);
    EXPECT_EQ(memory::peek(7), 8) << "the unpaired digit leaves its byte alone";
}

TEST_F(Bytes, WritingStopsAtTheChunkEnd) {
    memory::write(kSize - 2, "11223344", false);
    // Pair mode has just put 0x11 and 0x22 into the last two bytes. Digit mode then replaces the
    // last one with 0x0A and drops B, C and D.
    memory::write(kSize - 1, "ABCD", true);
    memory::write(kSize, "99", false);
    EXPECT_EQ(memory::read(kSize - 3, 3, false), "0E110A");
}

TEST_F(Bytes, EveryCharacterHasADigitValue) {
    // Characters that are not hex digits are not rejected and still store a value, which can
    // exceed 15, as 26 for 0xFF does.
    struct { char c; int value; } cases[] = {
        {'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10}, {'f', 15}, {' ', 0}, {'G', 8}, {'z', 11}, {'\xFF', 26},
    };
    for (auto& c : cases) {
        memory::write(0, std::string(1, c.c), true);
        EXPECT_EQ(memory::peek(0), c.value) << (int)(unsigned char)c.c;
    }
    memory::write(0, "\xFF\xFF", false);
    // A digit value over 15 spills into the upper half: 26 << 4 | 26 is 0x1BA, of which the byte
    // keeps 0xBA.
    EXPECT_EQ(memory::peek(0), (26 << 4 | 26) & 0xFF);
}

TEST_F(Bytes, TransferBetweenChunks) {
    make(8, "from");
    memory::write(0, "0102030405060708", false);
    memory::chunk("bytes");
    memory::transfer(10, "from", 2, 100);  // cut by both ends: 6 bytes there, 6 here
    EXPECT_EQ(memory::read(8, 8, false), "090A030405060708");
    memory::transfer(0, "from", 6, 100);  // 2 bytes left in the source
    EXPECT_EQ(memory::read(0, 3, false), "070803");
    std::vector<int> before = all();
    // Address 9 is past the 8 bytes of the source and 17 is past the destination; either one alone
    // cancels the copy.
    memory::transfer(0, "from", 9, 1);
    memory::transfer(kSize + 1, "from", 0, 1);
    EXPECT_EQ(all(), before);
    memory::transfer(1, "bytes", 0, 4);  // same chunk: an overlap-safe memcpy
    EXPECT_EQ(memory::read(0, 5, false), "0707080304");
}

TEST_F(Bytes, TransferFromAnUnknownChunkDoesNothing) {
    std::vector<int> before = all();
    test::LogCapture cap;
    // Unlike chunk, transfer stays silent about an unknown name. The later attempt to select
    // "ghost" shows that the lookup did not create it.
    memory::transfer(0, "ghost", 0, 4);
    EXPECT_EQ(all(), before);
    EXPECT_TRUE(cap.lines().empty());
    memory::chunk("ghost");
    EXPECT_TRUE(cap.has(" !! Attempt to use inexistant chunk 'ghost'.")) << "no chunk was created";
}

} // namespace

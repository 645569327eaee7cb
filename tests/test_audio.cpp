/*
 * Plays sounds through the engine's audio calls and SDL_mixer, with SDL's disk driver in place of
 * a sound card, then reads the raw stereo file back and measures peaks, lengths and bursts. Tests
 * normally work between the fixture's open() and close(); close() shuts audio down before it
 * reads, so samples can only be checked afterwards. Messages are checked with test::LogCapture,
 * which restarts the log, so a capture has to exist before the calls it observes. Input files come
 * from static initializers that run before main, or are assembled by a test from small byte
 * builders for WAV, AIFF, 8SVX and VOC. Paths are relative to the working folder, which a few
 * tests change and must restore.
 */
#include "ember/audio.h"
#include "support.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sys/inotify.h>
#include <unistd.h>

using namespace ember;

// The mixed output goes to a raw file.
static const bool __disk_driver = test::use_disk_audio();

namespace {

const double PI = 3.14159265358979;

// A mono 16-bit PCM WAV file at 22,050 Hz.
void write_wav(const std::string& path, const std::vector<int16_t>& samples) {
    // The file is built in memory first, because the header holds sizes that depend on the sample
    // count.
    std::string w;
    // Shifting out the lowest byte first gives little-endian fields whatever the byte order of the
    // machine.
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) w += (char)(v >> (8 * i)); };
    auto u16 = [&](uint16_t v) { w += (char)v; w += (char)(v >> 8); };
    uint32_t bytes = (uint32_t)samples.size() * 2;
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36, plus the samples.
    w += "RIFF"; u32(36 + bytes); w += "WAVEfmt "; u32(16);
    // PCM, one channel, 22,050 frames and 44,100 bytes a second, 2 bytes a frame, 16 bits a
    // sample. These must agree with each other, since the loader refuses a frame size that does
    // not match.
    u16(1); u16(1); u32(22050); u32(44100); u16(2); u16(16);
    w += "data"; u32(bytes);
    for (int16_t s : samples) u16((uint16_t)s);
    // The temporary stream closes at the end of this statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary) << w;
}

// The amplitude must stay within 32,767 or the cast no longer holds the value. Frame 0 is sin(0) =
// 0, so a played tone has one sounding frame fewer than samples, one reason why length checks
// allow a small tolerance.
std::vector<int16_t> sine(int frames, double hz, double amplitude) {
    std::vector<int16_t> s(frames);
    for (int i = 0; i < frames; i++) s[i] = (int16_t)std::lround(amplitude * std::sin(2 * PI * hz * i / 22050.0));
    return s;
}

// Starts from 0, so an empty vector and pure silence both give 0.
int16_t peak_of(const std::vector<int16_t>& s) {
    int16_t p = 0;
    for (int16_t v : s) p = std::max<int16_t>(p, (int16_t)std::abs(v));
    return p;
}

// One recording, or one stretch of it. left[i] and right[i] belong to the same frame, so both
// vectors must grow and shrink together.
struct output_t {
    std::vector<int16_t> left, right;
    int peak_left() const { return peak_of(left); }
    int peak_right() const { return peak_of(right); }
    // Frames from the first to the last sounding one.
    int sounding() const {
        // -1 means that no sounding frame was seen yet, which yields 0 at the end. Silent frames
        // in between count: sound at frames 10 and 14 only gives 14 - 10 + 1 = 5.
        int first = -1, last = -1;
        for (size_t i = 0; i < left.size(); i++)
            if (left[i] || right[i]) { if (first < 0) first = (int)i; last = (int)i; }
        return first < 0 ? 0 : last - first + 1;
    }
    // Sounding stretches separated by at least `gap` silent frames.
    std::vector<output_t> bursts(int gap = 200) const {
        std::vector<output_t> out;
        // Starting at gap makes a sound in the very first frame open a burst, as if enough silence
        // had come before it.
        int silent = gap;
        for (size_t i = 0; i < left.size(); i++) {
            bool on = left[i] || right[i];
            if (on && silent >= gap) out.emplace_back();
            silent = on ? 0 : silent + 1;
            // Shorter silences stay inside the burst, so a tone's zero crossings do not split it.
            // With a gap of 200, up to 199 silent frames are appended before the burst counts as
            // ended.
            if (!out.empty() && silent < gap) {
                out.back().left.push_back(left[i]);
                out.back().right.push_back(right[i]);
            }
        }
        // Cuts the silent tail the loop above let in. A burst opens with a sounding frame, so the
        // trimming stops before the vectors are empty.
        for (output_t& b : out)
            while (!b.left.back() && !b.right.back()) { b.left.pop_back(); b.right.pop_back(); }
        return out;
    }
};

// Sound files built field by field, for headers no encoder would write.
std::string le(uint64_t v, int n) {
    // Bits above the n bytes are dropped, so an oversized value is cut rather than widening the
    // field. le(0x010A, 2) gives the bytes 0A 01.
    std::string s;
    for (int i = 0; i < n; i++) s += (char)(v >> (8 * i));
    return s;
}
std::string be(uint64_t v, int n) {
    // Same as le() with the highest of the n bytes first: be(16, 2) gives 00 10.
    std::string s;
    for (int i = n - 1; i >= 0; i--) s += (char)(v >> (8 * i));
    return s;
}
// Chunks in RIFF and IFF files begin at even offsets, so an odd body gets one zero byte after it.
std::string pad(const std::string& body) { return body.size() % 2 ? body + std::string(1, '\0') : body; }
// The size field holds the length before padding: a 3-byte body is recorded as 3 but takes 4
// bytes. The id must have exactly four characters, hence the space in "fmt ".
std::string chunk_le(const char* id, const std::string& body) { return id + le(body.size(), 4) + pad(body); }
std::string chunk_be(const char* id, const std::string& body) { return id + be(body.size(), 4) + pad(body); }

// The added 4 is the "WAVE" mark, which the size covers along with the chunks and their padding.
std::string riff(const std::string& chunks) { return "RIFF" + le(4 + chunks.size(), 4) + "WAVE" + chunks; }
// The frame size is passed in rather than worked out, so that a test can make it contradict the
// channels and bits. The byte rate is multiplied in 64 bits and then cut to its 32-bit field.
std::string fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t align, uint16_t bits) {
    return chunk_le("fmt ", le(tag, 2) + le(channels, 2) + le(rate, 4) + le((uint64_t)rate * align, 4) +
                                le(align, 2) + le(bits, 2));
}
std::string data(size_t bytes) { return chunk_le("data", std::string(bytes, '\0')); }

// IFF files: AIFF (COMM and SSND) and 8SVX (VHDR and BODY).
std::string form(const char* type, const std::string& chunks) { return "FORM" + be(4 + chunks.size(), 4) + type + chunks; }
std::string extended(double rate) {  // the 80-bit real of AIFF sample rates
    // Zero has no logarithm, so a rate of 0 or less is written as ten zero bytes, which is the
    // format's zero.
    if (rate <= 0) return std::string(10, '\0');
    // The exponent is stored plus 16,383, and the mantissa is scaled so that its top bit, the
    // leading 1, is set. For 22,050 e is 14, giving 40 0D and then AC 44 followed by six zero
    // bytes. Rates under 1 work too: 0.5 has e = -1.
    int e = (int)std::floor(std::log2(rate));
    return be(16383 + e, 2) + be((uint64_t)std::ldexp(rate, 63 - e), 8);
}
// The frame count is stated apart from the sound chunk's length, so the caller has to keep them in
// step: 1,000 stereo 16-bit frames need ssnd(4000).
std::string comm(uint16_t channels, uint32_t frames, uint16_t bits, double rate) {
    return chunk_be("COMM", be(channels, 2) + be(frames, 4) + be(bits, 2) + extended(rate));
}
// The 8 extra bytes are the offset and block size fields that come before the samples, both zero
// here.
std::string ssnd(size_t bytes) { return chunk_be("SSND", std::string(8 + bytes, '\0')); }
// The rate sits at offset 12 of a 20-byte body; the other fields are left zero.
std::string vhdr(uint16_t rate) { return chunk_be("VHDR", std::string(12, '\0') + be(rate, 2) + std::string(6, '\0')); }

// Creative VOC: header, then blocks of a type and a 24-bit size.
std::string voc(const std::string& blocks) {
    // The text and its end mark are 20 bytes and the three fields 6, so the first block starts at
    // 26, the value of the first field. The third field is a checksum of the version, so the two
    // must change together. The closing zero byte is the end mark after the blocks.
    return std::string("Creative Voice File\x1A") + le(26, 2) + le(0x010A, 2) + le(0x1129, 2) + blocks +
           std::string(1, '\0');
}
// The 24-bit size counts the body alone, not the type byte or the size itself. VOC blocks are not
// padded.
std::string block(int type, const std::string& body) { return std::string(1, (char)type) + le(body.size(), 3) + body; }

void save(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Open file descriptors of this process.
int open_files() {
    // Listing the folder opens a descriptor of its own, which is counted too. The result is
    // therefore only meaningful when compared with another call's.
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) (void)e, n++;
    return n;
}

// Fixture for the tests. A test may call open() and close() several times, but both runs write the
// same raw file, so it has to take the output_t from close() before it opens again.
class Audio : public ::testing::Test {
protected:
    // Starts audio with the device writing to a file named after the test.
    void open() {
        out_ = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".raw";
        // A slash in a test name would otherwise be taken as a folder.
        for (char& c : out_) if (c == '/') c = '_';
        // Must be set before init_audio opens the device, as the disk driver takes its file name
        // at that point. The last argument overwrites the name left by the previous test.
        setenv("SDL_DISKAUDIOFILE", out_.c_str(), 1);
        audio::init_audio(1.0f, 1.0f);
    }
    output_t close() {
        // The device has to be closed first, so that the raw file is complete when it is read.
        audio::shutdown_audio();
        std::string raw = test::read_file(out_);
        output_t o;
        // A frame is four bytes: left low, left high, right low, right high. The casts to uint8_t
        // keep a byte such as 0x80 from being sign-extended over its neighbour, so 80 3E reads as
        // 0x3E80 = 16,000. An incomplete frame at the end is ignored.
        for (size_t i = 0; i + 3 < raw.size(); i += 4) {
            o.left.push_back((int16_t)((uint8_t)raw[i] | (uint8_t)raw[i + 1] << 8));
            o.right.push_back((int16_t)((uint8_t)raw[i + 2] | (uint8_t)raw[i + 3] << 8));
        }
        return o;
    }
    // Lets every channel finish, then some silence pass.
    static void drain() {
        // Bounded to 5,000 rounds, so a channel that never ends fails a check instead of hanging
        // the run. Mix_Playing counts effect channels only; tests that wait for music poll
        // Mix_PlayingMusic themselves.
        for (int i = 0; i < 5000 && Mix_Playing(-1); i++) SDL_Delay(1);
        // 30 ms is about 660 frames at 22,050 Hz, well over the 200 silent frames at which
        // bursts() separates two plays.
        SDL_Delay(30);
    }
    // Set by open() and read by close(), relative to the working folder, so both must run in the
    // same folder.
    std::string out_;
};

// Shared sound files for every test.
const std::vector<int16_t> __tone = sine(2205, 440, 16000);  // 0.1 s
const std::vector<int16_t> __blip = sine(1102, 880, 12000);  // 0.05 s
// Initializers in one source file run from top to bottom, so the two samples above are ready here.
// The bool exists only to make the lambda run once, before any test.
const bool __files = [] {
    write_wav("tone.wav", __tone);
    write_wav("blip.wav", __blip);
    // One second long, so tests that stop or replace a sound find it still playing.
    write_wav("long.wav", sine(22050, 220, 8000));
    // Has the right extension but no known signature, which gives a different message from a
    // missing file.
    std::ofstream("noise.wav", std::ios::binary) << "this is not a sound";
    return true;
}();

} // namespace

// ---- output ------------------------------------------------------------------------

TEST_F(Audio, SfxFollowsItemAndMasterVolume) {
    open();
    int id = audio::load_sfx("tone.wav", -1, 0.5f);
    ASSERT_EQ(id, 0);
    // Passing -1 reads the volume without changing it. Item volume 0.5 at full master is 0.5 x 128
    // = 64.
    EXPECT_EQ(Mix_VolumeChunk(audio::_sfx_chunk(id), -1), 64);
    audio::sfx(id);
    drain();
    // Changes a chunk that is already loaded: 0.5 x 0.3 x 128 = 19.2, truncated to 19.
    audio::sfx_volume(0.3f);
    EXPECT_EQ(Mix_VolumeChunk(audio::_sfx_chunk(id), -1), 19);
    audio::sfx(id);
    drain();
    // At volume 0 the third play leaves only silence, which is why two bursts are expected from
    // three plays.
    audio::sfx_volume(0.0f);
    audio::sfx(id);
    drain();
    output_t o = close();

    // The mixer scales each sample by volume / 128, truncated.
    auto bursts = o.bursts();
    // Fatal, because the lines below index both bursts.
    ASSERT_EQ(bursts.size(), 2u);
    EXPECT_EQ(bursts[0].peak_left(), peak_of(__tone) * 64 / 128);
    EXPECT_EQ(bursts[0].peak_right(), peak_of(__tone) * 64 / 128);
    EXPECT_EQ(bursts[1].peak_left(), peak_of(__tone) * 19 / 128);
    EXPECT_EQ(bursts[1].left, bursts[1].right);
    EXPECT_NEAR((int)bursts[0].left.size(), (int)__tone.size(), 3);
}

TEST_F(Audio, MasterVolumeReachesEveryLoadedEffect) {
    open();
    // Set before the loads, so each load must apply the master volume itself; the later change to
    // 1.0 must then reach chunks already in the table.
    audio::sfx_volume(0.5f);
    audio::load_sfx("tone.wav", 0, 1.0f);
    audio::load_sfx("blip.wav", 1, 0.25f);
    audio::load_sfx("tone.wav", 7, 0.8f);
    // Chunk volumes are item x master x 128, truncated: 0.8 gives 51.2 and so 51 at half, 102.4
    // and so 102 at full. Ids 0, 1 and 7 leave a hole in the table that the update has to get
    // past.
    struct { int id; int at_half; int at_one; } cases[] = {{0, 64, 128}, {1, 16, 32}, {7, 51, 102}};
    for (auto c : cases) EXPECT_EQ(Mix_VolumeChunk(audio::_sfx_chunk(c.id), -1), c.at_half) << c.id;
    audio::sfx_volume(1.0f);
    for (auto c : cases) EXPECT_EQ(Mix_VolumeChunk(audio::_sfx_chunk(c.id), -1), c.at_one) << c.id;
    close();
}

// Each positioned play must sound exactly like the mixer's own positioning
// with the expected angle in degrees and distance byte.
TEST_F(Audio, PositionalSfxAngleAndDistance) {
    struct {
        float distance, angle;
        // Angles are given in turns: -0.25 is -90 degrees and wraps to 270, 1.25 is 450 and wraps
        // to 90. 100.25 turns are 36,090 degrees, more than an int16_t holds, so the wrap has to
        // come before the narrowing. NaN counts as straight ahead.
        int16_t degrees;
        // Distance clamped to 0..1, times 255, truncated: 0.5 gives 127, 0.2 gives 51 and 0.999
        // gives 254.
        uint8_t distance_byte;
    } cases[] = {
        {1.7f, -0.25f, 270, 255},  // beyond the far end: silent at 270 degrees
        {0.0f, -0.25f, 270, 0},    // full left
        {0.0f, 0.25f, 90, 0},      // full right
        {0.5f, 1.25f, 90, 127},    // turns wrap
        {0.0f, 100.25f, 90, 0},    // far beyond 16-bit degrees
        {-3.0f, 0.125f, 45, 0},
        {0.999f, 0.0f, 0, 254},    // the last audible step
        {0.2f, std::numeric_limits<float>::quiet_NaN(), 0, 51},
    };
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << "distance " << c.distance << " angle " << c.angle);
        open();
        int id = audio::load_sfx("tone.wav", -1, 1.0f);
        audio::sfx(id, c.distance, c.angle);
        // Holds for the farthest case too: a play that cannot be heard still takes a channel.
        EXPECT_EQ(Mix_Playing(-1), 1);
        drain();
        output_t played = close();

        // The reference run restarts audio, so it begins from the same mixer state as the run it
        // is compared with.
        open();
        id = audio::load_sfx("tone.wav", -1, 1.0f);
        int channel = Mix_GroupAvailable(-1);
        // Set before the play starts, so that the first samples are already positioned.
        Mix_SetPosition(channel, c.degrees, c.distance_byte);
        Mix_PlayChannel(channel, audio::_sfx_chunk(id), 0);
        drain();
        output_t expected = close();

        // Peaks and lengths are compared rather than whole recordings, because the silence before
        // the sound depends on timing.
        EXPECT_EQ(played.peak_left(), expected.peak_left());
        EXPECT_EQ(played.peak_right(), expected.peak_right());
        EXPECT_EQ(played.sounding(), expected.sounding());
    }
}

TEST_F(Audio, PositionalSfxPansBetweenChannels) {
    open();
    int id = audio::load_sfx("tone.wav", -1, 1.0f);
    audio::sfx(id, 0.0f, -0.25f);
    drain();
    audio::sfx(id, 0.0f, 0.25f);
    drain();
    // Silent and to the far left. If its position stayed on the channel, the plain play that
    // follows would be lost or off centre.
    audio::sfx(id, 1.7f, -0.25f);
    drain();
    audio::sfx(id);
    drain();
    output_t o = close();
    auto b = o.bursts();
    ASSERT_EQ(b.size(), 3u);  // the farthest play is silent
    EXPECT_GT(b[0].peak_left(), 10000);
    EXPECT_EQ(b[0].peak_right(), 0);
    EXPECT_EQ(b[1].peak_left(), 0);
    EXPECT_GT(b[1].peak_right(), 10000);
    // The channel's position ends with the play: a plain sfx sounds centred.
    EXPECT_EQ(b[2].peak_left(), peak_of(__tone));
    EXPECT_EQ(b[2].left, b[2].right);
}

TEST_F(Audio, MusicPlaysOnceOrLoops) {
    open();
    ASSERT_EQ(audio::load_music("blip.wav", -1, 0.5f), 0);
    audio::music(0, false);
    EXPECT_EQ(Mix_VolumeMusic(-1), 64);
    // drain() would not wait here, since it looks at effect channels and not at music.
    for (int i = 0; i < 5000 && Mix_PlayingMusic(); i++) SDL_Delay(1);
    output_t once = close();
    EXPECT_NEAR(once.sounding(), (int)__blip.size(), 2);
    EXPECT_NEAR(once.peak_left(), peak_of(__blip) * 64 / 128, 1);

    open();
    audio::load_music("blip.wav", 3, 1.0f);
    audio::music(3, true);
    // Three passes of blip.wav are 3,306 frames, about 150 ms of sound, while the wait is 60 ms.
    // The check relies on the disk driver's short delay letting the mixing run ahead of the clock.
    SDL_Delay(60);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    output_t looped = close();
    EXPECT_GT(looped.sounding(), 3 * (int)__blip.size());
}

TEST_F(Audio, MusicVolumeScalesThePlayingPiece) {
    open();
    audio::load_music("blip.wav", 0, 0.5f);
    audio::load_music("tone.wav", 1, 1.0f);
    audio::music(0, true);
    audio::music_volume(0.5f);
    EXPECT_EQ(Mix_VolumeMusic(-1), 32);  // 0.5 x 0.5 x 128
    // Replaces the playing piece. The new one takes its own volume times the current master: 1.0 x
    // 0.5 x 128 = 64.
    audio::music(1, true);
    EXPECT_EQ(Mix_VolumeMusic(-1), 64);
    // Out of range on purpose: the master is stored as 1.0, so this piece, with item volume 1.0,
    // ends at 128.
    audio::music_volume(3.0f);
    EXPECT_EQ(audio::music_volume(), 1.0f);
    EXPECT_EQ(Mix_VolumeMusic(-1), 128);
    close();
}

// ---- tables and messages -------------------------------------------------------------

TEST_F(Audio, NegativeIdTakesSmallestFree) {
    open();
    EXPECT_EQ(audio::load_sfx("tone.wav", -1, 1.0f), 0);
    EXPECT_EQ(audio::load_sfx("tone.wav", -1, 1.0f), 1);
    // Opens a hole below id 1, which is still taken. The next negative id, -5 as good as -1, must
    // fill it, and the one after goes on to 2.
    audio::unload_sfx(0);
    EXPECT_EQ(audio::load_sfx("tone.wav", -5, 1.0f), 0);
    EXPECT_EQ(audio::load_sfx("tone.wav", -1, 1.0f), 2);
    // Music ids are counted apart.
    EXPECT_EQ(audio::load_music("blip.wav", -1, 1.0f), 0);
    audio::load_music("blip.wav", 1, 1.0f);
    audio::unload_music(0);
    EXPECT_EQ(audio::load_music("blip.wav", -1, 1.0f), 0);
    EXPECT_EQ(audio::load_music("blip.wav", -1, 1.0f), 2);
    close();
}

TEST_F(Audio, ReplacingAnIdFreesTheOldChunk) {
    open();
    audio::load_sfx("long.wav", 4, 1.0f);
    // Kept for comparing addresses only: the reload below frees this chunk, so nothing may be read
    // through it afterwards.
    Mix_Chunk* old = audio::_sfx_chunk(4);
    audio::sfx(4);
    ASSERT_EQ(Mix_Playing(-1), 1);
    test::LogCapture log;
    EXPECT_EQ(audio::load_sfx("blip.wav", 4, 2.0f), 4);
    // Freeing a chunk stops the channels that play it.
    EXPECT_EQ(Mix_Playing(-1), 0);
    EXPECT_NE(audio::_sfx_chunk(4), old);
    EXPECT_EQ(Mix_VolumeChunk(audio::_sfx_chunk(4), -1), 128);  // volume clamped to 1
    EXPECT_TRUE(log.has("  . Loaded sfx #4 from file 'blip.wav'"));

    audio::load_music("long.wav", 2, 1.0f);
    audio::music(2, true);
    // Replacing the piece that plays stops it, and the new one does not start by itself.
    EXPECT_EQ(audio::load_music("blip.wav", 2, 1.0f), 2);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    close();
}

// Stopping one effect leaves the others and the music playing; stopping all
// leaves the music.
TEST_F(Audio, StoppingEffectsByIdOrAll) {
    open();
    audio::load_sfx("long.wav", 0, 1.0f);
    audio::load_sfx("long.wav", 1, 1.0f);
    audio::load_music("long.wav", 0, 1.0f);
    audio::music(0, true);
    audio::sfx(0);
    // Playing an effect again does not restart it but takes another channel, so the three plays
    // occupy three channels and stop_sfx(0) has to end two of them.
    audio::sfx(0);
    audio::sfx(1);
    ASSERT_EQ(Mix_Playing(-1), 3);
    audio::stop_sfx(0);
    EXPECT_EQ(Mix_Playing(-1), 1);
    EXPECT_NE(audio::_sfx_chunk(0), nullptr);  // stopped, not freed
    // Plays id 0 again, so that stopping everything has two different effects to stop.
    audio::sfx(0);
    audio::stop_sfx(-1);
    EXPECT_EQ(Mix_Playing(-1), 0);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    close();
}

TEST_F(Audio, FailedLoadsKeepTheTable) {
    open();
    audio::load_sfx("tone.wav", 0, 1.0f);
    audio::load_music("tone.wav", 0, 1.0f);
    Mix_Chunk* chunk = audio::_sfx_chunk(0);
    // Created after the two good loads, so the log holds nothing but the four failures.
    test::LogCapture log;
    // Failures are tried both on a taken id, where the old sound must survive, and with a negative
    // id, where no new entry may appear.
    EXPECT_EQ(audio::load_sfx("missing.wav", 0, 1.0f), -1);
    EXPECT_EQ(audio::load_sfx("noise.wav", -1, 1.0f), -1);
    EXPECT_EQ(audio::load_music("missing.ogg", 0, 1.0f), -1);
    EXPECT_EQ(audio::load_music("noise.wav", -1, 1.0f), -1);
    EXPECT_EQ(audio::_sfx_chunk(0), chunk);
    EXPECT_EQ(audio::_music_path(0), "tone.wav");
    EXPECT_EQ(audio::_sfx_chunk(1), nullptr);
    EXPECT_EQ(audio::_music_path(1), "");
    // A missing file is reported by name alone, while a file with unknown content also gets a
    // reason.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "ERR Couldn't load sfx file \"missing.wav\"",
                               "ERR Couldn't load sfx file \"noise.wav\": not a WAV, AIFF, 8SVX, VOC or Ogg file",
                               "ERR Couldn't load music file \"missing.ogg\"",
                               "ERR Couldn't load music file \"noise.wav\": not a music format the engine knows",
                           }));
    close();
}

TEST_F(Audio, MissingIdsWarn) {
    open();
    audio::load_sfx("tone.wav", 0, 1.0f);
    audio::load_music("tone.wav", 0, 1.0f);
    struct {
        // Lambdas without captures convert to plain function pointers, so the cases can sit in a
        // simple table.
        void (*call)();
        const char* line;
    } cases[] = {
        {[] { audio::sfx(1); }, " !! Tried to play inexistant sfx."},
        {[] { audio::sfx(-1, 0.5f, 0.5f); }, " !! Tried to play inexistant sfx."},
        {[] { audio::music(1, true); }, " !! Tried to play inexistant music."},
        {[] { audio::unload_sfx(1); }, " !! Tried to unload inexistant sfx."},
        {[] { audio::unload_music(1); }, " !! Tried to unload inexistant music."},
        {[] { audio::stop_sfx(1); }, " !! Tried to stop inexistant sfx."},
    };
    for (auto c : cases) {
        // A new capture for each case restarts the log, so the comparison shows that a call writes
        // its one line and nothing more.
        test::LogCapture log;
        c.call();
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
        EXPECT_EQ(Mix_Playing(-1), 0);
        EXPECT_EQ(Mix_PlayingMusic(), 0);
    }
    EXPECT_NE(audio::_sfx_chunk(0), nullptr);
    EXPECT_EQ(audio::_music_path(0), "tone.wav");
    close();
}

TEST_F(Audio, MasterVolumesClamp) {
    struct {
        float in, stored;
    } cases[] = {
        {2.0f, 1.0f}, {-1.0f, 0.0f}, {0.3f, 0.3f}, {1.0f, 1.0f}, {0.0f, 0.0f},
        {std::numeric_limits<float>::infinity(), 1.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    open();
    audio::load_sfx("tone.wav", 0, 1.0f);
    for (auto c : cases) {
        audio::sfx_volume(c.in);
        audio::music_volume(c.in);
        // Exact comparison works because an in-range value is stored unchanged and the others
        // become exactly 0 or 1. NaN has to become 0: kept as it is, it would compare unequal even
        // to itself.
        EXPECT_EQ(audio::sfx_volume(), c.stored) << c.in;
        EXPECT_EQ(audio::music_volume(), c.stored) << c.in;
        // 0.3 gives 38.4, which truncates to 38.
        EXPECT_EQ(Mix_VolumeChunk(audio::_sfx_chunk(0), -1), (int)(c.stored * 128.0f)) << c.in;
    }
    close();
}

TEST_F(Audio, StartAndStopMessages) {
    // Made before open(), so that the start message is caught as well.
    test::LogCapture log;
    open();
    audio::load_sfx("tone.wav", 2, 1.0f);
    audio::load_music("blip.wav", 5, 1.0f);
    audio::sfx(2);
    audio::music(5, true);
    close();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "  . Audio system initialized.",
                               "  . Loaded sfx #2 from file 'tone.wav'",
                               "  . Loaded music #5 from file 'blip.wav'",
                               "  . Audio system shut down.",
                           }));
    // Everything was freed: a new start has empty tables.
    open();
    EXPECT_EQ(audio::_sfx_chunk(2), nullptr);
    EXPECT_EQ(audio::load_sfx("tone.wav", -1, 1.0f), 0);
    close();
}

// Without a device sound is off: one error and one warning at start, then
// every call is silent (no line each), and the volumes are still kept.
TEST_F(Audio, FailedOpenIsLoggedOnceAndLaterCallsAreSilent) {
    // Set here rather than through open(), which would put a writable name in its place. The
    // folder does not exist, so the device cannot open.
    setenv("SDL_DISKAUDIOFILE", "no/such/folder/out.raw", 1);
    test::LogCapture log;
    audio::init_audio(1.0f, 1.0f);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    // rfind with position 0 tests for a prefix. The rest of the line is SDL's own wording, so it
    // is only required not to be empty.
    EXPECT_EQ(lines[0].rfind("ERR Could not initialize SDL_Mixer: ", 0), 0u) << lines[0];
    EXPECT_GT(lines[0].size(), std::string("ERR Could not initialize SDL_Mixer: ").size());
    EXPECT_EQ(lines[1], " !! No audio device: sound is off.");
    EXPECT_EQ(lines[2], "  . Audio system initialized.");
    EXPECT_EQ(audio::load_sfx("tone.wav", -1, 1.0f), -1);
    EXPECT_EQ(audio::load_sfx("missing.wav", 3, 1.0f), -1);
    EXPECT_EQ(audio::load_music("tone.wav", -1, 1.0f), -1);
    EXPECT_EQ(audio::load_music("missing.wav", 2, 1.0f), -1);
    audio::sfx(0);
    audio::sfx(0, 0.5f, 0.5f);
    audio::music(0, false);
    audio::unload_sfx(0);
    audio::unload_music(0);
    audio::sfx_volume(0.5f);
    audio::music_volume(0.25f);
    EXPECT_EQ(audio::sfx_volume(), 0.5f);
    EXPECT_EQ(audio::music_volume(), 0.25f);
    // The log still equals the three opening lines, so none of the calls above added anything.
    EXPECT_EQ(log.lines(), lines);
    // Called directly because open() never ran in this test, so close() would have no file name to
    // read.
    audio::shutdown_audio();
    EXPECT_EQ(log.lines().back(), "  . Audio system shut down.");
}

// ---- files the mixer must not see ------------------------------------------------------

// Every mix of the format fields, through both loaders: only sane headers
// load (and play), the rest are refused with the load line alone.
TEST_F(Audio, WavHeaderVariantsLoadOnlyWhenSane) {
    open();
    const uint16_t channel_counts[] = {0, 1, 2, 255};
    // 4,000,000,000 fits the unsigned field but would turn negative in a signed 32-bit integer.
    const uint32_t rates[] = {0, 1, 22050, 4000000000u};
    const uint16_t bit_depths[] = {0, 8, 16, 13};
    for (uint16_t channels : channel_counts)
        for (uint32_t rate : rates)
            for (uint16_t bits : bit_depths)
                for (int a = 0; a < 3; a++) {
                    // Bytes in a frame: 2 channels of 16 bits give 4. The division truncates, so
                    // one channel of 13 bits gives 1.
                    const uint16_t whole = (uint16_t)(channels * bits / 8);
                    const uint16_t align = a == 0 ? 0 : a == 1 ? whole : whole + 1;  // none, consistent, one off
                    // Only the consistent frame size counts, so of the 192 headers just four are
                    // sane: one or two channels with 8 or 16 bits.
                    const bool sane = (channels == 1 || channels == 2) && rate == 22050 && (bits == 8 || bits == 16) &&
                                      a == 1;
                    SCOPED_TRACE(testing::Message() << channels << " channels, " << rate << " Hz, " << bits
                                                    << " bits, align " << align);
                    save("variant.wav", riff(fmt(1, channels, rate, align, bits) + data(4096)));
                    test::LogCapture log;
                    EXPECT_EQ(audio::load_music("variant.wav", 0, 1.0f), sane ? 0 : -1);
                    EXPECT_EQ(audio::load_sfx("variant.wav", 0, 1.0f), sane ? 0 : -1);
                    // Loading alone proves little, so accepted files are also played for a moment
                    // to make the mixer decode them.
                    if (sane) {
                        audio::music(0, false);
                        audio::sfx(0);
                        SDL_Delay(2);
                    } else {
                        // These files carry a proper WAV signature, so the lines have no reason
                        // after the name, unlike those for noise.wav.
                        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                                   "ERR Couldn't load music file \"variant.wav\"",
                                                   "ERR Couldn't load sfx file \"variant.wav\"",
                                               }));
                    }
                }
    close();
}

// The other containers the mixer reads itself, and WAV chunks it trusts. An
// effect is judged by its content alone; music must also be named for it, so
// only WAV content in this .wav file can be music.
TEST_F(Audio, ContainerHeadersLoadOnlyWhenSane) {
    const std::string tone = std::string(4000, '\x10');
    struct {
        const char* name;
        std::string bytes;
        // What each loader should do with the bytes. The invalid cases differ from a valid one in
        // few fields: nine channels, for instance, come with 100 x 9 x 2 = 1,800 bytes, so only
        // the channel count is out of line.
        bool sfx, music;
    } cases[] = {
        {"aiff", form("AIFF", comm(2, 1000, 16, 22050) + ssnd(4000)), true, false},
        {"aiff 0 channels", form("AIFF", comm(0, 1000, 16, 22050) + ssnd(4000)), false, false},
        {"aiff 9 channels", form("AIFF", comm(9, 100, 16, 22050) + ssnd(1800)), false, false},
        {"aiff half a hertz", form("AIFF", comm(1, 2000, 16, 0.5) + ssnd(4000)), false, false},
        {"aiff 12 bits", form("AIFF", comm(1, 2000, 12, 22050) + ssnd(4000)), false, false},
        {"aiff name past the end", form("AIFF", comm(1, 2000, 16, 22050) + ssnd(4000) + "NAME" + be(0xFFFFFFFF, 4) + "x"),
         false, false},
        {"8svx", form("8SVX", vhdr(8000) + chunk_be("BODY", tone)), true, false},
        {"8svx 0 Hz", form("8SVX", vhdr(0) + chunk_be("BODY", tone)), false, false},
        {"voc", voc(block(1, std::string(1, (char)131) + std::string(1, '\0') + tone)), true, false},
        {"voc 16 bit", voc(block(9, le(11025, 4) + le(16, 1) + le(1, 1) + le(4, 2) + le(0, 4) + tone)), true, false},
        {"voc 0 channels", voc(block(9, le(11025, 4) + le(8, 1) + le(0, 1) + le(0, 2) + le(0, 4) + tone)), false, false},
        {"voc rate 0", voc(block(1, std::string(2, '\0') + tone)), false, false},
        // The mixer reads one block past an end mark, and writes the samples
        // of a block that follows an empty one past its buffer.
        {"voc sound after the end mark",
         voc(block(1, std::string(1, (char)131) + std::string(1, '\0') + tone) + std::string(1, '\0') +
             block(2, tone)),
         false, false},
        {"voc sound block cut short", voc(block(9, le(11025, 4) + le(16, 1) + le(1, 1) + le(4, 2) + le(0, 4) + tone))
                                          .substr(0, 600),
         false, false},
        {"voc empty sound block", voc(block(1, std::string(1, (char)131) + std::string(1, '\0')) + block(2, tone)),
         false, false},
        {"voc silence of no samples", voc(block(1, std::string(1, (char)131) + std::string(1, '\0') + tone) +
                                          block(3, le(0, 2) + std::string(1, (char)131)) + block(2, tone)),
         false, false},
        {"voc block shorter than its header", voc(block(1, std::string(1, (char)131))), false, false},
        {"voc silence", voc(block(1, std::string(1, (char)131) + std::string(1, '\0') + tone) +
                            block(3, le(999, 2) + std::string(1, (char)131))),
         true, false},
        // The mixer scales the silence by 256 minus the time constant of 256.
        {"voc silence at another time constant after one of 256",
         voc(block(8, le(256, 2) + le(0, 2)) + block(1, std::string(2, '\0') + tone) +
             block(3, le(100, 2) + std::string(1, (char)100))),
         false, false},
        {"wav extensible", riff(chunk_le("fmt ", le(0xFFFE, 2) + le(1, 2) + le(22050, 4) + le(44100, 4) + le(2, 2) +
                                                      le(16, 2) + le(22, 2) + le(16, 2) + le(4, 4) + le(1, 4) + le(0, 2) +
                                                      le(0x10, 2) + std::string("\x80\x00\x00\xAA\x00\x38\x9B\x71", 8)) +
                                data(4000)),
         true, true},
        {"wav tags", riff(fmt(1, 1, 22050, 2, 16) + chunk_le("LIST", std::string("INFO") + "INAM" + le(4, 4) + "abc" +
                                                                          std::string(1, '\0')) +
                          data(4000)),
         true, true},
        {"wav tag without its end", riff(fmt(1, 1, 22050, 2, 16) + chunk_le("LIST", std::string("INFOINAM") + le(9, 4) +
                                                                                         "abcdefgh") +
                                         data(4000)),
         false, false},
        {"wav loop count past its chunk", riff(fmt(1, 1, 22050, 2, 16) + chunk_le("smpl", std::string(28, '\0') +
                                                                                              le(1000, 4) + le(0, 4)) +
                                               data(4000)),
         false, false},
        {"wav ima adpcm 0 block align", riff(fmt(0x11, 1, 22050, 0, 4) + data(4000)), false, false},
        {"wav unknown coding", riff(fmt(0x55, 1, 22050, 1, 8) + data(4000)), false, false},
        {"wav without data", riff(fmt(1, 1, 22050, 2, 16)), false, false},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one .wav name; the names in the table serve only the failure messages.
        save("container.wav", c.bytes);
        EXPECT_EQ(audio::load_sfx("container.wav", 0, 1.0f), c.sfx ? 0 : -1);
        EXPECT_EQ(audio::load_music("container.wav", 0, 1.0f), c.music ? 0 : -1);
        // The sound is not measured. A file that was accepted only has to get through the mixer,
        // up to close().
        if (c.music) audio::music(0, false);
        if (c.sfx) audio::sfx(0);
    }
    close();
}

// The mixer converts a whole effect at once: one whose converted size would
// pass 64 MiB is refused before it is decoded. Music streams, so the same
// file loads as music.
TEST_F(Audio, EffectsLargerThanTheLimitOnceConvertedAreRefused) {
    struct {
        const char* name;
        std::string bytes;
        const char* why;  // empty: it loads
    } cases[] = {
        // 700,000 frames at 1,000 Hz are 61.7 MB of 22,050 Hz stereo; 800,000 are 70.6 MB.
        {"slow_fits.wav", riff(fmt(1, 1, 1000, 1, 8) + data(700000)), ""},
        {"slow.wav", riff(fmt(1, 1, 1000, 1, 8) + data(800000)), ": 67 MiB once converted, more than the 64 MiB an effect may take"},
        // 3,000 silence blocks of 65,536 samples at 3,921 Hz: nearly 14 hours.
        {"silence.voc", voc([] {
             // Rate byte 1 means 1,000,000 / (256 - 1) = 3,921 Hz, and a silence block stores its
             // length minus one, so 65535 is 65,536 samples. About 21 KB of file thus stand for
             // 4,217 MiB of sound, more than 32 bits can count, so the size has to be worked out
             // in a wider type.
             std::string b = block(1, std::string(1, (char)1) + std::string(1, '\0') + "x");
             for (int i = 0; i < 3000; i++) b += block(3, le(65535, 2) + std::string(1, (char)1));
             return b;
         }()),
         ": 4217 MiB once converted, more than the 64 MiB an effect may take"},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        save(c.name, c.bytes);
        test::LogCapture log;
        const bool fits = !*c.why;
        EXPECT_EQ(audio::load_sfx(c.name, -1, 1.0f), fits ? 0 : -1);
        if (fits) {
            // alen is the size in bytes after conversion, the same figure the limit applies to.
            EXPECT_LE(audio::_sfx_chunk(0)->alen, 64u << 20);
            // Gives back the roughly 59 MiB and leaves id 0 free again.
            audio::unload_sfx(0);
        } else {
            EXPECT_EQ(log.lines(), std::vector<std::string>{"ERR Couldn't load sfx file \"" + std::string(c.name) + "\"" + c.why});
        }
    }
    // The very file that was refused as an effect above.
    EXPECT_EQ(audio::load_music("slow.wav", 0, 1.0f), 0);
    close();
}

// ---- what music may be -------------------------------------------------------------------

namespace {

std::string fixture(const std::string& name) { return test::read_file(std::string(EMBER_FIXTURES) + "/" + name); }
std::string soundboard(const std::string& name) {
    return test::read_file(std::string(EMBER_SOURCES) + "/../../examples/soundboard/music/" + name);
}
// A literal would end at its first zero byte, so runs of zeros need the counted constructor.
std::string zeros(size_t n) { return std::string(n, '\0'); }
// A real module with its first bytes (the title) replaced.
std::string titled_mod(const std::string& title) {
    // Overwrites as many bytes as the new title has, so the length stays the same and the rest of
    // the module keeps its offsets, its own signature included.
    std::string m = soundboard("0.mod");
    return m.replace(0, title.size(), title);
}

} // namespace

// A piece must be one of the listed formats by its signature, and the format
// its extension names. Files whose signature is right go on to the mixer,
// which may still refuse them (a bare header plays nothing): those log the
// load line without a reason. Every refused piece leaves music(n) with a
// warning and nothing playing.
TEST_F(Audio, MusicMustBeAListedFormatNamedByItsExtension) {
    const std::string wav = riff(fmt(1, 1, 22050, 2, 16) + data(4000));
    // Only the marks are present, with no real packets behind them, so the engine's check passes
    // while the decoder may still give up.
    const std::string ogg = "OggS" + zeros(24) + "vorbis" + zeros(40);
    const std::string opus = "OggS" + zeros(24) + "OpusHead" + zeros(40);
    const std::string gus_patch = fixture("audio_hostile/music/0.mod");  // crashes the tracker library
    const std::string abc = fixture("audio_hostile/music/1.it");         // ABC notation
    const char* const unknown = ": not a music format the engine knows";
    const char* const mixed = ": a module that also reads as another format";
    // The empty string tells the loop below to accept either outcome of the load; it is tested by
    // its first character.
    const char* const passes = "";  // the mixer decides
    struct {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        // Each signature under its own extension.
        {"piece.wav", wav, passes},
        {"piece.ogg", ogg, passes},
        {"opus.ogg", opus, passes},  // an Ogg file may hold Opus
        {"piece.opus", opus, passes},
        {"piece.flac", "fLaC" + zeros(60), passes},
        {"tagged.mp3", "ID3\x04" + zeros(60), passes},
        {"frame.mp3", "\xFF\xFB\x90\x64" + zeros(60), passes},
        {"mpeg2.mp3", "\xFF\xF3\x90\x64" + zeros(60), passes},
        {"piece.mid", soundboard("1.mid"), passes},
        {"piece.mod", soundboard("0.mod"), passes},
        {"piece.xm", "Extended Module: " + zeros(60), passes},
        {"piece.it", "IMPM" + zeros(60), passes},
        {"piece.s3m", zeros(44) + "SCRM" + zeros(60), passes},
        {"upper.MOD", soundboard("0.mod"), passes},
        // A signature under another listed extension.
        {"wav.ogg", wav, ": WAV content in a .ogg file"},
        {"vorbis.opus", ogg, ": Ogg content in a .opus file"},
        {"mod.xm", soundboard("0.mod"), ": MOD content in a .xm file"},
        {"midi.mp3", soundboard("1.mid"), ": MIDI content in a .mp3 file"},
        {"aiff.wav", form("AIFF", comm(1, 2000, 16, 22050) + ssnd(4000)), ": AIFF content in a .wav file"},
        {"voc.wav", voc(block(1, std::string(1, (char)131) + zeros(1) + "tone")), ": VOC content in a .wav file"},
        // Extensions that are not music.
        {"piece.aiff", form("AIFF", comm(1, 2000, 16, 22050) + ssnd(4000)), ": .aiff is not a music extension"},
        {"piece.pat", gus_patch, ": .pat is not a music extension"},
        {"noextension", ogg, ": a music file needs an extension"},
        // Content the mixer would hand to the tracker library's other readers.
        {"patch.mod", gus_patch, unknown},
        {"patch.xm", gus_patch, unknown},
        {"tune.mod", abc, unknown},
        {"empty.ogg", "", unknown},
        {"short.ogg", "OggS", unknown},
        {"riff.wav", "RIFF" + zeros(4) + "RMID" + zeros(60), unknown},
        {"layer2.mp3", "\xFF\xFD\x90\x64" + zeros(60), unknown},
        {"text.mod", std::string(2000, 'a'), unknown},
        // Modules that carry a second format.
        {"patch_title.mod", titled_mod(std::string("GF1PATCH110\0ID#000002", 21)), mixed},
        {"abc_title.mod", titled_mod("X:1\nK:C\n"), mixed},
        {"packed_title.mod", titled_mod("ziRCONia"), mixed},
        {"midi_title.mod", titled_mod("MThd"), ": MIDI content in a .mod file"},
        {"scrm.mod", [] { std::string m = soundboard("0.mod"); return m.replace(44, 4, "SCRM"); }(), mixed},
        {"stm.s3m", zeros(20) + "!Scream!" + zeros(16) + "SCRM" + zeros(60), mixed},
    };
    open();
    // Depends on how the mixer was built, so the final check that a MIDI file loads is made only
    // when a decoder exists.
    const bool midi = Mix_HasMusicDecoder("MIDI");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        save(c.name, c.bytes);
        test::LogCapture log;
        const int id = audio::load_music(c.name, 0, 1.0f);
        const std::string refused = "ERR Couldn't load music file \"" + std::string(c.name) + "\"";
        if (*c.why) {
            EXPECT_EQ(id, -1);
            EXPECT_EQ(log.lines(), std::vector<std::string>{refused + c.why});
        } else {
            // Whichever way the mixer decides, exactly one line is expected. The size check is
            // fatal because that line is read next.
            ASSERT_EQ(log.lines().size(), 1u);
            const std::string line = log.lines()[0];
            EXPECT_TRUE(line == refused || line == "  . Loaded music #0 from file '" + std::string(c.name) + "'")
                << line;
        }
        // Unloading empties id 0, so that the next refused piece is again met by a table with
        // nothing to play.
        if (id == 0) {
            audio::unload_music(0);
            continue;
        }
        // Restarts the same log file, so the first capture must not be read after this point.
        test::LogCapture play;
        audio::music(0, true);
        EXPECT_EQ(play.lines(), std::vector<std::string>{" !! Tried to play inexistant music."});
        EXPECT_EQ(Mix_PlayingMusic(), 0);
    }
    // The real pieces did load.
    for (const char* name : {"piece.wav", "piece.mod", "upper.MOD"}) EXPECT_EQ(audio::load_music(name, 1, 1.0f), 1) << name;
    if (midi) {
        EXPECT_EQ(audio::load_music("piece.mid", 1, 1.0f), 1);
    }
    close();
}

// The files that crash or hang the mixer's decoders, under every music
// extension and as an effect.
TEST_F(Audio, HostileFilesAreRefusedUnderAnyName) {
    size_t count = 0;
    // The list comes from the engine itself, so an extension added there is covered without a
    // change here.
    const char* const* exts = audio::music_extensions(&count);
    open();
    for (const char* file : {"audio_hostile/music/0.mod", "audio_hostile/music/1.it", "audio_hostile/music/2.ogg"}) {
        const std::string bytes = fixture(file);
        for (size_t i = 0; i < count; i++) {
            const std::string name = std::string("hostile.") + exts[i];
            SCOPED_TRACE(file + std::string(" as ") + name);
            save(name, bytes);
            test::LogCapture log;
            EXPECT_EQ(audio::load_music(name, 0, 1.0f), -1);
            // Effects are judged by content, so the name changes nothing and the message stays the
            // same under each extension.
            EXPECT_EQ(audio::load_sfx(name, 0, 1.0f), -1);
            // The reasons show that the files were turned away by their signature, before a
            // decoder could open them.
            EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                       "ERR Couldn't load music file \"" + name + "\": not a music format the engine knows",
                                       "ERR Couldn't load sfx file \"" + name + "\": not a WAV, AIFF, 8SVX, VOC or Ogg file",
                                   }));
        }
    }
    close();
}

// MIDI playback reads no TiMidity configuration, nor instruments, from the
// working folder (the game's, when the engine runs one).
TEST_F(Audio, MidiReadsNothingFromTheGameFolder) {
    namespace fs = std::filesystem;
    // Clears what an earlier run left behind, so the folder holds only the files written here.
    fs::remove_all("midi_game");
    fs::create_directories("midi_game/music");
    // A configuration that would be noticed if used: it points the instrument search at the
    // working folder and names piano.pat for program 0.
    save("midi_game/timidity.cfg", "dir .\nbank 0\n0 piano.pat\n");
    save("midi_game/piano.pat", fixture("audio_hostile/music/0.mod"));
    save("midi_game/music/0.mid", soundboard("1.mid"));
    // Non-blocking, so that the read loop below ends once the queue is empty instead of waiting
    // for another event.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // Placed after the files are written, so the test's own writes are not reported. A folder
    // watch reports the folder's direct entries, which covers both files and the music folder but
    // not what lies inside it.
    ASSERT_GE(inotify_add_watch(watch, "midi_game", IN_OPEN), 0);
    ASSERT_EQ(chdir("midi_game"), 0);
    open();
    audio::load_game_sounds();
    audio::music(0, false);
    SDL_Delay(50);
    // Comes before leaving the folder, because the raw file's name is relative. This is the
    // fixture's close(), which hides the POSIX one, hence the :: on the call that closes the
    // watch.
    close();
    ASSERT_EQ(chdir(".."), 0);
    std::vector<std::string> opened;
    // The bytes are read through inotify_event pointers, so the buffer needs that type's
    // alignment.
    alignas(inotify_event) char events[4096];
    // Events vary in size: a fixed header and then len bytes of name, so each step adds both. An
    // event for the watched folder itself has no name and is left out.
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
        for (char* p = events; p < events + n; p += sizeof(inotify_event) + ((inotify_event*)p)->len)
            if (((inotify_event*)p)->len) opened.push_back(((inotify_event*)p)->name);
    ::close(watch);
    EXPECT_EQ(std::count(opened.begin(), opened.end(), "timidity.cfg"), 0);
    EXPECT_EQ(std::count(opened.begin(), opened.end(), "piano.pat"), 0);
    // Guards the two checks above: had the watch not worked, they would pass with nothing
    // recorded.
    EXPECT_EQ(std::count(opened.begin(), opened.end(), "music"), 1) << "the watch saw the music folder open";
}

// ---- open files ---------------------------------------------------------------------------

// Loaded music holds no file: more pieces than the process may open files
// load, and only the piece playing keeps its file open.
TEST_F(Audio, LoadedMusicKeepsNoFileOpen) {
    namespace fs = std::filesystem;
    fs::remove_all("many");
    fs::create_directories("many");
    // More than 1,024, the usual default limit on open files on Linux.
    const int pieces = 1100;
    for (int i = 0; i < pieces; i++) write_wav("many/" + std::to_string(i) + ".wav", __blip);
    open();
    // Counted after open(), so the descriptors audio itself holds are part of the baseline.
    const int before = open_files();
    // Fatal, so that a failure stops at the first piece instead of being reported for the
    // remaining ones too.
    for (int i = 0; i < pieces; i++) ASSERT_EQ(audio::load_music("many/" + std::to_string(i) + ".wav", i, 1.0f), i);
    EXPECT_EQ(open_files(), before);
    // The short piece may already have ended on a busy machine; its file stays
    // open until the next music call either way.
    audio::music(pieces - 1, false);
    EXPECT_EQ(open_files(), before + 1);
    for (int i = 0; i < 5000 && Mix_PlayingMusic(); i++) SDL_Delay(1);
    // The next piece plays silently: the output checked below is the first
    // piece's alone, however long the machine takes to reach the unload.
    audio::music_volume(0.0f);
    audio::music(7, true);  // replaces the finished piece: still one file
    EXPECT_EQ(open_files(), before + 1);
    audio::unload_music(7);  // stops it and closes its file
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    EXPECT_EQ(open_files(), before);
    output_t o = close();
    EXPECT_NEAR(o.sounding(), (int)__blip.size(), 2);
    // Full item and master volume leave the samples unscaled, so the peak must match exactly.
    EXPECT_EQ(o.peak_left(), peak_of(__blip));
    fs::remove_all("many");
}

// ---- the game's own sounds -------------------------------------------------------------

TEST_F(Audio, GameSoundsLoadByFileName) {
    namespace fs = std::filesystem;
    fs::remove_all("game");
    // The last entry is a folder with the name of an effect. It must be skipped, so no line for id
    // 9 is expected.
    for (const char* dir : {"game/sfx", "game/music", "game/sfx/9.wav"}) fs::create_directories(dir);
    // Written in the order 0, 12, 5, while the log must list 0, 5, 12. The upper-case .WAV must be
    // recognised as well.
    for (const char* f : {"game/sfx/0.wav", "game/sfx/12.wav", "game/sfx/5.wav", "game/music/1.wav", "game/music/2.WAV"})
        write_wav(f, __blip);
    // Both kinds under one id: the preferred kind wins (.wav for effects,
    // .ogg for music) even when the other one cannot be loaded.
    for (const char* f : {"game/sfx/5.ogg", "game/music/1.ogg", "game/sfx/01.wav", "game/sfx/-1.wav",
                          "game/sfx/x.wav", "game/sfx/3.txt", "game/sfx/99999999999.wav", "game/music/7.mp3"})
        std::ofstream(f) << "x";
    // load_game_sounds looks in the working folder, so the test moves there. The raw output and
    // the log are then written there too.
    ASSERT_EQ(chdir("game"), 0);
    open();
    test::LogCapture log;
    audio::load_game_sounds();
    // Taken before close(), which would add the shutdown line.
    auto lines = log.lines();
    close();
    ASSERT_EQ(chdir(".."), 0);
    // Effects come first, then music, each by number. Id 1 shows that a preferred file that fails
    // is not replaced by its .wav twin. Names such as 01, -1, x and 99999999999, which is too
    // large for an int, are passed over without a message.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "  . Loaded sfx #0 from file 'sfx/0.wav'",
                         "  . Loaded sfx #5 from file 'sfx/5.wav'",
                         "  . Loaded sfx #12 from file 'sfx/12.wav'",
                         "ERR Couldn't load music file \"music/1.ogg\": not a music format the engine knows",
                         "  . Loaded music #2 from file 'music/2.WAV'",
                         "ERR Couldn't load music file \"music/7.mp3\": not a music format the engine knows",
                     }));
}

TEST_F(Audio, GameSoundsWithoutFoldersLoadNothing) {
    namespace fs = std::filesystem;
    fs::remove_all("empty_game");
    fs::create_directories("empty_game");
    ASSERT_EQ(chdir("empty_game"), 0);
    open();
    test::LogCapture log;
    audio::load_game_sounds();
    // Missing folders are normal for a game without sounds, so not even a warning may appear.
    // Checked before close(), which logs a line of its own.
    EXPECT_TRUE(log.lines().empty());
    close();
    ASSERT_EQ(chdir(".."), 0);
}

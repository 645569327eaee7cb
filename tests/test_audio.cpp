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
#include <unistd.h>

using namespace ember;

// The mixed output goes to a raw file (signed 16-bit stereo at 22,050 Hz),
// written a little faster than real time.
static const bool __disk_driver = [] {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    return true;
}();

namespace {

const double PI = 3.14159265358979;

// A mono 16-bit PCM WAV file at 22,050 Hz.
void write_wav(const std::string& path, const std::vector<int16_t>& samples) {
    std::string w;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) w += (char)(v >> (8 * i)); };
    auto u16 = [&](uint16_t v) { w += (char)v; w += (char)(v >> 8); };
    uint32_t bytes = (uint32_t)samples.size() * 2;
    w += "RIFF"; u32(36 + bytes); w += "WAVEfmt "; u32(16);
    u16(1); u16(1); u32(22050); u32(44100); u16(2); u16(16);
    w += "data"; u32(bytes);
    for (int16_t s : samples) u16((uint16_t)s);
    std::ofstream(path, std::ios::binary) << w;
}

std::vector<int16_t> sine(int frames, double hz, double amplitude) {
    std::vector<int16_t> s(frames);
    for (int i = 0; i < frames; i++) s[i] = (int16_t)std::lround(amplitude * std::sin(2 * PI * hz * i / 22050.0));
    return s;
}

int16_t peak_of(const std::vector<int16_t>& s) {
    int16_t p = 0;
    for (int16_t v : s) p = std::max<int16_t>(p, (int16_t)std::abs(v));
    return p;
}

struct output_t {
    std::vector<int16_t> left, right;
    int peak_left() const { return peak_of(left); }
    int peak_right() const { return peak_of(right); }
    // Frames from the first to the last sounding one.
    int sounding() const {
        int first = -1, last = -1;
        for (size_t i = 0; i < left.size(); i++)
            if (left[i] || right[i]) { if (first < 0) first = (int)i; last = (int)i; }
        return first < 0 ? 0 : last - first + 1;
    }
    // Sounding stretches separated by at least `gap` silent frames.
    std::vector<output_t> bursts(int gap = 200) const {
        std::vector<output_t> out;
        int silent = gap;
        for (size_t i = 0; i < left.size(); i++) {
            bool on = left[i] || right[i];
            if (on && silent >= gap) out.emplace_back();
            silent = on ? 0 : silent + 1;
            if (!out.empty() && silent < gap) {
                out.back().left.push_back(left[i]);
                out.back().right.push_back(right[i]);
            }
        }
        for (output_t& b : out)
            while (!b.left.back() && !b.right.back()) { b.left.pop_back(); b.right.pop_back(); }
        return out;
    }
};

class Audio : public ::testing::Test {
protected:
    // Starts audio with the device writing to a file named after the test.
    void open() {
        out_ = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".raw";
        for (char& c : out_) if (c == '/') c = '_';
        setenv("SDL_DISKAUDIOFILE", out_.c_str(), 1);
        audio::init_audio(1.0f, 1.0f);
    }
    output_t close() {
        audio::shutdown_audio();
        std::string raw = test::read_file(out_);
        output_t o;
        for (size_t i = 0; i + 3 < raw.size(); i += 4) {
            o.left.push_back((int16_t)((uint8_t)raw[i] | (uint8_t)raw[i + 1] << 8));
            o.right.push_back((int16_t)((uint8_t)raw[i + 2] | (uint8_t)raw[i + 3] << 8));
        }
        return o;
    }
    // Lets every channel finish, then some silence pass.
    static void drain() {
        for (int i = 0; i < 5000 && Mix_Playing(-1); i++) SDL_Delay(1);
        SDL_Delay(30);
    }
    std::string out_;
};

// Shared sound files for every test.
const std::vector<int16_t> __tone = sine(2205, 440, 16000);  // 0.1 s
const std::vector<int16_t> __blip = sine(1102, 880, 12000);  // 0.05 s
const bool __files = [] {
    write_wav("tone.wav", __tone);
    write_wav("blip.wav", __blip);
    write_wav("long.wav", sine(22050, 220, 8000));
    std::ofstream("noise.wav", std::ios::binary) << "this is not a sound";
    return true;
}();

} // namespace

// ---- output ------------------------------------------------------------------------

TEST_F(Audio, SfxFollowsItemAndMasterVolume) {
    open();
    int id = audio::load_sfx("tone.wav", -1, 0.5f);
    ASSERT_EQ(id, 0);
    EXPECT_EQ(Mix_VolumeChunk(audio::_sfx_chunk(id), -1), 64);
    audio::sfx(id);
    drain();
    audio::sfx_volume(0.3f);
    EXPECT_EQ(Mix_VolumeChunk(audio::_sfx_chunk(id), -1), 19);
    audio::sfx(id);
    drain();
    audio::sfx_volume(0.0f);
    audio::sfx(id);
    drain();
    output_t o = close();

    // The mixer scales each sample by volume / 128, truncated.
    auto bursts = o.bursts();
    ASSERT_EQ(bursts.size(), 2u);
    EXPECT_EQ(bursts[0].peak_left(), peak_of(__tone) * 64 / 128);
    EXPECT_EQ(bursts[0].peak_right(), peak_of(__tone) * 64 / 128);
    EXPECT_EQ(bursts[1].peak_left(), peak_of(__tone) * 19 / 128);
    EXPECT_EQ(bursts[1].left, bursts[1].right);
    EXPECT_NEAR((int)bursts[0].left.size(), (int)__tone.size(), 3);
}

TEST_F(Audio, MasterVolumeReachesEveryLoadedEffect) {
    open();
    audio::sfx_volume(0.5f);
    audio::load_sfx("tone.wav", 0, 1.0f);
    audio::load_sfx("blip.wav", 1, 0.25f);
    audio::load_sfx("tone.wav", 7, 0.8f);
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
        int16_t degrees;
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
        EXPECT_EQ(Mix_Playing(-1), 1);
        drain();
        output_t played = close();

        open();
        id = audio::load_sfx("tone.wav", -1, 1.0f);
        int channel = Mix_GroupAvailable(-1);
        Mix_SetPosition(channel, c.degrees, c.distance_byte);
        Mix_PlayChannel(channel, audio::_sfx_chunk(id), 0);
        drain();
        output_t expected = close();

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
    for (int i = 0; i < 5000 && Mix_PlayingMusic(); i++) SDL_Delay(1);
    output_t once = close();
    EXPECT_NEAR(once.sounding(), (int)__blip.size(), 2);
    EXPECT_NEAR(once.peak_left(), peak_of(__blip) * 64 / 128, 1);

    open();
    audio::load_music("blip.wav", 3, 1.0f);
    audio::music(3, true);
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
    audio::music(1, true);
    EXPECT_EQ(Mix_VolumeMusic(-1), 64);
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
    EXPECT_EQ(audio::load_music("blip.wav", 2, 1.0f), 2);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    close();
}

TEST_F(Audio, FailedLoadsKeepTheTable) {
    open();
    audio::load_sfx("tone.wav", 0, 1.0f);
    audio::load_music("tone.wav", 0, 1.0f);
    Mix_Chunk* chunk = audio::_sfx_chunk(0);
    Mix_Music* music = audio::_music_stream(0);
    test::LogCapture log;
    EXPECT_EQ(audio::load_sfx("missing.wav", 0, 1.0f), -1);
    EXPECT_EQ(audio::load_sfx("noise.wav", -1, 1.0f), -1);
    EXPECT_EQ(audio::load_music("missing.ogg", 0, 1.0f), -1);
    EXPECT_EQ(audio::load_music("noise.wav", -1, 1.0f), -1);
    EXPECT_EQ(audio::_sfx_chunk(0), chunk);
    EXPECT_EQ(audio::_music_stream(0), music);
    EXPECT_EQ(audio::_sfx_chunk(1), nullptr);
    EXPECT_EQ(audio::_music_stream(1), nullptr);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "ERR Couldn't load sfx file \"missing.wav\"",
                               "ERR Couldn't load sfx file \"noise.wav\"",
                               "ERR Couldn't load music file \"missing.ogg\"",
                               "ERR Couldn't load music file \"noise.wav\"",
                           }));
    close();
}

TEST_F(Audio, MissingIdsWarn) {
    open();
    audio::load_sfx("tone.wav", 0, 1.0f);
    audio::load_music("tone.wav", 0, 1.0f);
    struct {
        void (*call)();
        const char* line;
    } cases[] = {
        {[] { audio::sfx(1); }, " !! Tried to play inexistant sfx."},
        {[] { audio::sfx(-1, 0.5f, 0.5f); }, " !! Tried to play inexistant sfx."},
        {[] { audio::music(1, true); }, " !! Tried to play inexistant music."},
        {[] { audio::unload_sfx(1); }, " !! Tried to unload inexistant sfx."},
        {[] { audio::unload_music(1); }, " !! Tried to unload inexistant music."},
    };
    for (auto c : cases) {
        test::LogCapture log;
        c.call();
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
        EXPECT_EQ(Mix_Playing(-1), 0);
        EXPECT_EQ(Mix_PlayingMusic(), 0);
    }
    EXPECT_NE(audio::_sfx_chunk(0), nullptr);
    EXPECT_NE(audio::_music_stream(0), nullptr);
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
        EXPECT_EQ(audio::sfx_volume(), c.stored) << c.in;
        EXPECT_EQ(audio::music_volume(), c.stored) << c.in;
        EXPECT_EQ(Mix_VolumeChunk(audio::_sfx_chunk(0), -1), (int)(c.stored * 128.0f)) << c.in;
    }
    close();
}

TEST_F(Audio, StartAndStopMessages) {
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

TEST_F(Audio, FailedOpenIsLoggedAndLaterCallsFailQuietly) {
    setenv("SDL_DISKAUDIOFILE", "no/such/folder/out.raw", 1);
    test::LogCapture log;
    audio::init_audio(1.0f, 1.0f);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("ERR Could not initialize SDL_Mixer: ", 0), 0u) << lines[0];
    EXPECT_GT(lines[0].size(), std::string("ERR Could not initialize SDL_Mixer: ").size());
    EXPECT_EQ(lines[1], "  . Audio system initialized.");
    EXPECT_EQ(audio::load_sfx("tone.wav", -1, 1.0f), -1);
    audio::sfx(0);
    audio::sfx(0, 0.5f, 0.5f);
    audio::music(0, false);
    audio::sfx_volume(0.5f);
    audio::music_volume(0.5f);
    EXPECT_EQ(audio::sfx_volume(), 0.5f);
    audio::shutdown_audio();
    EXPECT_EQ(log.lines().back(), "  . Audio system shut down.");
}

// ---- the game's own sounds -------------------------------------------------------------

TEST_F(Audio, GameSoundsLoadByFileName) {
    namespace fs = std::filesystem;
    fs::remove_all("game");
    for (const char* dir : {"game/sfx", "game/music", "game/sfx/9.wav"}) fs::create_directories(dir);
    for (const char* f : {"game/sfx/0.wav", "game/sfx/12.wav", "game/sfx/5.wav", "game/music/1.wav", "game/music/2.WAV"})
        write_wav(f, __blip);
    // Both kinds under one id: the preferred kind wins (.wav for effects,
    // .ogg for music) even when the other one cannot be loaded.
    for (const char* f : {"game/sfx/5.ogg", "game/music/1.ogg", "game/sfx/01.wav", "game/sfx/-1.wav",
                          "game/sfx/x.wav", "game/sfx/3.txt", "game/sfx/99999999999.wav", "game/music/7.mp3"})
        std::ofstream(f) << "x";
    ASSERT_EQ(chdir("game"), 0);
    open();
    test::LogCapture log;
    audio::load_game_sounds();
    auto lines = log.lines();
    close();
    ASSERT_EQ(chdir(".."), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "  . Loaded sfx #0 from file 'sfx/0.wav'",
                         "  . Loaded sfx #5 from file 'sfx/5.wav'",
                         "  . Loaded sfx #12 from file 'sfx/12.wav'",
                         "ERR Couldn't load music file \"music/1.ogg\"",
                         "  . Loaded music #2 from file 'music/2.WAV'",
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
    EXPECT_TRUE(log.lines().empty());
    close();
    ASSERT_EQ(chdir(".."), 0);
}

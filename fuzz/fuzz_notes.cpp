// Note reader: any text must give notes within the length cap whose
// rendering fills exactly its frames, with every problem reported in a few
// texts, or be refused whole. The first byte picks the voice's wave so each
// is exercised. The same text (split at its first ';' into two voices) makes
// a song, refused exactly when a voice's notes are; its player, asked for
// blocks of odd sizes, ends when the song does.
#include "ember/synth.h"
#include "ember/synth_internal.h"
#include "fuzz_common.h"

#include <algorithm>
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ember;
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const synth::notes_t notes = synth::read_notes(text);
    FUZZ_CHECK(notes.error.empty() || (notes.events.empty() && notes.problems.empty()));
    FUZZ_CHECK(notes.seconds >= 0 && notes.seconds <= synth::max_seconds + 1e-9);
    FUZZ_CHECK(notes.problems.size() <= 8);
    double sum = 0;
    for (const synth::event_t& ev : notes.events) {
        FUZZ_CHECK(!ev.steps.empty());
        FUZZ_CHECK(ev.level >= 0 && ev.level <= 1);
        for (const synth::step_t& st : ev.steps) FUZZ_CHECK(st.seconds >= 0 && st.freq >= 0 && st.freq < 20000);
        sum += ev.seconds();
    }
    FUZZ_CHECK(std::abs(sum - notes.seconds) < 1e-6);

    synth::params_t voice;
    voice.wave = (synth::wave_t)(data[0] % 5);
    voice.attack = (data[0] >> 3) * 0.01f;
    voice.decay = 0.05f;
    const int rate = 8000;  // small, so long strings stay quick
    const std::vector<int16_t> pcm = synth::render(voice, notes, rate);
    FUZZ_CHECK(pcm.size() == std::max<size_t>(1, (size_t)std::llround(notes.seconds * rate)));

    const size_t split = text.find(';');
    synth::song_t song;
    song.voices.push_back({voice, text.substr(0, split)});
    if (split != std::string::npos) song.voices.push_back({synth::params_t{}, text.substr(split + 1)});
    song.loop = data[0] & 1;
    std::vector<std::string> problems;
    std::string error;
    const auto made = synth::_make_song(song, problems, error);
    bool refused = false, sounding = false;
    for (const synth::song_voice_t& v : song.voices) {
        const synth::notes_t n = synth::read_notes(v.notes);
        refused = refused || !n.error.empty();
        for (const synth::event_t& ev : n.events) sounding = sounding || ev.steps[0].freq > 0;
    }
    FUZZ_CHECK(!made == !error.empty());
    // An effect stops at 10 s, a song does not: what sounds in the one sounds in the other.
    FUZZ_CHECK(refused ? error.find("voice ") == 0 : !sounding || made != nullptr);
    if (!made) return 0;
    const double seconds = synth::_seconds(*made);
    FUZZ_CHECK(seconds > 0);
    // Up to two seconds, then as much again past a short song's end.
    const size_t frames = std::min<size_t>(2 * rate, (size_t)std::llround(seconds * rate)) + rate / 10;
    auto player = synth::_play(made, rate, false);
    std::vector<int16_t> block(frames);
    size_t at = 0, step = 1 + data[0] % 97;
    bool going = true;
    while (at < frames) {
        const size_t n = std::min(step, frames - at);
        going = player->fill(block.data() + at, n);
        at += n;
        step = step * 7 % 1009 + 1;
    }
    FUZZ_CHECK(going == (song.loop != 0 || std::llround(seconds * rate) > (long long)frames));
    return 0;
}

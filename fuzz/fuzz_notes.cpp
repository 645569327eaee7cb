// Note reader: any text must give notes within the length cap whose
// rendering fills exactly its frames, with every problem reported in a few
// texts. The first byte picks the voice's wave so each is exercised.
#include "ember/synth.h"
#include "fuzz_common.h"

#include <algorithm>
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ember;
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const synth::notes_t notes = synth::read_notes(text);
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
    return 0;
}

// Sound files: any file is loaded as a sound effect, and as a music piece
// under every music extension. It must be refused or load and play; an effect
// never takes more than the 64 MiB limit once converted, and a piece that
// loads has the signature of the format its extension names.
#include "fuzz_common.h"

#include "ember/audio.h"

#include <SDL_mixer.h>

#include <cstdio>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ember;
    fuzz::start_engine();
    // Effects are judged by their content alone.
    std::string path = fuzz::input_file("audio");
    const std::string stem = path.substr(0, path.rfind('.'));
    path = stem + ".snd";
    if (!fuzz::write_input(path, data, size)) return 0;
    if (audio::load_sfx(path, 0, 1.0f) == 0) {
        FUZZ_CHECK(audio::_sfx_chunk(0)->alen <= 64u << 20);
        audio::sfx(0, 0.5f, 0.25f);
        audio::unload_sfx(0);
    }

    size_t count = 0;
    const char* const* exts = audio::music_extensions(&count);
    for (size_t i = 0; i < count; i++) {
        const std::string named = stem + "." + exts[i];
        if (std::rename(path.c_str(), named.c_str()) != 0) break;
        path = named;
        if (audio::load_music(path, 0, 1.0f) != 0) continue;
        const std::string ext = exts[i];
        auto has = [&](size_t at, const char* sig) {
            const size_t n = std::strlen(sig);
            return size >= 12 && at + n <= size && !std::memcmp(data + at, sig, n);
        };
        const bool layer3 = size >= 12 && data[0] == 0xFF && (data[1] & 0xE6) == 0xE2;
        if (ext == "wav") FUZZ_CHECK(has(0, "RIFF") && has(8, "WAVE"));
        if (ext == "ogg") FUZZ_CHECK(has(0, "OggS"));
        if (ext == "opus") FUZZ_CHECK(has(0, "OggS") && has(28, "OpusHead"));
        if (ext == "flac") FUZZ_CHECK(has(0, "fLaC"));
        if (ext == "mp3") FUZZ_CHECK(has(0, "ID3") || layer3);
        if (ext == "mid") FUZZ_CHECK(has(0, "MThd"));
        if (ext == "xm") FUZZ_CHECK(has(0, "Extended Module: "));
        if (ext == "it") FUZZ_CHECK(has(0, "IMPM"));
        if (ext == "s3m") FUZZ_CHECK(has(44, "SCRM"));
        if (ext == "mod") FUZZ_CHECK(size >= 1084);
        audio::music(0, false);
        audio::unload_music(0);
    }
    unlink(path.c_str());
    return 0;
}

// Sound files: any file is loaded as a music piece and as a sound effect. It
// must be refused or load and play; an effect never takes more than the
// 64 MiB limit once converted.
#include "fuzz_common.h"

#include "ember/audio.h"

#include <SDL_mixer.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ember;
    fuzz::start_engine();
    // The loaders judge a file by its content, never by its name.
    std::string path = fuzz::input_file("audio");
    path = path.substr(0, path.rfind('.')) + ".snd";
    if (!fuzz::write_input(path, data, size)) return 0;

    if (audio::load_music(path, 0, 1.0f) == 0) {
        audio::music(0, false);
        audio::unload_music(0);
    }
    if (audio::load_sfx(path, 0, 1.0f) == 0) {
        FUZZ_CHECK(audio::_sfx_chunk(0)->alen <= 64u << 20);
        audio::sfx(0, 0.5f, 0.25f);
        audio::unload_sfx(0);
    }
    unlink(path.c_str());
    return 0;
}

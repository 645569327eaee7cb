// Sound files judged by their content before the mixer sees them: the
// format by signature, and the headers whose numbers the mixer trusts. No SDL
// here, so the checks build and run anywhere (fuzzers, tools).
#pragma once
#include <cstddef>
#include <string>

namespace ember::audio {

// What a sound file holds, judged by its content before the mixer sees it.
struct _sound_info_t {
    const char* kind = "";  // its format by signature (see _content_kind), "" when unknown
    bool checked = false;   // a WAV, AIFF, 8SVX or VOC header the engine has read
    double seconds = 0;     // for those: how long it plays at most
};

// An effect must be a WAV, AIFF, 8SVX or VOC file with a sane header (info
// tells how long it plays at most) or an Ogg stream, whatever its name. False,
// with the reason after a colon in why, for anything else; why stays empty
// for a file that cannot be opened or a header the mixer must not see.
bool _check_sound(const std::string& path, _sound_info_t& info, std::string& why);
// A music piece's content must be the format its extension names (an .ogg
// file may hold Opus too) and, for WAV, have a sane header; false, with the
// reason as for _check_sound, for anything else.
bool _check_music(const std::string& path, std::string& why);

} // namespace ember::audio

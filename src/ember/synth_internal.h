// Building blocks of songs for tests and benchmarks: a song read and checked
// without the mixer, and its player, the streaming path music(id) runs.
#pragma once
#include "ember/audio.h"
#include "ember/synth.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ember::synth {

class _song_t;

// Reads and checks a song as newsong does: null, with error set, when it
// cannot be played; what was clamped or skipped is added to problems.
std::shared_ptr<const _song_t> _make_song(const song_t& song, std::vector<std::string>& problems, std::string& error);

// A player of the song as music(id) starts one: mono samples at rate, the
// voices mixed, asked for in blocks of any size.
std::unique_ptr<audio::player_t> _play(const std::shared_ptr<const _song_t>& song, int rate, bool loop);

// frames samples of the song from its start, through a player asked for
// block frames at a time.
std::vector<int16_t> _render(const std::shared_ptr<const _song_t>& song, int rate, size_t frames, bool loop,
                             size_t block = 512);

double _seconds(const _song_t& song);    // one pass, to the end of its longest voice
double _loop_from(const _song_t& song);  // where a loop starts again

// The song stored as music id; null when id holds a file or nothing.
std::shared_ptr<const _song_t> _song(int id);

} // namespace ember::synth

// Recording and replaying a play session (a host feature). A recording keeps
// everything that reaches the game from outside, frame by frame: the
// keyboard, the mouse and the controllers as the input pass takes them, typed text, window
// resizes, every reading of the millisecond clock, the calendar at start and
// the random seed, with a checksum of each presented screen. Replaying feeds
// it back instead of the devices and the clock, as fast as the machine
// allows, and stops at the first frame whose screen differs.
//
// File layout (all integers little-endian; "varint" is LEB128, unsigned,
// at most 5 bytes; "zigzag" maps signed to unsigned varints):
//   header: "EMBERREC" (8 bytes), version u16 (2; 1 is read too), reserved u16 (0),
//           calendar i64 (seconds since 1970 at start), seed u32,
//           script checksum u32, config.txt checksum u32 (CRC-32, 0: none)
//   frames, until the end of the file, each:
//     varint n, then n varint clock readings, each the difference to the
//       reading before it (modulo 2^32; the first of the file from 0)
//     flags u8: 1 keys, 2 mouse buttons, 4 mouse position, 8 wheel, 16 text,
//       32 resizes, 64 controllers (bit 128 is 0)
//     keys:      varint n, n varint scancodes whose state flipped
//     buttons:   varint over-window buttons, varint desktop buttons
//     position:  zigzag x, y (screen pixels), zigzag x, y (desktop, from the
//                main window's top left; version 1: the desktop's)
//     wheel:     f32 x, f32 y (the wheel is 0 in frames without the flag)
//     text:      varint n, then n times varint length and the bytes
//     resizes:   varint n, then n times varint window id, zigzag w, zigzag h
//     controllers: varint n (at most 64), then per open controller, by rising
//       id: varint id, u8 parts: 1 a game controller, 2 buttons, 4 axes,
//       8 hats, 16 standard buttons, 32 standard axes follow (64 and 128 are
//       0); each part against the same controller in the frame before (all
//       0 when it was not open then):
//       buttons: varint n (at most 1024), n bits, 8 to a byte, lowest first
//       axes: varint n (at most 1024), n zigzag differences
//       hats: varint n (at most 1024), n bytes
//       standard buttons: varint, bit b for SDL_GameControllerButton b
//       standard axes: 6 zigzag differences, by SDL_GameControllerAxis
//     screen checksum u32 (CRC-32 of the screen bytes and presented colours)
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace ember::replay {

constexpr uint16_t version = 2;  // also reads version 1

// Both take over the clock, the calendar and the input pass; call them before
// the engine starts, in the game folder. False, with the reason in *why and
// nothing taken over, when the file cannot be written or read, or holds no
// whole, sound recording of this version.
bool record(const std::string& path, std::string* why);
bool replay(const std::string& path, std::string* why);

// Checks a recording held in memory as replay() does; its frame count in *frames.
bool check(const uint8_t* data, size_t size, std::string* why, uint64_t* frames = nullptr);

// After the engine has started: seeds the random numbers; a replay warns when
// the script or config.txt differ from the recorded ones.
void engine_started();

// A frame is one input pass: a recording writes it out as the pass ends; a
// replay checks the screen just presented ("replay diverged at frame N" when
// it differs) and feeds the frame's input. After a frame step, frame() tells
// how the replay stands: going on, at the end of the recording (the last
// recorded frame was fed), or diverged (the screen is the differing one).
enum result_t { go_on, ended, diverged };
result_t frame();
uint64_t frames_done();  // frames recorded or replayed so far

// Closes the file and gives the clock and the input pass back.
void stop();

bool recording();
bool replaying();

} // namespace ember::replay

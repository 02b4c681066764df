// The run file: a recorded run as bytes, for the best run kept beside the
// save, the upload to the score server and the runs it hands out.
//
// Version 1, little-endian, all of it:
//   "VBRUN" 1                                  magic and version (6 bytes)
//   start: random (i32), the sun's scaleX, scaleY, speedX, speedY (f32
//     bits), frameCounter, jumpTimer, duckTimer, animCounter, onGround
//     (i32), mouseX, mouseY (i16)              (44 bytes)
//   outcome: frames (u32), endedBy (u8: 1 hit, 99 Escape), birdsShot,
//     birdsMissed, objectsPassed, total, final random (i32)   (25 bytes)
//   input, until every frame is told:
//     a byte below 0x80: held directions in its low 4 bits (1 up, 2 down,
//       4 left, 8 right), then a varint count of frames held so, no shot
//     a byte 0x80 + held: one frame with a shot, then the mouse's x and y
//       as zigzag varints
// So a frame costs at most 7 bytes (a shot at the far corner of 16 bits):
// an hour, the longest run the format takes, at most 1.5 MB. Real play
// runs to about 1 KiB a minute.
#pragma once
#include <cstddef>
#include <string>

#include "game/play/recording.h"

namespace scores {

inline constexpr std::size_t kRunHeaderBytes = 6 + 44 + 25;
inline constexpr std::size_t kMaxRunFileBytes = kRunHeaderBytes + std::size_t(play::kMaxRunFrames) * 7;

std::string EncodeRun(const play::RunRecording& run);
// False with a one-line reason for anything but a whole, well-formed run
// file: wrong magic or version, cut short, trailing bytes, counts that do
// not add up to the frames, a frame count of 0 or past the bound, values
// no game can start from
bool DecodeRun(const std::string& bytes, play::RunRecording& run, std::string& error);

} // namespace scores

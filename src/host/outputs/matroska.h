// The least Matroska stream that carries raw 4:2:0 frames with their own
// time stamps down a pipe to ffmpeg: a header with one uncompressed video
// track, then one cluster per frame. Time stamps let a run leave out frames
// that repeat the one before, so the encoder never sees them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host::matroska {

// Time stamps count microseconds.
inline constexpr uint64_t kTicksPerSecond = 1'000'000;

// The stream's start: EBML header, segment of unknown length, the track.
std::vector<uint8_t> Header(int width, int height);

// What precedes a frame of frameBytes bytes shown at time `micros`.
std::vector<uint8_t> FrameHeader(uint64_t micros, size_t frameBytes);

}  // namespace host::matroska

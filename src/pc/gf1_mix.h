// The GF1's innermost work: one voice's interpolated samples, at one gain,
// added into the stereo mix. Kept apart from the card's registers and time
// so that a vector version can stand next to the plain one and be checked
// against it bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::gf1_mix {

inline constexpr uint32_t kDramBytes = 1u << 20;
inline constexpr uint32_t kAddressMask = kDramBytes - 1;
// Bytes past the end of the card's memory that a vector load may touch;
// they stay zero and no sample ever reads them.
inline constexpr size_t kDramPadding = 16;

// The 8-bit sample at a 20.9 position, interpolated with the next byte
// (scaled by 512).
inline int64_t SampleAt(const uint8_t* dram, uint32_t position) {
  const uint32_t address = (position >> 9) & kAddressMask;
  const int frac = static_cast<int>(position & 511);
  const int a = static_cast<int8_t>(dram[address]);
  const int b = static_cast<int8_t>(dram[(address + 1) & kAddressMask]);
  return a * 512 + (b - a) * frac;
}

// Adds `count` frames of a voice into interleaved stereo `out`: the sample
// at the position times the Q26 gains (truncated toward minus infinity), the
// position moving by `delta` between frames without reaching a loop limit.
// Gains are below 2^31. Returns the position after the last frame.
uint32_t MixRun(int32_t* out, const uint8_t* dram, uint32_t position, int32_t delta, uint64_t count,
                int64_t gainLeft, int64_t gainRight);

// The plain version, which MixRun must match exactly.
uint32_t MixRunScalar(int32_t* out, const uint8_t* dram, uint32_t position, int32_t delta, uint64_t count,
                      int64_t gainLeft, int64_t gainRight);

// The mix as 16-bit samples, held within their range.
void ClampToPcm(const int32_t* mix, int16_t* pcm, size_t samples);

}  // namespace pc::gf1_mix

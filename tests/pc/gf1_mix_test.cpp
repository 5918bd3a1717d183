// The vector mixing run against the plain one, bit for bit, over positions,
// steps both ways, run lengths around the vector width, gains up to the
// card's loudest and gains of many significant bits, and runs at the top of
// the card's memory.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pc/gf1_mix.h"

namespace {

using namespace pc::gf1_mix;

TEST(Gf1Mix, VectorRunsMatchThePlainOnes) {
  std::mt19937 random(7);
  std::vector<uint8_t> dram(kDramBytes + kDramPadding, 0);
  for (uint32_t i = 0; i < kDramBytes; ++i) dram[i] = static_cast<uint8_t>(random());
  // Full scale both ways at the loudest gain the card makes (Q24 level x 3).
  const int64_t loudest = int64_t{511} << 15;
  dram[1000] = 0x80, dram[1001] = 0x7F, dram[1002] = 0x80;
  const struct {
    uint32_t position;
    int32_t delta;
  } starts[] = {
      {1000u << 9, 1 << 9},                      // one byte a frame over the extremes
      {(1000u << 9) + 511, 37},                  // a fraction near 1
      {12345u << 9 | 100, 3 * 512 + 17},         // several bytes a frame
      {(500000u << 9) + 3, -(2 * 512 + 5)},      // backwards
      {(600000u << 9) + 7, -300},                // backwards below a byte a frame
      {(123456u << 9) + 400, 363},               // the highest note's step
      {(kDramBytes - 40) << 9, 1 << 8},          // up to the last byte: plain loads
      {(kDramBytes - 2) << 9 | 511, 0},          // standing on the second-last byte
      {7u << 9, 0},                              // standing still
  };
  for (const auto& start : starts) {
    for (uint64_t count : {0u, 1u, 7u, 8u, 9u, 16u, 31u, 64u}) {
      const int64_t last = int64_t{start.position} + int64_t{start.delta} * static_cast<int64_t>(count);
      if (last < 0 || last >= int64_t{kDramBytes} << 9) continue;
      for (const auto& [left, right] : {std::pair<int64_t, int64_t>{loudest * 3, 0}, {1, 3 * 256},
                                        {12345678, 45678901}, {loudest * 3, loudest * 3},
                                        {int64_t{32767} << 11, 65535}}) {
        std::vector<int32_t> expected(2 * count + 2, 11), actual(2 * count + 2, 11);
        const uint32_t plainEnd = MixRunScalar(expected.data(), dram.data(), start.position, start.delta, count, left, right);
        const uint32_t end = MixRun(actual.data(), dram.data(), start.position, start.delta, count, left, right);
        EXPECT_EQ(end, plainEnd);
        EXPECT_EQ(actual, expected) << "position " << start.position << " delta " << start.delta << " count " << count
                                    << " gains " << left << ", " << right;
      }
    }
  }
}

TEST(Gf1Mix, PcmIsTheMixHeldInRange) {
  const std::vector<int32_t> mix = {0, 1, -1, 32767, 32768, -32768, -32769, 1 << 30, -(1 << 30), 12345, -23456,
                                    70000, -70000, 5, 6, 7, 8, 9, 10};
  std::vector<int16_t> pcm(mix.size());
  pc::gf1_mix::ClampToPcm(mix.data(), pcm.data(), mix.size());
  const std::vector<int16_t> expected = {0, 1, -1, 32767, 32767, -32768, -32768, 32767, -32768, 12345, -23456,
                                         32767, -32768, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(pcm, expected);
}

}  // namespace

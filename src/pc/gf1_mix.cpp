#include "pc/gf1_mix.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VEXOR_GF1_AVX2 1
#endif

namespace pc::gf1_mix {

uint32_t MixRunScalar(int32_t* out, const uint8_t* dram, uint32_t position, int32_t delta, uint64_t count,
                      int64_t gainLeft, int64_t gainRight) {
  for (uint64_t i = 0; i < count; ++i) {
    const int64_t sample = SampleAt(dram, position);
    out[2 * i] += static_cast<int32_t>((sample * gainLeft) >> 26);
    out[2 * i + 1] += static_cast<int32_t>((sample * gainRight) >> 26);
    position = static_cast<uint32_t>(static_cast<int32_t>(position) + delta);
  }
  return position;
}

#ifdef VEXOR_GF1_AVX2
namespace {

// The card's gains are a few significant bits times a power of two: 3 x
// (256 + mantissa) << exponent. Such a gain g = factor << shift lets the
// product stay in 32 bits: (sample x g) >> 26 == (sample x factor) >> (26 -
// shift) exactly, the sample being within 2^16 and the factor below 2^15.
struct ShortGain {
  int32_t factor;
  int32_t shift;  // right shift after the multiply
};
bool Shorten(int64_t gain, ShortGain& out) {
  if (gain <= 0) {
    out = {0, 0};
    return gain == 0;
  }
  const int zeros = std::min(__builtin_ctzll(static_cast<uint64_t>(gain)), 26);
  const int64_t factor = gain >> zeros;
  if (factor >= (int64_t{1} << 15)) return false;
  out = {static_cast<int32_t>(factor), 26 - zeros};
  return true;
}

// Scaling in 32 bits: the eight samples spread to stereo pairs in frame
// order, one multiply and one shift per four frames.
struct Scale32 {
  __m256i factors, shifts;
  __attribute__((target("avx2"))) Scale32(ShortGain left, ShortGain right)
      : factors(_mm256_setr_epi32(left.factor, right.factor, left.factor, right.factor, left.factor, right.factor,
                                  left.factor, right.factor)),
        shifts(_mm256_setr_epi32(left.shift, right.shift, left.shift, right.shift, left.shift, right.shift,
                                 left.shift, right.shift)) {}
  __attribute__((target("avx2"))) void operator()(__m256i sample, __m256i& first, __m256i& second) const {
    const __m256i pairsLow = _mm256_permutevar8x32_epi32(sample, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
    const __m256i pairsHigh = _mm256_permutevar8x32_epi32(sample, _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7));
    first = _mm256_srav_epi32(_mm256_mullo_epi32(pairsLow, factors), shifts);
    second = _mm256_srav_epi32(_mm256_mullo_epi32(pairsHigh, factors), shifts);
  }
};

// Scaling of any gain below 2^31 in 64 bits. AVX2 has no 64-bit arithmetic
// shift: the product (below 2^47 either way) is lifted by 2^50, shifted
// logically, and the lift's 2^24 taken off again, which floors exactly.
struct Scale64 {
  __m256i left, right;
  __attribute__((target("avx2"))) Scale64(int64_t gainLeft, int64_t gainRight)
      : left(_mm256_set1_epi64x(gainLeft)), right(_mm256_set1_epi64x(gainRight)) {}
  __attribute__((target("avx2"))) static __m256i Scale(__m256i sample, __m256i gain) {
    const __m256i lift = _mm256_set1_epi64x(int64_t{1} << 50);
    const __m256i even = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(sample, gain), lift), 26);
    const __m256i odd = _mm256_srli_epi64(
        _mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(sample, 32), gain), lift), 26);
    const __m256i both = _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
    return _mm256_sub_epi32(both, _mm256_set1_epi32(1 << 24));
  }
  __attribute__((target("avx2"))) void operator()(__m256i sample, __m256i& first, __m256i& second) const {
    const __m256i l = Scale(sample, left);
    const __m256i r = Scale(sample, right);
    const __m256i low = _mm256_unpacklo_epi32(l, r);   // frames 0 1 | 4 5
    const __m256i high = _mm256_unpackhi_epi32(l, r);  // frames 2 3 | 6 7
    first = _mm256_permute2x128_si256(low, high, 0x20);
    second = _mm256_permute2x128_si256(low, high, 0x31);
  }
};

// Eight frames at a time; returns the frames done (a multiple of eight).
template <typename Scaler>
__attribute__((target("avx2"))) uint64_t MixRunAvx2(int32_t* out, const uint8_t* dram, uint32_t position,
                                                    int32_t delta, uint64_t count, Scaler scale) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i pos = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(position)),
                                 _mm256_mullo_epi32(lanes, _mm256_set1_epi32(delta)));
  const __m256i advance = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(delta) * 8u));
  const __m256i fraction = _mm256_set1_epi32(511);
  uint64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i address = _mm256_srli_epi32(pos, 9);
    const uint32_t first = position + static_cast<uint32_t>(delta) * static_cast<uint32_t>(i);
    const uint32_t last = first + static_cast<uint32_t>(delta) * 7u;
    const uint32_t base = std::min(first, last) >> 9;
    __m256i a, b;
    if ((std::max(first, last) >> 9) - base < 8) {
      // The eight frames lie within eight bytes, as at every note pitch a
      // module plays: two loads and a lane shuffle fetch them all.
      const __m256i index = _mm256_sub_epi32(address, _mm256_set1_epi32(static_cast<int32_t>(base)));
      a = _mm256_permutevar8x32_epi32(
          _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dram + base))), index);
      b = _mm256_permutevar8x32_epi32(
          _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dram + base + 1))), index);
    } else {
      // Each frame's byte and the next, fetched as one 16-bit word.
      uint32_t p = first;
      int32_t words[8];
      for (int k = 0; k < 8; ++k) {
        uint16_t word;
        std::memcpy(&word, dram + (p >> 9), 2);
        words[k] = word;
        p += static_cast<uint32_t>(delta);
      }
      const __m256i bytes =
          _mm256_setr_epi32(words[0], words[1], words[2], words[3], words[4], words[5], words[6], words[7]);
      a = _mm256_srai_epi32(_mm256_slli_epi32(bytes, 24), 24);
      b = _mm256_srai_epi32(_mm256_slli_epi32(bytes, 16), 24);
    }
    const __m256i sample = _mm256_add_epi32(_mm256_slli_epi32(a, 9),
                                            _mm256_mullo_epi32(_mm256_sub_epi32(b, a), _mm256_and_si256(pos, fraction)));
    __m256i firstFour, lastFour;
    scale(sample, firstFour, lastFour);
    auto* o = reinterpret_cast<__m256i*>(out + 2 * i);
    _mm256_storeu_si256(o, _mm256_add_epi32(_mm256_loadu_si256(o), firstFour));
    _mm256_storeu_si256(o + 1, _mm256_add_epi32(_mm256_loadu_si256(o + 1), lastFour));
    pos = _mm256_add_epi32(pos, advance);
  }
  return i;
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");

}  // namespace
#endif

uint32_t MixRun(int32_t* out, const uint8_t* dram, uint32_t position, int32_t delta, uint64_t count,
                int64_t gainLeft, int64_t gainRight) {
#ifdef VEXOR_GF1_AVX2
  // The vector loads take the next byte without wrapping at the top of
  // memory: runs that reach the last byte go the plain way.
  const auto last = static_cast<uint32_t>(static_cast<int64_t>(position) + static_cast<int64_t>(delta) *
                                                                                static_cast<int64_t>(count ? count - 1 : 0));
  if (kHaveAvx2 && count >= 8 && (std::max(position, last) >> 9) < kDramBytes - 1) {
    ShortGain left, right;
    const uint64_t done = Shorten(gainLeft, left) && Shorten(gainRight, right)
                              ? MixRunAvx2(out, dram, position, delta, count, Scale32(left, right))
                              : MixRunAvx2(out, dram, position, delta, count, Scale64(gainLeft, gainRight));
    position += static_cast<uint32_t>(delta) * static_cast<uint32_t>(done);
    return MixRunScalar(out + 2 * done, dram, position, delta, count - done, gainLeft, gainRight);
  }
#endif
  return MixRunScalar(out, dram, position, delta, count, gainLeft, gainRight);
}

void ClampToPcm(const int32_t* mix, int16_t* pcm, size_t samples) {
  size_t i = 0;
#ifdef VEXOR_GF1_AVX2
  // SSE2, which every x86-64 has: the saturating pack is the clamp.
  for (; i + 8 <= samples; i += 8) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + i + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pcm + i), _mm_packs_epi32(low, high));
  }
#endif
  for (; i < samples; ++i) pcm[i] = static_cast<int16_t>(std::clamp(mix[i], -32768, 32767));
}

}  // namespace pc::gf1_mix

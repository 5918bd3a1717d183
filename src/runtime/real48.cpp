#include "runtime/real48.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

// Internally every operation works on a 48-bit value W: the 40-bit
// significand (leading 1 explicit, bit 47) followed by an 8-bit guard byte.
// The stored mantissa is the significand without its leading 1.

namespace {

constexpr int kBias = 129;
constexpr int kMaxExponent = 255;
constexpr uint64_t kLeadingOne = uint64_t{1} << 39;           // significand top bit
constexpr uint64_t kMantissaMask = kLeadingOne - 1;           // 39 stored bits
constexpr uint64_t kWorkTop = uint64_t{1} << 47;              // W top bit
constexpr uint64_t kWorkCarry = uint64_t{1} << 48;            // carry out of W

}  // namespace

// Builds a result from a normalised 48-bit W (bit 47 set) and an exponent
// that may lie outside 1..255: adds half a unit (80h), keeps a carry out of
// the top by moving the exponent up, drops the guard byte. Results below the
// smallest exponent are 0; results above the largest saturate to the largest
// magnitude (the show never gets there).
Real48 Real48::Pack(bool negative, int exponent, uint64_t work) {
  work += 0x80;
  if (work & kWorkCarry) {
    work = kWorkTop;
    ++exponent;
  }
  if (exponent < 1) return Real48{};
  Real48 r;
  r.negative_ = negative;
  if (exponent > kMaxExponent) {
    r.exponent_ = kMaxExponent;
    r.mantissa_ = kMantissaMask;
    return r;
  }
  r.exponent_ = static_cast<uint8_t>(exponent);
  r.mantissa_ = (work >> 8) & kMantissaMask;
  return r;
}

uint64_t Real48::Significand() const { return kLeadingOne | mantissa_; }

Real48 Real48::FromInt(int32_t value) {
  if (value == 0) return Real48{};
  const bool negative = value < 0;
  uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(value))
                                : static_cast<uint64_t>(value);
  // Place the top set bit at bit 39; at most 32 bits, so this is exact.
  const int places = std::countl_zero(magnitude) - 24;  // to bring the top bit to bit 39
  magnitude <<= places;
  const int exponent = kBias + 39 - places;
  Real48 r;
  r.negative_ = negative;
  r.exponent_ = static_cast<uint8_t>(exponent);
  r.mantissa_ = magnitude & kMantissaMask;
  return r;
}

Real48 Real48::FromLongDouble(long double value) {
  if (value == 0.0L || std::isnan(value)) return Real48{};
  const bool negative = std::signbit(value);
  if (std::isinf(value)) return Pack(negative, kMaxExponent + 1, kWorkTop);
  int binaryExponent = 0;
  // frexp gives a fraction in [0.5, 1); scale it to a 64-bit integer, which
  // holds a long double significand exactly on x86 and more than enough
  // bits elsewhere.
  const long double fraction = std::frexp(std::fabs(value), &binaryExponent);
  const auto bits = static_cast<uint64_t>(std::ldexp(fraction, 64));  // bit 63 set
  // The top 48 bits are a working value with its guard byte: Pack rounds it.
  return Pack(negative, binaryExponent - 1 + kBias, bits >> 16);
}

Real48 Real48::Nearest(double value) { return FromLongDouble(value); }

Real48 Real48::FromBytes(const std::array<uint8_t, 6>& bytes) {
  Real48 r;
  if (bytes[0] == 0) return r;  // exponent 0 is zero whatever else is stored
  r.exponent_ = bytes[0];
  uint64_t mantissa = 0;
  for (int i = 5; i >= 1; --i) mantissa = (mantissa << 8) | bytes[i];
  r.negative_ = (bytes[5] & 0x80) != 0;
  r.mantissa_ = mantissa & kMantissaMask;
  return r;
}

std::array<uint8_t, 6> Real48::Bytes() const {
  std::array<uint8_t, 6> bytes{};
  bytes[0] = exponent_;
  uint64_t mantissa = mantissa_;
  for (int i = 1; i <= 5; ++i) {
    bytes[i] = static_cast<uint8_t>(mantissa & 0xFF);
    mantissa >>= 8;
  }
  if (negative_) bytes[5] = static_cast<uint8_t>(bytes[5] | 0x80);
  return bytes;
}

std::array<uint16_t, 3> Real48::Words() const {
  const auto b = Bytes();
  return {static_cast<uint16_t>(b[0] | (b[1] << 8)), static_cast<uint16_t>(b[2] | (b[3] << 8)),
          static_cast<uint16_t>(b[4] | (b[5] << 8))};
}

Real48 Real48::FromWords(const std::array<uint16_t, 3>& words) {
  std::array<uint8_t, 6> b{};
  for (int i = 0; i < 3; ++i) {
    b[2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
    b[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
  }
  return FromBytes(b);
}

Real48 Real48::operator-() const {
  Real48 r = *this;
  if (!IsZero()) r.negative_ = !r.negative_;
  return r;
}

Real48 operator+(Real48 a, Real48 b) {
  if (a.IsZero()) return b;
  if (b.IsZero()) return a;
  if (a.exponent_ < b.exponent_) std::swap(a, b);  // a is the larger exponent
  const int shift = a.exponent_ - b.exponent_;
  if (shift >= 41) return a;

  const uint64_t large = a.Significand() << 8;
  const uint64_t small = (b.Significand() << 8) >> shift;  // bits below the guard byte are lost
  int exponent = a.exponent_;

  if (a.negative_ == b.negative_) {
    uint64_t sum = large + small;
    if (sum & kWorkCarry) {
      sum >>= 1;
      ++exponent;
    }
    return Real48::Pack(a.negative_, exponent, sum);
  }

  // Different signs: the larger magnitude decides the sign.
  bool negative = a.negative_;
  uint64_t difference;
  if (large >= small) {
    difference = large - small;
  } else {
    difference = small - large;
    negative = b.negative_;
  }
  if (difference == 0) return Real48{};
  const int places = std::countl_zero(difference) - 16;  // to bring the top bit to bit 47
  exponent -= places;
  if (exponent <= 0) return Real48{};
  difference <<= places;
  return Real48::Pack(negative, exponent, difference);
}

Real48 operator-(Real48 a, Real48 b) { return a + (-b); }

Real48 operator*(Real48 a, Real48 b) {
  if (a.IsZero() || b.IsZero()) return Real48{};
  // Top 48 bits of the exact 80-bit product, from two 60-bit partial
  // products (the second factor split into 20-bit halves).
  const uint64_t x = a.Significand();
  const uint64_t y = b.Significand();
  const uint64_t high = x * (y >> 20);
  const uint64_t low = x * (y & 0xFFFFF);
  uint64_t top = (high >> 12) + ((((high & 0xFFF) << 20) + low) >> 32);
  // Both significands lie in [1, 2): the product lies in [1, 4). With its
  // top bit set it is in [2, 4) and the exponent is one above the plain sum.
  int exponent = a.exponent_ + b.exponent_ - kBias + 1;
  if (!(top & kWorkTop)) {
    top <<= 1;
    --exponent;
  }
  return Real48::Pack(a.negative_ != b.negative_, exponent, top);
}

Real48 operator/(Real48 a, Real48 b) {
  const bool negative = a.negative_ != b.negative_;
  if (b.IsZero()) {
    // Not reached by the show; the largest magnitude keeps the sign sensible.
    if (a.IsZero()) return Real48{};
    Real48 r;
    r.negative_ = negative;
    r.exponent_ = kMaxExponent;
    r.mantissa_ = kMantissaMask;
    return r;
  }
  if (a.IsZero()) return Real48{};
  // 42 quotient bits floor(x * 2^41 / y), the first of them 1 when x >= y:
  // the same bits a restoring division produces, taken in two long steps.
  const uint64_t x = a.Significand();
  const uint64_t y = b.Significand();
  const uint64_t first = (x << 21) / y;
  const uint64_t rest = (x << 21) % y;
  uint64_t quotient = (first << 20) | ((rest << 20) / y);
  int exponent = a.exponent_ - b.exponent_ + kBias;
  quotient <<= 6;  // 42 bits at the top of the 48-bit work value
  if (!(quotient & kWorkTop)) {
    quotient <<= 1;
    --exponent;
  }
  return Real48::Pack(negative, exponent, quotient);
}

bool operator==(Real48 a, Real48 b) {
  if (a.IsZero() || b.IsZero()) return a.IsZero() && b.IsZero();
  return a.exponent_ == b.exponent_ && a.mantissa_ == b.mantissa_ && a.negative_ == b.negative_;
}

bool operator<(Real48 a, Real48 b) {
  if (a.IsZero()) return !b.IsZero() && !b.negative_;
  if (b.IsZero()) return a.negative_;
  if (a.negative_ != b.negative_) return a.negative_;
  const bool magnitudeLess =
      a.exponent_ != b.exponent_ ? a.exponent_ < b.exponent_ : a.mantissa_ < b.mantissa_;
  const bool magnitudeEqual = a.exponent_ == b.exponent_ && a.mantissa_ == b.mantissa_;
  if (magnitudeEqual) return false;
  return a.negative_ ? !magnitudeLess : magnitudeLess;
}

namespace {

// Clamps a magnitude with its sign into int32 (values beyond do not occur
// in the show).
int32_t ClampToInt32(bool negative, uint64_t magnitude) {
  constexpr uint64_t kMaxPositive = std::numeric_limits<int32_t>::max();
  if (negative) {
    if (magnitude > kMaxPositive + 1) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(-static_cast<int64_t>(magnitude));
  }
  if (magnitude > kMaxPositive) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(magnitude);
}

}  // namespace

// The value is Significand() / 2^fractionBits with fractionBits = 168 - e.
int32_t Real48::ToInteger(bool nearest) const {
  if (IsZero()) return 0;
  const int fractionBits = kBias + 39 - exponent_;
  if (fractionBits <= 0) {
    if (fractionBits < -24) return ClampToInt32(negative_, uint64_t{1} << 63);
    return ClampToInt32(negative_, Significand() << -fractionBits);
  }
  if (fractionBits > 40) return 0;  // below one half
  const uint64_t half = nearest ? uint64_t{1} << (fractionBits - 1) : 0;
  return ClampToInt32(negative_, (Significand() + half) >> fractionBits);
}

int32_t Real48::Round() const { return ToInteger(true); }
int32_t Real48::Trunc() const { return ToInteger(false); }

double Real48::ToDouble() const {
  if (IsZero()) return 0.0;
  const double magnitude =
      std::ldexp(static_cast<double>(Significand()), exponent_ - kBias - 39);
  return negative_ ? -magnitude : magnitude;
}

long double Real48::ToLongDouble() const {
  if (IsZero()) return 0.0L;
  const long double magnitude =
      std::ldexp(static_cast<long double>(Significand()), exponent_ - kBias - 39);
  return negative_ ? -magnitude : magnitude;
}

std::string Real48::ToString() const {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", ToDouble());
  return text;
}

Real48 Sin(Real48 x) { return Real48::FromLongDouble(std::sin(x.ToLongDouble())); }
Real48 Cos(Real48 x) { return Real48::FromLongDouble(std::cos(x.ToLongDouble())); }

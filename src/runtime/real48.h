// The 6-byte software real of the show's fades and scalings: an 8-bit
// exponent biased by 129 (0 means zero), a 39-bit mantissa with an implicit
// leading 1, and a sign bit. Every operation rounds exactly as the original
// run time did (48-bit working significand with an 8-bit guard byte, ties
// away from zero, no sticky bit), so loops that stop on a threshold run the
// same number of times as on the real machine.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class Real48 {
 public:
  constexpr Real48() = default;
  // Exact conversions from integers.
  static Real48 FromInt(int32_t value);
  // The 6-byte real nearest to a decimal constant written in the program
  // (for example Nearest(0.1) is 0.10000000000002274).
  static Real48 Nearest(double value);
  // The 6-byte real nearest to value (halves away from zero); 0 below the
  // smallest magnitude, the largest magnitude above the largest.
  static Real48 FromLongDouble(long double value);
  // From and to the stored six bytes (byte 0 exponent, bytes 1..5 mantissa
  // least significant first, bit 7 of byte 5 the sign).
  static Real48 FromBytes(const std::array<uint8_t, 6>& bytes);
  std::array<uint8_t, 6> Bytes() const;
  // The same six bytes as the three 16-bit words the program keeps in
  // registers (low byte first in each word).
  static Real48 FromWords(const std::array<uint16_t, 3>& words);
  std::array<uint16_t, 3> Words() const;

  // Results beyond the largest magnitude, and division by zero, give the
  // largest magnitude with the result's sign; the show never produces them.
  friend Real48 operator+(Real48 a, Real48 b);
  friend Real48 operator-(Real48 a, Real48 b);
  friend Real48 operator*(Real48 a, Real48 b);
  friend Real48 operator/(Real48 a, Real48 b);
  Real48 operator-() const;
  Real48& operator+=(Real48 b) { return *this = *this + b; }
  Real48& operator-=(Real48 b) { return *this = *this - b; }
  Real48& operator*=(Real48 b) { return *this = *this * b; }
  Real48& operator/=(Real48 b) { return *this = *this / b; }

  friend bool operator==(Real48 a, Real48 b);
  friend bool operator<(Real48 a, Real48 b);
  friend bool operator>(Real48 a, Real48 b) { return b < a; }
  friend bool operator<=(Real48 a, Real48 b) { return !(b < a); }
  friend bool operator>=(Real48 a, Real48 b) { return !(a < b); }

  // Nearest integer, halves away from zero; towards zero.
  int32_t Round() const;
  int32_t Trunc() const;

  // Exact value as a double where it fits (for tests and tools only).
  double ToDouble() const;
  long double ToLongDouble() const;
  std::string ToString() const;  // 17 significant digits

  bool IsZero() const { return exponent_ == 0; }

 private:
  static Real48 Pack(bool negative, int exponent, uint64_t work);
  // Round (nearest, halves away from zero) or Trunc (towards zero).
  int32_t ToInteger(bool nearest) const;
  uint64_t Significand() const;  // 40 bits, leading 1 explicit

  uint8_t exponent_ = 0;     // biased by 129; 0 is the value 0
  uint64_t mantissa_ = 0;    // 39 bits, without the leading 1
  bool negative_ = false;
};

Real48 Sin(Real48 x);
Real48 Cos(Real48 x);

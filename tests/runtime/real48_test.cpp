#include "runtime/real48.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

__extension__ typedef unsigned __int128 U128;

// A real from its fields: biased exponent, 39-bit mantissa, sign.
Real48 Make(bool negative, int exponent, uint64_t mantissa) {
  std::array<uint8_t, 6> b{};
  b[0] = static_cast<uint8_t>(exponent);
  for (int i = 1; i <= 5; ++i) {
    b[i] = static_cast<uint8_t>(mantissa & 0xFF);
    mantissa >>= 8;
  }
  b[5] = static_cast<uint8_t>((b[5] & 0x7F) | (negative ? 0x80 : 0));
  return Real48::FromBytes(b);
}

// Values that are exact in both formats.
Real48 R(double value) { return Real48::Nearest(value); }
Real48 Pow2(int power) { return Make(false, 129 + power, 0); }

// Correct rounding, halves away from zero, of (sign) n * 2^e: the reference
// the operations are checked against where the run time rounds exactly.
// (Bits below n can only matter on an exact half, which rounds up anyway.)
Real48 RoundExact(bool negative, U128 n, int e) {
  if (n == 0) return Real48{};
  int top = 127;
  while (!((n >> top) & 1)) --top;
  int shift = top - 39;  // keep 40 bits
  U128 significand;
  if (shift > 0) {
    significand = n >> shift;
    const U128 rest = n & ((U128{1} << shift) - 1);
    const U128 half = U128{1} << (shift - 1);
    if (rest >= half) ++significand;
  } else {
    significand = n << -shift;
  }
  int exponent = e + shift + 39 + 129;
  if (significand >> 40) {
    significand >>= 1;
    ++exponent;
  }
  if (exponent < 1) return Real48{};
  return Make(negative, exponent, static_cast<uint64_t>(significand) & ((uint64_t{1} << 39) - 1));
}

uint64_t SignificandOf(Real48 r) {
  const auto b = r.Bytes();
  uint64_t m = 0;
  for (int i = 5; i >= 1; --i) m = (m << 8) | b[i];
  return (m & ((uint64_t{1} << 39) - 1)) | (uint64_t{1} << 39);
}
int ExponentOf(Real48 r) { return r.Bytes()[0]; }
bool NegativeOf(Real48 r) { return (r.Bytes()[5] & 0x80) != 0; }

// ---------------------------------------------------------------------------
// Storage and constants

TEST(Real48Storage, BytesAndWordsLayout) {
  // 1.0: exponent 81h, mantissa 0. -1.5: top mantissa bit and the sign.
  EXPECT_EQ(R(1.0).Bytes(), (std::array<uint8_t, 6>{0x81, 0, 0, 0, 0, 0}));
  EXPECT_EQ(R(-1.5).Bytes(), (std::array<uint8_t, 6>{0x81, 0, 0, 0, 0, 0xC0}));
  EXPECT_EQ(R(-1.5).Words(), (std::array<uint16_t, 3>{0x0081, 0x0000, 0xC000}));
  EXPECT_EQ(Real48::FromWords({0x0081, 0, 0xC000}), R(-1.5));
  EXPECT_EQ(R(0.1).Bytes(), (std::array<uint8_t, 6>{0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}));
  // Exponent 0 is zero whatever the other bytes say.
  const Real48 junk = Real48::FromBytes({0, 0x12, 0x34, 0x56, 0x78, 0x9A});
  EXPECT_TRUE(junk.IsZero());
  EXPECT_EQ(junk, Real48{});
  EXPECT_EQ(junk.Bytes(), (std::array<uint8_t, 6>{}));
  // Round trip of an arbitrary pattern.
  const std::array<uint8_t, 6> pattern{0x93, 0x01, 0x23, 0x45, 0x67, 0x89};
  EXPECT_EQ(Real48::FromBytes(pattern).Bytes(), pattern);
}

TEST(Real48Storage, NearestGivesTheProgramsConstants) {
  struct Case {
    double decimal;
    double stored;  // the run time's value, as printed
    bool roundedUp;
  };
  const Case cases[] = {
      {0.005, 0.005000000000002558, true}, {0.01, 0.010000000000005116, true},
      {0.06, 0.060000000000002274, true},  {0.1, 0.10000000000002274, true},
      {1.7, 1.7000000000007276, true},     {6.8, 6.80000000000291, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.decimal);
    const Real48 r = Real48::Nearest(c.decimal);
    // Neighbouring reals are 2^-39 apart relatively; the printed value is
    // good to 16 digits.
    EXPECT_NEAR(r.ToDouble(), c.stored, c.stored * 1e-15);
    EXPECT_EQ(r.ToDouble() > c.decimal, c.roundedUp);
    EXPECT_EQ(Real48::Nearest(-c.decimal), -r);
  }
  for (double exact : {0.5, 1.0, 2.0, 8.5, 13.5, 22.25, 160.5, -100.5}) {
    EXPECT_EQ(Real48::Nearest(exact).ToDouble(), exact);
  }
  EXPECT_EQ(Real48::Nearest(0.005).ToString(), "0.005000000000002558");
}

TEST(Real48Storage, NearestRoundsHalvesAwayAndFlushesTinyValues) {
  const double ulp = std::ldexp(1.0, -39);
  EXPECT_EQ(Real48::Nearest(1.0 + ulp / 2).ToDouble(), 1.0 + ulp);
  EXPECT_EQ(Real48::Nearest(1.0 + ulp / 2 - ulp / 1024).ToDouble(), 1.0);
  EXPECT_EQ(Real48::Nearest(-(1.0 + ulp / 2)).ToDouble(), -(1.0 + ulp));
  // 2 - 2^-40 rounds up out of the significand into the next exponent.
  EXPECT_EQ(Real48::Nearest(2.0 - ulp / 2), R(2.0));
  EXPECT_TRUE(Real48::Nearest(std::ldexp(1.0, -129)).IsZero());
  EXPECT_EQ(Real48::Nearest(std::ldexp(1.0, -128)).ToDouble(), std::ldexp(1.0, -128));
}

TEST(Real48Conversion, FromIntIsExact) {
  for (int32_t v : {0, 1, -1, 2, 3, 255, -160, 32767, -32768, 65535, 1000000007,
                    INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE(v);
    const Real48 r = Real48::FromInt(v);
    EXPECT_EQ(r.ToDouble(), static_cast<double>(v));
    EXPECT_EQ(r.Round(), v);
    EXPECT_EQ(r.Trunc(), v);
  }
}

TEST(Real48Conversion, RoundAndTrunc) {
  struct Case {
    double value;
    int32_t round, trunc;
  };
  const Case cases[] = {
      {2.5, 3, 2},      {-2.5, -3, -2},    {0.49999, 0, 0},   {-0.49999, 0, 0},
      {0.5, 1, 0},      {-0.5, -1, 0},     {0.99, 1, 0},      {1.5, 2, 1},
      {-797.5, -798, -797},                {480.49999999, 480, 480},
      {std::ldexp(1.0, -100), 0, 0},       {1.0 - std::ldexp(1.0, -40), 1, 0},
      {0.5 - std::ldexp(1.0, -41), 0, 0},  {549755813887.5, INT32_MAX, INT32_MAX},
      {-2147483648.0, INT32_MIN, INT32_MIN},
      {-1e30, INT32_MIN, INT32_MIN},       {1e30, INT32_MAX, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const Real48 r = Real48::Nearest(c.value);
    EXPECT_EQ(r.Round(), c.round);
    EXPECT_EQ(r.Trunc(), c.trunc);
  }
}

// ---------------------------------------------------------------------------
// Addition and subtraction

TEST(Real48Add, AccumulationsStopWhereTheRunTimeDid) {
  // Ten additions of 0.1 pass 1.0 (in double they stay below it).
  Real48 sum;
  for (int i = 1; i <= 10; ++i) {
    sum += Real48::Nearest(0.1);
    EXPECT_EQ(sum >= R(1.0), i == 10) << i;
  }
  EXPECT_NEAR(sum.ToDouble(), 1.000000000001819, 1e-15);

  sum = Real48{};
  for (int i = 1; i <= 100; ++i) {
    sum += Real48::Nearest(0.01);
    EXPECT_EQ(sum >= R(1.0), i == 100) << i;
  }
  EXPECT_NEAR(sum.ToDouble(), 1.000000000016371, 1e-15);

  Real48 scale = R(1.0);
  for (int i = 1; i <= 200; ++i) {
    scale -= Real48::Nearest(0.005);
    EXPECT_EQ(scale < Real48{}, i == 200) << i;
  }
  EXPECT_NEAR(scale.ToDouble(), -1.9e-11, 0.05e-11);
}

TEST(Real48Add, TrickyCases) {
  const double ulp = std::ldexp(1.0, -39);  // one unit at 1.0
  const double maxSig = 2.0 - ulp;
  struct Case {
    const char* what;
    Real48 a, b;
    double sum;
  };
  const Case cases[] = {
      {"2^-41 below: larger unchanged", R(1.0), Pow2(-41), 1.0},
      {"2^-41 below, almost 2^-40: still unchanged", R(1.0), R(std::ldexp(maxSig, -41)), 1.0},
      {"negative 2^-41 below: unchanged", R(1.0), -Pow2(-41), 1.0},
      {"2^-40 below is a guard tie: rounds away", R(1.0), Pow2(-40), 1.0 + ulp},
      {"tie rounds away for negatives too", R(-1.0), -Pow2(-40), -1.0 - ulp},
      {"subtracting 2^-40 is exact", R(1.0), -Pow2(-40), 1.0 - ulp / 2},
      {"carry out of the top in the sum", R(maxSig), R(maxSig), 2 * maxSig},
      {"carry shifts a tie into the guard", R(1.0 + ulp), R(1.0), 2.0 + 2 * ulp},
      {"carry out of the top in the rounding", R(maxSig), Pow2(-40), 2.0},
      {"cancellation to zero", Real48::Nearest(0.1), -Real48::Nearest(0.1), 0.0},
      {"cancellation to one unit", R(1.0 + ulp), R(-1.0), ulp},
      {"sign of the larger: 1 - 3", R(1.0), R(-3.0), -2.0},
      {"sign of the larger: -1 + 3", R(-1.0), R(3.0), 2.0},
      {"sign of the larger, equal exponents", R(-1.25), R(1.5), 0.25},
      {"zero operand", Real48{}, R(-7.0), -7.0},
      {"exponent underflow to zero", R(std::ldexp(1.5, -128)), R(-std::ldexp(1.0, -128)), 0.0},
      {"smallest minus nothing", R(std::ldexp(1.0, -128)), Real48{}, std::ldexp(1.0, -128)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Real48 sum = c.a + c.b;
    EXPECT_EQ(sum.ToDouble(), c.sum);
    EXPECT_EQ((c.b + c.a).ToDouble(), c.sum);  // commutative
    EXPECT_EQ((c.a - (-c.b)).ToDouble(), c.sum);
    if (c.sum == 0.0) {
      EXPECT_EQ(sum.Bytes(), (std::array<uint8_t, 6>{}));  // no negative zero
    }
  }
}

TEST(Real48Add, ShiftedOutBitsAreLostWithoutASticky) {
  // b = (1 + 2^-30 + 2^-39) * 2^-10: shifted by 10 places its last bit
  // leaves the guard byte. 1.5 - b then sits exactly on a guard tie and
  // rounds up, one unit above the correctly rounded difference.
  const Real48 b = Make(false, 129 - 10, (uint64_t{1} << 9) | 1);
  const double unit = std::ldexp(1.0, -39);
  const double exact = 1.5 - b.ToDouble();  // exact in double
  EXPECT_EQ((R(1.5) - b).ToDouble(), 1.5 - std::ldexp(1.0, -10));
  EXPECT_EQ(Real48::Nearest(exact).ToDouble(), 1.5 - std::ldexp(1.0, -10) - unit);
}

// Where no bits leave the guard byte, addition and subtraction round exactly;
// same-sign sums round exactly at any distance.
TEST(Real48Add, MatchesCorrectRoundingWhereNothingIsLost) {
  std::mt19937_64 random(48);
  for (int i = 0; i < 20000; ++i) {
    const bool sameSign = (i & 1) != 0;
    const int ea = 100 + static_cast<int>(random() % 60);
    const int d = static_cast<int>(random() % (sameSign ? 45 : 9));
    const bool negA = (random() & 1) != 0;
    const bool negB = sameSign ? negA : !negA;
    const uint64_t ma = random() & ((uint64_t{1} << 39) - 1);
    const uint64_t mb = random() & ((uint64_t{1} << 39) - 1);
    const Real48 a = Make(negA, ea, ma);
    const Real48 b = Make(negB, ea - d, mb);
    // Exact: a and b as integers times 2^(eb - 168), with a shifted up by d.
    const U128 sa = (U128{SignificandOf(a)} << d);
    const U128 sb = SignificandOf(b);
    const int e = ea - d - 168;
    Real48 expected;
    if (negA == negB) {
      expected = RoundExact(negA, sa + sb, e);
    } else if (sa >= sb) {
      expected = RoundExact(negA, sa - sb, e);
    } else {
      expected = RoundExact(negB, sb - sa, e);
    }
    ASSERT_EQ(a + b, expected) << a.ToString() << " + " << b.ToString();
  }
}

// ---------------------------------------------------------------------------
// Multiplication and division

TEST(Real48Mul, Cases) {
  const double ulp = std::ldexp(1.0, -39);
  struct Case {
    const char* what;
    Real48 a, b;
    double product;
  };
  const Case cases[] = {
      {"one times one", R(1.0), R(1.0), 1.0},
      {"product above 2", R(1.5), R(1.5), 2.25},
      {"integers", R(-2.0), R(3.0), -6.0},
      {"two negatives", R(-2.0), R(-3.0), 6.0},
      {"zero", Real48{}, R(5.0), 0.0},
      {"exact tie rounds away", R(1.0 + std::ldexp(1.0, -20)), R(1.0 + std::ldexp(1.0, -20)),
       1.0 + std::ldexp(1.0, -19) + ulp},
      {"tie rounds away when negative", R(-(1.0 + std::ldexp(1.0, -20))),
       R(1.0 + std::ldexp(1.0, -20)), -(1.0 + std::ldexp(1.0, -19) + ulp)},
      {"below the tie rounds down", R(1.0 + ulp), R(1.0 + ulp), 1.0 + 2 * ulp},
      {"rounding carries to the next exponent", R(2.0 - ulp), R(1.0 + ulp), 2.0},
      {"smallest exponent survives", Pow2(-64), Pow2(-64), std::ldexp(1.0, -128)},
      {"exponent underflow gives zero", Pow2(-64), Pow2(-65), 0.0},
      {"160.5 by 4", R(160.5), R(4.0), 642.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ((c.a * c.b).ToDouble(), c.product);
    EXPECT_EQ((c.b * c.a).ToDouble(), c.product);
  }
  EXPECT_EQ((Pow2(-64) * Pow2(-65)).Bytes(), (std::array<uint8_t, 6>{}));
  // Overflow does not occur in the show; it saturates at the largest magnitude.
  EXPECT_EQ((R(-1e30) * R(1e30)).Bytes(), (std::array<uint8_t, 6>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(Real48Div, Cases) {
  struct Case {
    const char* what;
    Real48 a, b;
    double quotient;
  };
  const Case cases[] = {
      {"one by one", R(1.0), R(1.0), 1.0},
      {"exact, quotient top bit set", R(10.0), R(4.0), 2.5},
      {"exact, quotient top bit clear", R(3.0), R(4.0), 0.75},
      {"signs", R(-6.0), R(3.0), -2.0},
      {"two negatives", R(-6.0), R(-3.0), 2.0},
      {"zero dividend", Real48{}, R(3.0), 0.0},
      {"underflow gives zero", Pow2(-100), Pow2(60), 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ((c.a / c.b).ToDouble(), c.quotient);
  }
  // 1/3 and 2/3: 42 quotient bits leave one or two bits for the rounding.
  EXPECT_EQ(R(1.0) / R(3.0), Real48::FromLongDouble(1.0L / 3.0L));
  EXPECT_EQ(R(2.0) / R(3.0), Real48::FromLongDouble(2.0L / 3.0L));
  EXPECT_EQ(Real48::Nearest(0.5) / Real48::Nearest(0.5), R(1.0));
  // Not used by the show; must not crash and keeps the sign.
  EXPECT_GT(R(1.0) / Real48{}, R(1e30));
  EXPECT_LT(R(-1.0) / Real48{}, R(-1e30));
}

// Products and quotients of 40-bit significands round exactly (halves away
// from zero): checked against exact integer arithmetic.
TEST(Real48MulDiv, MatchCorrectRounding) {
  std::mt19937_64 random(6);
  for (int i = 0; i < 20000; ++i) {
    const Real48 a = Make((random() & 1) != 0, 90 + static_cast<int>(random() % 80),
                          random() & ((uint64_t{1} << 39) - 1));
    // Every fourth pair uses short significands so that exact halves occur.
    const uint64_t mb = (i % 4 == 0) ? (random() & 0xFFFFF) << 19 : random() & ((uint64_t{1} << 39) - 1);
    const Real48 b = Make((random() & 1) != 0, 90 + static_cast<int>(random() % 80), mb);
    const bool negative = NegativeOf(a) != NegativeOf(b);
    const U128 product = U128{SignificandOf(a)} * SignificandOf(b);
    ASSERT_EQ(a * b, RoundExact(negative, product, ExponentOf(a) + ExponentOf(b) - 2 * 168))
        << a.ToString() << " * " << b.ToString();
    const U128 scaled = U128{SignificandOf(a)} << 80;
    const U128 quotient = scaled / SignificandOf(b);
    ASSERT_EQ(a / b, RoundExact(negative, quotient, ExponentOf(a) - ExponentOf(b) - 80))
        << a.ToString() << " / " << b.ToString();
  }
}

// ---------------------------------------------------------------------------
// Comparison

TEST(Real48Compare, OrdersExactly) {
  const double ulp = std::ldexp(1.0, -39);
  // Strictly increasing.
  const std::vector<Real48> ordered = {
      R(-1e20),  R(-2.0),     R(-1.0 - ulp), R(-1.0),     R(-std::ldexp(1.0, -128)),
      Real48{},  R(std::ldexp(1.0, -128)),   R(0.5),      R(1.0 - ulp / 2),
      R(1.0),    R(1.0 + ulp), R(1.5),       R(2.0),      R(1e20),
  };
  for (size_t i = 0; i < ordered.size(); ++i) {
    for (size_t j = 0; j < ordered.size(); ++j) {
      SCOPED_TRACE(testing::Message() << i << " vs " << j);
      EXPECT_EQ(ordered[i] < ordered[j], i < j);
      EXPECT_EQ(ordered[i] == ordered[j], i == j);
      EXPECT_EQ(ordered[i] >= ordered[j], i >= j);
    }
  }
  EXPECT_EQ(-Real48{}, Real48{});
  EXPECT_FALSE(-Real48{} < Real48{});
}

// ---------------------------------------------------------------------------
// Sine and cosine

TEST(Real48Trig, AccurateToTenDigits) {
  for (double x : {0.0, 0.01220703125, 0.5, 1.0, 1.5707963267948966, 3.0, -2.0, 6.24, 100.0}) {
    SCOPED_TRACE(x);
    const Real48 r = Real48::Nearest(x);
    EXPECT_NEAR(Sin(r).ToDouble(), std::sin(r.ToDouble()), 1e-11);
    EXPECT_NEAR(Cos(r).ToDouble(), std::cos(r.ToDouble()), 1e-11);
  }
  EXPECT_TRUE(Sin(Real48{}).IsZero());
  EXPECT_EQ(Cos(Real48{}), R(1.0));
}

// ---------------------------------------------------------------------------
// The figures the scenes depend on

TEST(Real48InScenes, TransitionFadeRunsTenTimes) {
  // Colour 0 of the picture transition: (13.5, 8.5, 22.25) times the level.
  const int expected[10][3] = {{1, 1, 2},  {3, 2, 4},  {4, 3, 7},   {5, 3, 9},   {7, 4, 11},
                               {8, 5, 13}, {9, 6, 16}, {11, 7, 18}, {12, 8, 20}, {14, 9, 22}};
  Real48 level;
  int steps = 0;
  do {
    level += Real48::Nearest(0.1);
    ASSERT_LT(steps, 10);
    EXPECT_EQ((R(13.5) * level).Round(), expected[steps][0]) << steps;
    EXPECT_EQ((R(8.5) * level).Round(), expected[steps][1]) << steps;
    EXPECT_EQ((R(22.25) * level).Round(), expected[steps][2]) << steps;
    ++steps;
  } while (level < R(1.0));
  EXPECT_EQ(steps, 10);
}

TEST(Real48InScenes, PictureFadeLevelsAndLength) {
  // Palette for a level, computed as the scene does; must equal the integer
  // rule round-half-up(i * n / 100) with green half of that.
  auto checkLevel = [](Real48 factor, int n) {
    for (int i = 1; i <= 63; ++i) {
      const Real48 product = factor * Real48::FromInt(i);
      ASSERT_EQ(product.Round(), (i * n + 50) / 100) << "n " << n << " i " << i;
      ASSERT_EQ((product / R(2.0)).Round(), (i * n + 100) / 200) << "n " << n << " i " << i;
    }
    ASSERT_EQ((factor * R(5.0)).Round(), (5 * n + 50) / 100) << n;
    ASSERT_EQ((factor * R(3.0)).Round(), (3 * n + 50) / 100) << n;
    ASSERT_EQ((factor * R(2.0)).Round(), (2 * n + 50) / 100) << n;
  };
  Real48 factor;
  int level = 0;
  int frames = 0;
  int paletteWrites = 0;
  for (int f = 0;; ++f) {
    ASSERT_LT(f, 1000);
    if (factor < R(1.0) && f < 200) {
      factor += Real48::Nearest(0.01);
      ++level;
      checkLevel(factor, level);
      ++paletteWrites;
    }
    if (f > 600) {
      factor -= Real48::Nearest(0.01);
      if (factor < Real48{}) factor = Real48{};
      level = level > 0 ? level - 1 : 0;
      checkLevel(factor, level);
      ++paletteWrites;
      if (f == 700) {
        EXPECT_GT(factor, Real48{});
        EXPECT_LT(factor.ToDouble(), 1e-12);
      }
    }
    if (f == 99) {
      EXPECT_EQ(level, 100);
    }
    frames = f + 1;
    if (factor.IsZero()) break;
  }
  EXPECT_EQ(frames, 702);
  EXPECT_EQ(paletteWrites, 100 + 101);
  // Named examples: n = 100 colour 63 = (63, 32, 63), n = 50 colour 63 = (32, 16, 32).
  const Real48 half = Real48::FromInt(50) * Real48::Nearest(0.01);
  EXPECT_EQ((half * Real48::FromInt(63)).Round(), 32);
  EXPECT_EQ((half * Real48::FromInt(63) / R(2.0)).Round(), 16);
}

TEST(Real48InScenes, ZoomLevels) {
  std::vector<Real48> s{R(1.0)};
  for (int k = 1; k <= 320; ++k) s.push_back(s.back() + Real48::Nearest(0.1));
  for (int k = 0; k <= 320; ++k) {
    // 10 s(k) is exact in double: s has 40 significant bits.
    const double ten = 10.0 * s[k].ToDouble();
    EXPECT_NEAR(s[k].ToDouble(), 1.0 + k / 10.0, 1.4e-9) << k;
    if (k >= 13 && k <= 83) {
      EXPECT_LT(ten, 10.0 + k) << k;
    } else if (k != 84) {
      EXPECT_GE(ten, 10.0 + k) << k;
    }
  }
  // Products that are halves in decimal round towards zero on levels 13..83
  // and away from it elsewhere; level 84 goes both ways.
  for (int k = 0; k <= 320; ++k) {
    int towards = 0, away = 0;
    for (int c = 0; c <= 320; ++c) {
      // (c - 160.5)(10 + k) / 10 is a half when (2c - 321)(10 + k) is 10 times an odd number.
      const int twenty = (2 * c - 321) * (10 + k);
      if (twenty % 10 != 0 || (twenty / 10) % 2 == 0) continue;
      const int halfUp = twenty / 10;  // twice the decimal product, odd
      const int rounded = (Real48::FromInt(2 * c - 321) / R(2.0) * s[k]).Round();
      if (rounded == (halfUp - (halfUp > 0 ? 1 : -1)) / 2) ++towards;
      else if (rounded == (halfUp + (halfUp > 0 ? 1 : -1)) / 2) ++away;
      else ADD_FAILURE() << "level " << k << " c " << c;
    }
    if (k >= 13 && k <= 83) {
      EXPECT_EQ(away, 0) << k;
    } else if (k == 84) {
      EXPECT_GT(away, 0);
      EXPECT_GT(towards, 0);
    } else {
      EXPECT_EQ(towards, 0) << k;
    }
  }
  EXPECT_EQ((R(-160.5) * s[20]).Round(), -481);
  EXPECT_EQ((R(-159.5) * s[40]).Round(), -797);
  EXPECT_EQ((R(-160.5) * s[0]).Round(), -161);
  EXPECT_EQ((R(-159.5) * s[0]).Round(), -160);
}

TEST(Real48InScenes, OpeningBandShrinks) {
  Real48 scale = R(1.0);
  int frames = 0;
  std::vector<std::pair<int, int>> halfExtents{{160, 26}};  // frame 0 uses the fixed corners
  for (;;) {
    ++frames;  // the frame drawn with the current corners
    scale -= Real48::Nearest(0.005);
    halfExtents.emplace_back((R(160.0) * scale).Round(), (R(26.0) * scale).Round());
    if (scale < Real48{}) break;
    ASSERT_LT(frames, 300);
  }
  EXPECT_EQ(frames, 200);
  for (int k = 0; k < 200; ++k) {
    // 160 - 0.8k is never a half: the ordinary rounding of the decimal.
    EXPECT_EQ(halfExtents[k].first, static_cast<int>(std::lround(160.0 - 0.8 * k))) << k;
  }
  EXPECT_EQ(halfExtents[1], std::make_pair(159, 26));
  EXPECT_EQ(halfExtents[50], std::make_pair(120, 19));
  EXPECT_EQ(halfExtents[150], std::make_pair(40, 6));
  EXPECT_EQ(halfExtents[197], std::make_pair(2, 0));
  EXPECT_EQ(halfExtents[198], std::make_pair(2, 0));
  EXPECT_EQ(halfExtents[199], std::make_pair(1, 0));
}

TEST(Real48InScenes, CubeScaling) {
  for (int corner : {-10, 10}) {
    EXPECT_EQ((Real48::FromInt(corner) * Real48::Nearest(6.8)).Round(), corner * 68 / 10);
  }
  for (int i = 1; i <= 255; ++i) {
    const int v = (Real48::FromInt(i) / Real48::Nearest(1.7) / R(4.0)).Round();
    EXPECT_EQ(v, (10 * i + 34) / 68) << i;  // i / 6.8 rounded half up
  }
  EXPECT_EQ((Real48::FromInt(17) / Real48::Nearest(1.7) / R(4.0)).Round(), 3);
  EXPECT_EQ((Real48::FromInt(255) / Real48::Nearest(1.7) / R(4.0)).Round(), 38);
  // Bob index round(t * 0.5) and shade round(z / 2), halves away from zero.
  const int bob[][2] = {{1, 1}, {2, 1}, {3, 2}, {800, 400}};
  for (const auto& b : bob) EXPECT_EQ((Real48::FromInt(b[0]) * R(0.5)).Round(), b[1]);
  EXPECT_EQ((Real48::FromInt(-5) / R(2.0)).Round(), -3);
  EXPECT_EQ((Real48::FromInt(5) / R(2.0)).Round(), 3);
}

// Tables the scenes build with the sine; none lies near a half, but the
// real arithmetic must reach the stated entries.
TEST(Real48InScenes, SineTables) {
  const Real48 step = R(25.0 / 2048.0);
  auto t = [&](int i) { return Real48::FromInt(i + 1) * step; };
  const int zoomFirst[] = {164, 167, 171, 175, 178, 182, 186, 189, 193, 196};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ((R(150.0) * Sin(R(2.0) * t(i))).Round() + 160, zoomFirst[i]) << i;
  }
  const std::pair<int, int> zoomAt[] = {{128, 159}, {138, 123}, {148, 89}};
  for (const auto& [i, v] : zoomAt) EXPECT_EQ((R(150.0) * Sin(R(2.0) * t(i))).Round() + 160, v);
  const int wobbleFirst[] = {0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3};
  for (int i = 0; i < 12; ++i) EXPECT_EQ((R(20.0) * Sin(t(i))).Round(), wobbleFirst[i]) << i;

  auto phase = [](int i, bool cosine) {
    const Real48 angle = Real48::FromInt(i) * Real48::Nearest(0.06);
    return (R(20.0) * (cosine ? Cos(angle) : Sin(angle))).Round() + 150;
  };
  const int rightFirst[] = {150, 151, 152, 154, 155};
  const int bottomFirst[] = {170, 170, 170, 170, 169};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(phase(i, false), rightFirst[i]) << i;
    EXPECT_EQ(phase(i, true), bottomFirst[i]) << i;
  }
  EXPECT_EQ(phase(52, false), 150);
  EXPECT_EQ(phase(78, false), 130);
  EXPECT_EQ(phase(104, true), 170);

  auto bob = [](int i) {
    return (R(130.0) * Sin(Real48::FromInt(i + 1) / R(64.0))).Round();
  };
  const std::pair<int, int> bobAt[] = {{0, 2}, {1, 4}, {2, 6}, {3, 8}, {4, 10},
                                       {100, 130}, {200, 0}, {300, -130}, {399, -4}};
  for (const auto& [i, v] : bobAt) EXPECT_EQ(bob(i), v) << i;
}

}  // namespace

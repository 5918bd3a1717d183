/*
 * Checks the fixed-point angle tables, the rotation matrix built from them, rotation with
 * perspective projection of point arrays, and the signed-area face test, all against worked
 * integer values. The tables step in 1/114 radian and are scaled to ±128, and the identity matrix
 * holds 16384 on its diagonal. Projection truncates towards zero, so every expectation is an exact
 * integer and no tolerance is used.
 */
#include "render3d/geometry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace render3d {
namespace {

TEST(AngleTables, FirstEntriesAndRange) {
  // Entries match 128·cos(i/114) and 128·sin(i/114) rounded to nearest. For example, sine entry 5
  // is 128·sin(5/114) ≈ 5.61, so 6, and cosine entry 11 is 127.40, so 127.
  const int cosine[] = {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 127};
  const int sine[] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 15};
  for (size_t i = 0; i < std::size(cosine); ++i) EXPECT_EQ(cosineTable[i], cosine[i]) << i;
  for (size_t i = 0; i < std::size(sine); ++i) EXPECT_EQ(sineTable[i], sine[i]) << i;
  // One step is 1/114 radian, not a 720th of a turn: entry 179 is
  // 128 sin(1.570...) but entry 180 is already past the peak.
  EXPECT_EQ(sineTable[179], 128);
  // 358/114 ≈ 3.1404 lies next to π, so the cosine is at its low of −128 there.
  EXPECT_EQ(cosineTable[358], -128);
  EXPECT_EQ(sineTable[720], std::lround(128 * std::sin(720 / 114.0)));
  // Index 720 is read, so each table holds at least 721 entries and runs a little past a full turn
  // (720/114 ≈ 6.32 > 2π). No entry may exceed the ±128 scale.
  for (int i = 0; i <= 720; ++i) {
    EXPECT_LE(std::abs(sineTable[i]), 128);
    EXPECT_LE(std::abs(cosineTable[i]), 128);
  }
}

TEST(RotationMatrix, EntriesForKnownAngles) {
  const Matrix identity = RotationMatrix(0, 0, 0);
  // 16384 is 128 × 128 and 384 is 128 × sineTable[3]. The third angle turns the x–y plane only, so
  // the z row and column stay as in the identity.
  const Matrix turned = RotationMatrix(0, 0, 3);
  const std::array<std::array<int32_t, 3>, 3> expectedIdentity = {
      {{16384, 0, 0}, {0, 16384, 0}, {0, 0, 16384}}};
  const std::array<std::array<int32_t, 3>, 3> expectedTurned = {
      {{16384, -384, 0}, {384, 16384, 0}, {0, 0, 16384}}};
  EXPECT_EQ(identity.m, expectedIdentity);
  EXPECT_EQ(turned.m, expectedTurned);
}

struct ProjectCase {
  uint16_t a, b, c;
  Point3 in, out;
};

TEST(RotateProject, KnownPointsTruncateTowardsZero) {
  // With all angles zero only depth moves x and y: z of −256 doubles them, z of 512 halves them,
  // and z itself passes through unchanged.
  const ProjectCase cases[] = {
      {0, 0, 0, {37, -91, 0}, {37, -91, 0}},
      // X = -81608 and Y = -15232: -159.39 and -29.75 truncate to -159 and -29.
      {0, 0, 3, {-160, -26, 0}, {-159, -29, 0}},
      {100, 200, 300, {-68, -68, -68}, {58, -40, 84}},
      {100, 200, 300, {68, 68, 68}, {-81, 56, -85}},
      // Depth only: nearer points grow, farther ones shrink.
      {0, 0, 0, {100, -100, -256}, {200, -200, -256}},
      {0, 0, 0, {-100, 100, 512}, {-50, 50, 512}},
  };
  for (const ProjectCase& t : cases) {
    Point3 out{};
    RotateProject(t.a, t.b, t.c, &t.in, &out, 1);
    EXPECT_EQ(out, t.out) << t.a << "," << t.b << "," << t.c << " (" << t.in.x << "," << t.in.y
                          << "," << t.in.z << ") -> (" << out.x << "," << out.y << "," << out.z
                          << ")";
  }
}

// The centred form must equal the plain one plus (160, 100), the middle of a 320 by 200 screen.
// Both must stop after the given count, leaving the third slot as it was.
TEST(RotateProject, CentredAddsTheScreenCentreAndCountIsHonoured) {
  const std::array<Point3, 3> source = {{{-160, -26, 0}, {160, 26, 0}, {5, 5, 5}}};
  std::array<Point3, 3> relative{}, centred{};
  const Point3 untouched{1234, 1234, 1234};
  relative[2] = centred[2] = untouched;
  RotateProject(0, 0, 3, source.data(), relative.data(), 2);
  RotateProjectCentred(0, 0, 3, source.data(), centred.data(), 2);
  EXPECT_EQ(relative[0], (Point3{-159, -29, 0}));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(centred[i].x, relative[i].x + 160);
    EXPECT_EQ(centred[i].y, relative[i].y + 100);
    EXPECT_EQ(centred[i].z, relative[i].z);
  }
  EXPECT_EQ(relative[2], untouched);
  EXPECT_EQ(centred[2], untouched);
}

TEST(FaceOrientation, SignsAndSixteenBitWrap) {
  // On these cases the result equals (x2−x1)(y3−y1) − (y2−y1)(x3−x1): 20·20 − 0·20 = 400 here.
  // Reversing the winding flips the sign.
  EXPECT_EQ(FaceOrientation(-10, -10, 10, -10, 10, 10), 400);
  EXPECT_EQ(FaceOrientation(10, 10, 10, -10, -10, -10), -400);
  EXPECT_EQ(FaceOrientation(0, 0, 10, 10, 20, 20), 0);  // edge-on
  // 200 * 200 = 40000 does not fit: the sum wraps to a negative value.
  EXPECT_EQ(FaceOrientation(200, 0, 0, 200, 0, 0), static_cast<int16_t>(40000 - 65536));
}

}  // namespace
}  // namespace render3d

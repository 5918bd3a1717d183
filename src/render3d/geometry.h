// Angle tables, the point record, rotation with perspective projection and
// the facing test. Everything is 32-bit integer arithmetic: the shifts and
// truncating divisions below are part of the result, not an approximation.
#pragma once

#include <array>
#include <cstdint>

namespace render3d {

// One angle step is 1/114 radian; 128 stands for 1.0. Callers reduce angles
// modulo 720, so entry 720 is never read.
inline constexpr int kAngleSteps = 720;
extern const std::array<int16_t, kAngleSteps + 1> sineTable;
extern const std::array<int16_t, kAngleSteps + 1> cosineTable;

// x to the right, y down, z away from the viewer. After projection x and y
// are screen coordinates and z keeps the rotated depth (or, for the shaded
// fill, a corner's shade).
struct Point3 {
  int16_t x = 0;
  int16_t y = 0;
  int16_t z = 0;
  friend bool operator==(const Point3&, const Point3&) = default;
};

// The rotation Rz(c)·Ry(b)·Rx(a), scaled by 16384.
struct Matrix {
  std::array<std::array<int32_t, 3>, 3> m{};
};
Matrix RotationMatrix(uint16_t a, uint16_t b, uint16_t c);

// Turns count points about x by a, y by b and z by c (angle indices 0..719)
// and projects them with the eye 512 units in front of the origin. x and y
// come out relative to the screen centre. source and destination must not
// overlap; count must be at least 1.
void RotateProject(uint16_t a, uint16_t b, uint16_t c, const Point3* source,
                   Point3* destination, uint16_t count);
// The same with the screen centre (160, 100) added.
void RotateProjectCentred(uint16_t a, uint16_t b, uint16_t c, const Point3* source,
                          Point3* destination, uint16_t count);

// Twice the signed area of a screen triangle, every step modulo 2^16;
// positive for corners that appear clockwise (y down).
int16_t FaceOrientation(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3);

}  // namespace render3d

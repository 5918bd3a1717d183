#include "render3d/geometry.h"

#include <cmath>

namespace render3d {

namespace {

using Table = std::array<int16_t, kAngleSteps + 1>;

// No entry lies near a half, so the host's sine gives the tables exactly.
Table BuildTable(double (*function)(double)) {
  Table table{};
  for (int i = 0; i <= kAngleSteps; ++i) {
    table[i] = static_cast<int16_t>(std::lround(128.0 * function(i / 114.0)));
  }
  return table;
}

double Sine(double x) { return std::sin(x); }
double Cosine(double x) { return std::cos(x); }

// The same transform for both entry points; only the centre differs.
void Transform(uint16_t a, uint16_t b, uint16_t c, const Point3* source, Point3* destination,
               uint16_t count, int16_t centreX, int16_t centreY) {
  const Matrix matrix = RotationMatrix(a, b, c);
  const auto& m = matrix.m;
  // A count-down that tests after the first point, as the callers expect.
  do {
    const int32_t x = source->x;
    const int32_t y = source->y;
    const int32_t z = source->z;
    const int32_t rx = (x * m[0][0] + y * m[0][1] + z * m[0][2]) >> 5;
    const int32_t ry = (x * m[1][0] + y * m[1][1] + z * m[1][2]) >> 5;
    const int32_t rz = (x * m[2][0] + y * m[2][1] + z * m[2][2]) >> 14;
    int32_t depth = rz + 512;
    // A point in the eye's plane is outside every model's range; keep the
    // host from trapping on it.
    if (depth == 0) depth = 1;
    destination->x = static_cast<int16_t>(static_cast<int16_t>(rx / depth) + centreX);
    destination->y = static_cast<int16_t>(static_cast<int16_t>(ry / depth) + centreY);
    destination->z = static_cast<int16_t>(rz);
    ++source;
    ++destination;
  } while (--count != 0);
}

}  // namespace

const Table sineTable = BuildTable(Sine);
const Table cosineTable = BuildTable(Cosine);

Matrix RotationMatrix(uint16_t a, uint16_t b, uint16_t c) {
  const int32_t sa = sineTable[a], ca = cosineTable[a];
  const int32_t sb = sineTable[b], cb = cosineTable[b];
  const int32_t sc = sineTable[c], cc = cosineTable[c];
  Matrix r;
  auto& m = r.m;
  m[0][0] = cc * cb;
  m[0][1] = ((cc * sb * sa) >> 7) - sc * ca;
  m[0][2] = ((cc * sb * ca) >> 7) + sc * sa;
  m[1][0] = sc * cb;
  m[1][1] = ((sc * sb * sa) >> 7) + cc * ca;
  m[1][2] = ((sc * sb * ca) >> 7) - cc * sa;
  m[2][0] = -sb * 128;
  m[2][1] = cb * sa;
  m[2][2] = cb * ca;
  return r;
}

void RotateProject(uint16_t a, uint16_t b, uint16_t c, const Point3* source,
                   Point3* destination, uint16_t count) {
  Transform(a, b, c, source, destination, count, 0, 0);
}

void RotateProjectCentred(uint16_t a, uint16_t b, uint16_t c, const Point3* source,
                          Point3* destination, uint16_t count) {
  Transform(a, b, c, source, destination, count, 160, 100);
}

int16_t FaceOrientation(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3) {
  // Unsigned 16-bit arithmetic wraps exactly as the 16-bit registers do.
  const auto product = [](int p, int q) {
    return static_cast<uint16_t>(static_cast<uint32_t>(static_cast<uint16_t>(p)) *
                                 static_cast<uint16_t>(q));
  };
  uint16_t sum = product(y1 - y2, x3);
  sum = static_cast<uint16_t>(sum + product(y3 - y1, x2));
  sum = static_cast<uint16_t>(sum + product(y2 - y3, x1));
  return static_cast<int16_t>(sum);
}

}  // namespace render3d

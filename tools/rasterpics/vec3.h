// A small 3-vector for the picture generators' ray tracing.
#pragma once

#include <algorithm>
#include <cmath>

namespace rasterpics {

struct Vec3 {
  // Serves for positions and directions, and as a colour with x, y and z as red, green and blue.
  double x = 0, y = 0, z = 0;
  Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
  // Componentwise product, used to tint reflected light by a colour.
  Vec3 operator*(const Vec3& o) const { return {x * o.x, y * o.y, z * o.z}; }
  Vec3 operator-() const { return {-x, -y, -z}; }
  Vec3& operator+=(const Vec3& o) { return *this = *this + o; }
};

inline double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(const Vec3& a) { return std::sqrt(Dot(a, a)); }
inline Vec3 Normalize(const Vec3& a) { return a * (1.0 / Length(a)); }
// Mirrors d about the plane with normal n, which must be unit length.
inline Vec3 Reflect(const Vec3& d, const Vec3& n) { return d - n * (2.0 * Dot(d, n)); }
// Not clamped: t = 0 gives a and t = 1 gives b.
inline Vec3 Mix(const Vec3& a, const Vec3& b, double t) { return a * (1.0 - t) + b * t; }
inline double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
inline double SmoothStep(double e0, double e1, double v) {
  // Requires e0 != e1; SmoothStep(0, 0.12, 0.06), for example, gives t = 0.5 and returns 0.5.
  const double t = Clamp01((v - e0) / (e1 - e0));
  return t * t * (3.0 - 2.0 * t);
}

}  // namespace rasterpics

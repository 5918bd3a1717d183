/*
 * Ray traces a dusk scene into 64000 colours and hands them to Quantise with colour 0 fixed to
 * kDuskColour0. Each pixel averages 3x3 rays through Shade, which hits the nearest sphere in
 * kSpheres or the floor plane y = 0, adds sunlight, shadow and fog, and recurses for reflections.
 * Rays that meet neither fall to Sky, which draws the mountain ridge, the colour gradient, the sun
 * and the stars.
 */
#include "dusk.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "quantise.h"
#include "vec3.h"

namespace rasterpics {

namespace {

struct Sphere {
  Vec3 centre;
  double radius;
  Vec3 tint;        // colour of the reflection
  double mirror;    // share of reflected light
  Vec3 diffuse;     // own colour
};

const Sphere kSpheres[] = {
    {{0.0, 1.35, 2.2}, 1.35, {0.95, 0.95, 1.0}, 0.9, {0.05, 0.05, 0.06}},
    {{-2.7, 0.75, 0.9}, 0.75, {1.0, 0.35, 0.3}, 0.45, {0.55, 0.06, 0.08}},
    {{2.5, 0.85, 1.1}, 0.85, {1.0, 0.8, 0.35}, 0.75, {0.3, 0.2, 0.05}},
    {{-1.2, 0.35, -0.8}, 0.35, {0.4, 0.9, 1.0}, 0.6, {0.05, 0.25, 0.35}},
    {{1.35, 0.3, -1.2}, 0.3, {0.9, 0.5, 1.0}, 0.6, {0.3, 0.05, 0.35}},
};

const Vec3 kSunDir = Normalize({-0.28, 0.075, 1.0});
const Vec3 kTop{kDuskColour0[0] / 63.0, kDuskColour0[1] / 63.0, kDuskColour0[2] / 63.0};
const Vec3 kMiddle{0.5, 0.16, 0.45};
const Vec3 kHorizon{1.0, 0.52, 0.3};

// A well-mixed hash of two grid coordinates, 0..1.
double Hash2(int64_t x, int64_t y) {
  uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  // h >> 11 keeps 53 bits and the divisor is 2 to the 53, so the result lies in [0, 1).
  return static_cast<double>(h >> 11) / 9007199254740992.0;
}

double Hash(double x) {
  const double s = std::sin(x * 127.1) * 43758.5453;
  return s - std::floor(s);
}

double Noise1(double x) {
  const double i = std::floor(x), f = x - i;
  // Blends the hashes at the two integers around x; at x = 2.5, u = 0.5 and the result is the mean
  // of Hash(2) and Hash(3).
  const double u = f * f * (3 - 2 * f);
  return Hash(i) * (1 - u) + Hash(i + 1) * u;
}

// Mountain ridge height (as elevation) at an azimuth.
double Ridge(double azimuth) {
  double h = 0, amplitude = 0.5, frequency = 3.0;
  for (int octave = 0; octave < 6; ++octave) {
    h += amplitude * Noise1(azimuth * frequency + 11.3 * octave);
    amplitude *= 0.5, frequency *= 2.1;
  }
  // The octave amplitudes sum below 0.985 and each Noise1 stays below 1, so the height lies
  // between 0.015 and about 0.122.
  return 0.015 + 0.11 * h * h;
}

Vec3 Sky(const Vec3& d, bool direct) {
  const double e = d.y;
  const double azimuth = std::atan2(d.x, d.z);
  const double sun = Dot(d, kSunDir);
  // Mountains stand in front of the sun.
  const double ridge = Ridge(azimuth);
  // d.y serves as elevation for unit directions; below the horizon the ridge is skipped and t = 0
  // gives the horizon colour.
  if (e >= 0 && e < ridge) {
    const double haze = SmoothStep(0.0, 0.12, ridge - e);
    Vec3 rock = Mix(Vec3{0.55, 0.28, 0.42}, Vec3{0.16, 0.08, 0.22}, haze);
    // The ridge catches the sun near it.
    rock += Vec3{1.0, 0.5, 0.25} * (0.5 * std::pow(std::max(0.0, sun), 60.0) * (1 - SmoothStep(0, 0.02, ridge - e)));
    return rock;
  }
  const double t = std::max(0.0, e);
  Vec3 c = t < 0.12 ? Mix(kHorizon, kMiddle, SmoothStep(0.0, 0.12, t))
                    : Mix(kMiddle, kTop, SmoothStep(0.12, 0.34, t));
  // The sun, a soft halo and a wide glow.
  if (sun > 0.9985) return {1.0, 0.95, 0.75};
  c += Vec3{1.0, 0.6, 0.3} * (0.45 * std::pow(std::max(0.0, sun), 200.0) + 0.25 * std::pow(std::max(0.0, sun), 12.0));
  // Stars where the sky is dark, seen directly only (too fine to reflect).
  if (direct && t > 0.18) {
    const double h = Hash2(static_cast<int64_t>(std::floor(azimuth * 900)), static_cast<int64_t>(std::floor(e * 900)));
    // Cells are 1/900 wide in azimuth and in elevation; a cell shows a star only when its hash
    // passes 0.9965, its strength fading in between t = 0.18 and 0.3.
    if (h > 0.9965) c = Mix(c, Vec3{0.9, 0.9, 1.0}, (h - 0.9965) / 0.0035 * SmoothStep(0.18, 0.3, t));
  }
  return c;
}

bool HitSphere(const Sphere& s, const Vec3& o, const Vec3& d, double& t) {
  const Vec3 oc = o - s.centre;
  const double b = Dot(oc, d), c = Dot(oc, oc) - s.radius * s.radius;
  const double disc = b * b - c;
  if (disc < 0) return false;
  const double root = -b - std::sqrt(disc);
  // d must be unit length, as the quadratic drops its leading term; only the near root is used and
  // it must lie beyond 1e-4, so rays leaving a surface do not hit the sphere they start on.
  if (root < 1e-4) return false;
  t = root;
  return true;
}

bool InShadow(const Vec3& p) {
  double t = 0;
  for (const Sphere& s : kSpheres) {
    if (HitSphere(s, p, kSunDir, t)) return true;
  }
  return false;
}

Vec3 Shade(const Vec3& origin, const Vec3& dir, int depth) {
  double nearest = 1e30;
  const Sphere* hit = nullptr;
  for (const Sphere& s : kSpheres) {
    double t = 0;
    if (HitSphere(s, origin, dir, t) && t < nearest) nearest = t, hit = &s;
  }
  // 1e30 marks a miss for both the spheres and the floor, which only downward rays can hit.
  const double floorT = dir.y < -1e-6 ? -origin.y / dir.y : 1e30;
  if (!hit && floorT > 1e29) return Sky(dir, depth == 0);
  if (floorT < nearest) {
    const Vec3 p = origin + dir * floorT;
    const bool light = (static_cast<int64_t>(std::floor(p.x)) + static_cast<int64_t>(std::floor(p.z))) % 2 == 0;
    Vec3 base = light ? Vec3{0.62, 0.52, 0.72} : Vec3{0.10, 0.06, 0.18};
    const double sunLight = InShadow(p) ? 0.25 : 1.0;
    // kSunDir.y is about 0.072, so lit squares get about 0.57 of their base colour and shadowed
    // ones about 0.40.
    Vec3 c = base * (0.35 + 0.75 * sunLight * std::max(0.0, kSunDir.y * 4));
    if (depth < 4) c = Mix(c, Shade(p, Reflect(dir, {0, 1, 0}), depth + 1), light ? 0.3 : 0.55);
    // Haze towards the horizon.
    const double fog = 1 - std::exp(-floorT * 0.045);
    return Mix(c, kHorizon * 0.85, fog);
  }
  const Vec3 p = origin + dir * nearest;
  const Vec3 n = Normalize(p - hit->centre);
  const double sunLight = InShadow(p + n * 1e-3) ? 0 : std::max(0.0, Dot(n, kSunDir));
  const Vec3 h = Normalize(kSunDir - dir);
  const double specular = sunLight > 0 ? std::pow(std::max(0.0, Dot(n, h)), 80.0) : 0;
  Vec3 c = hit->diffuse * (0.3 + 0.9 * sunLight) + Vec3{1.0, 0.85, 0.6} * specular;
  // Reflections are tinted per channel and scaled by the sphere's mirror share; depth 4 ends the
  // recursion, so a ray bounces at most four times.
  if (depth < 4) c += Shade(p, Reflect(dir, n), depth + 1) * hit->tint * hit->mirror;
  return c;
}

}  // namespace

tools::Picture MakeDuskPicture() {
  const Vec3 eye{0.0, 1.25, -6.5};
  const Vec3 forward = Normalize(Vec3{0.0, 1.05, 2.0} - eye);
  const Vec3 right = Normalize(Cross(Vec3{0, 1, 0}, forward));
  const Vec3 up = Cross(forward, right);
  constexpr double kHalfWidth = 0.62, kHalfHeight = kHalfWidth * 0.75;  // 4:3 screen
  constexpr int kSamples = 3;
  std::vector<Vec3> colours(64000);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      Vec3 sum;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double u = ((x + (sx + 0.5) / kSamples) / 320.0 * 2 - 1) * kHalfWidth;
          const double v = (1 - (y + (sy + 0.5) / kSamples) / 200.0 * 2) * kHalfHeight;
          sum += Shade(eye, Normalize(forward + right * u + up * v), 0);
        }
      }
      // Dividing by the 9 samples and scaling by 63 turns the 0..1 shading into DAC levels; only
      // the top is capped here.
      const Vec3 c = sum * (63.0 / (kSamples * kSamples));
      colours[y * 320 + x] = {std::min(c.x, 63.0), std::min(c.y, 63.0), std::min(c.z, 63.0)};
    }
  }
  return Quantise(colours, {kDuskColour0});
}

}  // namespace rasterpics

// vexor-endpic: draws the end picture, an eclipse behind a ringed planet,
// and writes it as a run-length picture.
//
//   vexor-endpic [--preview FILE.ppm] OUT.qim
//
// Palette plan: the corona is entries 240..255 and the darkest sky is 0, 1
// and 2 — the colours the end scene flashes to white and out, so the flash
// reads as the eclipsed sun flaring up across the whole of space. Each
// surface has its own ramp and is quantised with an ordered dither.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "common/picture_file.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---- Palette ramps ----------------------------------------------------------

struct Ramp {
  int first;
  int count;
};
// The sky ramp starts at 0 so that its three darkest shades are 0, 1, 2.
constexpr Ramp kSky{0, 67};
constexpr Ramp kPlanet{67, 96};  // 4 band hues x 24 levels
constexpr int kPlanetHues = 4;
constexpr int kPlanetLevels = 24;
constexpr Ramp kRing{163, 48};
constexpr Ramp kGlow{211, 29};  // atmosphere rim and stars
constexpr Ramp kCorona{240, 16};

struct Rgb {
  double r, g, b;  // 0..63
};

Rgb Mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A colour along key points spread evenly over t in 0..1.
template <size_t N>
Rgb Gradient(const std::array<Rgb, N>& keys, double t) {
  t = std::clamp(t, 0.0, 1.0) * (N - 1);
  const auto i = std::min(static_cast<size_t>(t), N - 2);
  return Mix(keys[i], keys[i + 1], t - static_cast<double>(i));
}

void FillRamp(tools::Picture& picture, Ramp ramp, auto colourAt) {
  for (int i = 0; i < ramp.count; ++i) {
    const Rgb c = colourAt(ramp.count == 1 ? 0.0 : i / double(ramp.count - 1));
    picture.SetColour(ramp.first + i, static_cast<int>(std::lround(c.r)),
                      static_cast<int>(std::lround(c.g)), static_cast<int>(std::lround(c.b)));
  }
}

void BuildPalette(tools::Picture& picture) {
  const std::array<Rgb, 6> sky{{{0, 0, 0}, {2, 2, 9}, {6, 4, 18}, {16, 7, 26}, {30, 12, 32}, {46, 26, 44}}};
  FillRamp(picture, kSky, [&](double t) { return Gradient(sky, std::pow(t, 1.15)); });

  const std::array<Rgb, kPlanetHues> bandLit{{{52, 34, 20}, {60, 50, 36}, {44, 24, 16}, {56, 44, 40}}};
  for (int h = 0; h < kPlanetHues; ++h) {
    FillRamp(picture, {kPlanet.first + h * kPlanetLevels, kPlanetLevels}, [&](double t) {
      const Rgb night{3, 3, 8};
      return Mix(night, bandLit[h], std::pow(t, 0.9));
    });
  }
  const std::array<Rgb, 4> ring{{{4, 3, 6}, {22, 16, 14}, {46, 38, 28}, {62, 58, 48}}};
  FillRamp(picture, kRing, [&](double t) { return Gradient(ring, t); });
  const std::array<Rgb, 4> glow{{{4, 8, 20}, {14, 28, 50}, {40, 52, 63}, {63, 63, 63}}};
  FillRamp(picture, kGlow, [&](double t) { return Gradient(glow, t); });
  const std::array<Rgb, 5> corona{{{18, 4, 16}, {40, 12, 14}, {58, 32, 12}, {63, 52, 30}, {63, 63, 58}}};
  FillRamp(picture, kCorona, [&](double t) { return Gradient(corona, t); });
}

// ---- Noise and dithering ----------------------------------------------------------

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x85EBCA6Bu;
  h ^= h >> 16;
  return h;
}

double Lattice(int x, int y, uint32_t seed) {
  return Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), seed) / 4294967295.0;
}

double ValueNoise(double x, double y, uint32_t seed) {
  const double fx = std::floor(x), fy = std::floor(y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  auto smooth = [](double t) { return t * t * (3 - 2 * t); };
  const double tx = smooth(x - fx), ty = smooth(y - fy);
  const double a = Lattice(ix, iy, seed), b = Lattice(ix + 1, iy, seed);
  const double c = Lattice(ix, iy + 1, seed), d = Lattice(ix + 1, iy + 1, seed);
  return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

double Fbm(double x, double y, uint32_t seed, int octaves = 5) {
  double sum = 0, amplitude = 0.5, total = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amplitude * ValueNoise(x, y, seed + static_cast<uint32_t>(o) * 101);
    total += amplitude;
    x *= 2.03;
    y *= 2.03;
    amplitude *= 0.5;
  }
  return sum / total;
}

constexpr int kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};

double Threshold(int x, int y) { return (kBayer[y & 7][x & 7] + 0.5) / 64.0; }

// t in 0..1 to a ramp entry, dithered between the two nearest levels.
uint8_t Quantise(Ramp ramp, double t, int x, int y) {
  const double level = std::clamp(t, 0.0, 1.0) * (ramp.count - 1);
  int i = static_cast<int>(level);
  if (level - i > Threshold(x, y)) ++i;
  return static_cast<uint8_t>(ramp.first + std::min(i, ramp.count - 1));
}

// ---- The scene ----------------------------------------------------------------

constexpr double kPlanetX = 232, kPlanetY = 252, kPlanetR = 172;
constexpr double kSunX = 163, kSunY = 104;  // just behind the planet's limb
constexpr double kRingTilt = 0.42;          // radians, rising to the left
constexpr double kRingSquash = 0.26;
constexpr double kRingInner = 1.22, kRingOuter = 1.95;  // in planet radii

// Ring plane coordinates of a screen point (u along the ring's long axis).
void RingCoords(double x, double y, double& u, double& v) {
  const double dx = x - kPlanetX, dy = y - kPlanetY;
  const double c = std::cos(kRingTilt), s = std::sin(kRingTilt);
  u = (dx * c + dy * s) / kPlanetR;
  v = (-dx * s + dy * c) / (kPlanetR * kRingSquash);
}

// Ring density at radius r (planet radii): bands and gaps.
double RingDensity(double r) {
  if (r < kRingInner || r > kRingOuter) return 0;
  const double t = (r - kRingInner) / (kRingOuter - kRingInner);
  double d = 0.55 + 0.45 * std::sin(t * 38.0) * std::sin(t * 7.0 + 1.0);
  if (t > 0.62 && t < 0.67) d *= 0.08;  // the wide gap
  d *= std::min(1.0, t * 12) * std::min(1.0, (1 - t) * 8);
  return std::clamp(d * (0.8 + 0.4 * ValueNoise(r * 90, 0.5, 77)), 0.0, 1.0);
}

double Corona(double x, double y) {
  const double dx = x - kSunX, dy = y - kSunY;
  const double d = std::sqrt(dx * dx + dy * dy);
  const double angle = std::atan2(dy, dx);
  // Streamers: slow angular noise, sharpened.
  const double a = (angle + kPi) / (2 * kPi);
  double rays = Fbm(a * 24, d * 0.012, 5, 3);
  rays = std::pow(rays, 2.2) * 2.4;
  const double core = std::exp(-std::max(0.0, d - 6) / 16.0);
  const double halo = std::exp(-d / 55.0) * (0.35 + rays);
  return core * 1.2 + halo * 0.9;
}

tools::Picture Draw() {
  tools::Picture picture;
  BuildPalette(picture);

  // Light from the sun, which is behind the planet.
  double lx = kSunX - kPlanetX, ly = kSunY - kPlanetY, lz = -kPlanetR * 1.5;
  const double ln = std::sqrt(lx * lx + ly * ly + lz * lz);
  lx /= ln, ly /= ln, lz /= ln;

  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double dx = (px - kPlanetX) / kPlanetR, dy = (py - kPlanetY) / kPlanetR;
      const double rr = dx * dx + dy * dy;
      double u, v;
      RingCoords(px, py, u, v);
      const double ringRadius = std::sqrt(u * u + v * v);
      const double density = RingDensity(ringRadius);
      const bool ringInFront = v > 0;

      uint8_t colour;
      if (density > 0.02 && (ringInFront || rr > 1.0)) {
        // Backlit dust: brightest towards the sun, darker where the planet's
        // shadow falls across it (behind the planet as seen from the sun).
        const double towardSun =
            std::exp(-std::hypot(px - kSunX, py - kSunY) / 260.0);
        double light = density * (0.25 + 0.9 * towardSun);
        if (!ringInFront && u < 0.0) light *= 1.1;
        if (ringInFront && rr < 1.0) light *= 0.75;  // planet glow behind thin dust
        colour = Quantise(kRing, light, x, y);
      } else if (rr <= 1.0) {
        const double nz = std::sqrt(1.0 - rr);
        const double lambert = std::max(0.0, dx * lx + dy * ly + nz * lz);
        // Rim light where the sun grazes the limb.
        const double rim = std::pow(1.0 - nz, 6.0) *
                           std::max(0.0, (dx * lx + dy * ly) / std::sqrt(rr + 1e-9));
        // Bands follow the ring plane's latitude, stirred by noise.
        const double c = std::cos(kRingTilt), s = std::sin(kRingTilt);
        const double lat = -dx * s + dy * c;
        const double swirl = Fbm(dx * 6, lat * 22, 11, 4);
        const double band = lat * 7.5 + swirl * 1.6;
        const int hue = static_cast<int>(std::floor(band * 1.7)) & (kPlanetHues - 1);
        const double light = std::clamp(0.07 + 1.8 * lambert + 0.9 * rim, 0.0, 1.0);
        const double level = std::pow(light, 0.7) * (kPlanetLevels - 1);
        int li = static_cast<int>(level);
        if (level - li > Threshold(x, y)) ++li;
        li = std::min(li, kPlanetLevels - 1);
        colour = static_cast<uint8_t>(kPlanet.first + hue * kPlanetLevels + li);
        // Atmosphere: a thin bright line along the lit limb.
        const double edge = (1.0 - std::sqrt(rr)) * kPlanetR;
        if (edge < 2.2 && rim > 0.05) colour = Quantise(kGlow, 0.5 + rim * 0.5, x, y);
      } else {
        const double outside = (std::sqrt(rr) - 1.0) * kPlanetR;  // pixels past the limb
        const double corona = Corona(px, py);
        const double toSun = std::atan2(py - kPlanetY, px - kPlanetX) -
                             std::atan2(kSunY - kPlanetY, kSunX - kPlanetX);
        const double facing = std::max(0.0, std::cos(toSun));
        const double haze = std::exp(-outside / 3.5) * std::pow(facing, 3.0);
        // Nebula: faint clouds, stronger towards the upper left.
        const double cloud = Fbm(px / 70.0, py / 55.0, 3) * 1.25 - 0.45;
        const double veil = std::clamp(cloud, 0.0, 1.0) * (1.15 - px / 400.0 - py / 500.0);
        const double sky = std::clamp(veil * 0.85 + 0.02 * (1.0 - py / 200.0), 0.0, 1.0);

        const uint32_t starHash = Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 99);
        const bool star = (starHash % 1000) < 5;
        const double starLight = 0.2 + (starHash >> 20) / 4096.0 * 0.8;

        if (haze > 0.15) {
          colour = Quantise(kGlow, haze * 0.9, x, y);
        } else if (corona > 0.12 + 0.1 * Threshold(x, y)) {
          colour = Quantise(kCorona, (corona - 0.12) / 1.0, x, y);
        } else if (star && corona < 0.05) {
          colour = Quantise(kGlow, starLight, x, y);
        } else {
          colour = Quantise(kSky, sky, x, y);
        }
      }
      picture.At(x, y) = colour;
    }
  }
  // A few bright stars with a small cross.
  const int bright[][2] = {{22, 18}, {291, 30}, {118, 12}, {84, 96}, {300, 62}, {205, 22}};
  for (const auto& s : bright) {
    const int x = s[0], y = s[1];
    picture.At(x, y) = static_cast<uint8_t>(kGlow.first + kGlow.count - 1);
    for (int k = 1; k <= 2; ++k) {
      const auto dim = static_cast<uint8_t>(kGlow.first + kGlow.count - 1 - k * 9);
      picture.At(x - k, y) = picture.At(x + k, y) = dim;
      picture.At(x, y - k) = picture.At(x, y + k) = dim;
    }
  }
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  return tools::RunQimGenerator(argc, argv, "vexor-endpic", "OUT.qim", 0,
                                [](const std::vector<std::string>&) { return Draw(); });
}

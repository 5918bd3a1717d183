#include "gears.h"

#include <cmath>
#include <numbers>

#include "vec3.h"

namespace rasterpics {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;

struct Gear {
  Vec3 centre;      // in the gears' plane (z = 0)
  int teeth;
  double root, tip, hole, hub, web;  // radii
  double turn;      // radians
};

// Distance estimate to one gear lying in the plane z = 0, axis along z.
double GearDistance(const Gear& g, const Vec3& p) {
  const double x = p.x - g.centre.x, y = p.y - g.centre.y;
  const double r = std::hypot(x, y);
  const double a = std::atan2(y, x) - g.turn;
  // Trapezoid teeth: a clipped cosine gives flat tops and flanks.
  const double tooth = SmoothStep(-0.35, 0.35, std::cos(g.teeth * a));
  const double outer = g.root + (g.tip - g.root) * tooth;
  double d2 = std::max(r - outer, g.hole - r);
  // Thick rim and hub, a thinner recessed web between them.
  const double rimInner = g.root - 0.08;
  const double webMix = SmoothStep(g.hub - 0.02, g.hub + 0.02, r) *
                        (1.0 - SmoothStep(rimInner - 0.02, rimInner + 0.02, r));
  const double halfThickness = 0.12 - (0.12 - g.web) * webMix;
  const double dz = std::abs(p.z) - halfThickness;
  // Chamfered edges on the outside.
  const double d = std::max(d2, dz);
  return std::max(d, (d2 + dz + 0.04) * 0.7071) * 0.6;
}

struct Scene {
  Gear big, small;
  double Distance(const Vec3& p) const {
    return std::min(GearDistance(big, p), GearDistance(small, p));
  }
  Vec3 Normal(const Vec3& p) const {
    const double e = 1e-4;
    return Normalize({Distance(p + Vec3{e, 0, 0}) - Distance(p - Vec3{e, 0, 0}),
                      Distance(p + Vec3{0, e, 0}) - Distance(p - Vec3{0, e, 0}),
                      Distance(p + Vec3{0, 0, e}) - Distance(p - Vec3{0, 0, e})});
  }
};

Scene MakeScene(int image) {
  constexpr double module = 0.16;
  Scene s;
  // Centres one pitch radius sum apart, so the two pitch circles touch.
  s.big = {{-0.45, 0.1, 0}, 12, module * 6 - module, module * 6 + 0.8 * module, 0.22, 0.36, 0.06,
           BigGearTurn(image) * kDeg};
  s.small = {{-0.45 + module * 9, 0.1, 0}, 6, module * 3 - module, module * 3 + 0.8 * module, 0.1,
             0.18, 0.07, SmallGearTurn(image) * kDeg};
  return s;
}

// Brightness 0..1 of a ray, or a negative value when it misses.
double Trace(const Scene& scene, const Vec3& origin, const Vec3& dir, const Vec3& up) {
  double t = 0;
  for (int i = 0; i < 400 && t < 12; ++i) {
    const Vec3 p = origin + dir * t;
    const double d = scene.Distance(p);
    if (d < 1e-4) {
      const Vec3 n = scene.Normal(p);
      const Vec3 light = Normalize({-0.5, 0.7, 0.6});
      const double diffuse = std::max(0.0, Dot(n, light));
      const Vec3 h = Normalize(light - dir);
      const double specular = std::pow(std::max(0.0, Dot(n, h)), 40.0);
      // Brushed metal: the reflected ray sees a bright sky above, dark below.
      const Vec3 r = Reflect(dir, n);
      const double environment = SmoothStep(-0.3, 0.8, Dot(r, up));
      const double rim = std::pow(1.0 - std::abs(Dot(n, dir)), 3.0);
      return Clamp01(0.06 + 0.4 * diffuse + 0.25 * environment + 0.6 * specular + 0.2 * rim);
    }
    t += d;
  }
  return -1;
}

}  // namespace

double BigGearTurn(int image) { return 7.5 * image; }
// Meshing at the ratio 2:1, offset half a small tooth so teeth meet gaps.
double SmallGearTurn(int image) { return 30.0 - 15.0 * image; }

GearImage RenderGearImage(int image) {
  // Camera looking down at the gears' plane, which is tilted away by 40 degrees.
  const double tilt = 40 * kDeg;
  const Vec3 eye{0.0, -2.9 * std::sin(tilt) - 0.1, 2.9 * std::cos(tilt)};
  const Vec3 target{0.0, 0.05, 0};
  const Vec3 forward = Normalize(target - eye);
  const Vec3 right = Normalize(Cross(forward, {0, 1, 0}));
  const Vec3 up = Cross(right, forward);
  // A picture pixel shows 1.2 times as tall as it is wide.
  constexpr double kHalfWidth = 0.62;
  constexpr int kSamples = 4;
  const Scene scene = MakeScene(image);
  GearImage out{};
  for (int py = 0; py < kGearImageRows; ++py) {
    for (int px = 0; px < kGearImageWidth; ++px) {
      double sum = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double u = ((px + (sx + 0.5) / kSamples) / 160.0 * 2 - 1) * kHalfWidth;
          const double v = -((py + (sy + 0.5) / kSamples) / 99.0 * 2 - 1) * kHalfWidth *
                           (99.0 * 1.2 / 160.0);
          const Vec3 dir = Normalize(forward + right * u + up * v);
          sum += std::max(0.0, Trace(scene, eye, dir, up));
        }
      }
      // Colour 0 is the background; the gears use 1..63.
      const double level = sum / (kSamples * kSamples) * 63.0;
      out[py * kGearImageWidth + px] =
          static_cast<uint8_t>(level < 0.5 ? 0 : std::max(1.0, std::round(level)));
    }
  }
  return out;
}

tools::Picture MakeGearsPicture() {
  tools::Picture picture;
  for (int i = 0; i < 256; ++i) {
    const int level = i < 64 ? i : 63;
    picture.SetColour(i, level, level, level);
  }
  for (int image = 0; image < 4; ++image) {
    const GearImage pixels = RenderGearImage(image);
    const int ox = 160 * (image % 2), oy = 101 * (image / 2);
    for (int py = 0; py < kGearImageRows; ++py) {
      for (int px = 0; px < kGearImageWidth; ++px) {
        picture.At(ox + px, oy + py) = pixels[py * kGearImageWidth + px];
      }
    }
  }
  return picture;
}

}  // namespace rasterpics

// Draws the show's logo band: the title in chrome letters with a bevel, an
// extruded side, a drop shadow and a few glints, on a dark background that
// is colour 0. Only rows 0..46 are shown by the opening scene; the rest of
// the picture stays colour 0.
//
// Usage: vexor-logo [--preview file.ppm] out.qim
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/picture_file.h"

namespace {

// Only the first kBandRows rows are rendered; the rows below keep the zero pixels a fresh Picture
// starts with.
constexpr int kWidth = 320;
constexpr int kBandRows = 47;
// Colours 240..242 are taken over by the opening scene; the band uses 1..239.
constexpr int kMaxColours = 239;

struct Vec2 {
  double x, y;
};
struct Rgb {
  double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb Scale(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb Add(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }

// ---- Letter shapes as signed distance fields (negative inside) -------------

using Shape = std::function<double(Vec2)>;

// Signed distance to an axis-aligned box: outside it is the Euclidean distance to the nearest edge
// or corner, inside it is minus the distance to the nearest side.
double Box(Vec2 p, Vec2 centre, Vec2 half) {
  const double dx = std::abs(p.x - centre.x) - half.x;
  const double dy = std::abs(p.y - centre.y) - half.y;
  const double ox = std::max(dx, 0.0), oy = std::max(dy, 0.0);
  return std::hypot(ox, oy) + std::min(std::max(dx, dy), 0.0);
}

// A straight stroke of the given half-width from a to b with square ends.
double Stroke(Vec2 p, Vec2 a, Vec2 b, double halfWidth) {
  const double lx = b.x - a.x, ly = b.y - a.y;
  const double length = std::hypot(lx, ly);
  const double ux = lx / length, uy = ly / length;
  const Vec2 centre{(a.x + b.x) / 2, (a.y + b.y) / 2};
  const double px = p.x - centre.x, py = p.y - centre.y;
  const Vec2 local{px * ux + py * uy, -px * uy + py * ux};
  return Box(local, {0, 0}, {length / 2, halfWidth});
}

// Shrinking the box by radius and then taking radius off the distance gives the same outline with
// corners rounded to that radius.
double RoundBox(Vec2 p, Vec2 centre, Vec2 half, double radius) {
  return Box(p, centre, {half.x - radius, half.y - radius}) - radius;
}

constexpr double kHeight = 36;  // letter height in pixels
constexpr double kStem = 5.0;   // half-width of a stroke

// Every letter lives in a box from (0, 0) to (width, kHeight).
double Band(Vec2 p) { return Box(p, {50, kHeight / 2}, {200, kHeight / 2}); }

double LetterV(Vec2 p) {
  const double w = 48;
  // The strokes start above the band and end below it, so the max with Band gives the V flat ends.
  const double left = Stroke(p, {6, -6}, {w / 2, kHeight + 4}, kStem + 0.5);
  const double right = Stroke(p, {w - 6, -6}, {w / 2, kHeight + 4}, kStem + 0.5);
  return std::max(std::min(left, right), Band(p));
}

double LetterE(Vec2 p) {
  const double stem = Box(p, {kStem, kHeight / 2}, {kStem, kHeight / 2});
  const double top = Box(p, {21, kStem}, {21, kStem});
  const double middle = Box(p, {18, kHeight / 2}, {16, kStem - 0.5});
  const double bottom = Box(p, {21, kHeight - kStem}, {21, kStem});
  return std::min({stem, top, middle, bottom});
}

double LetterX(Vec2 p) {
  const double w = 48;
  const double a = Stroke(p, {2, -8}, {w - 2, kHeight + 8}, kStem + 0.5);
  const double b = Stroke(p, {w - 2, -8}, {2, kHeight + 8}, kStem + 0.5);
  return std::max(std::min(a, b), Band(p));
}

double LetterO(Vec2 p) {
  // The absolute value of a rounded box's distance, minus kStem, is a ring 2*kStem thick centred
  // on that box's outline.
  const double ring = std::abs(RoundBox(p, {23, kHeight / 2}, {23 - kStem, kHeight / 2 - kStem}, 9)) - kStem;
  return ring;
}

double LetterR(Vec2 p) {
  const double stem = Box(p, {kStem, kHeight / 2}, {kStem, kHeight / 2});
  // The bowl: a ring over the upper 21 rows, opened on the stem's side.
  const double bowl = std::abs(RoundBox(p, {22, 11}, {22 - kStem, 11 - kStem}, 8)) - kStem;
  // max(bowl, -box) subtracts the box around the stem, so the bowl stops at the stem instead of
  // doubling it.
  const double bowlCut = std::max(bowl, -Box(p, {0, 11}, {kStem, 20}));
  const double leg = std::max(Stroke(p, {20, 16}, {44, kHeight + 6}, kStem + 0.5), Band(p));
  return std::min({stem, bowlCut, leg});
}

struct Letter {
  double (*shape)(Vec2);
  double width;
};

// Widths 48+42+48+46+45 = 229 pixels before gaps and slant.
constexpr Letter kTitle[] = {{LetterV, 48}, {LetterE, 42}, {LetterX, 48}, {LetterO, 46}, {LetterR, 45}};
constexpr double kGap = 9;
constexpr double kSlant = 0.22;  // italic: x shifts right as y rises
constexpr double kTop = 3;

// Letter widths plus the gaps between them plus the slant's extra reach: 229 + 4*9 + 0.22*36 =
// 272.92.
double TitleWidth() {
  double w = -kGap;
  for (const Letter& l : kTitle) w += l.width + kGap;
  return w + kSlant * kHeight;
}

// The whole title at screen position p.
double Title(Vec2 p) {
  // With 272.92 this is (320 - 272.92)/2 - 4, about 19.5.
  const double left = (kWidth - TitleWidth()) / 2 - 4;
  double y = p.y - kTop;
  // The slant shift is kSlant*(kHeight - y): 7.92 pixels at the top row, 0 at the baseline, so the
  // letters lean right.
  double x = p.x - left - kSlant * (kHeight - y);
  double d = 1e9;
  for (const Letter& l : kTitle) {
    // Only letters within 12 pixels of p are evaluated; a point far from every letter keeps 1e9,
    // which callers read as outside.
    if (x > -12 && x < l.width + 12) d = std::min(d, l.shape({x, y}));
    x -= l.width + kGap;
  }
  return d;
}

// ---- Shading ------------------------------------------------------------------

const Rgb kBackground{12, 6, 30};

// Chrome: a deep sky above a bright horizon, warm ground below it.
Rgb Chrome(double v) {
  const Rgb skyTop{18, 34, 120}, skyLow{150, 200, 255}, horizon{255, 255, 255};
  const Rgb groundHigh{110, 52, 24}, groundLow{255, 196, 96};
  // v runs 0 at the letter top to 1 at the bottom; the sky fills 0..0.46, a white horizon peaks at
  // 0.52, and the ground starts after 0.56.
  if (v < 0.46) return Mix(skyTop, skyLow, v / 0.46);
  if (v < 0.52) return Mix(skyLow, horizon, (v - 0.46) / 0.06);
  if (v < 0.56) return Mix(horizon, groundHigh, (v - 0.52) / 0.04);
  return Mix(groundHigh, groundLow, std::min(1.0, (v - 0.56) / 0.44));
}

Rgb ShadeFace(Vec2 p) {
  constexpr double kBevel = 3.0;
  // Height climbs from 0 at the letter's edge to 1 at kBevel pixels inside, so only that rim is
  // sloped.
  const auto height = [](Vec2 q) { return std::clamp(-Title(q) / kBevel, 0.0, 1.0); };
  const double e = 0.35;
  // Central differences with step e give the height field's gradient, from which the normal is
  // built.
  const double hx = (height({p.x + e, p.y}) - height({p.x - e, p.y})) / (2 * e);
  const double hy = (height({p.x, p.y + e}) - height({p.x, p.y - e})) / (2 * e);
  // Normal of the height field (z towards the viewer), light from the upper left.
  double nx = -hx * 2.2, ny = -hy * 2.2, nz = 1.0;
  const double nl = std::hypot(nx, ny, nz);
  nx /= nl, ny /= nl, nz /= nl;
  const double lx = -0.55, ly = -0.65, lz = 0.52;
  const double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
  // Light direction plus the eye direction (0, 0, 1); its normalised dot with the normal drives
  // the exponent-24 highlight.
  const double hxv = lx, hyv = ly, hzv = lz + 1.0;  // half vector with the eye on z
  const double hl = std::hypot(hxv, hyv, hzv);
  const double specular = std::pow(std::max(0.0, (nx * hxv + ny * hyv + nz * hzv) / hl), 24);
  const double v = std::clamp((p.y - kTop) / kHeight, 0.0, 1.0);
  const Rgb base = Chrome(v);
  const bool bevel = height(p) < 1.0;
  // The flat top, where height is 1, keeps the plain chrome colour and gets no specular; only the
  // bevel is lit.
  const double light = bevel ? 0.25 + 1.05 * diffuse : 1.0;
  return Add(Scale(base, light), Scale(Rgb{255, 255, 255}, bevel ? 0.9 * specular : 0.0));
}

// The extruded side: the title pushed back along (1, 1), darker with depth.
constexpr double kDepth = 5;
Rgb Side(double k, Vec2 p) {
  const double v = std::clamp((p.y - kTop) / kHeight, 0.0, 1.0);
  const Rgb front{70, 40, 150}, back{20, 10, 50};
  // k from 0.5 to kDepth blends front to back; the factor runs from 1.2 at the top row to 0.8 at
  // the bottom.
  return Scale(Mix(front, back, k / kDepth), 0.8 + 0.4 * (1 - v));
}

// Four-pointed glints on a few highlights.
struct Glint {
  Vec2 at;
  double size;
};
constexpr Glint kGlints[] = {{{64, 6}, 9}, {{196, 5}, 7}, {{262, 32}, 6}};

double GlintLight(Vec2 p) {
  double light = 0;
  for (const Glint& g : kGlints) {
    const double dx = std::abs(p.x - g.at.x), dy = std::abs(p.y - g.at.y);
    // A cross of two tapered bars, each size long and 0.9 wide; the max picks whichever arm is
    // brighter here.
    const double arms = std::max(std::max(0.0, 1 - dx / g.size) * std::max(0.0, 1 - dy / 0.9),
                                 std::max(0.0, 1 - dy / g.size) * std::max(0.0, 1 - dx / 0.9));
    const double core = std::exp(-(dx * dx + dy * dy) / 2.5);
    light = std::max({light, arms, core});
  }
  return light;
}

// Layers are applied in order so later ones cover earlier: background, horizon lines, shadow,
// extruded side, then the face.
Rgb RenderPixel(int px, int py) {
  // 4 x 4 samples per pixel.
  Rgb sum{0, 0, 0};
  for (int sy = 0; sy < 4; ++sy) {
    for (int sx = 0; sx < 4; ++sx) {
      const Vec2 p{px + (sx + 0.5) / 4, py + (sy + 0.5) / 4};
      Rgb c = kBackground;
      // A faint double horizon line behind the title, fading out at the ends.
      const double fade = std::max(0.0, 1 - std::abs(p.x - 160) / 160);
      // Samples within half a pixel of y 24.5 or 27.5 form the two lines, strongest at x 160 and
      // gone at x 0 and 320.
      if (std::abs(p.y - 24.5) < 0.5 || std::abs(p.y - 27.5) < 0.5) {
        c = Mix(kBackground, Rgb{60, 90, 200}, fade * fade);
      }
      // The shadow is the title moved 7 right and 6 down, darkening whatever lies under it.
      const double shadow = Title({p.x - 7, p.y - 6});
      if (shadow < 0) c = Mix(c, Rgb{0, 0, 6}, 0.75);
      const double d = Title(p);
      if (d >= 0) {
        // Steps back along (1, 1) in half-pixel steps; the first depth k where the moved title
        // covers p decides the side colour, so nearer depths win.
        for (double k = 0.5; k <= kDepth; k += 0.5) {
          if (Title({p.x - k, p.y - k}) < 0) {
            c = Side(k, p);
            break;
          }
        }
      }
      // The outermost 0.6 pixel of the face is drawn dark as an outline.
      if (d < 0) c = d > -0.6 ? Rgb{10, 8, 30} : ShadeFace(p);
      sum = Add(sum, c);
    }
  }
  Rgb c = Scale(sum, 1.0 / 16);
  // Glints are added once per pixel after the 16-sample mean, at the pixel centre.
  const double glint = GlintLight({px + 0.5, py + 0.5});
  c = Mix(c, Rgb{255, 255, 255}, std::min(1.0, glint));
  // Specular and glints can push channels past 255, hence the clamp.
  return {std::clamp(c.r, 0.0, 255.0), std::clamp(c.g, 0.0, 255.0), std::clamp(c.b, 0.0, 255.0)};
}

// ---- Palette: median cut over the 6-bit colours of the band --------------------

using Level = std::array<int, 3>;

// Rounds 0..255 to the 0..63 levels; the background {12, 6, 30} becomes {3, 1, 7}.
Level ToLevels(Rgb c) {
  return {static_cast<int>(std::lround(c.r * 63 / 255)), static_cast<int>(std::lround(c.g * 63 / 255)),
          static_cast<int>(std::lround(c.b * 63 / 255))};
}

std::vector<Level> MedianCut(const std::map<Level, int>& histogram, int colours) {
  using Entry = std::pair<Level, int>;
  // Starts with one box holding every distinct colour and its pixel count.
  std::vector<std::vector<Entry>> boxes(1, std::vector<Entry>(histogram.begin(), histogram.end()));
  const auto range = [](const std::vector<Entry>& box, int axis) {
    int lo = 63, hi = 0;
    for (const Entry& e : box) lo = std::min(lo, e.first[axis]), hi = std::max(hi, e.first[axis]);
    return hi - lo;
  };
  while (static_cast<int>(boxes.size()) < colours) {
    // Split the box with the widest spread weighted by its pixel count.
    int best = -1;
    double bestScore = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      // A box of one colour cannot be split; when all are like that, best stays -1 and the loop
      // ends with fewer than colours entries.
      if (boxes[i].size() < 2) continue;
      int pixels = 0;
      for (const Entry& e : boxes[i]) pixels += e.second;
      const int spread = std::max({range(boxes[i], 0), range(boxes[i], 1), range(boxes[i], 2)});
      const double score = spread * std::sqrt(static_cast<double>(pixels));
      if (score > bestScore) bestScore = score, best = static_cast<int>(i);
    }
    if (best < 0) break;
    std::vector<Entry> box = std::move(boxes[best]);
    int axis = 0;
    for (int a = 1; a < 3; ++a) {
      if (range(box, a) > range(box, axis)) axis = a;
    }
    // Ties on the axis fall back to the full colour, so the order and the result are the same on
    // every run.
    std::sort(box.begin(), box.end(), [axis](const Entry& a, const Entry& b) {
      return a.first[axis] != b.first[axis] ? a.first[axis] < b.first[axis] : a.first < b.first;
    });
    int total = 0;
    for (const Entry& e : box) total += e.second;
    size_t cut = 1;
    // cut is the first index where the counts before it reach half the box's pixels; starting at 1
    // and stopping below size keeps both halves non-empty.
    for (int seen = 0; cut < box.size(); ++cut) {
      seen += box[cut - 1].second;
      if (seen * 2 >= total) break;
    }
    boxes[best].assign(box.begin(), box.begin() + static_cast<long>(cut));
    boxes.emplace_back(box.begin() + static_cast<long>(cut), box.end());
  }
  std::vector<Level> palette;
  // Each palette entry is the pixel-count-weighted mean of its box's colours.
  for (const auto& box : boxes) {
    double r = 0, g = 0, b = 0, n = 0;
    for (const Entry& e : box) {
      r += e.first[0] * e.second, g += e.first[1] * e.second, b += e.first[2] * e.second;
      n += e.second;
    }
    palette.push_back({static_cast<int>(std::lround(r / n)), static_cast<int>(std::lround(g / n)),
                       static_cast<int>(std::lround(b / n))});
  }
  return palette;
}

tools::Picture DrawLogo() {
  std::vector<Level> levels(kWidth * kBandRows);
  std::map<Level, int> histogram;
  const Level background = ToLevels(kBackground);
  for (int y = 0; y < kBandRows; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Each pixel is rendered once and its level kept, so the mapping pass below needs no second
      // render.
      const Level l = ToLevels(RenderPixel(x, y));
      levels[y * kWidth + x] = l;
      // Pixels exactly matching the background take no palette room; they stay colour 0.
      if (l != background) ++histogram[l];
    }
  }
  const std::vector<Level> palette = MedianCut(histogram, kMaxColours);
  tools::Picture picture;
  picture.SetColour(0, background[0], background[1], background[2]);
  for (size_t i = 0; i < palette.size(); ++i) {
    picture.SetColour(static_cast<int>(i) + 1, palette[i][0], palette[i][1], palette[i][2]);
  }
  for (int y = 0; y < kBandRows; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Level l = levels[y * kWidth + x];
      if (l == background) continue;  // colour 0
      int best = 0, bestDistance = 1 << 30;
      for (size_t i = 0; i < palette.size(); ++i) {
        const int dr = l[0] - palette[i][0], dg = l[1] - palette[i][1], db = l[2] - palette[i][2];
        // Green weighs most and blue least; on equal distances the lower index is kept.
        const int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (distance < bestDistance) bestDistance = distance, best = static_cast<int>(i);
      }
      picture.At(x, y) = static_cast<uint8_t>(best + 1);
    }
  }
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  // No input arguments: the logo is drawn from constants alone.
  return tools::RunQimGenerator(argc, argv, "vexor-logo", "OUT.qim", 0,
                                [](const std::vector<std::string>&) { return DrawLogo(); });
}

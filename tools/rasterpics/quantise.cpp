/*
 * Turns 64000 true-colour pixels into a 256-colour picture. Median cut seeds the free palette
 * entries. Six k-means rounds then refine them, with the fixed entries taking part in matching but
 * never moving, and the palette is padded with black to 256. The pixels are then mapped with
 * serpentine Floyd-Steinberg diffusion through a working copy that carries each pixel's error
 * forward.
 */
#include "quantise.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace rasterpics {

namespace {

using Colour = std::array<int, 3>;

double Distance2(const Vec3& a, const Colour& c) {
  // Eyes weigh green most and blue least.
  const double dr = a.x - c[0], dg = a.y - c[1], db = a.z - c[2];
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

int Nearest(const Vec3& v, const std::vector<Colour>& palette) {
  int best = 0;
  double bestD = std::numeric_limits<double>::max();
  for (size_t i = 0; i < palette.size(); ++i) {
    const double d = Distance2(v, palette[i]);
    // Strict less-than keeps the lowest index on ties, so fixed entries win ties against chosen
    // ones.
    if (d < bestD) bestD = d, best = static_cast<int>(i);
  }
  return best;
}

double Component(const Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

Colour ToColour(const Vec3& v) {
  auto c = [](double x) { return static_cast<int>(std::clamp(std::round(x), 0.0, 63.0)); };
  return {c(v.x), c(v.y), c(v.z)};
}

// Median cut: split the box with the widest weighted spread at its median.
std::vector<Colour> MedianCut(const std::vector<Vec3>& pixels, size_t count) {
  std::vector<std::vector<Vec3>> boxes{pixels};
  while (boxes.size() < count) {
    size_t widest = 0;
    int axis = 0;
    double widestScore = -1;
    for (size_t b = 0; b < boxes.size(); ++b) {
      if (boxes[b].size() < 2) continue;
      for (int a = 0; a < 3; ++a) {
        double lo = 1e9, hi = -1e9;
        for (const Vec3& p : boxes[b]) lo = std::min(lo, Component(p, a)), hi = std::max(hi, Component(p, a));
        // Scaling the range by the square root of the pixel count favours splitting crowded boxes
        // over small ones of the same spread.
        const double score = (hi - lo) * std::sqrt(static_cast<double>(boxes[b].size()));
        if (score > widestScore) widestScore = score, widest = b, axis = a;
      }
    }
    // Stops once no box of two or more pixels has any spread, which can leave fewer colours than
    // count.
    if (widestScore <= 0) break;
    auto& box = boxes[widest];
    // The upper half gets the extra pixel: a box of 5 keeps 2 and hands 3 to the new box.
    auto mid = box.begin() + static_cast<std::ptrdiff_t>(box.size() / 2);
    std::nth_element(box.begin(), mid, box.end(),
                     [axis](const Vec3& a, const Vec3& b) { return Component(a, axis) < Component(b, axis); });
    std::vector<Vec3> upper(mid, box.end());
    box.erase(mid, box.end());
    boxes.push_back(std::move(upper));
  }
  std::vector<Colour> palette;
  for (const auto& box : boxes) {
    Vec3 sum;
    for (const Vec3& p : box) sum += p;
    palette.push_back(ToColour(sum * (1.0 / static_cast<double>(box.size()))));
  }
  return palette;
}

}  // namespace

tools::Picture Quantise(const std::vector<Vec3>& colours, const std::vector<Colour>& fixed) {
  const size_t free = 256 - fixed.size();
  std::vector<Colour> chosen = MedianCut(colours, free);
  // k-means over the free entries, the fixed ones taking their share of pixels.
  for (int iteration = 0; iteration < 6; ++iteration) {
    std::vector<Colour> all = fixed;
    all.insert(all.end(), chosen.begin(), chosen.end());
    std::vector<Vec3> sums(all.size());
    std::vector<double> counts(all.size());
    for (const Vec3& p : colours) {
      const int i = Nearest(p, all);
      sums[i] += p;
      counts[i] += 1;
    }
    for (size_t i = 0; i < chosen.size(); ++i) {
      const size_t j = i + fixed.size();
      // An entry that won no pixels keeps its previous colour.
      if (counts[j] > 0) chosen[i] = ToColour(sums[j] * (1.0 / counts[j]));
    }
  }
  std::vector<Colour> palette = fixed;
  palette.insert(palette.end(), chosen.begin(), chosen.end());
  // Padding with black fills any entries median cut could not provide.
  palette.resize(256, Colour{0, 0, 0});

  tools::Picture picture;
  for (int i = 0; i < 256; ++i) picture.SetColour(i, palette[i][0], palette[i][1], palette[i][2]);

  std::vector<Vec3> work = colours;
  for (int y = 0; y < 200; ++y) {
    const bool leftward = y % 2 == 1;
    for (int n = 0; n < 320; ++n) {
      const int x = leftward ? 319 - n : n;
      const Vec3 want = work[y * 320 + x];
      const Vec3 clamped{std::clamp(want.x, 0.0, 63.0), std::clamp(want.y, 0.0, 63.0),
                         std::clamp(want.z, 0.0, 63.0)};
      const int index = Nearest(clamped, palette);
      picture.At(x, y) = static_cast<uint8_t>(index);
      const Colour& got = palette[index];
      const Vec3 error{clamped.x - got[0], clamped.y - got[1], clamped.z - got[2]};
      // Odd rows run right to left, so ahead flips and the 7/16 share always goes to the next
      // pixel visited; the four weights sum to 1.
      const int ahead = leftward ? -1 : 1;
      auto spread = [&](int dx, int dy, double weight) {
        const int nx = x + dx, ny = y + dy;
        // Error that would fall off the sides or below the last row is dropped.
        if (nx < 0 || nx >= 320 || ny >= 200) return;
        work[ny * 320 + nx] += error * weight;
      };
      spread(ahead, 0, 7.0 / 16);
      spread(-ahead, 1, 3.0 / 16);
      spread(0, 1, 5.0 / 16);
      spread(ahead, 1, 1.0 / 16);
    }
  }
  return picture;
}

}  // namespace rasterpics

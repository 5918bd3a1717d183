// Builds the background picture of the text screens.
//
//   vexor-textbg [--preview file.ppm] out.qim
//
// The middle (rows 50..150) becomes the band the text is typed into: the
// screens OR bits into those pixels and their palette recolours the result,
// so the band may only hold colours 0 and 32 (a shaded dither of the two, a
// light top edge and a dark bottom edge). Above and below it a chequered
// floor and ceiling run towards the band in perspective, in a ramp of
// colours (16..31 and 48..63) that the screens' palette leaves alone.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/picture_file.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kBandTopBorder = 50;
constexpr int kBandBottomBorder = 150;
constexpr uint8_t kBandDark = 0;
constexpr uint8_t kBandLight = 32;
// One ramp of 32 shades, darkest first, held in colours 16..31 and 48..63.
constexpr int kShades = 32;
uint8_t ShadeColour(int shade) { return static_cast<uint8_t>(shade < 16 ? 16 + shade : 32 + shade); }

constexpr int kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

void SetPalette(tools::Picture& picture) {
  // Seen only while the picture is revealed: a deep blue band.
  picture.SetColour(kBandDark, 3, 3, 12);
  picture.SetColour(kBandLight, 9, 10, 24);
  for (int i = 0; i < kShades; ++i) {
    const double t = i / static_cast<double>(kShades - 1);
    const auto level = [t](double full, double curve) {
      return static_cast<int>(std::lround(full * std::pow(t, curve)));
    };
    picture.SetColour(ShadeColour(i), level(50, 1.6), level(34, 1.3), level(62, 0.9));
  }
}

// A chequered plane seen edge-on at the band's border, d rows away from it
// (1..50): the share of light squares in the pixel, from 4x4 samples, dimmed
// towards the border.
uint8_t Floor(int x, int d, bool ceiling) {
  constexpr double kTile = 0.32;
  constexpr double kDepth = 133.0;
  int light = 0;
  for (int sy = 0; sy < 4; ++sy) {
    const double dd = d - 0.5 + (sy + 0.5) / 4.0;
    const double wz = kDepth / dd + (ceiling ? kTile / 2 : 0.0);
    for (int sx = 0; sx < 4; ++sx) {
      const double wx = (x - 160 + (sx + 0.5) / 4.0) / dd;
      const auto cx = static_cast<long>(std::floor(wx / kTile));
      const auto cz = static_cast<long>(std::floor(wz / kTile));
      if (((cx + cz) & 1) == 0) ++light;
    }
  }
  const double near = std::min(1.0, d / 50.0);
  const double brightness = near * (0.25 + 0.75 * light / 16.0);
  return ShadeColour(std::clamp(static_cast<int>(brightness * (kShades - 1) + 0.5), 0, kShades - 1));
}

// The band, lit in its middle: the share of the light colour grows towards
// row 100, ordered-dithered.
uint8_t Band(int x, int y) {
  const double t = 1.0 - std::abs(y - 100) / 50.0;
  const double share = 0.08 + 0.62 * t * t;
  const double threshold = (kBayer4[y & 3][x & 3] + 0.5) / 16.0;
  return share > threshold ? kBandLight : kBandDark;
}

tools::Picture Draw() {
  tools::Picture picture;
  SetPalette(picture);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t colour;
      if (y < kBandTopBorder) {
        colour = Floor(x, kBandTopBorder - y, true);
      } else if (y == kBandTopBorder) {
        colour = kBandLight;
      } else if (y < kBandBottomBorder) {
        colour = Band(x, y);
      } else if (y == kBandBottomBorder) {
        colour = kBandDark;
      } else {
        colour = Floor(x, y - kBandBottomBorder, false);
      }
      picture.At(x, y) = colour;
    }
  }
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  return tools::RunQimGenerator(argc, argv, "vexor-textbg", "OUT.qim", 0,
                                [](const std::vector<std::string>&) { return Draw(); });
}

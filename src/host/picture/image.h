// Pictures the host makes from displayed frames: 24-bit RGB conversion and
// aspect-correct resampling (PNG files: host/outputs/png_file.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/frame.h"

namespace host {

// The VGA's 320x200 modes are shown on a 4:3 screen: every pixel is 1.2
// times as tall as it is wide.
inline constexpr double kPixelAspect = 1.2;

// A rectangle of a picture, in pixels.
struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PixelRect&) const = default;
};

// The part of `a` that lies in `b` (zero width and height when none).
PixelRect Intersect(const PixelRect& a, const PixelRect& b);

// A packed RGB picture, three bytes per pixel, row 0 first.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  RgbImage() = default;
  RgbImage(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3, 0) {}
  uint8_t* Row(int y) { return rgb.data() + static_cast<size_t>(y) * width * 3; }
  const uint8_t* Row(int y) const { return rgb.data() + static_cast<size_t>(y) * width * 3; }
  // A rectangle in one colour (0xRRGGBB), cut to the picture.
  void Fill(int x, int y, int w, int h, uint32_t colour);
  void Fill(const PixelRect& r, uint32_t colour) { Fill(r.x, r.y, r.w, r.h, colour); }
};

// The rectangle of `image` as 0x00RRGGBB words (the window's texture format)
// into `out`, whose rows are `pitchPixels` words apart.
void RgbToXrgb(const RgbImage& image, const PixelRect& r, uint32_t* out, int pitchPixels);

// The frame's DAC palette expanded to 8-bit levels: 256 x RGB.
std::array<uint8_t, 768> ExpandPalette(const pc::Frame& frame);
// The same as 256 words 0x00RRGGBB, and each such word as the bytes red,
// green, blue, alpha in memory on a little-endian machine (a canvas's pixel).
std::array<uint32_t, 256> PaletteXrgb(const pc::Frame& frame);
constexpr uint32_t XrgbToRgbaBytes(uint32_t xrgb, uint8_t alpha = 0) {
  return (uint32_t{alpha} << 24) | ((xrgb & 0xFF) << 16) | (xrgb & 0xFF00) | ((xrgb >> 16) & 0xFF);
}

// 320x200 RGB of a frame.
RgbImage FrameToRgb(const pc::Frame& frame);
void FrameToRgb(const pc::Frame& frame, RgbImage& out);
// 320x200 of 0x00RRGGBB words (the window's texture format).
void FrameToXrgb(const pc::Frame& frame, uint32_t* out, int pitchPixels);

// Area-averaging weights for one direction: destination pixel d is the mean
// of the source span [d * src / dst, (d + 1) * src / dst), starting at source
// pixel `first`; the weights are 16.16 fixed point and sum to 65536 exactly.
struct AreaTap {
  int first = 0;
  std::vector<uint32_t> weights;
};
std::vector<AreaTap> AreaTaps(int src, int dst);

// Area-averaging resample: every destination pixel is the mean of the
// source area it covers, so non-integer ratios (200 -> 960 rows) give even
// rows instead of the uneven bands of nearest-neighbour scaling.
class Resampler {
 public:
  Resampler(int srcWidth, int srcHeight, int dstWidth, int dstHeight);
  void Run(const RgbImage& src, RgbImage& dst) const;
  int srcWidth() const { return srcWidth_; }
  int srcHeight() const { return srcHeight_; }
  int dstWidth() const { return dstWidth_; }
  int dstHeight() const { return dstHeight_; }

 private:
  int srcWidth_, srcHeight_, dstWidth_, dstHeight_;
  std::vector<AreaTap> columns_, rows_;
  // Source rows scaled across, 8.8 fixed point (reused between runs).
  mutable std::vector<uint16_t> across_;
};

// Height that shows a 320x200 frame at 4:3 for a given width.
constexpr int AspectHeight(int width) { return width * 3 / 4; }

}  // namespace host

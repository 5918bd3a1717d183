#include "host/picture/image.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace host {

PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
  const int x0 = std::max(a.x, b.x), x1 = std::min(a.x + a.w, b.x + b.w);
  const int y0 = std::max(a.y, b.y), y1 = std::min(a.y + a.h, b.y + b.h);
  if (x0 >= x1 || y0 >= y1) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

void RgbImage::Fill(int x, int y, int w, int h, uint32_t colour) {
  const int x0 = std::max(x, 0), x1 = std::min(x + w, width);
  const int y0 = std::max(y, 0), y1 = std::min(y + h, height);
  if (x0 >= x1 || y0 >= y1) return;
  const uint8_t r = static_cast<uint8_t>(colour >> 16), g = static_cast<uint8_t>(colour >> 8),
                b = static_cast<uint8_t>(colour);
  const size_t bytes = static_cast<size_t>(x1 - x0) * 3;
  uint8_t* first = Row(y0) + x0 * 3;
  if (bytes <= 12) {
    // A few pixels across (a wave's column, a small glyph): plain stores beat
    // a call per row.
    for (int row = y0; row < y1; ++row) {
      uint8_t* p = Row(row) + x0 * 3;
      for (size_t i = 0; i < bytes; i += 3) {
        p[i] = r;
        p[i + 1] = g;
        p[i + 2] = b;
      }
    }
    return;
  }
  // One row, doubled up to its width, then copied down.
  first[0] = r;
  first[1] = g;
  first[2] = b;
  for (size_t done = 3; done < bytes;) {
    const size_t n = std::min(done, bytes - done);
    std::memcpy(first + done, first, n);
    done += n;
  }
  for (int row = y0 + 1; row < y1; ++row) std::memcpy(Row(row) + x0 * 3, first, bytes);
}

void RgbToXrgb(const RgbImage& image, const PixelRect& r, uint32_t* out, int pitchPixels) {
  if (r.w <= 0) return;
  for (int y = 0; y < r.h; ++y, out += pitchPixels) {
    const uint8_t* p = image.Row(r.y + y) + r.x * 3;
    // Four bytes at a time, the fourth being the next pixel's; the row's
    // last pixel on its own, as it may end the picture.
    int x = 0;
    for (; x < r.w - 1; ++x, p += 3) {
      uint32_t v;
      std::memcpy(&v, p, 4);
      v = (v & 0xFFu) << 16 | (v & 0xFF00u) | (v >> 16 & 0xFFu);
      out[x] = v;
    }
    out[x] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
}

std::array<uint8_t, 768> ExpandPalette(const pc::Frame& frame) {
  std::array<uint8_t, 768> out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = pc::Frame::Expand(frame.palette[i]);
  return out;
}

std::array<uint32_t, 256> PaletteXrgb(const pc::Frame& frame) {
  std::array<uint32_t, 256> colours;
  for (unsigned i = 0; i < 256; ++i) {
    const uint8_t* p = &frame.palette[i * 3];
    colours[i] = (uint32_t{pc::Frame::Expand(p[0])} << 16) | (uint32_t{pc::Frame::Expand(p[1])} << 8) |
                 pc::Frame::Expand(p[2]);
  }
  return colours;
}

void FrameToRgb(const pc::Frame& frame, RgbImage& out) {
  if (out.width != pc::kFrameWidth || out.height != pc::kFrameHeight)
    out = RgbImage(pc::kFrameWidth, pc::kFrameHeight);
  // Each colour as four bytes so that a pixel is one store; the fourth byte
  // is overwritten by the next pixel.
  std::array<uint32_t, 256> colours = PaletteXrgb(frame);
  for (uint32_t& c : colours) c = XrgbToRgbaBytes(c);
  uint8_t* p = out.rgb.data();
  const size_t last = frame.pixels.size() - 1;
  for (size_t i = 0; i < last; ++i, p += 3) std::memcpy(p, &colours[frame.pixels[i]], 4);
  std::memcpy(p, &colours[frame.pixels[last]], 3);
}

RgbImage FrameToRgb(const pc::Frame& frame) {
  RgbImage out;
  FrameToRgb(frame, out);
  return out;
}

void FrameToXrgb(const pc::Frame& frame, uint32_t* out, int pitchPixels) {
  const std::array<uint32_t, 256> colours = PaletteXrgb(frame);
  // Eight indices per load: the lookups are the work, not the byte loads.
  static_assert(pc::kFrameWidth % 8 == 0);
  const uint8_t* src = frame.pixels.data();
  for (int y = 0; y < pc::kFrameHeight; ++y, out += pitchPixels, src += pc::kFrameWidth) {
    for (int x = 0; x < pc::kFrameWidth; x += 8) {
      uint64_t v;
      std::memcpy(&v, src + x, 8);
      for (int k = 0; k < 8; ++k, v >>= 8) out[x + k] = colours[v & 0xFF];
    }
  }
}

// ---- Resampling --------------------------------------------------------------

std::vector<AreaTap> AreaTaps(int src, int dst) {
  // Destination pixel d covers source interval [d*src/dst, (d+1)*src/dst).
  // Work in units of 1/dst source pixels so that every bound is an integer.
  std::vector<AreaTap> taps(static_cast<size_t>(dst));
  for (int d = 0; d < dst; ++d) {
    const int64_t lo = int64_t{d} * src, hi = int64_t{d + 1} * src;
    AreaTap& tap = taps[static_cast<size_t>(d)];
    tap.first = static_cast<int>(lo / dst);
    const int last = static_cast<int>((hi - 1) / dst);
    uint32_t sum = 0;
    for (int s = tap.first; s <= last; ++s) {
      const int64_t a = std::max<int64_t>(lo, int64_t{s} * dst);
      const int64_t b = std::min<int64_t>(hi, int64_t{s + 1} * dst);
      const auto w = static_cast<uint32_t>(((b - a) << 16) / src);
      tap.weights.push_back(w);
      sum += w;
    }
    // Give the rounding remainder to the largest weight so that flat areas
    // keep their exact colour.
    auto biggest = std::max_element(tap.weights.begin(), tap.weights.end());
    *biggest += 65536u - sum;
  }
  return taps;
}

Resampler::Resampler(int srcWidth, int srcHeight, int dstWidth, int dstHeight)
    : srcWidth_(srcWidth), srcHeight_(srcHeight), dstWidth_(dstWidth), dstHeight_(dstHeight),
      columns_(AreaTaps(srcWidth, dstWidth)), rows_(AreaTaps(srcHeight, dstHeight)) {}

void Resampler::Run(const RgbImage& src, RgbImage& dst) const {
  if (src.width != srcWidth_ || src.height != srcHeight_)
    throw std::invalid_argument("resampler: source size does not match");
  if (dst.width != dstWidth_ || dst.height != dstHeight_) dst = RgbImage(dstWidth_, dstHeight_);
  const size_t rowValues = static_cast<size_t>(dstWidth_) * 3;
  across_.resize(rowValues * static_cast<size_t>(srcHeight_));

  // Across: every source row to the new width, kept as 8.8 fixed point.
  // value * weight sums stay below 2^32 because the weights sum to 65536.
  for (int y = 0; y < srcHeight_; ++y) {
    const uint8_t* s = src.Row(y);
    uint16_t* out = &across_[rowValues * static_cast<size_t>(y)];
    for (int x = 0; x < dstWidth_; ++x, out += 3) {
      const AreaTap& tap = columns_[static_cast<size_t>(x)];
      const uint8_t* p = s + tap.first * 3;
      if (tap.weights.size() == 1) {
        out[0] = static_cast<uint16_t>(p[0] << 8);
        out[1] = static_cast<uint16_t>(p[1] << 8);
        out[2] = static_cast<uint16_t>(p[2] << 8);
        continue;
      }
      uint32_t r = 0, g = 0, b = 0;
      for (uint32_t w : tap.weights) {
        r += p[0] * w;
        g += p[1] * w;
        b += p[2] * w;
        p += 3;
      }
      out[0] = static_cast<uint16_t>((r + 128) >> 8);
      out[1] = static_cast<uint16_t>((g + 128) >> 8);
      out[2] = static_cast<uint16_t>((b + 128) >> 8);
    }
  }

  // Down: every output row from the rows it covers.
  std::vector<uint32_t> sum(rowValues);
  for (int y = 0; y < dstHeight_; ++y) {
    const AreaTap& tap = rows_[static_cast<size_t>(y)];
    std::fill(sum.begin(), sum.end(), 0u);
    for (size_t k = 0; k < tap.weights.size(); ++k) {
      const uint16_t* a = &across_[rowValues * static_cast<size_t>(tap.first + static_cast<int>(k))];
      const uint32_t w = tap.weights[k];
      for (size_t i = 0; i < rowValues; ++i) sum[i] += a[i] * w;
    }
    uint8_t* out = dst.Row(y);
    for (size_t i = 0; i < rowValues; ++i) out[i] = static_cast<uint8_t>((sum[i] + (1u << 23)) >> 24);
  }
}

}  // namespace host

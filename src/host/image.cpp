/*
 * Turns emulated frames into 24-bit RGB pictures, scales them and writes PNG files. Palette levels
 * are turned into bytes through pc::Frame::Expand, and FrameToRgb and FrameToXrgb map each palette
 * index to its colour. Resampler works out area-weighted taps for both axes once, so Run can scale
 * many pictures of one size. WritePng is shared by both PNG writers and leaves no file behind when
 * writing fails.
 */
#include "host/image.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace host {

void RgbImage::Fill(int x, int y, int w, int h, uint32_t colour) {
  // The rectangle is cut to the image, so negative or oversized boxes draw only their visible
  // part. The colour is 0xRRGGBB and is stored as R, G, B bytes.
  const int x0 = std::max(x, 0), x1 = std::min(x + w, width);
  const int y0 = std::max(y, 0), y1 = std::min(y + h, height);
  for (int row = y0; row < y1; ++row) {
    uint8_t* p = Row(row) + x0 * 3;
    for (int col = x0; col < x1; ++col, p += 3) {
      p[0] = static_cast<uint8_t>(colour >> 16);
      p[1] = static_cast<uint8_t>(colour >> 8);
      p[2] = static_cast<uint8_t>(colour);
    }
  }
}

std::array<uint8_t, 768> ExpandPalette(const pc::Frame& frame) {
  std::array<uint8_t, 768> out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = pc::Frame::Expand(frame.palette[i]);
  return out;
}

void FrameToRgb(const pc::Frame& frame, RgbImage& out) {
  // Reallocates only when the size differs, so a reused image costs no allocation per frame.
  if (out.width != pc::kFrameWidth || out.height != pc::kFrameHeight)
    out = RgbImage(pc::kFrameWidth, pc::kFrameHeight);
  const auto palette = ExpandPalette(frame);
  uint8_t* p = out.rgb.data();
  for (uint8_t index : frame.pixels) {
    std::memcpy(p, &palette[index * 3u], 3);
    p += 3;
  }
}

RgbImage FrameToRgb(const pc::Frame& frame) {
  RgbImage out;
  FrameToRgb(frame, out);
  return out;
}

void FrameToXrgb(const pc::Frame& frame, uint32_t* out, int pitchPixels) {
  std::array<uint32_t, 256> colours;
  // A 256-entry lookup built once per frame turns each pixel into one table read. Rows advance by
  // pitchPixels, which lets the caller write into a wider surface.
  for (unsigned i = 0; i < 256; ++i) {
    const uint8_t* p = &frame.palette[i * 3];
    colours[i] = (uint32_t{pc::Frame::Expand(p[0])} << 16) |
                 (uint32_t{pc::Frame::Expand(p[1])} << 8) | pc::Frame::Expand(p[2]);
  }
  const uint8_t* src = frame.pixels.data();
  for (int y = 0; y < pc::kFrameHeight; ++y, out += pitchPixels, src += pc::kFrameWidth)
    for (int x = 0; x < pc::kFrameWidth; ++x) out[x] = colours[src[x]];
}

// ---- Resampling --------------------------------------------------------------

std::vector<Resampler::Tap> Resampler::Taps(int src, int dst) {
  // Destination pixel d covers source interval [d*src/dst, (d+1)*src/dst).
  // Work in units of 1/dst source pixels so that every bound is an integer.
  std::vector<Tap> taps(static_cast<size_t>(dst));
  // Each destination pixel averages the source pixels it overlaps, weighted by overlap in 16.16.
  // For src 3 and dst 2, pixel 0 overlaps source 0 fully and source 1 by half: weights 43690 and
  // 21845, which sum to 65535, so the larger becomes 43691.
  for (int d = 0; d < dst; ++d) {
    const int64_t lo = int64_t{d} * src, hi = int64_t{d + 1} * src;
    Tap& tap = taps[static_cast<size_t>(d)];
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
      columns_(Taps(srcWidth, dstWidth)), rows_(Taps(srcHeight, dstHeight)) {}

void Resampler::Run(const RgbImage& src, RgbImage& dst) const {
  if (src.width != srcWidth_ || src.height != srcHeight_)
    throw std::invalid_argument("resampler: source size does not match");
  // Accumulating one row by row weight stays within 32 bits, because the weights sum to 65536 and
  // 255 times that fits.
  if (dst.width != dstWidth_ || dst.height != dstHeight_) dst = RgbImage(dstWidth_, dstHeight_);
  // Rows first into a 16.16 accumulator line, then columns.
  std::vector<uint32_t> line(static_cast<size_t>(srcWidth_) * 3);
  for (int y = 0; y < dstHeight_; ++y) {
    const Tap& rt = rows_[static_cast<size_t>(y)];
    std::fill(line.begin(), line.end(), 0u);
    for (size_t k = 0; k < rt.weights.size(); ++k) {
      const uint8_t* s = src.Row(rt.first + static_cast<int>(k));
      const uint32_t w = rt.weights[k];
      for (size_t i = 0; i < line.size(); ++i) line[i] += s[i] * w;
    }
    uint8_t* out = dst.Row(y);
    for (int x = 0; x < dstWidth_; ++x) {
      const Tap& ct = columns_[static_cast<size_t>(x)];
      uint64_t acc[3] = {0, 0, 0};
      for (size_t k = 0; k < ct.weights.size(); ++k) {
        const uint32_t* l = &line[static_cast<size_t>(ct.first + static_cast<int>(k)) * 3];
        for (int c = 0; c < 3; ++c) acc[c] += uint64_t{l[c]} * ct.weights[k];
      }
      // The product of the two 16.16 weights is a 32-bit fraction. Adding 2^31 before the shift
      // rounds to the nearest byte.
      for (int c = 0; c < 3; ++c)
        out[x * 3 + c] = static_cast<uint8_t>((acc[c] + (1ull << 31)) >> 32);
    }
  }
}

// ---- PNG ---------------------------------------------------------------------

namespace {

void WritePng(const std::filesystem::path& path, png_image& image, const void* pixels,
              const void* colormap) {
  const std::string name = path.string();
  // The image message is copied before png_image_free releases the struct. The partly written file
  // is removed before the error is thrown.
  if (!png_image_write_to_file(&image, name.c_str(), 0, pixels, 0, colormap)) {
    const std::string why = image.message;
    png_image_free(&image);
    std::filesystem::remove(path);
    throw std::runtime_error("cannot write " + name + ": " + why);
  }
}

}  // namespace

void WriteIndexedPng(const std::filesystem::path& path, const pc::Frame& frame) {
  png_image image;
  // The libpng simplified API expects a zeroed png_image with only the version and the fields set
  // here filled in.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = pc::kFrameWidth;
  image.height = pc::kFrameHeight;
  // Pixels stay palette indices; the 256 expanded entries become the colormap.
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;
  const auto palette = ExpandPalette(frame);
  WritePng(path, image, frame.pixels.data(), palette.data());
}

void WriteRgbPng(const std::filesystem::path& path, const RgbImage& rgb) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(rgb.width);
  image.height = static_cast<png_uint_32>(rgb.height);
  image.format = PNG_FORMAT_RGB;
  WritePng(path, image, rgb.rgb.data(), nullptr);
}

}  // namespace host

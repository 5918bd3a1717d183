/*
 * Turns exported frames into the planes a video encoder takes. ParseVideoSize checks a requested
 * size. YuvScaler builds its area taps once in the constructor; Run then maps the palette to
 * studio-range levels and scales each of the three planes, first across into across_ and then down
 * into out_. RgbToYuv420 gives host-drawn pictures the same layout, reusing colours already worked
 * out. The frame-rate helpers keep rates as exact fractions, so counting copies of a frame never
 * drifts.
 */
#include "host/outputs/video_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "pc/timing.h"

namespace host {

// The checks run in a fixed order: text form, aspect, width range, even sides. The first one that
// fails sets `why`. For example, "1280x960" at 4:3 passes, since 1280*3 == 960*4 == 3840.
std::optional<VideoSize> ParseVideoSize(const std::string& text, std::string& why, VideoAspect aspect) {
  int width = 0, height = 0;
  char x = 0;
  int used = 0;
  // The character filter rejects signs and spaces. %5d caps each side at five digits, so the
  // products below fit in an int. Comparing `used` with the length rejects leftovers such as
  // "1280x9600000".
  if (text.find_first_not_of("0123456789xX") != std::string::npos ||
      std::sscanf(text.c_str(), "%5d%c%5d%n", &width, &x, &height, &used) != 3 ||
      (x != 'x' && x != 'X') || used != static_cast<int>(text.size())) {
    why = "'" + text + "' is not a size like 1280x960";
    return std::nullopt;
  }
  const bool wide = aspect == VideoAspect::kWide;
  const int across = wide ? 16 : 4, down = wide ? 9 : 3;
  if (width * down != height * across) {
    why = "'" + text + "' is not " + (wide ? "16:9 (a video with the inspector is 16:9)" : "4:3");
    // A hint is given only when the height is a multiple of 2*down, which makes the suggested
    // width whole and even. With 4:3, a height of 720 suggests 960x720; a height of 700 gives no
    // hint.
    if (height % (2 * down) == 0)
      why += " (try " + std::to_string(height * across / down) + "x" + std::to_string(height) + ")";
    return std::nullopt;
  }
  const VideoSize smallest = wide ? kSmallestWideVideo : kSmallestVideo;
  const VideoSize largest = wide ? kLargestWideVideo : kLargestVideo;
  // Only the width is checked, since the aspect test above already ties the height to it.
  if (width < smallest.width || width > largest.width) {
    why = "'" + text + "' is outside " + std::to_string(smallest.width) + "x" + std::to_string(smallest.height) +
          " to " + std::to_string(largest.width) + "x" + std::to_string(largest.height);
    return std::nullopt;
  }
  // This can still fail after the aspect test: 324x243 is exactly 4:3 but has an odd height.
  if (height % 2 != 0 || width % 2 != 0) {
    why = "'" + text + "' has an odd side (4:2:0 colour needs even ones)";
    return std::nullopt;
  }
  return VideoSize{width, height};
}

// The flat column arrays are filled only when the plane is at least as wide as the source.
// ScalePlane takes their presence as the sign to use its two-tap path.
YuvScaler::Plane YuvScaler::MakePlane(int srcWidth, int srcHeight, int width, int height, size_t offset) {
  Plane plane{width, height, offset, AreaTaps(srcWidth, width), AreaTaps(srcHeight, height), {}, {}};
  if (width >= srcWidth) {
    for (const AreaTap& tap : plane.columns) {
      plane.columnFirst.push_back(static_cast<uint32_t>(tap.first));
      plane.columnWeight.push_back(tap.weights[0]);
    }
  }
  return plane;
}

// levels_ holds one extra entry for the repeated last level. At 1280x960 the luma plane is 1228800
// bytes and each chroma plane 307200, so a frame is 1843200 bytes.
YuvScaler::YuvScaler(int srcWidth, int srcHeight, VideoSize size)
    : srcWidth_(srcWidth), srcHeight_(srcHeight), levels_(static_cast<size_t>(srcWidth) + 1) {
  const size_t lumaBytes = static_cast<size_t>(size.width) * size.height;
  const size_t chromaBytes = lumaBytes / 4;
  const int chromaWidth = size.width / 2, chromaHeight = size.height / 2;
  luma_ = MakePlane(srcWidth, srcHeight, size.width, size.height, 0);
  blue_ = MakePlane(srcWidth, srcHeight, chromaWidth, chromaHeight, lumaBytes);
  red_ = MakePlane(srcWidth, srcHeight, chromaWidth, chromaHeight, lumaBytes + chromaBytes);
  frameBytes_ = lumaBytes + 2 * chromaBytes;
  out_.resize(frameBytes_);
}

namespace {

// Weighted sum of 0.16 fixed-point weights, rounded back to a byte.
template <typename Get>
uint8_t Blend(const std::vector<uint32_t>& weights, Get get) {
  // Starting at 1<<15, half of 65536, rounds to nearest. For example, values 10 and 11 at 32768
  // each give 720896 >> 16 = 11.
  uint32_t sum = 1u << 15;
  for (size_t k = 0; k < weights.size(); ++k) sum += get(k) * weights[k];
  return static_cast<uint8_t>(sum >> 16);
}

}  // namespace

// Palette indices become levels before any blending, so averages are taken over Y'/Cb/Cr values,
// not indices. across_ is plane width by source height, and is reused for each plane.
void YuvScaler::ScalePlane(const Plane& plane, const std::array<uint8_t, 256>& level) {
  const auto width = static_cast<size_t>(plane.width);
  across_.resize(width * static_cast<size_t>(srcHeight_));
  const bool twoTaps = !plane.columnFirst.empty();
  for (int y = 0; y < srcHeight_; ++y) {
    const uint8_t* src = last_.pixels.data() + static_cast<size_t>(y) * srcWidth_;
    uint8_t* out = &across_[width * static_cast<size_t>(y)];
    if (twoTaps) {
      // Levels first, so that each output pixel is two loads and a blend;
      // the repeated last level lets the last column read one beyond.
      for (int x = 0; x < srcWidth_; ++x) levels_[x] = level[src[x]];
      // The last column can start at source pixel srcWidth-1, and the blend then reads p[1] from
      // this copy.
      levels_[srcWidth_] = levels_[srcWidth_ - 1];
      const uint32_t* first = plane.columnFirst.data();
      const uint32_t* weight = plane.columnWeight.data();
      for (size_t x = 0; x < width; ++x) {
        const uint8_t* p = &levels_[first[x]];
        // The second pixel's weight is what is left of 65536 after the first's.
        out[x] = static_cast<uint8_t>((p[0] * weight[x] + p[1] * (65536 - weight[x]) + 32768) >> 16);
      }
      continue;
    }
    for (size_t x = 0; x < width; ++x) {
      const AreaTap& tap = plane.columns[x];
      const uint8_t* p = src + tap.first;
      out[x] = Blend(tap.weights, [&](size_t k) { return uint32_t{level[p[k]]}; });
    }
  }
  uint8_t* out = out_.data() + plane.offset;
  for (int y = 0; y < plane.height; ++y, out += width) {
    const AreaTap& tap = plane.rows[static_cast<size_t>(y)];
    const uint8_t* first = &across_[width * static_cast<size_t>(tap.first)];
    // Rows that fall inside one source row are copied. Two-tap rows avoid Blend's per-pixel
    // callback.
    if (tap.weights.size() == 1) {
      std::memcpy(out, first, width);
    } else if (tap.weights.size() == 2) {
      const uint8_t* second = first + width;
      const uint32_t w = tap.weights[0], v = tap.weights[1];
      for (size_t x = 0; x < width; ++x) out[x] = static_cast<uint8_t>((first[x] * w + second[x] * v + 32768) >> 16);
    } else {
      for (size_t x = 0; x < width; ++x)
        out[x] = Blend(tap.weights, [&](size_t k) { return uint32_t{first[k * width + x]}; });
    }
  }
}

namespace {

// BT.709 in studio range: Y' 16..235, Cb and Cr 16..240 around 128.
struct StudioYuv {
  double y, cb, cr;
};
StudioYuv ToStudioYuv(double r, double g, double b) {
  const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  // The divisors 1.8556 and 1.5748 are 2*(1-0.0722) and 2*(1-0.2126), bringing B'-Y' and R'-Y' to
  // ±0.5. Worked example: white (255,255,255) gives Y' 235 and Cb = Cr = 128.
  return {16 + luma * 219 / 255, 128 + (b - luma) / 1.8556 * 224 / 255, 128 + (r - luma) / 1.5748 * 224 / 255};
}
// The inputs stay within 16..240, so rounding never leaves a byte's range.
uint8_t Level(double v) { return static_cast<uint8_t>(std::lround(v)); }

}  // namespace

const std::vector<uint8_t>& YuvScaler::Run(const pc::Frame& frame) {
  // A repeated frame returns the buffer untouched, without any palette work.
  if (Same(frame)) return out_;
  last_ = frame;
  haveLast_ = true;
  // BT.709 in studio range: Y' 16..235, Cb and Cr 16..240 around 128.
  std::array<uint8_t, 256> y{}, cb{}, cr{};
  // The expanded palette is read as 256 R,G,B triples.
  const auto palette = ExpandPalette(frame);
  for (size_t i = 0; i < 256; ++i) {
    const StudioYuv c = ToStudioYuv(palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]);
    y[i] = Level(c.y);
    cb[i] = Level(c.cb);
    cr[i] = Level(c.cr);
  }
  ScalePlane(luma_, y);
  ScalePlane(blue_, cb);
  ScalePlane(red_, cr);
  return out_;
}

FrameRate NativeFrameRate() {
  const auto num = static_cast<uint64_t>(pc::kDotClockHz);
  const auto den = static_cast<uint64_t>(pc::kDotsPerLine * pc::kLinesPerFrame);
  const uint64_t g = std::gcd(num, den);
  return {num / g, den / g};
}

FrameRate OutputFrameRate(VideoFps fps) { return fps == VideoFps::k60 ? FrameRate{60, 1} : NativeFrameRate(); }

// For example, in = 70/1 and out = 60/1 gives a = 60 and b = 70, reduced to 6/7.
FrameTimeResampler::FrameTimeResampler(FrameRate in, FrameRate out)
    : a_(out.num * in.den), b_(out.den * in.num) {
  const uint64_t g = std::gcd(a_, b_);
  a_ /= g;
  b_ /= g;
}

// This is a ceiling division. With a/b = 6/7, OutputsBefore(7) = 48/7 = 6 and OutputsBefore(6) =
// 42/7 = 6, so Copies(6) is 0 and input frame 6 is dropped.
uint64_t FrameTimeResampler::OutputsBefore(uint64_t n) const {
  // Output j shows input floor(j * b / a): it shows one before n when
  // j * b / a < n, that is j < n * a / b; count them from j = 0.
  return (n * a_ + b_ - 1) / b_;
}



void RgbToYuv420(const RgbImage& picture, std::vector<uint8_t>& out) { RgbToYuv420(picture, nullptr, out); }

void RgbToYuv420(const RgbImage& picture, const RgbImage* before, std::vector<uint8_t>& out) {
  const int w = picture.width, h = picture.height;
  const size_t lumaBytes = static_cast<size_t>(w) * h;
  // Planes are reused only when `before` has the same size and `out` already holds planes of that
  // size. Any other case recomputes every row.
  const bool incremental = before && before->width == w && before->height == h && out.size() == lumaBytes * 3 / 2;
  out.resize(lumaBytes * 3 / 2);
  uint8_t* y = out.data();
  uint8_t* cb = y + lumaBytes;
  uint8_t* cr = cb + lumaBytes / 4;
  // Drawn pictures have large even areas: a pixel of the colour before, and
  // a block of the four colours before, take what was worked out for them.
  uint32_t lastColour = UINT32_MAX;
  StudioYuv last{};
  uint8_t lastY = 0;
  std::array<uint32_t, 4> lastBlock{UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};
  std::array<uint8_t, 4> blockY{};
  uint8_t blockCb = 0, blockCr = 0;
  const size_t rowBytes = static_cast<size_t>(w) * 3;
  // Rows go in pairs, one chroma row per pair, so an odd height would read a row beyond the
  // picture.
  for (int row = 0; row < h; row += 2) {
    const uint8_t* top = picture.Row(row);
    const uint8_t* bottom = picture.Row(row + 1);
    // Rows as they were before are planes as they were.
    if (incremental && std::memcmp(top, before->Row(row), rowBytes) == 0 &&
        std::memcmp(bottom, before->Row(row + 1), rowBytes) == 0)
      continue;
    uint8_t* yTop = y + static_cast<size_t>(row) * w;
    uint8_t* yBottom = yTop + w;
    for (int x = 0; x < w; x += 2) {
      const uint8_t* pixels[4] = {top + x * 3, top + x * 3 + 3, bottom + x * 3, bottom + x * 3 + 3};
      std::array<uint32_t, 4> block;
      for (int k = 0; k < 4; ++k)
        block[static_cast<size_t>(k)] = (uint32_t{pixels[k][0]} << 16) | (uint32_t{pixels[k][1]} << 8) | pixels[k][2];
      // A 2x2 block equal to the previous one reuses its luma and chroma without any arithmetic.
      if (block != lastBlock) {
        double sumCb = 0, sumCr = 0;
        for (size_t k = 0; k < 4; ++k) {
          // The single-colour cache persists across blocks, so a flat area costs one conversion in
          // total.
          if (block[k] != lastColour) {
            last = ToStudioYuv(pixels[k][0], pixels[k][1], pixels[k][2]);
            lastY = Level(last.y);
            lastColour = block[k];
          }
          blockY[k] = lastY;
          sumCb += last.cb;
          sumCr += last.cr;
        }
        // Chroma is the mean of the four unrounded values, rounded only once.
        blockCb = Level(sumCb / 4);
        blockCr = Level(sumCr / 4);
        lastBlock = block;
      }
      yTop[x] = blockY[0];
      yTop[x + 1] = blockY[1];
      yBottom[x] = blockY[2];
      yBottom[x + 1] = blockY[3];
      // Each chroma sample covers the 2x2 block at (x, row), in a plane w/2 wide.
      const size_t at = static_cast<size_t>(row / 2) * (w / 2) + x / 2;
      cb[at] = blockCb;
      cr[at] = blockCr;
    }
  }
}

}  // namespace host

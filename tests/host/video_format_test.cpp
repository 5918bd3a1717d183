// The exported video's shape: its size, the blow-up of the 320x200 frame and
// the frame times at 60 per second.
#include "host/outputs/video_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using host::FrameTimeResampler;
using host::VideoSize;

TEST(VideoSize, ParsesFourByThreeSizesAndRefusesTheRest) {
  struct Case {
    const char* text;
    std::optional<VideoSize> want;
    const char* mention;  // in the reason, when refused
  };
  const Case cases[] = {
      {"1280x960", VideoSize{1280, 960}, ""},
      {"1440x1080", VideoSize{1440, 1080}, ""},
      {"2880x2160", VideoSize{2880, 2160}, ""},
      {"320X240", VideoSize{320, 240}, ""},
      {"5760x4320", VideoSize{5760, 4320}, ""},
      {"1920x1080", std::nullopt, "try 1440x1080"},
      {"1280x720", std::nullopt, "4:3"},
      {"1281x960", std::nullopt, "4:3"},
      {"160x120", std::nullopt, "320x240 to 5760x4320"},
      {"7680x5760", std::nullopt, "320x240 to 5760x4320"},
      {"644x483", std::nullopt, "odd"},
      {"1280", std::nullopt, "like 1280x960"},
      {"1280x", std::nullopt, "like 1280x960"},
      {"x960", std::nullopt, "like 1280x960"},
      {"1280x960x2", std::nullopt, "like 1280x960"},
      {"-1280x-960", std::nullopt, "like 1280x960"},
      {"1280*960", std::nullopt, "like 1280x960"},
      {"99999999999x3", std::nullopt, "like 1280x960"},
      {"", std::nullopt, "like 1280x960"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(host::ParseVideoSize(c.text, why), c.want) << c.text;
    if (!c.want) {
      EXPECT_NE(why.find(c.mention), std::string::npos) << c.text << ": " << why;
    }
  }
}

// Output frame j must show the input frame on screen at time j / 60, so
// every input frame goes in once or not at all, and the dropped ones are
// spread evenly: never two in a row, and any stretch of input keeps its
// share of output frames to within one.
TEST(FrameTimeResampler, SixtyPerSecondDropsFramesEvenly) {
  const FrameTimeResampler sixty(host::NativeFrameRate(), {60, 1});
  const double in = 25175000.0 / (800.0 * 449.0);
  const uint64_t total = 70086 * 3;  // about fifty minutes
  std::vector<uint64_t> kept;
  for (uint64_t n = 0; n < total; ++n) {
    const uint64_t copies = sixty.Copies(n);
    ASSERT_LE(copies, 1u) << n;
    if (copies) kept.push_back(n);
  }
  // The frame on screen at each output time.
  for (size_t j = 0; j < kept.size(); j += 997)
    EXPECT_EQ(kept[j], static_cast<uint64_t>(std::floor(static_cast<double>(j) * in / 60.0 + 1e-9))) << j;
  for (size_t k = 1; k < kept.size(); ++k) {
    const uint64_t gap = kept[k] - kept[k - 1];
    ASSERT_TRUE(gap == 1 || gap == 2) << "input frames " << kept[k - 1] << " to " << kept[k];
  }
  for (uint64_t start : {uint64_t{0}, uint64_t{1234}, uint64_t{70085}}) {
    for (uint64_t length : {7u, 100u, 7009u}) {
      const double share = static_cast<double>(length) * 60.0 / in;
      const uint64_t got = sixty.OutputsBefore(start + length) - sixty.OutputsBefore(start);
      EXPECT_LT(std::abs(static_cast<double>(got) - share), 1.0) << start << "+" << length;
    }
  }
  // The video lasts as long as the input: sound and picture end together.
  EXPECT_NEAR(static_cast<double>(kept.size()) / 60.0, static_cast<double>(total) / in, 1.0 / 60);
}

TEST(FrameTimeResampler, NativeRateKeepsEveryFrame) {
  const FrameTimeResampler native(host::NativeFrameRate(), host::OutputFrameRate(host::VideoFps::kNative));
  for (uint64_t n : {0u, 1u, 7u, 70085u, 1000000u}) EXPECT_EQ(native.Copies(n), 1u) << n;
}

// A frame of vertical stripes (one colour per column) and horizontal bands
// (per row) blown up: each output row or column must be one source row or
// column's exact level, except at most one blended line between two.
struct Blowup {
  std::vector<uint8_t> out;
  VideoSize size;
  uint8_t Y(int x, int y) const { return out[static_cast<size_t>(y) * size.width + x]; }
};

Blowup Scale(VideoSize size, bool columns) {
  pc::Frame frame;
  for (int i = 0; i < 256; ++i) {
    frame.palette[i * 3] = frame.palette[i * 3 + 1] = frame.palette[i * 3 + 2] = static_cast<uint8_t>(i & 63);
  }
  for (int y = 0; y < pc::kFrameHeight; ++y)
    for (int x = 0; x < pc::kFrameWidth; ++x)
      frame.pixels[y * pc::kFrameWidth + x] = static_cast<uint8_t>(columns ? (x % 2 ? 63 : 0) : (y % 2 ? 63 : 0));
  host::YuvScaler scaler(pc::kFrameWidth, pc::kFrameHeight, size);
  Blowup b{scaler.Run(frame), size};
  EXPECT_EQ(b.out.size(), scaler.frameBytes());
  EXPECT_EQ(scaler.frameBytes(), static_cast<size_t>(size.width) * size.height * 3 / 2);
  return b;
}

TEST(YuvScaler, PixelsStayCrispAtEverySize) {
  // Studio-range levels of black and white.
  const uint8_t black = 16, white = 235;
  for (VideoSize size : {VideoSize{1280, 960}, VideoSize{1440, 1080}, VideoSize{2880, 2160}, VideoSize{320, 240}}) {
    for (bool columns : {true, false}) {
      const Blowup b = Scale(size, columns);
      const int length = columns ? size.width : size.height;
      const int across = columns ? size.height : size.width;
      int blended = 0, run = 0, longest = 0;
      uint8_t previous = 0;
      const int source = columns ? pc::kFrameWidth : pc::kFrameHeight;
      // Below twice the size a source line may be shorter than one output
      // line, so two blended lines can meet.
      const bool wide = length >= 2 * source;
      for (int i = 0; i < length; ++i) {
        const uint8_t v = columns ? b.Y(i, 0) : b.Y(0, i);
        // The same level all along the line.
        const uint8_t other = columns ? b.Y(i, across - 1) : b.Y(across - 1, i);
        ASSERT_EQ(v, other) << size.width << " line " << i;
        if (v != black && v != white) {
          ++blended;
          if (wide) {
            ASSERT_TRUE(i > 0 && (previous == black || previous == white))
                << size.width << ": two blended lines at " << i;
          }
        }
        run = (i > 0 && v == previous) ? run + 1 : 1;
        longest = std::max(longest, run);
        previous = v;
      }
      // Whole multiples blend nothing; otherwise at most one line per source pixel.
      if (length % source == 0) {
        EXPECT_EQ(blended, 0) << size.width << "x" << size.height;
      }
      EXPECT_LE(blended, source) << size.width << "x" << size.height;
      EXPECT_LE(longest, (length + source - 1) / source) << size.width << "x" << size.height;
    }
  }
}

TEST(YuvScaler, GreyHasNeutralChromaAndColoursTheRightSign) {
  pc::Frame frame;
  frame.palette[3 * 1] = 63;      // colour 1: red
  frame.palette[3 * 2 + 2] = 63;  // colour 2: blue
  frame.palette[3 * 3] = frame.palette[3 * 3 + 1] = frame.palette[3 * 3 + 2] = 32;  // 3: grey
  const VideoSize size{640, 480};
  const size_t luma = 640 * 480, chroma = luma / 4;
  for (auto [colour, cbSign, crSign] : {std::tuple{1, -1, 1}, std::tuple{2, 1, -1}, std::tuple{3, 0, 0}}) {
    frame.pixels.fill(static_cast<uint8_t>(colour));
    host::YuvScaler scaler(pc::kFrameWidth, pc::kFrameHeight, size);
    const auto& out = scaler.Run(frame);
    const int cb = out[luma + 100] - 128, cr = out[luma + chroma + 100] - 128;
    EXPECT_EQ((cb > 0) - (cb < 0), cbSign) << colour;
    EXPECT_EQ((cr > 0) - (cr < 0), crSign) << colour;
  }
}

// A drawn picture to 4:2:0: BT.709 studio levels per pixel, each colour
// sample the mean of its block's four; converting only the rows that changed
// since the picture before gives the planes of converting it all.
TEST(RgbToYuv420, StudioLevelsPerPixelAndOnlyChangedRowsAgain) {
  auto expected = [](uint32_t rgb) {
    const double r = rgb >> 16, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return std::array<double, 3>{16 + y * 219 / 255, 128 + (b - y) / 1.8556 * 224 / 255,
                                 128 + (r - y) / 1.5748 * 224 / 255};
  };
  // Even areas, runs of one colour, blocks that repeat and blocks that mix.
  host::RgbImage picture(64, 32);
  uint32_t seed = 1;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      seed = seed * 1103515245u + 12345u;
      const uint32_t colour = x < 20 ? 0xFFFFFF : x < 40 ? (y % 3 ? 0xFF0000 : 0x0000FF) : (seed >> 8) & 0xFFFFFF;
      picture.Fill(x, y, 1, 1, colour);
    }
  std::vector<uint8_t> planes;
  host::RgbToYuv420(picture, planes);
  ASSERT_EQ(planes.size(), 64u * 32 * 3 / 2);
  auto pixel = [&](int x, int y) {
    const uint8_t* p = picture.Row(y) + x * 3;
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  };
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_EQ(planes[static_cast<size_t>(y * 64 + x)], std::lround(expected(pixel(x, y))[0])) << x << "," << y;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      double cb = 0, cr = 0;
      for (int k = 0; k < 4; ++k) {
        const auto yuv = expected(pixel(2 * x + k % 2, 2 * y + k / 2));
        cb += yuv[1];
        cr += yuv[2];
      }
      ASSERT_EQ(planes[static_cast<size_t>(64 * 32 + y * 32 + x)], std::lround(cb / 4)) << x << "," << y;
      ASSERT_EQ(planes[static_cast<size_t>(64 * 32 * 5 / 4 + y * 32 + x)], std::lround(cr / 4)) << x << "," << y;
    }
  EXPECT_EQ(planes[0], 235);  // white
  // Change a few rows; converting against the picture before gives the
  // same planes as converting from scratch.
  host::RgbImage next = picture;
  next.Fill(10, 5, 30, 2, 0x123456);
  next.Fill(0, 31, 64, 1, 0x00FF00);
  std::vector<uint8_t> incremental = planes, whole;
  host::RgbToYuv420(next, &picture, incremental);
  host::RgbToYuv420(next, whole);
  EXPECT_EQ(incremental, whole);
  EXPECT_NE(incremental, planes);
}

}  // namespace


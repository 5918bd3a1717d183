#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "pc/hardware.h"
#include "render3d/vector_machine.h"
#include "scenes/scenes.h"
#include "vga/vga.h"

namespace {

// A run-length picture whose band rows hold a pattern with colour 0 in it:
// pixel (x, y) = (x + 3y) mod 7, so 0 appears on every row.
void WriteBandPicture(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes(32, 0);
  for (int c = 0; c < 256; ++c) {
    bytes.push_back(static_cast<uint8_t>(c == 0 ? 1 : c % 64));
    bytes.push_back(static_cast<uint8_t>(c == 0 ? 2 : (c * 3) % 64));
    bytes.push_back(static_cast<uint8_t>(c == 0 ? 3 : (c * 5) % 64));
  }
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) bytes.push_back(static_cast<uint8_t>((x + 3 * y) % 7));
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

uint8_t Pixel(const pc::Frame& frame, int x, int y) { return frame.pixels[y * 320 + x]; }

std::array<uint8_t, 3> Colour(const pc::Frame& frame, int index) {
  return {frame.palette[index * 3], frame.palette[index * 3 + 1], frame.palette[index * 3 + 2]};
}

// Rows of an unchained page whose pixels are all white (242), as [first, last].
std::pair<int, int> WhiteRows(const std::vector<uint8_t>& page) {
  int first = -1, last = -1;
  for (int y = 0; y < 200; ++y) {
    const bool full = std::all_of(page.begin() + y * 320, page.begin() + (y + 1) * 320,
                                  [](uint8_t v) { return v == 242; });
    if (full) {
      if (first < 0) first = y;
      last = y;
    }
  }
  return {first, last};
}

TEST(OpeningScene, BandFadeAndTwoHundredSpinFrames) {
  vector_test::VectorMachine vm;
  WriteBandPicture(vm.dataDir() / "vexor.qim");
  vga::SetVideoMode(0x13);

  // What page 1 of the unchained arrangement holds at each retrace.
  std::vector<std::pair<uint64_t, std::vector<uint8_t>>> page1;
  vm.sink.onRetrace = [&](const pc::Frame&) {
    if (vm.vga().sequencer(4) & 0x08) return;  // still chained
    std::vector<uint8_t> pixels(64000);
    for (int i = 0; i < 64000; ++i) {
      pixels[i] = vm.vga().plane(i % 4, static_cast<uint16_t>(16000 + i / 4));
    }
    page1.emplace_back(vm.sink.count, std::move(pixels));
  };

  hw::MarkSceneStart("opening");
  scenes::RunOpeningScene();
  hw::MarkSceneEnd("opening");

  const pc::TraceEvent& end = vm.sink.trace.back();
  ASSERT_EQ(end.event, "scene-end");
  EXPECT_EQ(end.retraces, 32u + 200u);  // 64 fade steps, a wait after every second; 200 frames
  EXPECT_EQ(end.ms, 5000u);

  // The band, during the five-second wait.
  const auto& frames = vm.sink.frames;
  ASSERT_GT(frames.size(), 300u);
  const pc::Frame& band = frames[100];
  for (int x = 0; x < 320; ++x) {
    ASSERT_EQ(Pixel(band, x, 74), 0);
    ASSERT_EQ(Pixel(band, x, 75), 240);
    ASSERT_EQ(Pixel(band, x, 76), 241);
    ASSERT_EQ(Pixel(band, x, 77), 241);
    for (int y = 0; y < 47; ++y) {
      const int value = (x + 3 * y) % 7;
      ASSERT_EQ(Pixel(band, x, 78 + y), value == 0 ? 241 : value) << x << "," << y;
    }
    ASSERT_EQ(Pixel(band, x, 125), 240);
    ASSERT_EQ(Pixel(band, x, 126), 0);
  }
  EXPECT_EQ(Colour(band, 0), (std::array<uint8_t, 3>{8, 4, 15}));
  EXPECT_EQ(Colour(band, 240), (std::array<uint8_t, 3>{50, 50, 50}));
  EXPECT_EQ(Colour(band, 241), (std::array<uint8_t, 3>{1, 2, 3}));  // the picture's colour 0
  EXPECT_EQ(Colour(band, 242), (std::array<uint8_t, 3>{63, 63, 63}));

  // The fade: two levels per displayed frame, colour 0 untouched.
  const size_t spinStart = frames.size() - 200;
  // Colour 5 starts at red 5; the frame that first shows it at 63 follows
  // 29 waits, and each frame before it shows two levels less.
  const auto full = std::find_if(frames.begin(), frames.end(), [](const pc::Frame& f) {
    return f.palette[5 * 3] == 63;
  });
  ASSERT_NE(full, frames.end());
  for (int k = 1; k <= 28; ++k) {
    const int steps = 2 * (29 - k);
    const auto level = [&](int start) { return static_cast<uint8_t>(std::min(63, start + steps)); };
    EXPECT_EQ(Colour(*(full - k), 5), (std::array<uint8_t, 3>{level(5), level(15), level(25)})) << k;
  }
  const pc::Frame& lastFade = frames[spinStart - 1];
  for (int c = 1; c < 256; ++c) {
    ASSERT_EQ(Colour(lastFade, c), (std::array<uint8_t, 3>{63, 63, 63})) << c;
  }
  EXPECT_EQ(Colour(lastFade, 0), (std::array<uint8_t, 3>{8, 4, 15}));

  // Frame 0 is drawn into page 1: the full-width rectangle on rows 74..126.
  const auto frame0 = std::find_if(page1.begin(), page1.end(),
                                   [&](const auto& p) { return p.first == spinStart; });
  ASSERT_NE(frame0, page1.end());
  EXPECT_EQ(WhiteRows(frame0->second), std::make_pair(74, 126));
  EXPECT_EQ(std::count(frame0->second.begin(), frame0->second.end(), 242), 53 * 320);

  // Page 1 is taken over only at the following retrace, so what shows at
  // the first spin retrace is the cleared page 0.
  EXPECT_EQ(std::count(frames[spinStart].pixels.begin(), frames[spinStart].pixels.end(), 0), 64000);
  // Frame 1: half-extents (159, 26) turned by 3 steps.
  const pc::Frame& frame1 = frames[spinStart + 1];
  EXPECT_EQ(Pixel(frame1, 160, 100), 242);
  EXPECT_EQ(Pixel(frame1, 160, 72), 0);
  EXPECT_EQ(Pixel(frame1, 2, 100), 242);
  // Frame 199: every corner on (160, 100): the one-row span 160..161.
  const pc::Frame& last = frames.back();
  std::vector<int> white;
  for (int i = 0; i < 64000; ++i) {
    if (last.pixels[i] == 242) white.push_back(i);
  }
  EXPECT_EQ(white, (std::vector<int>{100 * 320 + 160, 100 * 320 + 161}));
  EXPECT_EQ(vm.vga().sequencer(2), 0x0F);
  // Page 0 shows the last frame; the start already names page 1 (frame 198).
  EXPECT_EQ(vm.vga().StartAddress(), 16000);
  EXPECT_EQ(vm.machine().heap().blocks(), 0u);
}

}  // namespace

#include "scenes/raster/picture_fade.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "raster_fixture.h"
#include "scenes/scenes.h"
#include "vga/vga.h"

namespace {

using raster_test::DacSpy;
using raster_test::SceneMachine;

// Image m's pixel (c, r), a value 0..63 that tells the images apart.
uint8_t ImagePixel(int m, int c, int r) { return static_cast<uint8_t>(m * 16 + (c * 3 + r) % 16); }

std::vector<uint8_t> FourImages() {
  std::vector<uint8_t> pixels(64000, 63);  // rows 99 and 100 are never shown
  for (int m = 0; m < 4; ++m) {
    for (int r = 0; r < 99; ++r) {
      for (int c = 0; c < 160; ++c) {
        pixels[(101 * (m / 2) + r) * 320 + 160 * (m % 2) + c] = ImagePixel(m, c, r);
      }
    }
  }
  return pixels;
}

std::array<uint8_t, 768> PicturePalette() {
  std::array<uint8_t, 768> palette{};
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>((i * 7) % 64);
  return palette;
}

int RoundHalfUp(int numerator, int denominator) {
  return (2 * numerator + denominator) / (2 * denominator);
}

// What one displayed frame shows: the page, the image (-1 for none) and
// colours 0..63 as level n of the fade gives them.
struct Shown {
  uint16_t start = 0;
  int image = -1;
  std::array<uint8_t, 64 * 3> colours{};
  std::array<uint8_t, 192 * 3> others{};
};

int ImageIn(const pc::Frame& frame) {
  // Display row 0 is never written; image row r is display row r + 1, each
  // picture pixel two pixels wide and two frame rows (four scan lines) tall.
  for (int x = 0; x < 320; ++x) {
    if (frame.pixels[x] != 0 || frame.pixels[320 + x] != 0) return -2;
  }
  for (int m = 0; m < 4; ++m) {
    bool all = true;
    for (int r = 0; r < 99 && all; ++r) {
      for (int c = 0; c < 160 && all; ++c) {
        const uint8_t want = ImagePixel(m, c, r);
        for (int dy = 0; dy < 2; ++dy) {
          const int y = 2 * (r + 1) + dy;
          all = all && frame.pixels[y * 320 + 2 * c] == want && frame.pixels[y * 320 + 2 * c + 1] == want;
        }
      }
    }
    if (all) return m;
  }
  return -1;
}

class PictureFadeScene : public ::testing::Test {
 protected:
  void SetUp() override {
    m.WriteImg("ba.img", FourImages(), PicturePalette());
    spy = std::make_unique<DacSpy>(m.machine(), [this](uint16_t port, uint8_t) {
      if (port == 0x3C8) paletteWrites.insert(scenes::picture_fade::frameCount);
    });
    // frameCount is set just before each frame's retrace wait: the first
    // retrace that sees a new count shows that frame.
    m.sink.onFrame = [this](const pc::Frame& frame) {
      const uint16_t count = scenes::picture_fade::frameCount;
      if (count == 0 || shown.count(count - 1)) return;
      Shown s;
      s.start = m.machine().vga().StartAddress();
      s.image = count - 1 <= 20 ? ImageIn(frame) : -1;
      std::copy_n(frame.palette.begin(), 64 * 3, s.colours.begin());
      std::copy_n(frame.palette.begin() + 64 * 3, 192 * 3, s.others.begin());
      shown[count - 1] = s;
      if (count - 1 == 0 || count - 1 == 300) raster_test::MaybeWriteFrame(frame, "fade_" + std::to_string(count - 1));
    };
    vga::SetUnchained50RowMode();  // as the heat scene leaves the registers
    m.Run("picture-fade", scenes::RunPictureFadeScene);
  }

  SceneMachine m;
  std::unique_ptr<DacSpy> spy;
  std::set<int> paletteWrites;  // frame numbers in which the DAC index was set
  std::map<int, Shown> shown;
};

TEST_F(PictureFadeScene, RunsExactly702Frames) {
  const pc::TraceEvent* end = m.sink.SceneEnd();
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->retraces, 702u);
  EXPECT_EQ(scenes::picture_fade::frameCount, 702);
  EXPECT_TRUE(scenes::picture_fade::fadeFactor.IsZero());
  EXPECT_EQ(shown.size(), 702u);
  EXPECT_EQ(m.machine().heap().used(), 0u);
}

TEST_F(PictureFadeScene, PageAndImageOrder) {
  // Four frames per image; the image is drawn to the hidden page and shown.
  const struct {
    int first, last, image;
    uint16_t start;  // in words: page 1 begins at 16000
  } runs[] = {{0, 3, 0, 16000}, {4, 7, 1, 0}, {8, 11, 2, 16000}, {12, 15, 3, 0}, {16, 16, 0, 16000}};
  for (const auto& run : runs) {
    for (int f = run.first; f <= run.last; ++f) {
      ASSERT_TRUE(shown.count(f)) << f;
      EXPECT_EQ(shown[f].image, run.image) << "frame " << f;
      EXPECT_EQ(shown[f].start, run.start) << "frame " << f;
    }
  }
}

TEST_F(PictureFadeScene, PaletteWrittenOnlyInFadeFrames) {
  std::set<int> expected = {0};  // the picture's palette, loaded before frame 0
  for (int f = 0; f <= 99; ++f) expected.insert(f);
  for (int f = 601; f <= 701; ++f) expected.insert(f);
  EXPECT_EQ(paletteWrites, expected);
}

TEST_F(PictureFadeScene, FadeLevelsFollowTheRamp) {
  auto level = [](int f) {
    if (f < 100) return f + 1;
    if (f <= 600) return 100;
    return std::max(0, 700 - f);
  };
  const auto picture = PicturePalette();
  for (const auto& [f, s] : shown) {
    const int n = level(f);
    for (int i = 1; i <= 63; ++i) {
      ASSERT_EQ(s.colours[i * 3 + 0], RoundHalfUp(i * n, 100)) << "frame " << f << " colour " << i;
      ASSERT_EQ(s.colours[i * 3 + 1], RoundHalfUp(i * n, 200)) << "frame " << f << " colour " << i;
      ASSERT_EQ(s.colours[i * 3 + 2], RoundHalfUp(i * n, 100)) << "frame " << f << " colour " << i;
    }
    ASSERT_EQ(s.colours[0], RoundHalfUp(5 * n, 100)) << f;
    ASSERT_EQ(s.colours[1], RoundHalfUp(3 * n, 100)) << f;
    ASSERT_EQ(s.colours[2], RoundHalfUp(2 * n, 100)) << f;
    ASSERT_TRUE(std::equal(s.others.begin(), s.others.end(), picture.begin() + 64 * 3)) << f;
  }
  // Spot values: the first frame at level 1, the hold at 100.
  EXPECT_EQ(shown[0].colours[63 * 3 + 0], 1);
  EXPECT_EQ(shown[0].colours[63 * 3 + 1], 0);
  EXPECT_EQ(shown[300].colours[63 * 3 + 1], 32);
  EXPECT_EQ(shown[300].colours[0], 5);
}

TEST(PictureFadeSceneWithoutPicture, ShowsBlackImagesForTheSameTime) {
  SceneMachine m;
  vga::SetUnchained50RowMode();
  m.Run("picture-fade", scenes::RunPictureFadeScene);
  EXPECT_EQ(m.sink.SceneEnd()->retraces, 702u);
  for (uint8_t p : m.sink.last.pixels) ASSERT_EQ(p, 0);
}

}  // namespace

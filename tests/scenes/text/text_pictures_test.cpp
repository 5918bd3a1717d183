// The two generated pictures the text screens load.
#include <set>

#include "scenes/text/text_renderer.h"
#include "text_test_support.h"

namespace {

using namespace scenes::text;
using text_test::AssetPath;
using text_test::ReadQim;

TEST(TextFontPicture, EveryReachableCellHasAGlyphAndNothingIsTransparentAlready) {
  const auto font = ReadQim(AssetPath("vexor1.qim"));
  ASSERT_TRUE(font) << AssetPath("vexor1.qim") << " is built with the assets";
  for (int ch = 0x21; ch <= 0x7E; ++ch) {
    const uint16_t cell = CellOffset(CellIndex(static_cast<char>(ch)));
    int lit = 0;
    for (int gy = 0; gy < kCellHeight; ++gy) {
      for (int gx = 0; gx < kCellWidth; ++gx) lit += font->pixels[cell + gy * 320 + gx] != 0;
    }
    EXPECT_GT(lit, 0) << "no glyph for '" << static_cast<char>(ch) << "'";
  }
  for (int i = 0; i < 64000; ++i) {
    const int y = i / 320;
    const uint8_t p = font->pixels[i];
    // A glyph pixel of value 3 would be a hole; rows 0..49 hold the cells.
    ASSERT_NE(p, kTransparent) << i;
    if (y >= 50) {
      ASSERT_EQ(p, 0) << i;
    }
  }
  // The space is blank.
  for (int gy = 0; gy < kCellHeight; ++gy) {
    for (int gx = 0; gx < kCellWidth; ++gx) EXPECT_EQ(font->pixels[gy * 320 + gx], 0);
  }
}

TEST(TextBackgroundPicture, BandHoldsOnlyTheTwoWipeableColours) {
  const auto path = AssetPath("vexor2.qim");
  const auto background = ReadQim(path);
  ASSERT_TRUE(background) << path << " is built with the assets";
  // The loader reads the coded pixels into a 64535-byte block.
  EXPECT_LE(std::filesystem::file_size(path) - 800, 64535u);
  // Colours the text screens set themselves: outside the band they would
  // change under the picture's feet.
  const std::set<int> taken = {0,   1,   2,   3,   10,  32,  42,  64,  96,  128, 138,
                               160, 170, 202, 203, 204, 205, 206, 213, 240};
  std::set<int> bandColours;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int p = background->pixels[y * 320 + x];
      if (y >= 50 && y <= 150) {
        ASSERT_TRUE(p == 0 || p == 32) << x << "," << y << ": " << p;
        bandColours.insert(p);
      } else {
        ASSERT_EQ(taken.count(p), 0u) << x << "," << y << ": " << p;
      }
    }
  }
  EXPECT_EQ(bandColours.size(), 2u);
}

}  // namespace

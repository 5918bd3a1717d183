/*
 * Checks the text screen's own effects on the emulated machine: the palette table, the band sweep,
 * the closing curtains and the fade. FillNoise covers the screen with a pattern that depends on
 * position, so each effect's changes can be checked pixel by pixel against Noise(x, y).
 * Frame-by-frame checks turn on keepAllFrames and index from the frame count taken before the
 * call.
 */
#include "scenes/text/text_screen.h"

#include <array>

#include "scenes/text/text_renderer.h"
#include "text_test_support.h"

namespace {

using namespace scenes::text;
using text_test::TextMachineTest;
using Rgb = std::array<uint8_t, 3>;

class TextScreenTest : public TextMachineTest {
 protected:
  // The modulus keeps values in 0..250; the mix of terms varies them across both axes.
  static uint8_t Noise(int x, int y) { return static_cast<uint8_t>((x * 13 + y * 7 + x * y) % 251); }
  void FillNoise() {
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) SetPixel(x, y, Noise(x, y));
    }
  }
};

// Entry 213 is set first and must still read 1, 2, 3 afterwards, so the table leaves it alone. The
// lit colours 138 (0x8A) and 170 (0xAA) must be full white, and 3 and 202 must match band colour
// 128.
TEST_F(TextScreenTest, PaletteTableSetsBandTextAndCurtainColours) {
  vga::SetPaletteEntry(213, 1, 2, 3);
  SetTextPalette();
  const struct {
    uint8_t colour;
    Rgb rgb;
  } cases[] = {{0, {10, 10, 10}},    {32, {23, 23, 23}},  {10, {49, 49, 49}},
               {138, {63, 63, 63}},  {170, {63, 63, 63}}, {64, {43, 43, 43}},
               {128, {18, 7, 12}},   {160, {23, 12, 17}}, {1, {46, 46, 46}},
               {3, {18, 7, 12}},     {204, {25, 20, 23}}, {202, {18, 7, 12}},
               {213, {1, 2, 3}}};
  for (const auto& c : cases) EXPECT_EQ(Colour(c.colour), c.rgb) << int{c.colour};
}

// The sweep ORs 0x80 into rows 51..149 and 0x40 into the edge rows 50 and 150, four columns a
// frame, which takes 320 / 4 = 80 retraces.
TEST_F(TextScreenTest, SweepSetsTheBandBitsFromTheRight) {
  FillNoise();
  sink_.keepAllFrames = true;
  const size_t before = sink_.frames.size();
  const auto [retraces, ms] = Measure(SweepBand);
  EXPECT_EQ(retraces, 80u);
  for (int y = 0; y < 200; ++y) {
    const uint8_t bits = (y == 50 || y == 150) ? 0x40 : (y > 50 && y < 150) ? 0x80 : 0;
    for (int x = 0; x < 320; ++x) ASSERT_EQ(Pixel(x, y), Noise(x, y) | bits) << x << "," << y;
  }
  // Four columns a frame: the 10th frame shows columns 281..319 swept.
  ASSERT_GE(sink_.frames.size(), before + 10);
  const pc::Frame& frame = sink_.frames[before + 9];
  EXPECT_EQ(frame.pixels[100 * 320 + 281], Noise(281, 100) | 0x80);
  EXPECT_EQ(frame.pixels[150 * 320 + 319], Noise(319, 150) | 0x40);
  // Column 280 is still unswept at the 10th frame.
  EXPECT_EQ(frame.pixels[100 * 320 + 280], Noise(280, 100));
}

// The curtains take 51 retraces and must end with all 64000 bytes in colour 3.
TEST_F(TextScreenTest, CurtainsCloseOnRow100AndLeaveColour3Everywhere) {
  FillNoise();
  sink_.keepAllFrames = true;
  const size_t before = sink_.frames.size();
  const auto [retraces, ms] = Measure(CloseCurtains);
  EXPECT_EQ(retraces, 51u);
  for (int i = 0; i < 64000; ++i) ASSERT_EQ(hw::VideoRead(static_cast<uint16_t>(i)), 3) << i;
  // After ten steps: colour 3 over rows 41..59 and 141..159, a colour-1 line
  // ahead of each, the rest untouched.
  ASSERT_GE(sink_.frames.size(), before + 10);
  const pc::Frame& frame = sink_.frames[before + 9];
  // Only column 160 is sampled.
  auto row = [&](int y) { return frame.pixels[y * 320 + 160]; };
  for (int y = 41; y <= 59; ++y) EXPECT_EQ(row(y), 3) << y;
  for (int y = 141; y <= 159; ++y) EXPECT_EQ(row(y), 3) << y;
  EXPECT_EQ(row(40), 1);
  EXPECT_EQ(row(160), 1);
  EXPECT_EQ(row(39), Noise(160, 39));
  EXPECT_EQ(row(100), Noise(160, 100));
  EXPECT_EQ(row(161), Noise(160, 161));
}

// The fade takes 65 retraces. Colours 0, 3, 128, 160 and 202 end at 2, 4, 7, while the lit colour
// 138 and colour 1 keep their values.
TEST_F(TextScreenTest, FadeTakes65FramesAndStopsChangingAfterThe21st) {
  SetTextPalette();
  const Rgb lit = Colour(138);
  const size_t before = sink_.palettes.size();
  const auto [retraces, ms] = Measure(FadeOutTextScreen);
  EXPECT_EQ(retraces, 65u);
  for (int c : {0, 3, 128, 160, 202}) EXPECT_EQ(Colour(static_cast<uint8_t>(c)), (Rgb{2, 4, 7})) << c;
  EXPECT_EQ(Colour(138), lit);
  EXPECT_EQ(Colour(1), (Rgb{46, 46, 46}));
  // Frame n shows the palette after n steps.
  ASSERT_EQ(sink_.palettes.size(), before + 65);
  size_t lastChange = 0;
  for (size_t n = 1; n < 65; ++n) {
    // lastChange is a 1-based frame number. Colour 160's red reaches its final 2 on the 21st
    // frame, at index 20, and still reads 3 on the 20th.
    if (sink_.palettes[before + n] != sink_.palettes[before + n - 1]) lastChange = n + 1;
  }
  EXPECT_EQ(lastChange, 21u);
  EXPECT_EQ(sink_.palettes[before + 20][160 * 3], 2);
  EXPECT_EQ(sink_.palettes[before + 19][160 * 3], 3);
}

}  // namespace

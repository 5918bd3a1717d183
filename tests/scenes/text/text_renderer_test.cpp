/*
 * Checks the text renderer on an emulated mode 13h screen: how characters map to font cells, how
 * one glyph is added onto the screen, how a line is centred and cut, and how the band is erased
 * and the picture revealed. The fixture points the renderer's global fontBuffer at a local
 * 64000-byte font that each test fills itself. NumberedFont writes each cell's number into that
 * cell's top row, so CellOnScreen can read back which cell a line drew. Measure wraps each call
 * and returns how many retrace and millisecond waits it made.
 */
#include "scenes/text/text_renderer.h"

#include <array>
#include <string>

#include "text_test_support.h"

namespace {

using namespace scenes::text;
using text_test::TextMachineTest;

// The cases show that 'a' lands on 67 while '`' lands on 64, so cells 65 and 66 are skipped; '{'
// to '~' then fall back to 91..94, which puts '|' on the same cell as 'z'.
TEST(TextCellIndex, LowerCaseSitsTwoCellsFurtherOn) {
  const struct {
    char ch;
    int cell;
  } cases[] = {
      {' ', 0},  {'!', 1},  {'0', 16}, {'A', 33}, {'Z', 58}, {'`', 64},
      {'a', 67}, {'z', 92}, {'{', 91}, {'|', 92}, {'}', 93}, {'~', 94},
  };
  for (const auto& c : cases) EXPECT_EQ(CellIndex(c.ch), c.cell) << "'" << c.ch << "'";
}

// A cell is 16 pixels wide and 10 rows deep, with 20 cells to a 320-pixel row. For example, cell
// 67 is in grid row 3, column 7, so its offset is 3 * 10 * 320 + 7 * 16 = 9712.
TEST(TextCellIndex, CellOffsetsFollowTheGrid) {
  EXPECT_EQ(CellOffset(0), 0);
  EXPECT_EQ(CellOffset(19), 19 * 16);
  EXPECT_EQ(CellOffset(20), 10 * 320);
  EXPECT_EQ(CellOffset(67), 30 * 320 + 7 * 16);
}

class TextRendererTest : public TextMachineTest {
 protected:
  void SetUp() override {
    TextMachineTest::SetUp();
    font_.fill(kTransparent);
    // The renderer reads glyphs through this global, so every draw in these tests uses font_.
    fontBuffer = font_.data();
  }
  void TearDown() override {
    // Clearing it keeps later tests from drawing from an array that no longer exists.
    fontBuffer = nullptr;
    TextMachineTest::TearDown();
  }
  // Every cell solid.
  void SolidFont() {
    font_.fill(15);
  }
  // Cell k lights, in its top row, the columns of the bits set in k: the
  // screen then tells which cell was drawn.
  void NumberedFont() {
    // Cells 0..99 need at most 7 bits. For example, cell 67 is 1000011 in binary, which lights
    // top-row columns 0, 1 and 6.
    for (int cell = 0; cell < 100; ++cell) {
      for (int bit = 0; bit < 7; ++bit) {
        if (cell & (1 << bit)) font_[CellOffset(cell) + bit] = 1;
      }
    }
  }
  int CellOnScreen(int x, int y) {
    int cell = 0;
    // Over a blank screen a lit glyph pixel reads kShadeStep, so each of the seven columns gives
    // back one bit of the cell number.
    for (int bit = 0; bit < 7; ++bit) cell |= (Pixel(x + bit, y) == kShadeStep) << bit;
    return cell;
  }

  std::array<uint8_t, 64000> font_{};
};

// Zeros in rows 0..99 (the first 32000 bytes) become 3, while non-zero values and everything from
// row 100 on stay as they are.
TEST_F(TextRendererTest, PrepareFontMakesZeroTransparentInTheUpperHalfOnly) {
  font_.fill(0);
  font_[5] = 7;
  font_[99 * 320 + 319] = 0;
  // fontBuffer aliases font_, so this also shows that an existing 3 is left alone.
  fontBuffer[3] = 3;
  PrepareFont();
  EXPECT_EQ(font_[0], 3);
  EXPECT_EQ(font_[5], 7);
  EXPECT_EQ(font_[99 * 320 + 319], 3);
  EXPECT_EQ(font_[100 * 320], 0);
  EXPECT_EQ(font_[63999], 0);
}

// Each opaque glyph pixel adds 10 to the screen byte modulo 256: 250 becomes 4, 246 becomes 0, 255
// becomes 9, and 0x80 becomes 0x8A.
TEST_F(TextRendererTest, GlyphAddsTenWrappingAt256AndSkipsTransparentPixels) {
  const struct {
    uint8_t before, after;
  } cases[] = {{250, 4}, {246, 0}, {255, 9}, {0, 10}, {0x80, 0x8A}, {0xA0, 0xAA}};
  // Cell 33 is 'A'.
  font_[CellOffset(33)] = 15;            // glyph pixel at the cell's corner
  font_[CellOffset(33) + 320 + 1] = 15;  // and one row down, one across
  for (const auto& c : cases) {
    SetPixel(100, 50, c.before);
    SetPixel(101, 51, c.before);
    SetPixel(101, 50, c.before);  // under a transparent pixel
    // The first argument is the screen offset 50 * 320 + 100 = 16100, and the second is the
    // glyph's offset in the font.
    DrawGlyph(50 * 320 + 100, CellOffset(33));
    EXPECT_EQ(Pixel(100, 50), c.after) << int{c.before};
    EXPECT_EQ(Pixel(101, 51), c.after) << int{c.before};
    EXPECT_EQ(Pixel(101, 50), c.before) << int{c.before};
  }
}

TEST_F(TextRendererTest, LineIsCentredAndDrawsTheMappedCells) {
  NumberedFont();
  const std::string text = "aA {~";
  // Five characters are 80 pixels wide, so the line starts at x = (320 - 80) / 2 = 120 and draws
  // two retraces per character with no millisecond waits.
  const auto [retraces, ms] = Measure([&] { DrawTextLine(60, text); });
  EXPECT_EQ(retraces, 2 * text.size());
  EXPECT_EQ(ms, 0u);
  const int x0 = (320 - 16 * static_cast<int>(text.size())) / 2;
  const int expected[] = {67, 33, 0, 91, 94};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(CellOnScreen(x0 + 16 * i, 60), expected[i]) << i;
  // Nothing is drawn left of the centred line.
  EXPECT_EQ(Pixel(x0 - 1, 60), 0);
}

// A 20-character line is 20 * 16 = 320 pixels wide, so it starts at x = 0 and fills rows 70..79,
// the 10 rows of a cell; rows 69 and 80 must stay clear.
TEST_F(TextRendererTest, TwentyCharacterLineSpansTheWholeWidth) {
  SolidFont();
  const auto [retraces, ms] = Measure([&] { DrawTextLine(70, "ABCDEFGHIJKLMNOPQRST"); });
  EXPECT_EQ(retraces, 40u);
  for (int x = 0; x < 320; ++x) {
    for (int y = 70; y < 80; ++y) ASSERT_EQ(Pixel(x, y), kShadeStep) << x << "," << y;
    ASSERT_EQ(Pixel(x, 69), 0) << x;
    ASSERT_EQ(Pixel(x, 80), 0) << x;
  }
}

// An empty string makes no waits and shows no frame, and all of video memory stays zero.
TEST_F(TextRendererTest, EmptyLineDrawsNothingAndTakesNoFrames) {
  SolidFont();
  const uint64_t frames = machine_->FrameCount();
  const auto [retraces, ms] = Measure([&] { DrawTextLine(70, ""); });
  EXPECT_EQ(retraces, 0u);
  EXPECT_EQ(machine_->FrameCount(), frames);
  for (int i = 0; i < 64000; ++i) ASSERT_EQ(hw::VideoRead(static_cast<uint16_t>(i)), 0) << i;
}

// A 23-character line takes the same 40 retraces as a 20-character one and lights row 70 from
// column 0 across, so only 20 cells are drawn. Row 80 staying clear shows nothing wraps onto the
// next row.
TEST_F(TextRendererTest, OverlongLineIsCutToTheScreenWidth) {
  SolidFont();
  const auto [retraces, ms] = Measure([&] { DrawTextLine(70, "ABCDEFGHIJKLMNOPQRSTUVW"); });
  EXPECT_EQ(retraces, 40u);
  for (int x = 0; x < 320; ++x) ASSERT_EQ(Pixel(x, 70), kShadeStep) << x;
  EXPECT_EQ(Pixel(0, 80), 0);
}

// Only the two lit text colours 0x8A and 0xAA go down by 10; band colours, unbanded values and
// near misses such as 0x8B are left alone.
TEST_F(TextRendererTest, EraseLowersOnlyTheLitBandColours) {
  const struct {
    uint8_t before, after;
  } cases[] = {{0x8A, 0x80}, {0xAA, 0xA0}, {0x80, 0x80}, {0xA0, 0xA0},
               {0x0A, 0x0A}, {0x2A, 0x2A}, {0x8B, 0x8B}, {0x94, 0x94}};
  // The probes sit at columns 7, 47, ... 287, so they are spread across the whole row.
  for (int i = 0; i < 8; ++i) SetPixel(40 * i + 7, 90, cases[i].before);
  EraseTextRow(90);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Pixel(40 * i + 7, 90), cases[i].after) << i;
}

TEST_F(TextRendererTest, HoldAndEraseWipesTheBandOnlyFromTheTopDown) {
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) SetPixel(x, y, ((x + y) & 1) ? 0x8A : 0xAA);
  }
  sink_.keepAllFrames = true;
  const auto [retraces, ms] = Measure(HoldAndEraseText);
  const size_t end = sink_.frames.size();  // reading the screen below costs time too
  EXPECT_EQ(retraces, 95u);
  EXPECT_EQ(ms, 2000u);
  for (int y = 0; y < 200; ++y) {
    const bool band = y >= 51 && y <= 149;
    for (int x = 0; x < 320; ++x) {
      const uint8_t lit = ((x + y) & 1) ? 0x8A : 0xAA;
      ASSERT_EQ(Pixel(x, y), band ? lit - 10 : lit) << x << "," << y;
    }
  }
  // The last 95 frames are the wipe's: untouched, then rows 51..55, then one
  // more row a frame.
  ASSERT_GE(end, 95u);
  // Each wipe frame is checked at column 0 only: frame k has k + 4 of the band's 99 rows cleared,
  // for example 5 at k = 1 and 98 at k = 94.
  for (size_t k = 0; k < 95; ++k) {
    const pc::Frame& frame = sink_.frames[end - 95 + k];
    int cleared = 0;
    for (int y = 51; y <= 149; ++y) {
      const uint8_t v = frame.pixels[y * 320];
      // A lit pixel lowered by 10 becomes 0x80 or 0xA0.
      cleared += v == 0x80 || v == 0xA0;
    }
    EXPECT_EQ(cleared, k == 0 ? 0 : static_cast<int>(k) + 4) << k;
  }
}

// The screen starts out all 213. The reveal must copy picture_ exactly in 100 retraces and leave
// colour 240 at grey 43 for the bar.
TEST_F(TextRendererTest, RevealCopiesThePictureUnderAMovingBar) {
  // The modulus of 239 keeps every picture value below 240, so a bar pixel can never be mistaken
  // for picture.
  for (int i = 0; i < 64000; ++i) picture_[i] = static_cast<uint8_t>((i * 7 + i / 320) % 239);
  hw::VideoFill(0, 213, 64000);
  sink_.keepAllFrames = true;
  const size_t before = sink_.frames.size();
  const auto [retraces, ms] = Measure(RevealPicture);
  EXPECT_EQ(retraces, 100u);
  EXPECT_EQ(Colour(240), (std::array<uint8_t, 3>{43, 43, 43}));
  for (int i = 0; i < 64000; ++i) {
    ASSERT_EQ(hw::VideoRead(static_cast<uint16_t>(i)), picture_[i]) << i;
  }
  // The 50th frame: rows 0..97 shown, the bar on row 98 (columns 0..318),
  // the old screen below.
  ASSERT_GE(sink_.frames.size(), before + 50);
  const pc::Frame& frame = sink_.frames[before + 49];
  for (int x = 0; x < 320; ++x) {
    ASSERT_EQ(frame.pixels[97 * 320 + x], picture_[97 * 320 + x]) << x;
    // Column 319 of the bar row still shows the old 213.
    ASSERT_EQ(frame.pixels[98 * 320 + x], x < 319 ? 240 : 213) << x;
    ASSERT_EQ(frame.pixels[99 * 320 + x], 213) << x;
  }
}

}  // namespace

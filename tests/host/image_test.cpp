/*
 * Tests the host's picture code and reads its files back through host_test::ReadPng. It covers
 * writing frames as indexed PNGs and RGB images as RGB PNGs, and converting a frame's DAC indices
 * and 6-bit palette to RGB and XRGB. It also covers filling and clipping rectangles in an
 * RgbImage, copying them out as XRGB, and the area-averaging Resampler. PatternFrame and PixelAt
 * are shared by several of the tests.
 */
#include "host/outputs/png_file.h"
#include "host/picture/image.h"

#include <gtest/gtest.h>
#include <png.h>

#include <memory>

#include "host/png_read.h"
#include "host/temp_dir.h"

namespace {

using host::RgbImage;

// Pixel index x + 7y wraps past 255. In the palette, red is i mod 64, green is 63 minus that, and
// blue is i/4, so every value stays in the DAC's 0 to 63 range.
std::unique_ptr<pc::Frame> PatternFrame() {
  auto frame = std::make_unique<pc::Frame>();
  for (int y = 0; y < pc::kFrameHeight; ++y)
    for (int x = 0; x < pc::kFrameWidth; ++x)
      frame->pixels[static_cast<size_t>(y * pc::kFrameWidth + x)] =
          static_cast<uint8_t>(x + 7 * y);
  for (int i = 0; i < 256; ++i) {
    frame->palette[static_cast<size_t>(i) * 3] = static_cast<uint8_t>(i & 63);
    frame->palette[static_cast<size_t>(i) * 3 + 1] = static_cast<uint8_t>(63 - (i & 63));
    frame->palette[static_cast<size_t>(i) * 3 + 2] = static_cast<uint8_t>(i >> 2);
  }
  return frame;
}

TEST(IndexedPng, KeepsDacIndicesAndExpandedPalette) {
  host_test::TempDir dir;
  const auto frame = PatternFrame();
  host::WriteIndexedPng(dir / "f.png", *frame);

  const auto png = host_test::ReadPng(dir / "f.png");
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_EQ(png.width, 320u);
  EXPECT_EQ(png.height, 200u);
  EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(png.bitDepth, 8);
  ASSERT_EQ(png.palette.size(), 768u);
  // Each of the 768 palette bytes (256 entries × 3) is the frame's 6-bit value expanded to 8 bits,
  // and each pixel keeps its DAC index.
  for (size_t i = 0; i < 768; ++i)
    ASSERT_EQ(png.palette[i], pc::Frame::Expand(frame->palette[i])) << "palette byte " << i;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(png.rows[static_cast<size_t>(y)][static_cast<size_t>(x)],
                frame->pixels[static_cast<size_t>(y * 320 + x)])
          << "pixel " << x << "," << y;
}

// A frame that uses few colours, some of them alike, must not be remapped:
// the file's index is the DAC index even for unused or duplicate entries.
TEST(IndexedPng, SparseAndDuplicateColoursAreNotRemapped) {
  host_test::TempDir dir;
  pc::Frame frame;
  frame.pixels.fill(200);
  frame.pixels[0] = 0;
  frame.pixels[1] = 255;
  frame.palette.fill(0);  // every entry black, so 0, 200 and 255 look the same
  frame.palette[255 * 3] = 63;
  host::WriteIndexedPng(dir / "f.png", frame);

  const auto png = host_test::ReadPng(dir / "f.png");
  ASSERT_TRUE(png.ok) << png.error;
  ASSERT_EQ(png.colorType, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(png.palette.size(), 768u);
  EXPECT_EQ(png.rows[0][0], 0);
  EXPECT_EQ(png.rows[0][1], 255);
  EXPECT_EQ(png.rows[0][2], 200);
  EXPECT_EQ(png.rows[199][319], 200);
  // Entry 255's red of 63 is written as 255, even though only one pixel uses that entry.
  EXPECT_EQ(png.palette[255 * 3], 255);
}

TEST(Png, UnwritablePlaceThrowsWithThePath) {
  host_test::TempDir dir;
  pc::Frame frame;
  const auto path = dir / "missing-folder" / "f.png";
  try {
    host::WriteIndexedPng(path, frame);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    // The message has to contain the path that could not be written.
    EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
  }
  EXPECT_THROW(host::WriteRgbPng(path, RgbImage(4, 3)), std::runtime_error);
}

TEST(RgbPng, RoundTrip) {
  host_test::TempDir dir;
  RgbImage image(5, 3);
  // 17 shares no factor with 256, so the 45 bytes (5 × 3 × 3) are all distinct even as they wrap
  // past 255.
  for (size_t i = 0; i < image.rgb.size(); ++i) image.rgb[i] = static_cast<uint8_t>(i * 17);
  host::WriteRgbPng(dir / "c.png", image);
  const auto png = host_test::ReadPng(dir / "c.png");
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_RGB);
  ASSERT_EQ(png.height, 3u);
  for (int y = 0; y < 3; ++y)
    EXPECT_EQ(png.rows[static_cast<size_t>(y)],
              std::vector<uint8_t>(image.Row(y), image.Row(y) + 15));
}

TEST(FrameConversion, RgbAndXrgbAgreeWithTheFrame) {
  const auto frame = PatternFrame();
  const RgbImage rgb = host::FrameToRgb(*frame);
  // A row pitch of 330, wider than the 320-pixel frame, checks that FrameToXrgb keeps to the
  // stride.
  std::vector<uint32_t> xrgb(330 * 200);
  host::FrameToXrgb(*frame, xrgb.data(), 330);
  // Samples every 13th row and every 7th column against the frame's own Rgb.
  for (int y = 0; y < 200; y += 13)
    for (int x = 0; x < 320; x += 7) {
      const uint32_t want = frame->Rgb(x, y);
      const uint8_t* p = rgb.Row(y) + x * 3;
      ASSERT_EQ((uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2], want);
      ASSERT_EQ(xrgb[static_cast<size_t>(y * 330 + x)], want);
    }
}

uint32_t PixelAt(const RgbImage& image, int x, int y) {
  const uint8_t* p = image.Row(y) + x * 3;
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

// Fill paints exactly the part of its rectangle inside the picture, at every
// width (a pixel, a few, a row made by doubling) and wherever it is cut.
TEST(RgbImageFill, PaintsTheRectangleCutToThePicture) {
  // The cases cover a single column and a whole row, and a rectangle that reaches the right edge.
  // Others are cut at negative origins or past the edges, one lies wholly outside (x = 40 on a
  // 31-wide picture), and zero or negative widths paint nothing.
  const struct {
    int x, y, w, h;
    uint32_t colour;
  } cases[] = {
      {3, 2, 1, 5, 0x123456},   {0, 0, 4, 1, 0xABCDEF},  {5, 7, 5, 3, 0x010203},  {2, 1, 29, 9, 0x7F7F7F},
      {-4, -3, 10, 6, 0xFF0000}, {25, 12, 40, 40, 0x00FF00}, {-10, 4, 100, 2, 0x0000FF}, {8, 8, 0, 5, 0xFFFFFF},
      {40, 2, 5, 5, 0xFFFFFF},  {4, 3, -2, 3, 0xFFFFFF},
  };
  for (const auto& c : cases) {
    RgbImage image(31, 17);
    image.Fill(0, 0, 31, 17, 0x202020);
    image.Fill(c.x, c.y, c.w, c.h, c.colour);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        // inside is tested against the rectangle before clipping; pixels outside the picture are
        // never visited.
        const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
        ASSERT_EQ(PixelAt(image, x, y), inside ? c.colour : 0x202020u)
            << "fill " << c.x << "," << c.y << " " << c.w << "x" << c.h << " at " << x << "," << y;
      }
  }
}

TEST(RgbImageFill, RectanglesConvertToTheWindowsFormat) {
  RgbImage image(9, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x) image.Fill(x, y, 1, 1, static_cast<uint32_t>(0x10000 * x + 0x100 * y + x * y));
  // Clipping {2,1,5,10} to the 9 × 6 picture keeps rows 1 to 5, a height of 5. A rectangle that
  // does not overlap the picture gives an empty PixelRect.
  EXPECT_EQ(host::Intersect({2, 1, 5, 10}, {0, 0, 9, 6}), (host::PixelRect{2, 1, 5, 5}));
  EXPECT_EQ(host::Intersect({2, 1, 5, 10}, {8, 0, 1, 1}), host::PixelRect{});
  std::vector<uint32_t> out(4 * 3, 0xDEADBEEF);
  // Copies a 3 × 3 block into a buffer with a pitch of 4, so the fourth column of each row must
  // keep its fill value.
  host::RgbToXrgb(image, {2, 1, 3, 3}, out.data(), 4);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(out[static_cast<size_t>(y * 4 + x)], PixelAt(image, 2 + x, 1 + y));
    EXPECT_EQ(out[static_cast<size_t>(y * 4 + 3)], 0xDEADBEEFu) << "past the rectangle's width";
  }
  // The whole picture, up to its very last byte.
  std::vector<uint32_t> all(9 * 6);
  host::RgbToXrgb(image, {0, 0, 9, 6}, all.data(), 9);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(all[static_cast<size_t>(y * 9 + x)], PixelAt(image, x, y));
}

TEST(FrameConversion, ExpandSpansTheFullRange) {
  EXPECT_EQ(pc::Frame::Expand(0), 0);
  EXPECT_EQ(pc::Frame::Expand(63), 255);
  // 32 gives 129, which matches 32 × 255 / 63 = 129.5 with the fraction dropped.
  EXPECT_EQ(pc::Frame::Expand(32), 129);
}

struct ResampleCase {
  int sw, sh, dw, dh;
};

// A flat source has the same colour in every area it covers, so an area mean returns that colour
// exactly. This holds even for 333 × 251, whose ratio to the source is not a whole number.
class FlatResample : public testing::TestWithParam<ResampleCase> {};

// A flat picture stays exactly its colour at every size the host uses.
TEST_P(FlatResample, KeepsFlatColourExact) {
  const auto c = GetParam();
  RgbImage src(c.sw, c.sh), dst;
  src.Fill(0, 0, c.sw, c.sh, 0xFF7F01);
  host::Resampler(c.sw, c.sh, c.dw, c.dh).Run(src, dst);
  ASSERT_EQ(dst.width, c.dw);
  ASSERT_EQ(dst.height, c.dh);
  for (size_t i = 0; i < dst.rgb.size(); i += 3) {
    ASSERT_EQ(dst.rgb[i], 0xFF) << i;
    ASSERT_EQ(dst.rgb[i + 1], 0x7F) << i;
    ASSERT_EQ(dst.rgb[i + 2], 0x01) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FlatResample,
                         testing::Values(ResampleCase{320, 200, 1280, 960},
                                         ResampleCase{320, 200, 160, 120},
                                         ResampleCase{320, 200, 640, 480},
                                         ResampleCase{320, 200, 320, 200},
                                         ResampleCase{320, 200, 333, 251}));

// Each destination pixel is the area mean of the source it covers.
TEST(Resampler, WeighsCoveredAreas) {
  // 200 -> 120 rows: output row 0 covers source rows 0 (weight 3/5) and 1 (2/5).
  RgbImage src(320, 200);
  // Only source row 1 is white, and each output row spans 5/3 source rows. Row 0 gets 2/5 white,
  // 255 × 2/5 = 102. Row 1 spans source rows 1.67 to 3.33, of which 0.33 is white, 255 × 0.2 = 51.
  // Row 2 starts at 3.33 and sees no white.
  src.Fill(0, 1, 320, 1, 0xFFFFFF);
  RgbImage dst;
  host::Resampler(320, 200, 160, 120).Run(src, dst);
  EXPECT_NEAR(dst.Row(0)[0], 102, 1);
  EXPECT_NEAR(dst.Row(1)[0], 51, 1);  // row 1 covers 1/3 of source row 1
  EXPECT_EQ(dst.Row(2)[0], 0);

  // 320 -> 160 columns: two source columns per output column.
  RgbImage cols(320, 200);
  // Only column 1 is grey 200, so output column 0 averages columns 0 and 1 to 100, and output
  // column 1 (byte 3) sees neither of them.
  cols.Fill(1, 0, 1, 200, 0xC8C8C8);
  host::Resampler(320, 200, 160, 120).Run(cols, dst);
  EXPECT_EQ(dst.Row(50)[0], 100);
  EXPECT_EQ(dst.Row(50)[3], 0);

  // 200 -> 960 rows: source row r covers output rows 4.8r .. 4.8(r+1).
  RgbImage rows(320, 200);
  // Only source row 0 is white. Output rows 0 to 3 lie wholly inside it. Row 4 spans 4 to 5, of
  // which 4 to 4.8 is white, 255 × 0.8 = 204. Row 5 lies past it.
  rows.Fill(0, 0, 320, 1, 0xFFFFFF);
  host::Resampler(320, 200, 1280, 960).Run(rows, dst);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(dst.Row(y)[0], 255) << y;
  EXPECT_NEAR(dst.Row(4)[0], 204, 1);  // 0.8 of row 0
  EXPECT_EQ(dst.Row(5)[0], 0);
}

}  // namespace

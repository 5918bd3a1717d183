/*
 * Tests the contact sheet, which turns a run's frames into one PNG of labelled thumbnails, one for
 * each second of emulated time and ten to a row. ContactSheetLayout does the geometry: a 4-pixel
 * margin, with cells 164 pixels apart across and 138 pixels apart down (a 14-pixel label, a
 * 120-pixel picture and a 4-pixel margin). ContactSheet takes frames or pictures with their times
 * through OnFrame or OnPicture and keeps one for each second. Compose or Save then draws them
 * under labels made by SecondsLabel and DrawLabel.
 */
#include "host/outputs/contact_sheet.h"

#include <gtest/gtest.h>

#include "host/png_read.h"
#include "host/temp_dir.h"

namespace {

using host::ContactSheetLayout;

// Builds a frame whose every pixel is index 5, then sets that entry's red, green and blue, which
// sit at palette bytes 15, 16 and 17 (5 × 3). The values are 6-bit DAC levels, so 63 shows as 0xFF
// in a thumbnail.
pc::Frame Flat(uint8_t red, uint8_t green, uint8_t blue) {
  pc::Frame frame;
  frame.pixels.fill(5);
  frame.palette[15] = red;
  frame.palette[16] = green;
  frame.palette[17] = blue;
  return frame;
}

// Packs the pixel's three bytes into 0xRRGGBB; rows hold 3 bytes per pixel, so x is scaled by 3.
uint32_t PixelAt(const host::RgbImage& image, int x, int y) {
  const uint8_t* p = image.Row(y) + x * 3;
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

TEST(ContactSheetLayout, GridOfTenPerRow) {
  struct Case {
    int count, columns, rows;
  };
  // Columns stop at ten and rows round up: 11 frames need 2 rows and 151 need 16. Ten columns are
  // 4 + 10 × 164 = 1644 pixels wide.
  for (const Case c : {Case{1, 1, 1}, Case{10, 10, 1}, Case{11, 10, 2}, Case{151, 10, 16}}) {
    ContactSheetLayout layout{c.count};
    EXPECT_EQ(layout.columns(), c.columns) << c.count;
    EXPECT_EQ(layout.rows(), c.rows) << c.count;
    EXPECT_EQ(layout.width(), 4 + c.columns * 164) << c.count;
    EXPECT_EQ(layout.height(), 4 + c.rows * (14 + 120 + 4)) << c.count;
  }
  // Thumbnails are 4:3, as the frames are shown.
  EXPECT_EQ(ContactSheetLayout::kThumbWidth * 3, ContactSheetLayout::kThumbHeight * 4);
  // With 25 cells, cell 10 starts row 1 back at x = 4, and cell 24 sits in row 2, two 138-pixel
  // steps down.
  ContactSheetLayout layout{25};
  EXPECT_EQ(layout.CellX(0), 4);
  EXPECT_EQ(layout.CellX(9), 4 + 9 * 164);
  EXPECT_EQ(layout.CellX(10), 4);
  EXPECT_EQ(layout.CellY(10), 4 + 138);
  EXPECT_EQ(layout.CellY(24), 4 + 2 * 138);
}

TEST(ContactSheet, OneThumbnailPerSecondFromTheFirstFrameAtOrAfterIt) {
  host::ContactSheet sheet;
  const pc::Frame red = Flat(63, 0, 0), green = Flat(0, 63, 0), blue = Flat(0, 0, 63);
  sheet.OnFrame(red, 0.0);     // second 0
  sheet.OnFrame(green, 0.5);   // still second 0: ignored
  sheet.OnFrame(green, 0.99);  // ignored
  sheet.OnFrame(blue, 1.01);   // second 1
  sheet.OnFrame(red, 1.5);     // ignored
  sheet.OnFrame(green, 3.2);   // second 3 (and 2, which had no frame, repeats it)
  ASSERT_EQ(sheet.count(), 4);

  const host::RgbImage image = sheet.Compose();
  ContactSheetLayout layout{4};
  ASSERT_EQ(image.width, layout.width());
  ASSERT_EQ(image.height, layout.height());
  // Thumbnails appear in second order: red for second 0, blue for second 1, then green for seconds
  // 2 and 3.
  const uint32_t want[] = {0xFF0000, 0x0000FF, 0x00FF00, 0x00FF00};
  for (int i = 0; i < 4; ++i) {
    // Skipping the label strip gives the thumbnail's top-left pixel; x+159, y+119 is its
    // bottom-right pixel, so a thumbnail is 160 × 120.
    const int x = layout.CellX(i), y = layout.CellY(i) + ContactSheetLayout::kLabelHeight;
    EXPECT_EQ(PixelAt(image, x, y), want[i]) << i;
    EXPECT_EQ(PixelAt(image, x + 159, y + 119), want[i]) << i;
    // The margin around it stays background.
    EXPECT_NE(PixelAt(image, x + 160, y), want[i]) << i;
    EXPECT_NE(PixelAt(image, x, y + 120), want[i]) << i;
  }
}

TEST(ContactSheet, LabelsAreDrawnAndSaved) {
  host_test::TempDir dir;
  host::ContactSheet sheet;
  // Twelve black frames at whole seconds give 12 cells in two rows, so any bright red byte in a
  // label strip can only come from the label text.
  for (int s = 0; s < 12; ++s) sheet.OnFrame(Flat(0, 0, 0), s);
  host::OutputFile file = host::OutputFile::Open(dir / "sheet.png");
  sheet.Save(file);
  file.Commit();
  const auto png = host_test::ReadPng(dir / "sheet.png");
  ASSERT_TRUE(png.ok) << png.error;
  ContactSheetLayout layout{12};
  EXPECT_EQ(png.width, static_cast<uint32_t>(layout.width()));
  EXPECT_EQ(png.height, static_cast<uint32_t>(layout.height()));
  // Some label pixels are lit in the strip above cell 11 ("0:11").
  int lit = 0;
  // Counts the bytes of red above 0x80 in the first 60 pixels of cell 11's label strip.
  for (int y = layout.CellY(11); y < layout.CellY(11) + ContactSheetLayout::kLabelHeight; ++y)
    for (int x = layout.CellX(11); x < layout.CellX(11) + 60; ++x)
      lit += png.rows[static_cast<size_t>(y)][static_cast<size_t>(x) * 3] > 0x80;
  EXPECT_GT(lit, 20);
}

TEST(ContactSheet, LabelText) {
  // Labels are minutes and two-digit seconds: 150 s reads as 2:30.
  EXPECT_EQ(host::SecondsLabel(0), "0:00");
  EXPECT_EQ(host::SecondsLabel(59), "0:59");
  EXPECT_EQ(host::SecondsLabel(150), "2:30");
  // Different labels give different pictures.
  host::RgbImage a(40, 12), b(40, 12);
  host::DrawLabel(a, 0, 0, "0:18", 0xFFFFFF);
  host::DrawLabel(b, 0, 0, "0:19", 0xFFFFFF);
  EXPECT_NE(a.rgb, b.rgb);
}

// A drawing of one colour beside the screen (the inspector's place).
class SolidBeside : public host::BesideDrawing {
 public:
  // The drawing is 4/9 of its height wide: 120 rows give 53 columns after integer division.
  int WidthFor(int height) const override { return height * 4 / 9; }
  const host::RgbImage& Draw(int height) override {
    image = host::RgbImage(WidthFor(height), height);
    image.Fill(0, 0, image.width, image.height, 0x00FF00);
    return image;
  }
  host::RgbImage image;
};

// With something beside the screen the thumbnails are 16:9, as the frame
// files and videos are: the screen on the left, the drawing on the right.
TEST(ContactSheet, ThumbnailsOfPicturesWithSomethingBesideAreWide) {
  host::ContactSheet sheet;
  SolidBeside beside;
  const pc::Frame red = Flat(63, 0, 0);
  host::Composer composer;
  for (double t : {0.0, 1.0, 2.0}) {
    composer.NextRetrace();
    sheet.OnPicture(host::Picture(red, 0, t, nullptr, &beside, &composer));
  }
  const host::RgbImage image = sheet.Compose();
  // A thumbnail width of 213 is the 160-pixel screen beside the 53-pixel drawing at a height of
  // 120.
  ContactSheetLayout layout{3, 213};
  ASSERT_EQ(image.width, layout.width());
  ASSERT_EQ(image.height, layout.height());
  const int top = layout.CellY(1) + ContactSheetLayout::kLabelHeight;
  // x+80 falls inside the screen's 160 columns, and x+200 falls inside the drawing's part, which
  // runs from column 160 to 212.
  EXPECT_EQ(PixelAt(image, layout.CellX(1) + 80, top + 60), 0xFF0000u);
  EXPECT_EQ(PixelAt(image, layout.CellX(1) + 200, top + 60), 0x00FF00u);
}

}  // namespace


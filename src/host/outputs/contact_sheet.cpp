/*
 * Builds one grid image with a thumbnail for each whole emulated second, each under a small digit
 * label showing its time. OnPicture resamples each kept picture to thumbnail size and appends it.
 * A screen frame is converted to RGB first; a host drawing goes through a resampler sized to it.
 * Compose lays the stored thumbnails and labels out with ContactSheetLayout, and Save writes the
 * result as a PNG. The first stored picture sets the cell width, if it is not a screen.
 */
#include "host/outputs/contact_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/outputs/png_file.h"

namespace host {

namespace {

constexpr uint32_t kBackground = 0x202020;
constexpr uint32_t kLabelColour = 0xE0E0E0;
constexpr int kGlyphScale = 2;

// 3x5 glyphs, one row per entry, bit 2 the leftmost column.
struct Glyph {
  char ch;
  uint8_t rows[5];
};
constexpr Glyph kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}},
    {'3', {7, 1, 3, 1, 7}}, {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}},
    {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 2, 2}}, {'8', {7, 5, 7, 5, 7}},
    {'9', {7, 5, 7, 1, 7}}, {':', {0, 2, 0, 2, 0}}, {'s', {0, 3, 6, 3, 6}},
    {' ', {0, 0, 0, 0, 0}},
};

// Linear search of the table. A character not in it gives nullptr, which DrawLabel skips without
// moving x.
const Glyph* FindGlyph(char ch) {
  for (const Glyph& g : kGlyphs)
    if (g.ch == ch) return &g;
  return nullptr;
}

}  // namespace

std::string SecondsLabel(int seconds) {
  char buf[32];
  // Minutes are not wrapped into hours: 125 gives "2:05" and 3600 gives "60:00".
  std::snprintf(buf, sizeof buf, "%d:%02d", seconds / 60, seconds % 60);
  return buf;
}

int DrawLabel(RgbImage& image, int x, int y, const std::string& text, uint32_t colour) {
  const int x0 = x;
  for (char ch : text) {
    const Glyph* g = FindGlyph(ch);
    if (!g) continue;
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 3; ++col)
        if (g->rows[row] & (4 >> col))
          image.Fill(x + col * kGlyphScale, y + row * kGlyphScale, kGlyphScale, kGlyphScale,
                     colour);
    // Each character advances four scaled columns (three of glyph, one blank): 8 pixels at scale
    // 2. So "0:05" returns 32, including the trailing gap.
    x += 4 * kGlyphScale;
  }
  return x - x0;
}

ContactSheet::ContactSheet()
    : screenResampler_(pc::kFrameWidth, pc::kFrameHeight, ContactSheetLayout::kThumbWidth,
                       ContactSheetLayout::kThumbHeight) {}

void ContactSheet::OnPicture(const Picture& picture) {
  const double seconds = picture.seconds();
  // Anything before the next uncovered second is dropped. With 3 thumbnails stored, pictures under
  // 3.0 seconds are ignored, which keeps the first picture at or after each second.
  if (seconds < static_cast<double>(thumbs_.size())) return;
  RgbImage thumb;
  if (thumbs_.empty() && !picture.IsScreen())
    thumbWidth_ = picture.fileWidth() * ContactSheetLayout::kThumbHeight / picture.fileHeight();
  if (picture.IsScreen()) {
    FrameToRgb(picture.screen(), rgb_);
    screenResampler_.Run(rgb_, thumb);
  } else {
    const RgbImage& drawn = picture.ForFiles();
    // Rebuilt whenever the drawing's size changes, but always aimed at thumbWidth_, so later
    // thumbnails keep the first one's width.
    if (!drawingResampler_ || drawingResampler_->srcWidth() != drawn.width ||
        drawingResampler_->srcHeight() != drawn.height)
      drawingResampler_ = std::make_unique<Resampler>(drawn.width, drawn.height, thumbWidth_,
                                                      ContactSheetLayout::kThumbHeight);
    drawingResampler_->Run(drawn, thumb);
  }
  // A run that skipped whole seconds without a frame still gets one cell per
  // second, so the labels stay in step with the grid.
  const int second = static_cast<int>(std::floor(seconds));
  // A picture at 5.3 seconds with 3 thumbnails stored fills cells 3, 4 and 5 with the same image,
  // labelled 3, 4 and 5.
  while (static_cast<int>(thumbs_.size()) <= second) {
    labels_.push_back(static_cast<int>(thumbs_.size()));
    thumbs_.push_back(thumb);
  }
}

RgbImage ContactSheet::Compose() const {
  ContactSheetLayout layout{count(), thumbWidth_};
  RgbImage sheet(std::max(layout.width(), 1), std::max(layout.height(), 1));
  sheet.Fill(0, 0, sheet.width, sheet.height, kBackground);
  for (int i = 0; i < count(); ++i) {
    const int x = layout.CellX(i), y = layout.CellY(i);
    // Scaled glyphs are 10 pixels tall, so text 2 pixels down stays inside the 14-pixel label
    // strip above the thumbnail.
    DrawLabel(sheet, x + 2, y + 2, SecondsLabel(labels_[static_cast<size_t>(i)]), kLabelColour);
    const RgbImage& thumb = thumbs_[static_cast<size_t>(i)];
    // Copied row by row at 3 bytes a pixel, starting kLabelHeight rows below the cell's top.
    for (int row = 0; row < thumb.height; ++row)
      std::memcpy(sheet.Row(y + ContactSheetLayout::kLabelHeight + row) + x * 3, thumb.Row(row),
                  static_cast<size_t>(thumb.width) * 3);
  }
  return sheet;
}

void ContactSheet::Save(OutputFile& file) const { WriteRgbPng(file, Compose()); }

}  // namespace host

// A contact sheet: one labelled, aspect-correct thumbnail per emulated second
// of the run, laid out in rows of ten, for looking at a whole run at once.
// Thumbnails are 4:3 as the screen is shown, or as wide as the pictures are
// with something beside them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <memory>

#include "host/outputs/output_file.h"
#include "host/picture/image.h"
#include "host/run/stage.h"
#include "pc/frame.h"

namespace host {

struct ContactSheetLayout {
  static constexpr int kColumns = 10;
  static constexpr int kThumbWidth = 160;
  static constexpr int kThumbHeight = AspectHeight(kThumbWidth);  // 120
  static constexpr int kMargin = 4;
  static constexpr int kLabelHeight = 14;
  static constexpr int kCellHeight = kLabelHeight + kThumbHeight;

  int count = 0;
  // 4:3 for the screen; wider with the inspector beside it (16:9: 213).
  int thumbWidth = kThumbWidth;
  int columns() const { return count < kColumns ? count : kColumns; }
  int rows() const { return (count + kColumns - 1) / kColumns; }
  int width() const { return kMargin + columns() * (thumbWidth + kMargin); }
  int height() const { return kMargin + rows() * (kCellHeight + kMargin); }
  // Top left corner of cell i (its label strip; the thumbnail is below it).
  int CellX(int i) const { return kMargin + (i % kColumns) * (thumbWidth + kMargin); }
  int CellY(int i) const { return kMargin + (i / kColumns) * (kCellHeight + kMargin); }
};

// "m:ss" for a whole number of seconds.
std::string SecondsLabel(int seconds);

// Draws text in the sheet's small digit font (digits, ':', ' ', 's') with its
// top left corner at (x, y); other characters are left out. Returns the width.
int DrawLabel(RgbImage& image, int x, int y, const std::string& text, uint32_t colour);

class ContactSheet {
 public:
  ContactSheet();
  // Called for every displayed picture; keeps the first one at or after
  // each whole emulated second.
  void OnPicture(const Picture& picture);
  void OnFrame(const pc::Frame& frame, double seconds) {
    OnPicture(Picture(frame, 0, seconds, nullptr));
  }
  int count() const { return static_cast<int>(thumbs_.size()); }
  RgbImage Compose() const;
  // Writes the sheet into the file (the caller names it); throws
  // std::runtime_error on failure.
  void Save(OutputFile& file) const;

 private:
  Resampler screenResampler_;
  std::unique_ptr<Resampler> drawingResampler_;  // for the host's drawings, made for their size
  RgbImage rgb_;
  std::vector<RgbImage> thumbs_;
  std::vector<int> labels_;
  int thumbWidth_ = ContactSheetLayout::kThumbWidth;
};

}  // namespace host

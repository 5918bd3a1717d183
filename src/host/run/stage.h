// What a retrace shows, decided in one place for every front end and output:
// the emulated screen as the VGA built it, or a picture the host draws in
// its place (the player view of a module). Front ends and outputs take the
// Picture of each retrace and draw it at their own size; none of them
// decides again what is shown.
#pragma once

#include <cstdint>

#include "host/picture/image.h"
#include "pc/frame.h"

namespace host {

// A picture the host draws itself, at whole multiples of its natural size.
class HostDrawing {
 public:
  virtual ~HostDrawing() = default;
  // The natural size (scale 1).
  virtual int width() const = 0;
  virtual int height() const = 0;
  // The scale at which frame files and videos take it.
  virtual int fileScale() const = 0;
  // The drawing at `scale` times its natural size, as it was `framesBack`
  // retraces ago (a display whose sound lags the machine shows what is heard).
  virtual const RgbImage& Draw(int scale, int framesBack = 0) = 0;
};

class Picture {
 public:
  Picture(const pc::Frame& screen, uint64_t number, double seconds, HostDrawing* drawing)
      : screen_(screen), number_(number), seconds_(seconds), drawing_(drawing) {}

  // The frame the VGA displays from this retrace on, whatever is shown.
  const pc::Frame& screen() const { return screen_; }
  uint64_t number() const { return number_; }
  double seconds() const { return seconds_; }

  // True when the picture is the emulated screen itself: files keep it as
  // palette indices, displays take it with its palette.
  bool IsScreen() const { return drawing_ == nullptr; }
  // The host's drawing as files and videos take it (not for the screen).
  const RgbImage& ForFiles() const { return drawing_->Draw(drawing_->fileScale()); }
  // The host's drawing for a display of this height in pixels: the largest
  // whole scale that fits, from 1 to maxScale, `framesBack` retraces ago.
  const RgbImage& ForDisplay(int heightPixels, int maxScale, int framesBack) const;
  // The host's drawing at this whole multiple of its natural size.
  const RgbImage& AtScale(int scale, int framesBack = 0) const { return drawing_->Draw(scale, framesBack); }
  // Width and height as files take it: 320 x 200 for the screen.
  int fileWidth() const;
  int fileHeight() const;
  // The picture as a display of width x height pixels shows it: the screen's
  // pixels sharp-edged, a drawing as ForDisplay gives it, each brought to
  // the exact size by area weighting (a screenshot of the window).
  RgbImage Scaled(int width, int height, int maxScale, int framesBack) const;

 private:
  const pc::Frame& screen_;
  uint64_t number_;
  double seconds_;
  HostDrawing* drawing_;
};

class Stage {
 public:
  // Shows this drawing in place of the emulated screen (nullptr: the screen).
  void ShowInstead(HostDrawing* drawing) { instead_ = drawing; }
  Picture Compose(const pc::Frame& screen, uint64_t number, double seconds) const {
    return Picture(screen, number, seconds, instead_);
  }

 private:
  HostDrawing* instead_ = nullptr;
};

}  // namespace host

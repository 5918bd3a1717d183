// What a retrace shows, decided in one place for every front end and output:
// the emulated screen as the VGA built it, or a picture the host draws in
// its place (the player view of a module). Front ends and outputs take the
// Picture of each retrace and draw it at their own size; none of them
// decides again what is shown.
#pragma once

#include <cstdint>
#include <vector>

#include "host/picture/image.h"
#include "pc/frame.h"

namespace host {

// What a HostDrawing's last Draw changed, so that a display can update only
// that. Every picture Draw returns carries a number (0: none known); the
// picture numbered `after` differs from the one numbered `before` only
// inside `rects` (pixels). A display that holds `before` updates those; one
// that holds `after` has it already; any other takes the whole picture.
struct DrawnChange {
  uint64_t before = 0;
  uint64_t after = 0;
  std::vector<PixelRect> rects;
};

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
  // What the last Draw changed; by default nothing is known.
  virtual const DrawnChange& LastChange() const {
    static const DrawnChange unknown;
    return unknown;
  }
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
  // What the last ForDisplay or ForFiles changed in the picture it gave.
  const DrawnChange& LastChange() const { return drawing_->LastChange(); }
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

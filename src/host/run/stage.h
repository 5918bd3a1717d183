// What a retrace shows, decided in one place for every front end and output:
// the emulated screen as the VGA built it, or a picture the host draws in
// its place (the player view of a module), and optionally a picture the host
// draws beside it (the inspector's panels). Front ends and outputs take the
// Picture of each retrace and draw it at their own size; none of them
// decides again what is shown.
#pragma once

#include <cstdint>
#include <memory>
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

// A picture the host draws beside the main one (the inspector's panels),
// laid out anew for the height it is given.
class BesideDrawing {
 public:
  virtual ~BesideDrawing() = default;
  // Its width beside a main picture `height` pixels tall.
  virtual int WidthFor(int height) const = 0;
  // The drawing, WidthFor(height) x height pixels.
  virtual const RgbImage& Draw(int height) = 0;
};

// Files and videos take a picture with something beside it at this height:
// the 4:3 main picture 1440 x 1080 and the drawing beside it (1920 x 1080
// with the inspector).
inline constexpr int kBesideFileHeight = 1080;

class Picture;

// The main picture and the drawing beside it in one image, made once per
// retrace and height for all the outputs that take it.
class Composer {
 public:
  const RgbImage& Compose(const Picture& picture, int height);
  void NextRetrace() { ++generation_; }

 private:
  RgbImage image_, main_, screen_;
  std::unique_ptr<Resampler> resampler_;
  uint64_t generation_ = 0, composedGeneration_ = UINT64_MAX;
  int composedHeight_ = 0;
};

class Picture {
 public:
  Picture(const pc::Frame& screen, uint64_t number, double seconds, HostDrawing* drawing,
          BesideDrawing* beside = nullptr, Composer* composer = nullptr)
      : screen_(screen), number_(number), seconds_(seconds), drawing_(drawing), beside_(beside),
        composer_(composer) {}

  // The frame the VGA displays from this retrace on, whatever is shown.
  const pc::Frame& screen() const { return screen_; }
  uint64_t number() const { return number_; }
  double seconds() const { return seconds_; }

  // True when the picture is exactly the emulated screen, nothing else:
  // files keep it as palette indices, displays take it with its palette.
  bool IsScreen() const { return drawing_ == nullptr && beside_ == nullptr; }
  // True when the main picture is the emulated screen (something may be beside it).
  bool MainIsScreen() const { return drawing_ == nullptr; }
  // The drawing beside the main picture, or nullptr.
  BesideDrawing* beside() const { return beside_; }
  // The picture as files and videos take it (not for the bare screen): the
  // host's drawing at its file scale, or with something beside the main
  // picture, both at kBesideFileHeight.
  const RgbImage& ForFiles() const;
  // With something beside: the main picture at 4:3 and `height` pixels
  // tall (the screen's pixels sharp-edged, brought to the size by area
  // weighting), the drawing beside it at the same height.
  const RgbImage& Composed(int height) const;
  // The main picture alone at width x height (what Composed puts on the left).
  void MainAt(int width, int height, RgbImage& out) const;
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
  BesideDrawing* beside_;
  Composer* composer_;
};

class Stage {
 public:
  // Shows this drawing in place of the emulated screen (nullptr: the screen).
  void ShowInstead(HostDrawing* drawing) { instead_ = drawing; }
  // Shows this drawing beside the main picture (nullptr: nothing beside).
  void ShowBeside(BesideDrawing* drawing) { beside_ = drawing; }
  BesideDrawing* beside() const { return beside_; }
  Picture Compose(const pc::Frame& screen, uint64_t number, double seconds) {
    composer_.NextRetrace();
    return Picture(screen, number, seconds, instead_, beside_, &composer_);
  }

 private:
  HostDrawing* instead_ = nullptr;
  BesideDrawing* beside_ = nullptr;
  Composer composer_;
};

}  // namespace host

/*
 * Turns the retrace's chosen picture into RGB images at the sizes front ends and outputs ask for.
 * The chosen picture is the emulated screen or a host drawing, optionally with a drawing beside
 * it. Screen frames always go through a Resampler. Host drawings are drawn at a whole scale and
 * resampled unless the size already matches. Composer caches the side-by-side image per retrace
 * generation and height, so the outputs of one retrace share one composition; Stage bumps that
 * generation before handing out each Picture.
 */
#include "host/run/stage.h"

#include <algorithm>

namespace host {

const RgbImage& Picture::ForDisplay(int heightPixels, int maxScale, int framesBack) const {
  // The largest whole scale that fits the height, kept between 1 and maxScale: a 200-pixel drawing
  // in a 700-pixel display with maxScale 4 gets scale 3. drawing_ must be non-null here.
  const int scale = std::clamp(heightPixels / drawing_->height(), 1, std::max(maxScale, 1));
  return drawing_->Draw(scale, framesBack);
}

RgbImage Picture::Scaled(int width, int height, int maxScale, int framesBack) const {
  RgbImage out;
  if (MainIsScreen()) {
    Resampler(pc::kFrameWidth, pc::kFrameHeight, width, height).Run(FrameToRgb(screen_), out);
  } else {
    const RgbImage& drawn = ForDisplay(height, maxScale, framesBack);
    Resampler(drawn.width, drawn.height, width, height).Run(drawn, out);
  }
  return out;
}

int Picture::fileWidth() const {
  // The main picture is 4:3 at 1080 pixels, so 1440 wide, followed by the beside drawing's width
  // at that height.
  if (beside_) return kBesideFileHeight * 4 / 3 + beside_->WidthFor(kBesideFileHeight);
  return drawing_ ? drawing_->width() * drawing_->fileScale() : pc::kFrameWidth;
}

int Picture::fileHeight() const {
  if (beside_) return kBesideFileHeight;
  return drawing_ ? drawing_->height() * drawing_->fileScale() : pc::kFrameHeight;
}

const RgbImage& Picture::ForFiles() const {
  if (beside_) return Composed(kBesideFileHeight);
  return drawing_->Draw(drawing_->fileScale());
}

const RgbImage& Picture::Composed(int height) const {
  if (composer_) return composer_->Compose(*this, height);
  // Without a composer, a per-thread Composer is used. Its generation is bumped on every call, so
  // it never returns an image cached by an earlier call.
  static thread_local Composer own;
  own.NextRetrace();
  return own.Compose(*this, height);
}

void Picture::MainAt(int width, int height, RgbImage& out) const {
  if (MainIsScreen()) {
    Resampler(pc::kFrameWidth, pc::kFrameHeight, width, height).Run(FrameToRgb(screen_), out);
    return;
  }
  // The limit of one more than the fitting scale never binds. The drawing comes at the largest
  // whole scale that fits (at least 1), then is resampled to the exact size.
  const RgbImage& drawn = ForDisplay(height, height / drawing_->height() + 1, 0);
  // An exact size match is copied as it is, with no resampling.
  if (drawn.width == width && drawn.height == height) {
    out = drawn;
  } else {
    Resampler(drawn.width, drawn.height, width, height).Run(drawn, out);
  }
}

const RgbImage& Composer::Compose(const Picture& picture, int height) {
  // A second request in the same retrace at the same height reuses image_. composedGeneration_
  // starts at UINT64_MAX, so the first call always composes.
  if (composedGeneration_ == generation_ && composedHeight_ == height) return image_;
  // At height 1080 the main picture is 1440 wide.
  const int mainWidth = height * 4 / 3;
  BesideDrawing* beside = picture.beside();
  const int besideWidth = beside ? beside->WidthFor(height) : 0;
  if (picture.MainIsScreen()) {
    // The resampler is kept: making its taps costs more than running it.
    if (!resampler_ || resampler_->dstWidth() != mainWidth || resampler_->dstHeight() != height)
      resampler_ = std::make_unique<Resampler>(pc::kFrameWidth, pc::kFrameHeight, mainWidth, height);
    FrameToRgb(picture.screen(), screen_);
    resampler_->Run(screen_, main_);
  } else {
    picture.MainAt(mainWidth, height, main_);
  }
  // image_ is reallocated only when its size changes.
  if (image_.width != mainWidth + besideWidth || image_.height != height)
    image_ = RgbImage(mainWidth + besideWidth, height);
  const RgbImage* side = beside ? &beside->Draw(height) : nullptr;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image_.Row(y);
    std::copy_n(main_.Row(y), static_cast<size_t>(mainWidth) * 3, row);
    // The beside rows are copied only when the drawing's width equals WidthFor(height), and only
    // for rows within its height.
    if (side && side->width == besideWidth && y < side->height)
      std::copy_n(side->Row(y), static_cast<size_t>(besideWidth) * 3, row + static_cast<size_t>(mainWidth) * 3);
  }
  composedGeneration_ = generation_;
  composedHeight_ = height;
  return image_;
}

}  // namespace host

#include "host/run/stage.h"

#include <algorithm>

namespace host {

const RgbImage& Picture::ForDisplay(int heightPixels, int maxScale, int framesBack) const {
  const int scale = std::clamp(heightPixels / drawing_->height(), 1, std::max(maxScale, 1));
  return drawing_->Draw(scale, framesBack);
}

RgbImage Picture::Scaled(int width, int height, int maxScale, int framesBack) const {
  RgbImage out;
  if (IsScreen()) {
    Resampler(pc::kFrameWidth, pc::kFrameHeight, width, height).Run(FrameToRgb(screen_), out);
  } else {
    const RgbImage& drawn = ForDisplay(height, maxScale, framesBack);
    Resampler(drawn.width, drawn.height, width, height).Run(drawn, out);
  }
  return out;
}

int Picture::fileWidth() const {
  return drawing_ ? drawing_->width() * drawing_->fileScale() : pc::kFrameWidth;
}

int Picture::fileHeight() const {
  return drawing_ ? drawing_->height() * drawing_->fileScale() : pc::kFrameHeight;
}

}  // namespace host

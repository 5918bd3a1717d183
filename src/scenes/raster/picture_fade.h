// The picture-fade scene's state and palette step, open to the tests and the
// benchmarks. The scene itself is scenes::RunPictureFadeScene.
#pragma once

#include <cstdint>

#include "runtime/real48.h"

namespace scenes::picture_fade {

inline constexpr uint16_t kPageBase[2] = {0, 32000};

extern Real48 fadeFactor;
extern uint16_t frameCount;

// Colours 1..63 as a magenta ramp and colour 0, scaled by fadeFactor.
void SetFadePalette();
// Copies image m (0..3) of the 320x200 picture into a page of the
// word-addressed 100-row arrangement, doubled in width by plane pairs.
void CopyImage(const uint8_t* picture, int image, int page);

}  // namespace scenes::picture_fade

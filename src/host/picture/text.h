// Text in the show's font on the host's own pictures: each font pixel a
// square of `scale` pixels, characters kTextAdvance font pixels apart.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/picture/image.h"
#include "host/picture/show_font.h"

namespace host {

// A character's advance and a line's height, in font pixels.
inline constexpr int kTextAdvance = kFontColumns + 1;
inline constexpr int kTextLine = kFontRows + 2;

// Draws text with its glyphs' top left at (x, y) in pixels; returns the x
// after it.
int DrawText(RgbImage& image, int x, int y, std::string_view text, uint32_t colour, int scale);
// The same, drawing only inside `clip`.
int DrawText(RgbImage& image, int x, int y, std::string_view text, uint32_t colour, int scale,
             const PixelRect& clip);

// The width of text in pixels.
constexpr int TextWidth(std::string_view text, int scale) {
  return static_cast<int>(text.size()) * kTextAdvance * scale;
}

}  // namespace host

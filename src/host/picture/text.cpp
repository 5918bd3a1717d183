/*
 * Draws text one glyph row at a time, filling one clipped rectangle per horizontal run of set
 * bits. Each character moves x on by kTextAdvance * scale, and the overload without a clip uses
 * the whole image.
 */
#include "host/picture/text.h"

namespace host {

int DrawText(RgbImage& image, int x, int y, std::string_view text, uint32_t colour, int scale) {
  return DrawText(image, x, y, text, colour, scale, PixelRect{0, 0, image.width, image.height});
}

int DrawText(RgbImage& image, int x, int y, std::string_view text, uint32_t colour, int scale,
             const PixelRect& clip) {
  for (char ch : text) {
    const FontGlyph& glyph = GlyphOf(ch);
    for (int r = 0; r < kFontRows; ++r) {
      // Each run of set pixels in a glyph's row as one rectangle.
      const unsigned bits = glyph.rows[r];
      for (int c = 0; c < kFontColumns;) {
        // Bit 4 is column 0. A row of 0b11011 therefore gives two runs, columns 0–1 and 3–4, each
        // filled 2 * scale wide.
        if (!(bits & (0x10u >> c))) {
          ++c;
          continue;
        }
        const int start = c;
        while (c < kFontColumns && (bits & (0x10u >> c))) ++c;
        // Outside the clip, Intersect returns an empty rectangle, which Fill skips.
        image.Fill(Intersect({x + start * scale, y + r * scale, (c - start) * scale, scale}, clip), colour);
      }
    }
    x += kTextAdvance * scale;
  }
  return x;
}

}  // namespace host

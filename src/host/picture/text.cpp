#include "host/picture/text.h"

namespace host {

int DrawText(RgbImage& image, int x, int y, std::string_view text, uint32_t colour, int scale) {
  for (char ch : text) {
    const FontGlyph& glyph = GlyphOf(ch);
    for (int r = 0; r < kFontRows; ++r)
      for (int c = 0; c < kFontColumns; ++c)
        if (glyph.rows[r] & (0x10 >> c)) image.Fill(x + c * scale, y + r * scale, scale, scale, colour);
    x += kTextAdvance * scale;
  }
  return x;
}

}  // namespace host

// The show's bitmap font as the host draws its own text with it: the glyphs
// of assets/font/glyphs.txt one source pixel per pixel, five columns by ten
// rows, built into a table by vexor-font --glyph-table.
#pragma once

#include <array>
#include <cstdint>

namespace host {

inline constexpr int kFontColumns = 5;
inline constexpr int kFontRows = 10;  // capitals on rows 0..7, descenders on 8 and 9
inline constexpr int kFontGlyphs = 0x7F - 0x20;

// One glyph: a row's bit 4 is its leftmost column.
struct FontGlyph {
  std::array<uint8_t, kFontRows> rows;
};

// Characters ' '..'~' at index ch - 32; '{' and '|' are blank.
extern const std::array<FontGlyph, kFontGlyphs> kShowFont;

// The glyph of a character; anything outside ' '..'~' draws as a space.
inline const FontGlyph& GlyphOf(char ch) {
  const auto code = static_cast<unsigned char>(ch);
  return kShowFont[code >= 0x20 && code <= 0x7E ? code - 0x20 : 0];
}

}  // namespace host

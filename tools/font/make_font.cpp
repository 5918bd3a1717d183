// Builds the font picture from its text-art source.
//
//   vexor-font [--preview file.ppm] glyphs.txt out.qim
//
// 16x10 cells, 20 to a row of cells, in picture rows 0..49. Upper case,
// digits and punctuation follow the character code from cell 0 (space); the
// lower case sits two cells further on (cells 67..92). Glyph pixels have a
// value other than 0; everything else is 0, which the show makes transparent.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/picture_file.h"

namespace {

constexpr int kCellWidth = 16;
constexpr int kCellHeight = 10;
constexpr int kCellsPerRow = 20;
constexpr int kMaxSourceColumns = 7;  // 7 columns come out 15 pixels wide
constexpr uint8_t kInk = 15;

int CellIndex(int ch) { return (ch >= 'a' && ch <= 'z') ? ch - 30 : ch - 32; }

struct Glyph {
  int line = 0;  // where it starts in the source, for messages
  std::vector<std::string> rows;
};

[[noreturn]] void Fail(const std::string& path, int line, const std::string& what) {
  throw std::runtime_error(path + ":" + std::to_string(line) + ": " + what);
}

std::map<int, Glyph> ReadGlyphs(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::map<int, Glyph> glyphs;
  Glyph* current = nullptr;
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty()) continue;
    if (text.rfind("char ", 0) == 0) {
      const std::string name = text.substr(5);
      int ch;
      if (name == "space") {
        ch = ' ';
      } else if (name.size() == 1) {
        ch = static_cast<unsigned char>(name[0]);
      } else {
        Fail(path, line, "expected one character or \"space\" after \"char\"");
      }
      if (ch < 0x20 || ch > 0x7E) Fail(path, line, "character outside space..~");
      if (ch == '{' || ch == '|') Fail(path, line, "'{' and '|' share the cells of 'y' and 'z'");
      if (glyphs.count(ch)) Fail(path, line, std::string("second glyph for '") + char(ch) + "'");
      current = &glyphs[ch];
      current->line = line;
      continue;
    }
    if (current == nullptr) continue;  // the notes above the first glyph
    if (text.find_first_not_of("#.") != std::string::npos) Fail(path, line, "only '#' and '.'");
    if (static_cast<int>(text.size()) > kMaxSourceColumns) Fail(path, line, "row too wide");
    if (static_cast<int>(current->rows.size()) == kCellHeight) Fail(path, line, "more than 10 rows");
    current->rows.push_back(text);
  }
  for (int ch = 0x20; ch <= 0x7E; ++ch) {
    if (ch == '{' || ch == '|') continue;
    if (!glyphs.count(ch)) {
      throw std::runtime_error(path + ": no glyph for '" + std::string(1, char(ch)) + "'");
    }
  }
  return glyphs;
}

// Each source column becomes two pixels, widened by one to the right; the
// glyph is centred in its cell.
void DrawGlyph(tools::Picture& picture, int cell, const Glyph& glyph) {
  int first = kMaxSourceColumns, last = -1;
  for (const auto& row : glyph.rows) {
    for (int c = 0; c < static_cast<int>(row.size()); ++c) {
      if (row[c] == '#') {
        first = std::min(first, c);
        last = std::max(last, c);
      }
    }
  }
  if (last < 0) return;  // the space
  const int width = 2 * (last - first + 1) + 1;
  const int left = kCellWidth * (cell % kCellsPerRow) + (kCellWidth - width) / 2;
  const int top = kCellHeight * (cell / kCellsPerRow);
  for (int r = 0; r < static_cast<int>(glyph.rows.size()); ++r) {
    const auto& row = glyph.rows[r];
    for (int c = 0; c < static_cast<int>(row.size()); ++c) {
      if (row[c] != '#') continue;
      const int x = left + 2 * (c - first);
      for (int dx = 0; dx < 3; ++dx) picture.At(x + dx, top + r) = kInk;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  return tools::RunQimGenerator(
      argc, argv, "vexor-font", "glyphs.txt OUT.qim", 1, [](const std::vector<std::string>& in) {
        tools::Picture picture;
        picture.SetColour(kInk, 63, 63, 63);
        for (const auto& [ch, glyph] : ReadGlyphs(in[0])) DrawGlyph(picture, CellIndex(ch), glyph);
        return picture;
      });
}

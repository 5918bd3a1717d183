#include "host/inspect/inspect_drawing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "host/mod/view_drawing.h"
#include "host/picture/text.h"
#include "host/run/where.h"

namespace host {

namespace {

namespace C = view_colour;

constexpr int kChar = kTextAdvance;  // units
constexpr int kLine = kTextLine;     // units
// The margin in units on the left of every text column; Canvas::Text adds it to each x.
constexpr int kMargin = 4;

constexpr uint32_t kHeading = 0x1B2438;
constexpr uint32_t kHeadingText = C::kAccent;
constexpr uint32_t kWarning = 0xF2564B;
constexpr uint32_t kOutlineShown = 0xFFFFFF;
constexpr uint32_t kOutlineDrawn = 0xF2D64B;

// The devices' colours in the events picture and the counts.
constexpr uint32_t kDeviceColour[kDeviceCount] = {
    0xFF6EC7,  // DAC
    0x4FC3F7,  // CRTC
    0x81C784,  // sequencer and graphics controller
    0xFFB74D,  // attribute controller
    0xFFF176,  // sound card
    0xE57373,  // timer
    0xBA68C8,  // interrupt controller
    0x4DB6AC,  // keyboard
    0x9E9E9E,  // other
};
constexpr uint32_t kStoreColour = 0x5C6BC0;
constexpr uint32_t kWaitColour = 0x2F6A3A;
constexpr uint32_t kDisplayArea = 0x1A2232;
constexpr uint32_t kBlankArea = 0x0E1118;
constexpr uint32_t kRetraceArea = 0x4A1E28;
// The voices' colours in the card's memory map and the voice table.
constexpr uint32_t kVoiceColour[8] = {0x5CF29A, 0x6FA8FF, 0xF2B84B, 0xF08A5D,
                                      0xC792EA, 0x4DD0E1, 0xF48FB1, 0xAED581};

// Output longer than 159 characters is cut by snprintf.
std::string Printf(const char* format, auto... values) {
  char text[160];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

uint32_t Rgb(const std::array<uint8_t, 768>& palette, int index) {
  const uint8_t* p = &palette[static_cast<size_t>(index) * 3];
  return (uint32_t{pc::Frame::Expand(p[0])} << 16) | (uint32_t{pc::Frame::Expand(p[1])} << 8) |
         pc::Frame::Expand(p[2]);
}

// Mixes per channel: weight 0 gives a, 256 gives b. For a channel of 0, b of 200 and weight 128,
// the result is 0 + 200*128/256 = 100.
uint32_t Blend(uint32_t a, uint32_t b, int weight256) {
  auto channel = [&](int shift) {
    const int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
    return static_cast<uint32_t>(x + (y - x) * weight256 / 256) << shift;
  };
  return channel(16) | channel(8) | channel(0);
}

// A rectangle in pixels.
struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

// Drawing in units, `scale` pixels each.
class Canvas {
 public:
  Canvas(RgbImage& image, int scale, int columns) : image_(image), scale_(scale), columns_(columns) {}
  RgbImage& image() { return image_; }
  int scale() const { return scale_; }
  int columns() const { return columns_; }  // text cells across
  int unitsWide() const { return image_.width / scale_; }

  // Units become pixels by multiplying by scale; RgbImage::Fill then cuts the box to the picture.
  void Fill(int x, int y, int w, int h, uint32_t colour) {
    image_.Fill(x * scale_, y * scale_, w * scale_, h * scale_, colour);
  }
  // Text from text column `column` of a line whose top is y; cut at the
  // right edge. Returns the column after it.
  int Text(int column, int y, std::string_view text, uint32_t colour) {
    // Text past the last column is cut. Text starting at or beyond it draws nothing and returns
    // the column unchanged. Glyphs start one unit below y.
    const int room = columns_ - column;
    if (room <= 0) return column;
    if (static_cast<int>(text.size()) > room) text = text.substr(0, static_cast<size_t>(room));
    DrawText(image_, (kMargin + column * kChar) * scale_, (y + 1) * scale_, text, colour, scale_);
    return column + static_cast<int>(text.size());
  }
  // A text longer than the line starts at column 0 and is cut on the right.
  int TextRight(int y, std::string_view text, uint32_t colour) {
    return Text(std::max(0, columns_ - static_cast<int>(text.size())), y, text, colour);
  }
  // A panel's heading bar with its title, and a note at its right end.
  void Heading(int y, std::string_view title, std::string_view note = {}) {
    Fill(0, y, unitsWide(), kLine, kHeading);
    const int after = Text(0, y, title, kHeadingText);
    // The note is dropped unless it fits after the title with a one-column gap.
    if (!note.empty() && after + 1 + static_cast<int>(note.size()) <= columns_) TextRight(y, note, C::kText);
  }
  // A box of units in pixels, cut to the picture: at odd sizes the units
  // may reach past its edge.
  Box Pixels(int x, int y, int w, int h) const {
    // With scale 3 and width 1000, x 330 and w 10 give pixel x 990 and width 10, not 30.
    const int x0 = std::clamp(x * scale_, 0, image_.width), y0 = std::clamp(y * scale_, 0, image_.height);
    return {x0, y0, std::clamp((x + w) * scale_, x0, image_.width) - x0,
            std::clamp((y + h) * scale_, y0, image_.height) - y0};
  }

 private:
  RgbImage& image_;
  int scale_;
  int columns_;
};

// Zero-padded upper-case hex of at least `digits` digits; larger values print more.
std::string Hex(unsigned value, int digits) { return Printf("%0*X", digits, value); }

// ---- Programme ----------------------------------------------------------------

int DrawProgramme(Canvas& c, int y, const InspectView& view, int consoleLines) {
  // Always returns below the room for consoleLines, however many were drawn, so the panels below
  // keep their place. Empty console lines are skipped and not counted.
  const InspectFrame& f = *view.frame;
  c.Heading(y, "PROGRAMME", Printf("frame %llu", static_cast<unsigned long long>(f.number)));
  y += kLine;
  if (view.moduleOnly) {
    const std::string title = view.module && !view.module->title.empty() ? view.module->title : "(a module)";
    c.Text(c.Text(0, y, "module ", C::kDim), y, title, C::kNote);
  } else if (!f.scene.empty()) {
    int x = c.Text(0, y, f.scene, C::kNote);
    if (f.sceneIndex >= 0) {
      // The scene's number among all kSceneAliases entries, counted from 1.
      x = c.Text(x + 1, y, Printf("%d/%zu", f.sceneIndex + 1, std::size(kSceneAliases)), C::kAccent);
      c.Text(x + 1, y, SceneTitle(f.scene), C::kDim);
    }
  } else {
    // Frame 0 is before the program has drawn anything; later frames without a scene are between
    // two.
    c.Text(0, y, f.number == 0 ? "power-on" : "between scenes", C::kDim);
  }
  y += kLine;
  int x = c.Text(0, y, "time ", C::kDim);
  x = c.Text(x, y, FormatTime(f.seconds), C::kText);
  if (!f.scene.empty() && !view.moduleOnly) {
    x = c.Text(x + 2, y, "in scene ", C::kDim);
    c.Text(x, y, Printf("%llu frames", static_cast<unsigned long long>(f.sceneFrames)), C::kText);
  }
  y += kLine;
  int shown = 0;
  for (const std::string& line : f.console) {
    if (shown == consoleLines) break;
    if (line.empty()) continue;
    c.Text(0, y, line, C::kDim);
    y += kLine;
    ++shown;
  }
  // With consoleLines 2 and one line shown, this adds one empty line.
  return y + (consoleLines - shown) * kLine;
}

// ---- Video ---------------------------------------------------------------------------

std::string ArrangementText(const InspectFrame& f) {
  switch (f.arrangement) {
    case Arrangement::kText: return "text";
    case Arrangement::kPlanar16: return "planar, 16 colours";
    case Arrangement::kChain4: return "chain-4, 256 colours";
    // Any other arrangement is named unchained.
    default: return "unchained, 256 colours";
  }
}

// Character address of a CPU offset, as the CRT controller counts.
uint32_t CharOfOffset(const InspectFrame& f, uint32_t offset) {
  // The CRT controller's character address: a CPU offset divided by 4 in doubleword mode and by 2
  // in word mode. For example, 4000h becomes 1000h in doubleword mode.
  switch (f.addressing) {
    case Addressing::kDoubleword: return offset >> 2;
    case Addressing::kWord: return offset >> 1;
    default: return offset;
  }
}

// The offset register counts pairs of characters, so 40 means 80 characters per row. Zero falls
// back to 40.
int Stride(const InspectFrame& f) { return f.offset ? f.offset * 2 : 40; }

// Memory rows the display shows from its start address.
int RowsShown(const InspectFrame& f) {
  // Scan lines shown divided by scan lines per row. With maxScanLine 1 and no double scan, 398/2+1
  // gives 200 rows.
  const int lastScan = f.doubleScan ? 199 : 398;
  return lastScan / (f.maxScanLine + 1) + 1;
}

int DrawVideo(Canvas& c, int y, const InspectFrame& f) {
  // Three lines below the heading: addresses, plane and write state, then the drawn and shown
  // pages.
  c.Heading(y, "VIDEO", Printf("mode %02Xh ", f.screen.mode) + ArrangementText(f));
  y += kLine;
  int x = 0;
  // The label is dim and the value follows after one cell. Each field leaves one more empty cell
  // before the next.
  auto field = [&](std::string_view label, const std::string& value) {
    x = c.Text(x, y, label, C::kDim);
    x = c.Text(x + 1, y, value, C::kText) + 1;
  };
  field("start", Hex(f.startAddress, 4));
  field("offset", Hex(f.offset, 2));
  field("max scan", Printf("%d", f.maxScanLine));
  field("lc", Hex(f.lineCompare, 3));
  y += kLine;
  x = 0;
  field("map mask", Hex(f.mapMask, 1));
  field("read map", Printf("%d", f.readMap));
  field("write mode", Printf("%d", f.writeMode));
  y += kLine;
  // The page shown while the frame was drawn, the one drawn into, and the
  // one shown from this retrace on, as character addresses.
  x = c.Text(0, y, "drew", C::kDim);
  if (!f.drawRange) {
    x = c.Text(x + 1, y, "nothing", C::kDim);
  } else {
    const uint32_t lo = CharOfOffset(f, f.drawRange->first), hi = CharOfOffset(f, f.drawRange->second);
    const uint32_t shownFirst = f.previousStart;
    // The shown page runs from the previous start over the rows displayed. A drawn range
    // overlapping it was drawn into the page on screen.
    const uint32_t shownLast = shownFirst + static_cast<uint32_t>(RowsShown(f) * Stride(f)) - 1;
    const bool intoShown = lo <= shownLast && hi >= shownFirst;
    x = c.Text(x + 1, y, Hex(lo, 4) + "-" + Hex(hi, 4), kOutlineDrawn);
    x = c.Text(x + 1, y, intoShown ? "shown" : "hidden", intoShown ? C::kDim : C::kText);
  }
  x = c.Text(x + 2, y, "shows", C::kDim);
  x = c.Text(x + 1, y, Hex(f.startAddress, 4), kOutlineShown);
  // The start address changed in this frame, so a different page is shown from the retrace on.
  if (f.startAddress != f.previousStart) c.Text(x + 1, y, "flip", C::kAccent);
  return y + kLine;
}

// ---- Palette and pointer -----------------------------------------------------------------

int DrawPalette(Canvas& c, int y, const InspectView& view, int cell) {
  const InspectFrame& f = *view.frame;
  const int written = static_cast<int>(f.paletteWritten.count());
  c.Heading(y, "PALETTE", written ? Printf("%d written", written) : std::string("unchanged"));
  y += kLine;
  // A 16 by 16 grid, one palette entry per cell of `cell` units, two units below the heading.
  const int left = kMargin + 1, top = y + 2;
  for (int i = 0; i < 256; ++i) {
    const int cx = left + (i % 16) * cell, cy = top + (i / 16) * cell;
    c.Fill(cx, cy, cell, cell, Rgb(f.palette(), i));
    if (f.paletteWritten[static_cast<size_t>(i)]) {
      // A written entry: a light corner, dark-edged so it shows on any colour.
      c.Fill(cx, cy, 2, 2, 0x000000);
      c.Fill(cx, cy, 1, 1, 0xFFFFFF);
    }
  }
  // Beside the grid: what lies under the pointer.
  const int column = (left + 16 * cell + 6) / kChar;
  int line = y + 2;
  auto text = [&](const std::string& label, const std::string& value, uint32_t colour = C::kText) {
    const int x = c.Text(column, line, label, C::kDim);
    c.Text(label.empty() ? x : x + 1, line, value, colour);
    line += kLine;
  };
  c.Text(column, line, "UNDER THE POINTER", C::kDim);
  line += kLine;
  pc::Vga::PixelSource source;
  // Each early return gives the same bottom as the full path, so the layout does not move as the
  // pointer does.
  if (!view.pointer || view.moduleOnly) {
    text("", view.moduleOnly ? "(the player view)" : "(point at the picture)", C::kDim);
    return top + 16 * cell + 2;
  }
  const int px = view.pointer->x, py = view.pointer->y;
  text("x", Printf("%d y %d", px, py));
  // A text screen or a pointer outside the frame ends the list after the coordinates.
  if (f.screen.text || px < 0 || py < 0 || px >= pc::kFrameWidth || py >= pc::kFrameHeight) {
    text("", "text mode", C::kDim);
    return top + 16 * cell + 2;
  }
  const int index = f.screen.pixels[static_cast<size_t>(py) * pc::kFrameWidth + static_cast<size_t>(px)];
  const uint8_t* level = &f.palette()[static_cast<size_t>(index) * 3];
  text("index", Printf("%02Xh (%d)", index, index));
  text("RGB", Printf("%d %d %d", level[0], level[1], level[2]));
  // A ten-column swatch of the entry's colour.
  c.Fill(column * kChar + kMargin, line + 1, 10 * kChar, kLine - 3, Rgb(f.palette(), index));
  line += kLine;
  if (f.vga && f.vga->FindPixel(px, py, source)) {
    if (source.bit < 0) {
      // FindPixel gives a plane and a plane address for byte-per-pixel modes. In chain-4 the CPU
      // address puts the plane in its low two bits: address 0104h in plane 2 is CPU 0106h.
      const unsigned cpu = f.arrangement == Arrangement::kChain4 ? (source.address & ~3u) | source.plane : source.address;
      text("A000:" + Hex(cpu, 4), Printf("plane %d", source.plane));
    } else {
      text("A000:" + Hex(source.address, 4), Printf("bit %d", source.bit));
    }
  }
  // The grid marks the pointer's entry.
  const int cx = left + (index % 16) * cell, cy = top + (index / 16) * cell;
  // The bottom unit of the entry's cell is drawn white.
  c.Fill(cx, cy + cell - 1, cell, 1, 0xFFFFFF);
  return top + 16 * cell + 2;
}

// ---- Video memory ----------------------------------------------------------------------------

// The 16 colours of a planar or text mode through the attribute controller
// to DAC entries.
std::array<uint8_t, 16> AttributeMap(const pc::Vga& vga) {
  // Each colour is first masked by the colour plane enable, then looked up in the 6-bit palette
  // registers. Colour 5 with full enable, register 3Dh, mode bit 7 clear and colour select 04h
  // gives 3Dh | 40h = 7Dh.
  std::array<uint8_t, 16> map{};
  const uint8_t planeEnable = vga.attribute(0x12) & 0x0F;
  for (int colour = 0; colour < 16; ++colour) {
    uint8_t index = vga.attribute(colour & planeEnable) & 0x3F;
    // With bit 7 of register 10h set, bits 4 and 5 come from colour select bits 0 and 1 instead of
    // the register.
    if (vga.attribute(0x10) & 0x80) index = static_cast<uint8_t>((index & 0x0F) | ((vga.attribute(0x14) & 0x03) << 4));
    map[static_cast<size_t>(colour)] = static_cast<uint8_t>(index | ((vga.attribute(0x14) & 0x0C) << 4));
  }
  return map;
}

// The whole of video memory as the CRT controller would scan it with its
// present addressing and row length, cut into columns side by side.
void DrawVideoMemory(Canvas& c, Box box, const InspectFrame& f) {
  RgbImage& image = c.image();
  image.Fill(box.x, box.y, box.w, box.h, 0x000000);
  // The box is cleared first, so a frame without a VGA state shows black.
  if (!f.vga || box.w <= 0 || box.h <= 0) return;
  const pc::Vga& vga = *f.vga;
  const int stride = Stride(f);
  const bool byteColour = f.arrangement == Arrangement::kChain4 || f.arrangement == Arrangement::kUnchained;
  // Byte-colour modes give four pixels per character, one per plane; planar and text modes give
  // eight.
  const int pxPerChar = byteColour ? 4 : 8;
  // Doubleword addressing reaches the chained 64 KiB (the rest is one byte
  // in four of each plane, which chain-4 never stores to).
  const int chars = f.addressing == Addressing::kDoubleword ? 16384 : 65536;
  // Rows of `stride` characters, rounded up: 65536 characters at 80 per row give 820 rows.
  const int rows = (chars + stride - 1) / stride;
  const int sourceWidth = stride * pxPerChar;
  const int gap = c.scale() * 2;
  // As many columns as give the largest picture, each holding at least
  // the rows of one screen, so that no page is cut in two.
  int bestColumns = 1;
  double bestScale = 0;
  // More columns are tried while each still holds a full screen of rows. A column count wins only
  // if it raises the scale by more than 0.1 percent, so near-ties keep fewer columns.
  for (int columns = 1; columns <= 8; ++columns) {
    const int rowsPer = (rows + columns - 1) / columns;
    if (columns > 1 && rowsPer < RowsShown(f)) break;
    const double scale = std::min(static_cast<double>(box.w - gap * (columns - 1)) / (columns * sourceWidth),
                                  static_cast<double>(box.h) / rowsPer);
    if (scale > bestScale * 1.001) {
      bestScale = scale;
      bestColumns = columns;
    }
  }
  const int rowsPer = (rows + bestColumns - 1) / bestColumns;
  const int columnWidth = std::max(1, static_cast<int>(sourceWidth * bestScale));
  const int columnHeight = std::max(1, static_cast<int>(rowsPer * bestScale));
  // The columns and their gaps are centred in the box.
  const int left = box.x + (box.w - (columnWidth * bestColumns + gap * (bestColumns - 1))) / 2;
  const auto attributes = AttributeMap(vga);
  std::array<uint32_t, 256> colours{};
  for (int i = 0; i < 256; ++i) colours[static_cast<size_t>(i)] = Rgb(f.palette(), i);

  for (int column = 0; column < bestColumns; ++column) {
    const int x0 = left + column * (columnWidth + gap);
    // However small the box, nothing is drawn outside it.
    const int dxFrom = std::max(0, box.x - x0), dxTo = std::min(columnWidth, box.x + box.w - x0);
    for (int dy = 0; dy < std::min(columnHeight, box.h); ++dy) {
      // Each drawn line maps back to a memory row of its column; rows past the end stop the
      // column.
      const int row = column * rowsPer + static_cast<int>(dy / bestScale);
      if (row >= rows) break;
      uint8_t* out = image.Row(box.y + dy) + static_cast<size_t>(x0 + dxFrom) * 3;
      for (int dx = dxFrom; dx < dxTo; ++dx, out += 3) {
        const int sx = std::min(sourceWidth - 1, static_cast<int>(dx / bestScale));
        // Character n past the reachable characters stays black.
        const int n = row * stride + sx / pxPerChar;
        uint32_t colour = 0;
        if (n < chars) {
          // vga.DisplayAddress gives the memory address for character n.
          const uint16_t address = vga.DisplayAddress(static_cast<uint32_t>(n));
          if (byteColour) {
            colour = colours[vga.plane(sx & 3, address)];
          } else if (f.arrangement == Arrangement::kPlanar16) {
            // Bit 7 of each plane byte is the leftmost pixel. The four planes give a 4-bit colour
            // that goes through the attribute map.
            const int bit = 7 - (sx & 7);
            int value = 0;
            for (int p = 0; p < 4; ++p) value |= ((vga.plane(p, address) >> bit) & 1) << p;
            colour = colours[attributes[static_cast<size_t>(value)]];
          } else {
            // Text: a cell's glyph as a bar of its foreground on its background.
            const uint8_t ch = vga.plane(0, address), attr = vga.plane(1, address);
            // A cell that is neither space nor zero draws its foreground in the middle six of its
            // eight pixels. The foreground is the attribute's low nibble and the background its
            // bits 4 to 6.
            const bool ink = ch != 0x20 && ch != 0 && (sx & 7) > 0 && (sx & 7) < 7;
            colour = colours[attributes[ink ? attr & 0x0F : (attr >> 4) & 0x07]];
          }
        }
        out[0] = static_cast<uint8_t>(colour >> 16);
        out[1] = static_cast<uint8_t>(colour >> 8);
        out[2] = static_cast<uint8_t>(colour);
      }
    }
  }
  // Outlines: the part the display shows, and the part stored to this frame.
  const int thick = std::max(1, c.scale() / 2);
  auto outline = [&](uint32_t firstChar, uint32_t lastChar, uint32_t colour) {
    // Per column, the rows of the range that fall in it are framed. A range spanning columns gets
    // a frame in each.
    const int firstRow = static_cast<int>(firstChar) / stride, lastRow = static_cast<int>(lastChar) / stride;
    for (int column = 0; column < bestColumns; ++column) {
      const int r0 = std::max(firstRow, column * rowsPer), r1 = std::min(lastRow, (column + 1) * rowsPer - 1);
      if (r0 > r1) continue;
      const int x0 = left + column * (columnWidth + gap);
      const int y0 = box.y + static_cast<int>((r0 - column * rowsPer) * bestScale);
      const int y1 = std::min(box.y + box.h, box.y + static_cast<int>((r1 + 1 - column * rowsPer) * bestScale)) - 1;
      image.Fill(x0, y0, columnWidth, thick, colour);
      image.Fill(x0, y1 - thick + 1, columnWidth, thick, colour);
      image.Fill(x0, y0, thick, y1 - y0 + 1, colour);
      image.Fill(x0 + columnWidth - thick, y0, thick, y1 - y0 + 1, colour);
    }
  };
  // The drawn range wraps modulo the reachable characters. The shown outline below stops at the
  // last character.
  if (f.drawRange)
    outline(CharOfOffset(f, f.drawRange->first) % static_cast<uint32_t>(chars),
            CharOfOffset(f, f.drawRange->second) % static_cast<uint32_t>(chars), kOutlineDrawn);
  const uint32_t shown = f.startAddress % static_cast<uint32_t>(chars);
  outline(shown, std::min<uint32_t>(static_cast<uint32_t>(chars) - 1, shown + static_cast<uint32_t>(RowsShown(f) * stride) - 1),
          kOutlineShown);
}

// ---- Events -----------------------------------------------------------------------------------

// The frame from one retrace to the next: time runs down from the retrace
// (line 412), across each line from its first dot. A store band on the left.
void DrawEvents(Canvas& c, Box box, const InspectFrame& f) {
  RgbImage& image = c.image();
  const int band = 4 * c.scale();
  // A store band four units wide on the left, then one unit of gap before the timeline.
  const Box area{box.x + band + c.scale(), box.y, box.w - band - c.scale(), box.h};
  if (area.w <= 0 || area.h <= 0) return;
  const int lines = static_cast<int>(pc::kLinesPerFrame), dots = static_cast<int>(pc::kDotsPerLine);
  // Picture cells (relative to the area) of a dot along a line and of a line.
  auto xOf = [&](int64_t dot) { return static_cast<int>(dot * area.w / dots); };
  auto yOf = [&](int64_t line) { return static_cast<int>(line * area.h / lines); };
  // First what happened in each cell, then each pixel once.
  const size_t cells = static_cast<size_t>(area.w) * static_cast<size_t>(area.h);
  // Marks are gathered per cell first, so each pixel is written once whatever the number of
  // events.
  std::vector<uint32_t> stored(cells, 0);
  std::vector<uint8_t> waiting(cells, 0);
  auto cover = [&](int64_t fromDot, int64_t toDot, auto mark) {
    fromDot = std::clamp<int64_t>(fromDot, 0, int64_t{lines} * dots);
    toDot = std::clamp<int64_t>(toDot, fromDot, int64_t{lines} * dots);
    for (int64_t line = fromDot / dots; line * dots < toDot; ++line) {
      const int64_t a = std::max(fromDot, line * dots) - line * dots;
      const int64_t b = std::min(toDot, (line + 1) * dots) - line * dots;
      const int x0 = std::min(xOf(a), area.w - 1), x1 = std::min(area.w, std::max(x0 + 1, xOf(b)));
      const int y0 = std::min(yOf(line), area.h - 1), y1 = std::min(area.h, std::max(y0 + 1, yOf(line + 1)));
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) mark(static_cast<size_t>(y) * static_cast<size_t>(area.w) + static_cast<size_t>(x));
    }
  };
  for (const WaitSpan& w : f.waits)
    cover(DotsSince(w.from - f.begin), DotsSince(w.until - f.begin), [&](size_t i) { waiting[i] = 1; });
  std::vector<uint32_t> perRow(static_cast<size_t>(area.h), 0);
  // Each bin covers kStoreBinDots dots. Its bytes also add to the band row of the line where the
  // bin starts.
  for (int b = 0; b < kStoreBins; ++b) {
    const uint32_t bytes = f.storeBins[static_cast<size_t>(b)];
    if (!bytes) continue;
    const int64_t from = int64_t{b} * kStoreBinDots;
    cover(from, from + kStoreBinDots, [&](size_t i) { stored[i] += bytes; });
    perRow[static_cast<size_t>(std::min(area.h - 1, yOf(from / dots)))] += bytes;
  }
  // Backgrounds (retrace, blanking, displayed lines), the waits hatched so
  // that the lines show through, the stores tinted by how much went in.
  const int split = xOf(kDisplayDots);
  const int hatch = 3 * c.scale();
  for (int y = 0; y < area.h; ++y) {
    const int line = y * lines / area.h;  // lines since the retrace began
    const bool retrace = line < pc::kRetraceLines;
    // Lines are counted from the retrace, so the frame's own line is found modulo the lines per
    // frame.
    const bool displayed = (kRetraceLine + line) % lines < kDisplayLines;
    uint8_t* out = image.Row(area.y + y) + static_cast<size_t>(area.x) * 3;
    const size_t rowAt = static_cast<size_t>(y) * static_cast<size_t>(area.w);
    for (int x = 0; x < area.w; ++x, out += 3) {
      uint32_t colour = retrace ? kRetraceArea : (displayed && x < split) ? kDisplayArea : kBlankArea;
      // Waiting cells are coloured only where (x + y) modulo the hatch is below one unit, which
      // gives diagonal stripes.
      if (waiting[rowAt + static_cast<size_t>(x)] && (area.x + x + area.y + y) % hatch < c.scale()) colour = kWaitColour;
      if (const uint32_t bytes = stored[rowAt + static_cast<size_t>(x)])
        colour = Blend(colour, kStoreColour, std::min<int>(200, 60 + static_cast<int>(std::min<uint32_t>(bytes, 64)) * 20));
      out[0] = static_cast<uint8_t>(colour >> 16);
      out[1] = static_cast<uint8_t>(colour >> 8);
      out[2] = static_cast<uint8_t>(colour);
    }
  }
  // At least 1, so a frame without stores divides by one.
  const uint32_t rowMost = std::max<uint32_t>(1, *std::max_element(perRow.begin(), perRow.end()));
  image.Fill(box.x, box.y, band, box.h, 0x07090D);
  for (int y = 0; y < area.h; ++y) {
    if (!perRow[static_cast<size_t>(y)]) continue;
    // A band row's brightness runs from 64 to 256 by its share of the busiest row. With 50 of 100
    // it is 64 + 96 = 160.
    const int weight = 64 + static_cast<int>(192 * perRow[static_cast<size_t>(y)] / rowMost);
    image.Fill(box.x, box.y + y, band, 1, Blend(0x07090D, 0x9FA8DA, weight));
  }
  // One mark per port access, in its device's colour.
  const int mark = c.scale() + 1;
  for (const PortEvent& e : f.events) {
    const int64_t dot = DotsSince(e.t - f.begin);
    // Marks are kept inside the area at its right and bottom edges.
    const int x = area.x + std::min(xOf(dot % dots), area.w - mark);
    const int y = area.y + std::min(yOf(dot / dots), area.h - mark);
    image.Fill(x, y, mark, mark, kDeviceColour[static_cast<size_t>(e.device)]);
  }
}

int DrawEventCounts(Canvas& c, int y, const InspectFrame& f) {
  // Each device entry takes 13 text columns: swatch, label and count.
  const int perLine = std::max(1, c.columns() / 13);
  for (int d = 0; d < kDeviceCount; ++d) {
    const int column = (d % perLine) * 13;
    const int line = y + (d / perLine) * kLine;
    c.Fill(kMargin + column * kChar, line + 2, 4, 7, kDeviceColour[static_cast<size_t>(d)]);
    const uint32_t count = f.portCounts[static_cast<size_t>(d)];
    const int x = c.Text(column + 1, line, DeviceLabel(static_cast<Device>(d)), count ? C::kText : C::kDim);
    c.Text(x + 1, line, std::to_string(count), count ? C::kNote : C::kDim);
  }
  y += ((kDeviceCount + perLine - 1) / perLine) * kLine;
  c.Fill(kMargin, y + 2, 4, 7, kStoreColour);
  int x = c.Text(1, y, "VRAM", C::kText);
  x = c.Text(x + 1, y, std::to_string(f.vramBytes), f.vramBytes ? C::kNote : C::kDim);
  // Stores that landed in the displayed part are shown in the warning colour.
  if (f.vramBytesInDisplay) x = c.Text(x + 1, y, Printf("(%llu in display)", static_cast<unsigned long long>(f.vramBytesInDisplay)), kWarning);
  pc::Nanos waited = 0;
  for (const WaitSpan& w : f.waits) waited += w.until - w.from;
  if (waited) {
    c.Fill(kMargin + (x + 1) * kChar, y + 2, 4, 7, kWaitColour);
    // Wait spans are summed and divided by 1e6 for milliseconds.
    c.Text(x + 2, y, Printf("wait %.1f ms", static_cast<double>(waited) / 1e6), C::kText);
  }
  return y + kLine;
}

// ---- Sound card and song ----------------------------------------------------------------

void DrawCardMemory(Canvas& c, Box box, const InspectFrame& f, const std::vector<const VoiceState*>& shown) {
  RgbImage& image = c.image();
  // The map reaches the last used KiB or voice end, rounded up to 64 KiB.
  uint32_t top = 64 * 1024;
  for (size_t k = 0; k < f.cardMemoryUsed.size(); ++k)
    if (f.cardMemoryUsed[k]) top = std::max<uint32_t>(top, static_cast<uint32_t>(k + 1) * 1024);
  for (const VoiceState* v : shown) top = std::max(top, v->end() + 1);
  // At least 64 KiB, raised to the last used KiB or voice end, rounded up to a 64 KiB multiple and
  // capped at the card's memory. A last used KiB of index 70 gives 72704, rounded to 131072.
  top = std::min<uint32_t>(pc::Gf1::kDramBytes, (top + 0xFFFF) & ~0xFFFFu);
  image.Fill(box.x, box.y, box.w, box.h, 0x07090D);
  const int barTop = box.y + box.h / 4, barHeight = box.h / 2;
  for (int x = 0; x < box.w; ++x) {
    const uint64_t a = uint64_t{top} * static_cast<uint64_t>(x) / static_cast<uint64_t>(box.w);
    // Each pixel column is lit when the KiB under its first address holds anything.
    if (f.cardMemoryUsed[static_cast<size_t>(a / 1024)]) image.Fill(box.x + x, barTop, 1, barHeight, 0x46506A);
  }
  auto xOf = [&](uint32_t address) {
    // Addresses past the top are drawn at the right edge.
    return box.x + static_cast<int>(uint64_t{std::min(address, top)} * static_cast<uint64_t>(box.w - 1) / top);
  };
  const int thick = std::max(1, c.scale() / 2);
  for (const VoiceState* v : shown) {
    const uint32_t colour = kVoiceColour[static_cast<size_t>(v->voice % 8)];
    const int x0 = xOf(v->start()), x1 = std::max(x0 + 1, xOf(v->end()));
    image.Fill(x0, box.y + box.h - thick, x1 - x0, thick, colour);  // the sample's span
    image.Fill(xOf(v->position()), box.y, std::max(1, c.scale()), box.h, colour);  // where it plays
  }
}

std::string VoiceLine(const VoiceState& v) {
  const pc::Gf1::Voice& r = v.registers;
  // Bit 3 of the voice control turns looping on, and bit 4 makes it bidirectional. The ramp mark
  // points by bit 6 of the volume control.
  const char* loop = !(r.control & 0x08) ? "off" : (r.control & 0x10) ? "bi" : "fwd";
  const char ramp = v.ramping() ? ((r.volumeControl & 0x40) ? '<' : '>') : ' ';
  // The fields line up under the table head in DrawCard.
  return Printf("%-2d %05X %05X %05X %-3s %5.0f %03X%c %X", v.voice, v.start(), v.end(), v.position(), loop,
                v.frequencyHz, unsigned{r.level}, ramp, unsigned{r.pan});
}

int DrawCard(Canvas& c, int y, const InspectView& view, int voiceLines, int songRows, int mapHeight) {
  const InspectFrame& f = *view.frame;
  const std::string timer = Printf("timer %.1f Hz", f.timerHz());
  // Without a card the panel is two lines, matching cardFixed in DrawInspector.
  if (!f.card) {
    c.Heading(y, "SOUND CARD", timer);
    c.Text(0, y + kLine, "none: the show runs silent", C::kDim);
    return y + 2 * kLine;
  }
  c.Heading(y, Printf("SOUND CARD %d voices", f.cardVoices), timer);
  y += kLine;
  // Active voices come first, then the rest, each group in table order. The first activeCount
  // entries are the ones the memory map marks.
  std::vector<const VoiceState*> order;
  for (const VoiceState& v : f.voices)
    if (v.active) order.push_back(&v);
  const size_t activeCount = order.size();
  for (const VoiceState& v : f.voices)
    if (!v.active) order.push_back(&v);
  const std::vector<const VoiceState*> active(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(activeCount));

  // The card's memory: what holds samples, each voice's sample and place.
  uint32_t usedKib = static_cast<uint32_t>(f.cardMemoryUsed.count());
  const int mapColumns = std::max(8, c.columns() - 12);
  DrawCardMemory(c, c.Pixels(kMargin, y + 1, mapColumns * kChar - 2, mapHeight - 2), f, active);
  // The count of used KiB, to the right of the map.
  c.Text(mapColumns + 1, y + (mapHeight - kLine) / 2, Printf("%u KiB", usedKib), C::kDim);
  y += mapHeight;

  c.Text(0, y, "V  START END   POS   LOOP   HZ VOL  P", C::kDim);
  y += kLine;
  for (int i = 0; i < voiceLines; ++i, y += kLine) {
    // Rows beyond the voice count stay empty but keep their room.
    if (static_cast<size_t>(i) >= order.size()) continue;
    const VoiceState& v = *order[static_cast<size_t>(i)];
    const std::string line = VoiceLine(v);
    const bool lit = v.active && !v.stopped();
    c.Text(0, y, line, lit ? C::kText : C::kDim);
    // An active voice's number is redrawn in its colour from the memory map.
    if (v.active) c.Text(0, y, line.substr(0, 2), kVoiceColour[static_cast<size_t>(v.voice % 8)]);
  }
  // The song: its position and the rows around the one the player read last.
  if (!f.rowSeen) {
    c.Text(0, y, "song: no row read yet", C::kDim);
    return y + (songRows + 1) * kLine;
  }
  int x = c.Text(0, y, "order", C::kDim);
  x = c.Text(x + 1, y, Printf("%d", f.order), C::kNote);
  x = c.Text(x + 2, y, "pattern", C::kDim);
  x = c.Text(x + 1, y, Printf("%d", f.pattern), C::kNote);
  x = c.Text(x + 2, y, "row", C::kDim);
  c.Text(x + 1, y, Printf("%d", f.row), C::kNote);
  y += kLine;
  const ModFile* mod = view.module;
  if (!mod) return y + songRows * kLine;
  // Wide enough: "C-3 01 A0F" cells; else the tracker's compact "C-301A0F".
  const int channels = mod->channels;
  // Three columns for the row number and 11 per channel. Four channels need 47 columns; otherwise
  // each cell takes 9.
  const bool wide = 3 + channels * 11 <= c.columns();
  const int cellWidth = wide ? 11 : 9;
  for (int k = 0; k < songRows; ++k, y += kLine) {
    // The read row is centred: with 5 rows at row 10, rows 8 to 12 are drawn. Rows outside the
    // pattern stay empty.
    const int row = f.row - songRows / 2 + k;
    if (row < 0 || row >= ModFile::kRows) continue;
    const bool playing = row == f.row;
    if (playing) c.Fill(0, y, c.unitsWide(), kLine, C::kPlayingRow);
    c.Text(0, y, Printf("%02d", row), playing ? C::kAccent : C::kDim);
    for (int ch = 0; ch < channels; ++ch) {
      const std::string cell = CellText(mod->Cell(f.pattern, row, ch), wide ? 4 : 8);
      c.Text(3 + ch * cellWidth, y, cell, playing ? C::kNote : C::kText);
    }
  }
  return y;
}

}  // namespace

// Pixels per unit, so the panel's unit height fits the picture; never below 1.
int PanelScale(int height) { return std::max(1, height / kPanelUnitsHigh); }

void DrawInspector(const InspectView& view, int width, int height, RgbImage& out) {
  if (out.width != width || out.height != height) out = RgbImage(width, height);
  if (width <= 0 || height <= 0) return;
  // The background: one row, then copies of it.
  out.Fill(0, 0, width, 1, C::kBackground);
  for (int y = 1; y < height; ++y) std::memcpy(out.Row(y), out.Row(0), static_cast<size_t>(width) * 3);
  const int scale = PanelScale(height);
  const int unitsWide = width / scale, unitsHigh = height / scale;
  // Text columns are the units between the two margins, divided by the character advance.
  Canvas c(out, scale, (unitsWide - 2 * kMargin) / kChar);
  if (!view.frame) {
    c.Heading(0, "INSPECTOR", "no frame yet");
    return;
  }
  const InspectFrame& f = *view.frame;
  // The same per-line count as DrawEventCounts, plus one line for the VRAM entry.
  const int perLine = std::max(1, c.columns() / 13);
  const int countsHeight = ((kDeviceCount + perLine - 1) / perLine + 1) * kLine;
  int active = 0;
  for (const VoiceState& v : f.voices) active += v.active ? 1 : 0;
  // Between 4 and 8 voice rows, by the number of active voices.
  const int voiceLines = std::clamp(active, 4, 8);
  // With a card: heading, one map line, table head, voice rows, and the position line plus one
  // more.
  const int cardFixed = f.card ? (5 + voiceLines) * kLine : 2 * kLine;  // heading, map, table head, voices, position
  int y = 0;
  if (view.moduleOnly) {
    // The program, the bus and the card: the song gets the room over.
    const int left = unitsHigh - 3 * kLine - (kLine + countsHeight) - cardFixed;
    // The events get a third of what is left, between 48 and 240 units. The song takes the rest,
    // at least one row.
    const int eventsHeight = std::clamp(left / 3, 48, 240);
    const int songRows = std::max(1, (left - eventsHeight) / kLine);
    y = DrawProgramme(c, y, view, 0);
    c.Heading(y, "EVENTS", Printf("%zu port accesses", f.events.size()));
    y += kLine;
    DrawEvents(c, c.Pixels(kMargin, y + 1, unitsWide - 2 * kMargin, eventsHeight - 2), f);
    y = DrawEventCounts(c, y + eventsHeight, f);
    DrawCard(c, y, view, voiceLines, songRows, kLine);
    return;
  }
  // The text panels take what they need; video memory and the events share
  // the rest, after a few rows of the song.
  const int cell = std::clamp((unitsWide - 2 * kMargin) * 34 / 100 / 16, 5, 8);
  const int consoleLines = 2;
  // Programme lines, four video lines, the palette grid with its heading and padding, the memory
  // heading, the events heading with counts, and the card.
  const int fixed = (3 + consoleLines) * kLine + 4 * kLine + (kLine + 16 * cell + 4) + kLine + (kLine + countsHeight) +
                    cardFixed;
  constexpr int kMemoryAtLeast = 70, kEventsAtLeast = 56;
  const int left = unitsHigh - fixed;
  // Up to five song rows, from what is left after the two pictures' minimum heights.
  const int songRows = std::clamp((left - kMemoryAtLeast - kEventsAtLeast) / kLine, 1, 5);
  const int pictures = std::max(kMemoryAtLeast + kEventsAtLeast, left - songRows * kLine);
  // The events get 45 percent, at least 56 units, and video memory the rest. 200 units split into
  // 90 and 110.
  const int eventsHeight = std::max(kEventsAtLeast, pictures * 45 / 100);
  const int memoryHeight = pictures - eventsHeight;
  y = DrawProgramme(c, y, view, consoleLines);
  y = DrawVideo(c, y, f);
  y = DrawPalette(c, y, view, cell);
  c.Heading(y, "VIDEO MEMORY", std::string(AddressingKey(f.addressing)) + " addressing");
  y += kLine;
  DrawVideoMemory(c, c.Pixels(kMargin, y + 1, unitsWide - 2 * kMargin, memoryHeight - 2), f);
  y += memoryHeight;
  c.Heading(y, "EVENTS", "retrace to retrace");
  y += kLine;
  DrawEvents(c, c.Pixels(kMargin, y + 1, unitsWide - 2 * kMargin, eventsHeight - 2), f);
  y = DrawEventCounts(c, y + eventsHeight, f);
  DrawCard(c, y, view, voiceLines, songRows, kLine);
}

}  // namespace host

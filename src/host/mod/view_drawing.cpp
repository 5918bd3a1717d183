#include "host/mod/view_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "host/mod/player_view.h"
#include "host/picture/text.h"

namespace host {

namespace L = view_layout;
namespace C = view_colour;

namespace {

constexpr uint32_t kBeatRowNumber = 0x93A0BF;
constexpr uint32_t kScopeAxis = 0x15291F;
constexpr uint32_t kMeterLow = 0x3FD27F, kMeterMid = 0xF2D64B, kMeterHigh = 0xF2564B;
constexpr uint32_t kEmptyCell = 0x2E3A55;
constexpr uint32_t kEmptyCellPlaying = 0x4A5C86;  // the same dots on the playing row's band

// Drawing in picture units on an image `scale` pixels to the unit.
class Canvas {
 public:
  Canvas(RgbImage& image, int scale) : image_(image), scale_(scale) {}
  int scale() const { return scale_; }
  RgbImage& image() { return image_; }

  void Fill(int x, int y, int w, int h, uint32_t colour) {
    image_.Fill(x * scale_, y * scale_, w * scale_, h * scale_, colour);
  }
  void Frame(int x, int y, int w, int h, uint32_t colour) {
    Fill(x, y, w, 1, colour);
    Fill(x, y + h - 1, w, 1, colour);
    Fill(x, y, 1, h, colour);
    Fill(x + w - 1, y, 1, h, colour);
  }
  // Text with its top at y (glyphs one unit down in their 12-unit line);
  // returns the x after it.
  int Text(int x, int y, std::string_view text, uint32_t colour) {
    DrawText(image_, x * scale_, (y + 1) * scale_, text, colour, scale_);
    return x + static_cast<int>(text.size()) * L::kCharWidth;
  }
  int TextRight(int right, int y, std::string_view text, uint32_t colour) {
    return Text(right - static_cast<int>(text.size()) * L::kCharWidth, y, text, colour);
  }

 private:
  RgbImage& image_;
  int scale_;
};

std::string Format(const char* format, int value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

uint32_t MeterColour(float level) {
  return level < 0.6f ? kMeterLow : level < 0.85f ? kMeterMid : kMeterHigh;
}

void DrawHeader(Canvas& canvas, const PlayerViewModel& m, const ModFile& mod) {
  int x = canvas.Text(L::kMargin, L::kHeaderTop, "VEXOR", C::kAccent);
  canvas.Text(x + 2 * L::kCharWidth, L::kHeaderTop, mod.title.empty() ? "(untitled)" : mod.title, C::kNote);
  const std::string total = " / " + ClockText(m.total);
  canvas.TextRight(L::kChannelsRight, L::kHeaderTop, total, C::kDim);
  canvas.TextRight(L::kChannelsRight - static_cast<int>(total.size()) * L::kCharWidth, L::kHeaderTop,
                   ClockText(m.elapsed), C::kNote);

  const int y = L::kHeaderTop + L::kLineHeight;
  x = L::kMargin;
  auto field = [&](std::string_view label, const std::string& value) {
    x = canvas.Text(x, y, label, C::kDim);
    x = canvas.Text(x + L::kCharWidth, y, value, C::kText) + 2 * L::kCharWidth;
  };
  field("Order", Format("%03d", m.order) + "/" + Format("%03d", mod.songLength - 1));
  field("Pattern", Format("%02d", m.pattern));
  field("Row", Format("%02d", m.row));
  field("Speed", Format("%d", m.speed));
  field("Tempo", Format("%d", m.tempo));
  char card[48];
  std::snprintf(card, sizeof card, "GF1 %d voices %.1f kHz", m.cardVoices, m.cardRate / 1000.0);
  canvas.TextRight(L::kChannelsRight, y, m.cardVoices ? card : "no card", C::kDim);

  const int width = L::kChannelsRight - L::kMargin;
  const double fraction = m.total > 0 ? std::clamp(m.elapsed / m.total, 0.0, 1.0) : 0.0;
  canvas.Fill(L::kMargin, L::kProgressTop, width, 3, C::kPanelEdge);
  canvas.Fill(L::kMargin, L::kProgressTop, static_cast<int>(std::lround(width * fraction)), 3, C::kAccent);
}

// The wave drawn at full pixel resolution: each pixel column spans the
// lowest to the highest value of its frames, joined to its neighbour.
void DrawWave(Canvas& canvas, const VoiceView& v, int x, int y, int w, int h) {
  const int s = canvas.scale();
  const int px = x * s, py = y * s, pw = w * s, ph = h * s;
  const int middle = py + ph / 2;
  canvas.image().Fill(px, middle, pw, 1, kScopeAxis);
  if (v.wave.empty()) return;
  const auto toY = [&](float value) {
    const float scaled = std::clamp(value * kScopeGain, -1.0f, 1.0f);
    return std::clamp(middle - static_cast<int>(std::lround(scaled * static_cast<float>(ph / 2 - 1))), py, py + ph - 1);
  };
  const size_t frames = v.wave.size();
  int lastLow = middle, lastHigh = middle;
  for (int col = 0; col < pw; ++col) {
    const size_t first = frames * col / pw, end = std::max(first + 1, frames * (col + 1) / pw);
    float low = v.wave[first], high = low;
    for (size_t i = first + 1; i < end && i < frames; ++i) {
      low = std::min(low, v.wave[i]);
      high = std::max(high, v.wave[i]);
    }
    int top = toY(high), bottom = toY(low);
    if (col > 0) {
      top = std::min(top, lastLow);
      bottom = std::max(bottom, lastHigh);
    }
    lastLow = toY(low);
    lastHigh = toY(high);
    canvas.image().Fill(px + col, top, 1, bottom - top + 1, C::kScopeWave);
  }
}

void DrawScopes(Canvas& canvas, const PlayerViewModel& m, const ModFile& mod) {
  const int channels = static_cast<int>(m.voices.size());
  for (int c = 0; c < channels; ++c) {
    const VoiceView& v = m.voices[c];
    const int x = ChannelLeft(channels, c) + 1, w = ChannelWidth(channels) - 2;
    canvas.Fill(x, L::kScopeTop, w, L::kScopeHeight, C::kScopeBackground);
    canvas.Frame(x, L::kScopeTop, w, L::kScopeHeight, C::kPanelEdge);
    DrawWave(canvas, v, x + 1, L::kScopeTop + 12, w - 2, L::kScopeHeight - 18);
    canvas.Text(x + 3, L::kScopeTop + 1, Format("%d", c + 1), C::kDim);
    if (v.sample) {
      canvas.TextRight(x + w - 3, L::kScopeTop + 1, Format("%02d", v.sample), C::kSampleNumber);
      // The sample's name between the two numbers, where the box is wide enough.
      const int room = (w - 6) / L::kCharWidth - 6;
      if (room >= 4 && v.sample <= ModFile::kSamples)
        canvas.Text(x + 3 + 2 * L::kCharWidth, L::kScopeTop + 1, mod.samples[v.sample - 1].name.substr(0, room), C::kText);
    }
    const int meter = static_cast<int>(std::lround(static_cast<float>(w - 4) * std::clamp(v.level, 0.0f, 1.0f)));
    canvas.Fill(x + 2, L::kScopeTop + L::kScopeHeight - 5, meter, 3, MeterColour(v.level));
  }
}

void DrawCell(Canvas& canvas, int x, int y, const ModCell& cell, int channels, bool playing) {
  const std::string text = CellText(cell, channels);
  const bool compact = text.size() == 8;
  const std::string_view all = text;
  const size_t sampleAt = compact ? 3 : 4, effectAt = compact ? 5 : 7;
  auto part = [&](size_t from, size_t count, uint32_t colour) {
    const std::string_view piece = all.substr(from, count);
    const bool empty = piece.find_first_not_of('.') == std::string_view::npos;
    canvas.Text(x + static_cast<int>(from) * L::kCharWidth, y, piece,
                empty ? (playing ? kEmptyCellPlaying : kEmptyCell) : colour);
  };
  part(0, 3, C::kNote);
  part(sampleAt, 2, C::kSampleNumber);
  part(effectAt, 3, C::kEffect);
}

void DrawPattern(Canvas& canvas, const PlayerViewModel& m, const ModFile& mod) {
  const int height = L::kPatternRows * L::kLineHeight + 8;
  canvas.Fill(L::kMargin, L::kPatternTop, L::kChannelsRight - L::kMargin, height, C::kPanel);
  canvas.Fill(L::kMargin, L::kPlayingRowTop, L::kChannelsRight - L::kMargin, L::kLineHeight, C::kPlayingRow);
  const int channels = mod.channels;
  for (int c = 1; c < channels; ++c) canvas.Fill(ChannelLeft(channels, c), L::kPatternTop, 1, height, C::kPanelEdge);
  const int pattern = m.started ? m.pattern : mod.orders[0];
  const int cellWidth = static_cast<int>(CellText({}, channels).size()) * L::kCharWidth;
  for (int i = 0; i < L::kPatternRows; ++i) {
    const int row = m.row + i - L::kPatternRows / 2;
    if (row < 0 || row >= ModFile::kRows) continue;
    const int y = L::kPatternTop + 4 + i * L::kLineHeight;
    canvas.Text(L::kMargin + 4, y, Format("%02d", row),
                i == L::kPatternRows / 2 ? C::kAccent : row % 4 == 0 ? kBeatRowNumber : C::kDim);
    for (int c = 0; c < channels; ++c) {
      const int x = ChannelLeft(channels, c) + (ChannelWidth(channels) - cellWidth) / 2;
      DrawCell(canvas, x, y, mod.Cell(pattern, row, c), channels, i == L::kPatternRows / 2);
    }
  }
  if (m.paused) {
    const int w = 14 * L::kCharWidth, x = (kViewWidth - w) / 2, y = L::kPlayingRowTop - 2 * L::kLineHeight;
    canvas.Fill(x, y, w, L::kLineHeight + 8, C::kBackground);
    canvas.Frame(x, y, w, L::kLineHeight + 8, C::kAccent);
    canvas.Text(x + 4 * L::kCharWidth, y + 4, "PAUSED", C::kAccent);
  }
}

void DrawSamples(Canvas& canvas, const PlayerViewModel& m, const ModFile& mod) {
  // "01 " and 22 characters of name, and a blank between the columns.
  const int columnWidth = 26 * L::kCharWidth;
  for (int n = 1; n <= ModFile::kSamples; ++n) {
    const int x = L::kMargin + (n - 1) / L::kSampleRows * columnWidth;
    const int y = L::kSampleTop + (n - 1) % L::kSampleRows * L::kSampleLineHeight;
    const ModSample& s = mod.samples[n - 1];
    const bool playing = std::any_of(m.voices.begin(), m.voices.end(), [&](const VoiceView& v) {
      return v.sample == n && v.level > 0.01f;
    });
    canvas.Text(x, y, Format("%02d", n), s.lengthBytes ? C::kSampleNumber : kEmptyCell);
    canvas.Text(x + 3 * L::kCharWidth, y, s.name, playing ? C::kAccent : s.lengthBytes ? C::kText : C::kDim);
  }
}

}  // namespace

int ChannelWidth(int channels) { return (L::kChannelsRight - L::kChannelsLeft) / std::max(1, channels); }

int ChannelLeft(int channels, int c) { return L::kChannelsLeft + c * ChannelWidth(channels); }

std::string CellText(const ModCell& cell, int channels) {
  const bool compact = channels > 6;
  std::string text = NoteName(cell.period);
  if (!compact) text += ' ';
  text += cell.sample ? Format("%02d", cell.sample) : "..";
  if (!compact) text += ' ';
  if (cell.command == 0 && cell.param == 0) {
    text += "...";
  } else {
    char effect[8];
    std::snprintf(effect, sizeof effect, "%X%02X", cell.command, cell.param);
    text += effect;
  }
  return text;
}

std::string ClockText(double seconds) {
  const int whole = static_cast<int>(std::max(0.0, seconds));
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d", whole / 60, whole % 60);
  return text;
}

void DrawPlayerView(const PlayerViewModel& model, const ModFile& mod, int scale, RgbImage& out) {
  if (out.width != kViewWidth * scale || out.height != kViewHeight * scale) out = RgbImage(kViewWidth * scale, kViewHeight * scale);
  Canvas canvas(out, scale);
  canvas.Fill(0, 0, kViewWidth, kViewHeight, C::kBackground);
  DrawHeader(canvas, model, mod);
  DrawScopes(canvas, model, mod);
  DrawPattern(canvas, model, mod);
  DrawSamples(canvas, model, mod);
}

}  // namespace host

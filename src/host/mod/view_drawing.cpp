/*
 * Turns a PlayerViewModel into pixels in two steps. ContentOf reduces the model to a ViewContent,
 * the numbers and strings each part shows. DrawView redraws only the parts whose content differs
 * from the last shown ViewContent, each through a Canvas clipped to that part's rectangle, in
 * picture units times the scale. PlayerViewPicture keeps the shown and the next content and swaps
 * them after each Update. It draws everything again when the scale, the module object or the
 * channel count changes. DrawPlayerView draws one whole frame with no earlier content.
 */
#include "host/mod/view_drawing.h"

#include <algorithm>
#include <array>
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

// A rectangle in picture units.
struct UnitRect {
  int x = 0, y = 0, w = 0, h = 0;
  // For example {10, 20, 30, 4} at scale 2 becomes {20, 40, 60, 8} in pixels.
  PixelRect Pixels(int scale) const { return {x * scale, y * scale, w * scale, h * scale}; }
};

// Drawing in picture units on an image `scale` pixels to the unit, only
// inside one part's rectangle.
class Canvas {
 public:
  // The clip is kept in pixels and every fill and text is cut to it, so drawing one part never
  // paints over its neighbours.
  Canvas(RgbImage& image, int scale, UnitRect clip) : image_(image), scale_(scale), clip_(clip.Pixels(scale)) {}
  int scale() const { return scale_; }

  void Fill(int x, int y, int w, int h, uint32_t colour) {
    FillPixels({x * scale_, y * scale_, w * scale_, h * scale_}, colour);
  }
  void Fill(const UnitRect& r, uint32_t colour) { Fill(r.x, r.y, r.w, r.h, colour); }
  void FillPixels(const PixelRect& r, uint32_t colour) { image_.Fill(Intersect(r, clip_), colour); }
  // Four one-unit lines on the rectangle's inner edge.
  void Frame(int x, int y, int w, int h, uint32_t colour) {
    Fill(x, y, w, 1, colour);
    Fill(x, y + h - 1, w, 1, colour);
    Fill(x, y, 1, h, colour);
    Fill(x + w - 1, y, 1, h, colour);
  }
  // Text with its top at y (glyphs one unit down in their 12-unit line);
  // returns the x after it.
  int Text(int x, int y, std::string_view text, uint32_t colour) {
    DrawText(image_, x * scale_, (y + 1) * scale_, text, colour, scale_, clip_);
    // Advances kCharWidth per byte of text, so it assumes one glyph per byte.
    return x + static_cast<int>(text.size()) * L::kCharWidth;
  }
  int TextRight(int right, int y, std::string_view text, uint32_t colour) {
    // Right-aligned by the same per-byte width, so the text ends at right.
    return Text(right - static_cast<int>(text.size()) * L::kCharWidth, y, text, colour);
  }

 private:
  RgbImage& image_;
  int scale_;
  PixelRect clip_;
};

std::string Format(const char* format, int value) {
  char text[32];
  // Output longer than 31 characters is cut by snprintf.
  std::snprintf(text, sizeof text, format, value);
  return text;
}

uint32_t MeterColour(float level) {
  // Below 0.6 is low, below 0.85 mid, the rest high: 0.7 gives the mid colour.
  return level < 0.6f ? kMeterLow : level < 0.85f ? kMeterMid : kMeterHigh;
}

// ---- The parts and where they lie ---------------------------------------------

// The glyphs of a line of text drawn with its top at y.
constexpr UnitRect TextBand(int x, int y, int w) { return {x, y + 1, w, kFontRows}; }

constexpr UnitRect kTitleBand = TextBand(0, L::kHeaderTop, kViewWidth);
constexpr UnitRect kPositionBand = TextBand(0, L::kHeaderTop + L::kLineHeight, kViewWidth);
constexpr UnitRect kProgressBand = {L::kMargin, L::kProgressTop, L::kChannelsRight - L::kMargin, 3};
// Eight units taller than its rows: DrawPattern starts the rows 4 units down.
constexpr UnitRect kPatternBand = {L::kMargin, L::kPatternTop, L::kChannelsRight - L::kMargin,
                                   L::kPatternRows * L::kLineHeight + 8};
// "01 " and 22 characters of name, and a blank between the columns.
constexpr int kSampleColumnWidth = 26 * L::kCharWidth;
// The label line and the signal (wave and meter) inside a scope's box.
constexpr int kScopeLabelHeight = 11;

UnitRect ScopeBox(int channels, int c) {
  // One unit in from each side of the channel's column, so neighbouring boxes never touch.
  return {ChannelLeft(channels, c) + 1, L::kScopeTop, ChannelWidth(channels) - 2, L::kScopeHeight};
}
UnitRect ScopeLabel(const UnitRect& box) { return {box.x + 1, box.y + 1, box.w - 2, kScopeLabelHeight}; }
UnitRect ScopeSignal(const UnitRect& box) {
  // Below the label and inside the one-unit frame on every side.
  return {box.x + 1, box.y + 1 + kScopeLabelHeight, box.w - 2, box.h - 2 - kScopeLabelHeight};
}

// Where sample n's line is written (its text's top) and the glyphs' band.
int SampleX(int n) { return L::kMargin + (n - 1) / L::kSampleRows * kSampleColumnWidth; }
// Samples fill columns first: sample n sits in column (n - 1) / kSampleRows at line (n - 1) %
// kSampleRows.
int SampleY(int n) { return L::kSampleTop + (n - 1) % L::kSampleRows * L::kSampleLineHeight; }
UnitRect SampleBand(int n) { return TextBand(SampleX(n), SampleY(n), kSampleColumnWidth); }

}  // namespace

// ---- What each part shows ---------------------------------------------------------

struct ViewContent {
  struct Scope {
    int sample = 0;  // the label
    int meter = 0;   // the signal: the meter's length and colour, the wave
    uint32_t meterColour = 0;
    std::vector<float> wave;
    // The whole wave is compared, so a sounding scope is redrawn every frame.
    bool SameSignal(const Scope& o) const { return meter == o.meter && meterColour == o.meterColour && wave == o.wave; }
  };

  std::string elapsed, total;  // the title line's clocks
  int order = 0, pattern = 0, row = 0, speed = 0, tempo = 0;
  std::string card;
  int progress = 0;  // units of the bar filled
  std::vector<Scope> scopes;  // one per voice of the model
  int panelPattern = 0, panelRow = 0;
  bool paused = false;
  std::array<bool, ModFile::kSamples> playing{};

  bool SamePosition(const ViewContent& o) const {
    // The card's text shares the position line, so it takes part in the comparison.
    return order == o.order && pattern == o.pattern && row == o.row && speed == o.speed && tempo == o.tempo &&
           card == o.card;
  }
  bool SamePanel(const ViewContent& o) const {
    return panelPattern == o.panelPattern && panelRow == o.panelRow && paused == o.paused;
  }
};

namespace {

// Fills `c` from the model, reusing its storage.
void ContentOf(const PlayerViewModel& m, const ModFile& mod, ViewContent& c) {
  // Clocks are compared as text, so the title line redraws only when a whole second changes.
  c.elapsed = ClockText(m.elapsed);
  c.total = ClockText(m.total);
  c.order = m.order;
  c.pattern = m.pattern;
  c.row = m.row;
  c.speed = m.speed;
  c.tempo = m.tempo;
  if (m.cardVoices) {
    char card[48];
    std::snprintf(card, sizeof card, "GF1 %d voices %.1f kHz", m.cardVoices, m.cardRate / 1000.0);
    c.card = card;
  } else {
    c.card = "no card";
  }
  // With no total the bar stays empty. Were the bar 400 units wide, 30 s of 120 would fill 100
  // units.
  const double fraction = m.total > 0 ? std::clamp(m.elapsed / m.total, 0.0, 1.0) : 0.0;
  c.progress = static_cast<int>(std::lround(kProgressBand.w * fraction));

  const int channels = static_cast<int>(m.voices.size());
  c.scopes.resize(m.voices.size());
  for (int ch = 0; ch < channels; ++ch) {
    const VoiceView& v = m.voices[ch];
    ViewContent::Scope& s = c.scopes[ch];
    s.sample = v.sample;
    // Two units narrower than the signal area: the meter starts two units in (DrawScopeSignal).
    const int w = ScopeSignal(ScopeBox(channels, ch)).w - 2;
    s.meter = static_cast<int>(std::lround(static_cast<float>(w) * std::clamp(v.level, 0.0f, 1.0f)));
    s.meterColour = MeterColour(v.level);
    s.wave = v.wave;
  }

  // Before any row the panel shows the first order's pattern; row is still the reset model's 0.
  c.panelPattern = m.started ? m.pattern : mod.orders[0];
  c.panelRow = m.row;
  c.paused = m.paused;
  // A sample counts as playing while some voice last given it still has a level above 0.01.
  for (int n = 1; n <= ModFile::kSamples; ++n)
    c.playing[n - 1] = std::any_of(m.voices.begin(), m.voices.end(),
                                   [&](const VoiceView& v) { return v.sample == n && v.level > 0.01f; });
}

// ---- Drawing the parts --------------------------------------------------------------

void DrawTitle(Canvas& canvas, const ViewContent& c, const ModFile& mod) {
  canvas.Fill(kTitleBand, C::kBackground);
  const int x = canvas.Text(L::kMargin, L::kHeaderTop, "VEXOR", C::kAccent);
  canvas.Text(x + 2 * L::kCharWidth, L::kHeaderTop, mod.title.empty() ? "(untitled)" : mod.title, C::kNote);
  const std::string total = " / " + c.total;
  // Elapsed is placed just left of " / total", so the pair ends at kChannelsRight.
  canvas.TextRight(L::kChannelsRight, L::kHeaderTop, total, C::kDim);
  canvas.TextRight(L::kChannelsRight - static_cast<int>(total.size()) * L::kCharWidth, L::kHeaderTop, c.elapsed,
                   C::kNote);
}

void DrawPosition(Canvas& canvas, const ViewContent& c, const ModFile& mod) {
  canvas.Fill(kPositionBand, C::kBackground);
  const int y = L::kHeaderTop + L::kLineHeight;
  int x = L::kMargin;
  auto field = [&](std::string_view label, const std::string& value) {
    x = canvas.Text(x, y, label, C::kDim);
    x = canvas.Text(x + L::kCharWidth, y, value, C::kText) + 2 * L::kCharWidth;
  };
  // The second number is the last order played, songLength - 1.
  field("Order", Format("%03d", c.order) + "/" + Format("%03d", mod.songLength - 1));
  field("Pattern", Format("%02d", c.pattern));
  field("Row", Format("%02d", c.row));
  field("Speed", Format("%d", c.speed));
  field("Tempo", Format("%d", c.tempo));
  canvas.TextRight(L::kChannelsRight, y, c.card, C::kDim);
}

void DrawProgress(Canvas& canvas, const ViewContent& c) {
  canvas.Fill(kProgressBand, C::kPanelEdge);
  canvas.Fill(kProgressBand.x, kProgressBand.y, c.progress, kProgressBand.h, C::kAccent);
}

// The wave drawn at full pixel resolution: each pixel column spans the
// lowest to the highest value of its frames, joined to its neighbour.
void DrawWave(Canvas& canvas, const std::vector<float>& wave, int x, int y, int w, int h) {
  const int s = canvas.scale();
  const int px = x * s, py = y * s, pw = w * s, ph = h * s;
  const int middle = py + ph / 2;
  canvas.FillPixels({px, middle, pw, 1}, kScopeAxis);
  if (wave.empty()) return;
  const auto toY = [&](float value) {
    const float scaled = std::clamp(value * kScopeGain, -1.0f, 1.0f);
    // The gain is clamped to ±1 and mapped onto half the height less one pixel, then kept inside
    // the box.
    return std::clamp(middle - static_cast<int>(std::lround(scaled * static_cast<float>(ph / 2 - 1))), py, py + ph - 1);
  };
  const size_t frames = wave.size();
  int lastLow = middle, lastHigh = middle;
  for (int col = 0; col < pw; ++col) {
    // Frames are spread evenly over columns. 1024 frames over 200 pixels give column 0 frames 0 to
    // 4. end is at least first + 1, so each column has a frame even when columns outnumber frames.
    const size_t first = frames * col / pw, end = std::max(first + 1, frames * (col + 1) / pw);
    float low = wave[first], high = low;
    for (size_t i = first + 1; i < end && i < frames; ++i) {
      low = std::min(low, wave[i]);
      high = std::max(high, wave[i]);
    }
    int top = toY(high), bottom = toY(low);
    // Stretching to the previous column's range joins steep slopes into one unbroken line.
    if (col > 0) {
      top = std::min(top, lastLow);
      bottom = std::max(bottom, lastHigh);
    }
    lastLow = toY(low);
    lastHigh = toY(high);
    canvas.FillPixels({px + col, top, 1, bottom - top + 1}, C::kScopeWave);
  }
}

void DrawScopeBox(Canvas& canvas, const UnitRect& box) {
  canvas.Fill(box, C::kScopeBackground);
  canvas.Frame(box.x, box.y, box.w, box.h, C::kPanelEdge);
}

void DrawScopeLabel(Canvas& canvas, const UnitRect& box, int c, const ViewContent::Scope& scope, const ModFile& mod) {
  canvas.Fill(ScopeLabel(box), C::kScopeBackground);
  const int x = box.x, w = box.w;
  canvas.Text(x + 3, L::kScopeTop + 1, Format("%d", c + 1), C::kDim);
  if (scope.sample) {
    canvas.TextRight(x + w - 3, L::kScopeTop + 1, Format("%02d", scope.sample), C::kSampleNumber);
    // The sample's name between the two numbers, where the box is wide enough.
    const int room = (w - 6) / L::kCharWidth - 6;
    if (room >= 4 && scope.sample <= ModFile::kSamples)
      canvas.Text(x + 3 + 2 * L::kCharWidth, L::kScopeTop + 1, mod.samples[scope.sample - 1].name.substr(0, room),
                  C::kText);
  }
}

void DrawScopeSignal(Canvas& canvas, const UnitRect& box, const ViewContent::Scope& scope) {
  canvas.Fill(ScopeSignal(box), C::kScopeBackground);
  const int x = box.x, w = box.w;
  DrawWave(canvas, scope.wave, x + 1, L::kScopeTop + 12, w - 2, L::kScopeHeight - 18);
  canvas.Fill(x + 2, L::kScopeTop + L::kScopeHeight - 5, scope.meter, 3, scope.meterColour);
}

void DrawCell(Canvas& canvas, int x, int y, const ModCell& cell, int channels, bool playing) {
  const std::string text = CellText(cell, channels);
  // Only the compact form is 8 characters (note, sample, effect: 3 + 2 + 3); the spaced one is 10,
  // so the sample and effect start further in.
  const bool compact = text.size() == 8;
  const std::string_view all = text;
  const size_t sampleAt = compact ? 3 : 4, effectAt = compact ? 5 : 7;
  auto part = [&](size_t from, size_t count, uint32_t colour) {
    const std::string_view piece = all.substr(from, count);
    // A piece of dots only is drawn in the empty colour, a brighter one on the playing row's band.
    const bool empty = piece.find_first_not_of('.') == std::string_view::npos;
    canvas.Text(x + static_cast<int>(from) * L::kCharWidth, y, piece,
                empty ? (playing ? kEmptyCellPlaying : kEmptyCell) : colour);
  };
  part(0, 3, C::kNote);
  part(sampleAt, 2, C::kSampleNumber);
  part(effectAt, 3, C::kEffect);
}

void DrawPattern(Canvas& canvas, const ViewContent& c, const ModFile& mod) {
  const int height = kPatternBand.h;
  canvas.Fill(kPatternBand, C::kPanel);
  canvas.Fill(L::kMargin, L::kPlayingRowTop, L::kChannelsRight - L::kMargin, L::kLineHeight, C::kPlayingRow);
  const int channels = mod.channels;
  for (int ch = 1; ch < channels; ++ch) canvas.Fill(ChannelLeft(channels, ch), L::kPatternTop, 1, height, C::kPanelEdge);
  // Measured on an empty cell, so every cell of a channel is centred at the same x.
  const int cellWidth = static_cast<int>(CellText({}, channels).size()) * L::kCharWidth;
  for (int i = 0; i < L::kPatternRows; ++i) {
    // The playing row sits in the middle line; lines above row 0 or past the last row stay blank.
    const int row = c.panelRow + i - L::kPatternRows / 2;
    if (row < 0 || row >= ModFile::kRows) continue;
    const int y = L::kPatternTop + 4 + i * L::kLineHeight;
    canvas.Text(L::kMargin + 4, y, Format("%02d", row),
                i == L::kPatternRows / 2 ? C::kAccent : row % 4 == 0 ? kBeatRowNumber : C::kDim);
    for (int ch = 0; ch < channels; ++ch) {
      const int x = ChannelLeft(channels, ch) + (ChannelWidth(channels) - cellWidth) / 2;
      DrawCell(canvas, x, y, mod.Cell(c.panelPattern, row, ch), channels, i == L::kPatternRows / 2);
    }
  }
  if (c.paused) {
    // Centred across the view, two lines above the playing row.
    const int w = 14 * L::kCharWidth, x = (kViewWidth - w) / 2, y = L::kPlayingRowTop - 2 * L::kLineHeight;
    canvas.Fill(x, y, w, L::kLineHeight + 8, C::kBackground);
    canvas.Frame(x, y, w, L::kLineHeight + 8, C::kAccent);
    canvas.Text(x + 4 * L::kCharWidth, y + 4, "PAUSED", C::kAccent);
  }
}

void DrawSample(Canvas& canvas, int n, bool playing, const ModFile& mod) {
  canvas.Fill(SampleBand(n), C::kBackground);
  const int x = SampleX(n), y = SampleY(n);
  const ModSample& s = mod.samples[n - 1];
  // A sample of no length has a dim number.
  canvas.Text(x, y, Format("%02d", n), s.lengthBytes ? C::kSampleNumber : kEmptyCell);
  canvas.Text(x + 3 * L::kCharWidth, y, s.name, playing ? C::kAccent : s.lengthBytes ? C::kText : C::kDim);
}

// Draws the parts of `now` that differ from `before` (all of the view when
// there is no before), noting where in `changed`.
void DrawView(const ViewContent& now, const ViewContent* before, const ModFile& mod, int scale, RgbImage& out,
              std::vector<PixelRect>* changed) {
  auto part = [&](const UnitRect& where, auto draw) {
    Canvas canvas(out, scale, where);
    draw(canvas);
    // Parts are listed only in a partial redraw; a full redraw lists one rectangle for the whole
    // image instead.
    if (changed && before) changed->push_back(where.Pixels(scale));
  };
  const int channels = static_cast<int>(now.scopes.size());
  if (!before) {
    part({0, 0, kViewWidth, kViewHeight}, [&](Canvas& canvas) {
      canvas.Fill(0, 0, kViewWidth, kViewHeight, C::kBackground);
      // Scope frames are drawn only in a full redraw; later only the label and signal inside each
      // frame are drawn again.
      for (int c = 0; c < channels; ++c) DrawScopeBox(canvas, ScopeBox(channels, c));
    });
    if (changed) changed->push_back({0, 0, out.width, out.height});
  }
  if (!before || now.elapsed != before->elapsed || now.total != before->total)
    part(kTitleBand, [&](Canvas& canvas) { DrawTitle(canvas, now, mod); });
  if (!before || !now.SamePosition(*before))
    part(kPositionBand, [&](Canvas& canvas) { DrawPosition(canvas, now, mod); });
  if (!before || now.progress != before->progress)
    part(kProgressBand, [&](Canvas& canvas) { DrawProgress(canvas, now); });
  for (int c = 0; c < channels; ++c) {
    const ViewContent::Scope& scope = now.scopes[c];
    const UnitRect box = ScopeBox(channels, c);
    // before holds the same number of scopes: Update draws the whole view when the counts differ.
    if (!before || scope.sample != before->scopes[c].sample)
      part(ScopeLabel(box), [&](Canvas& canvas) { DrawScopeLabel(canvas, box, c, scope, mod); });
    if (!before || !scope.SameSignal(before->scopes[c]))
      part(ScopeSignal(box), [&](Canvas& canvas) { DrawScopeSignal(canvas, box, scope); });
  }
  if (!before || !now.SamePanel(*before))
    part(kPatternBand, [&](Canvas& canvas) { DrawPattern(canvas, now, mod); });
  for (int n = 1; n <= ModFile::kSamples; ++n)
    if (!before || now.playing[n - 1] != before->playing[n - 1])
      part(SampleBand(n), [&](Canvas& canvas) { DrawSample(canvas, n, now.playing[n - 1], mod); });
}

}  // namespace

// Integer division, with fewer than one channel taken as one; units left over at the right stay
// unused.
int ChannelWidth(int channels) { return (L::kChannelsRight - L::kChannelsLeft) / std::max(1, channels); }

int ChannelLeft(int channels, int c) { return L::kChannelsLeft + c * ChannelWidth(channels); }

std::string CellText(const ModCell& cell, int channels) {
  // Above six channels the blanks go: "C-201F06" in place of "C-2 01 F06".
  const bool compact = channels > 6;
  std::string text = NoteName(cell.period);
  if (!compact) text += ' ';
  text += cell.sample ? Format("%02d", cell.sample) : "..";
  if (!compact) text += ' ';
  // Only command 0 with parameter 0 shows dots. Any other effect prints a hex command digit and
  // two parameter digits, e.g. command 0xF with parameter 6 gives "F06".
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
  // Negative times show 0:00 and fractions are dropped: 125.7 s gives "2:05".
  const int whole = static_cast<int>(std::max(0.0, seconds));
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d", whole / 60, whole % 60);
  return text;
}

void DrawPlayerView(const PlayerViewModel& model, const ModFile& mod, int scale, RgbImage& out) {
  // The image is replaced only when its size does not match the scale.
  if (out.width != kViewWidth * scale || out.height != kViewHeight * scale) out = RgbImage(kViewWidth * scale, kViewHeight * scale);
  ViewContent content;
  ContentOf(model, mod, content);
  DrawView(content, nullptr, mod, scale, out, nullptr);
}

PlayerViewPicture::PlayerViewPicture()
    : shown_(std::make_unique<ViewContent>()), next_(std::make_unique<ViewContent>()) {}

PlayerViewPicture::~PlayerViewPicture() = default;

void PlayerViewPicture::Update(const PlayerViewModel& model, const ModFile& mod, int scale) {
  changed_.clear();
  ContentOf(model, mod, *next_);
  // The module is compared by address, so a different ModFile object redraws everything even if
  // its contents are equal.
  const bool whole = scale != scale_ || &mod != mod_ || next_->scopes.size() != shown_->scopes.size();
  if (whole) {
    image_ = RgbImage(kViewWidth * scale, kViewHeight * scale);
    scale_ = scale;
    mod_ = &mod;
  }
  DrawView(*next_, whole ? nullptr : shown_.get(), mod, scale, image_, &changed_);
  // The old shown content becomes next_, whose storage ContentOf reuses on the following Update.
  std::swap(shown_, next_);
}

}  // namespace host

/*
 * Draws the window's control bar and the keys overlay into RgbImages, and maps clicks on the bar
 * back to actions. LayOut computes the x positions of the button, time, strip and name from the
 * model and the font scale. DrawControlBar and HitControlBar both call it, so drawing and hit
 * testing agree. StripX maps a time to a strip column in proportion to the total, and SegmentAt
 * finds the segment playing.
 */
#include "host/sdl/control_bar.h"

#include <algorithm>
#include <cmath>

#include "host/picture/text.h"
#include "host/run/where.h"

namespace host {

namespace {

constexpr uint32_t kBackground = 0x0C0F16;
constexpr uint32_t kText = 0xE8ECF4;
constexpr uint32_t kDim = 0x8892AA;
constexpr uint32_t kSegment = 0x46536F;
constexpr uint32_t kSegmentAlt = 0x333D55;
constexpr uint32_t kCurrent = 0xF2B84B;  // the scene playing
constexpr uint32_t kPlayed = 0x6F8FCF;
constexpr uint32_t kMarker = 0xFFFFFF;

// In font pixels: the bar's height, its padding, the play button's size,
// the strip's height, and the characters kept for the scene's name.
constexpr int kHeight = 16;
constexpr int kPad = 3;
constexpr int kButton = 10;
constexpr int kStrip = 6;
constexpr int kNameChars = 16;

std::string Clock(double seconds) {
  const int whole = static_cast<int>(std::max(0.0, seconds));
  return std::to_string(whole / 60) + ":" + (whole % 60 < 10 ? "0" : "") + std::to_string(whole % 60);
}

struct Layout {
  int button = 0;                 // left of the play button
  int time = 0;                   // left of the time
  int stripLeft = 0, stripRight = 0;
  int stripTop = 0;
  int nameRight = 0;
  std::string timeText;
};

Layout LayOut(const BarModel& m, int width, int scale) {
  Layout l;
  l.button = kPad * scale;
  // The button takes its width plus a pad on each side: at scale 2 the button is at x 6 and the
  // time at 6 + 32 = 38.
  l.time = l.button + (kButton + kPad * 2) * scale;
  l.timeText = Clock(m.seconds) + " / " + Clock(m.total);
  l.stripLeft = l.time + TextWidth(l.timeText, scale) + kPad * 2 * scale;
  l.nameRight = width - kPad * scale;
  // Room is kept on the right for kNameChars characters and padding. stripRight stays at least one
  // pixel past stripLeft, so a narrow bar never gets an empty or inverted strip.
  l.stripRight = std::max(l.stripLeft + 1, l.nameRight - TextWidth(std::string(kNameChars, ' '), scale) -
                                               kPad * 2 * scale);
  // Centres the strip vertically: (16 - 6) / 2 = 5 font pixels from the top, times the scale.
  l.stripTop = (kHeight - kStrip) / 2 * scale;
  return l;
}

int StripX(const Layout& l, const BarModel& m, double seconds) {
  // A total of 0 or less puts every time at the strip's left. Otherwise the position is time over
  // total, clamped to 0..1: 30 of 120 seconds on a 200-pixel strip lands 50 pixels in.
  const double fraction = m.total > 0 ? std::clamp(seconds / m.total, 0.0, 1.0) : 0.0;
  return l.stripLeft + static_cast<int>(std::lround(fraction * (l.stripRight - l.stripLeft)));
}

// The segment playing at `seconds` (-1 before the first).
int SegmentAt(const BarModel& m, double seconds) {
  // With the segments in order, this finds the last one starting at or before `seconds`.
  int at = -1;
  for (size_t i = 0; i < m.segments.size(); ++i)
    if (m.segments[i].from <= seconds) at = static_cast<int>(i);
  return at;
}

}  // namespace

int ControlBarHeight(int scale) { return kHeight * scale; }

void DrawControlBar(const BarModel& m, int width, int scale, RgbImage& out) {
  const int height = ControlBarHeight(scale);
  // out is reallocated only when the bar's size changes.
  if (out.width != width || out.height != height) out = RgbImage(width, height);
  out.Fill(0, 0, width, height, kBackground);
  const Layout l = LayOut(m, width, scale);

  // Play (a triangle) while paused, pause (two bars) while playing.
  const int top = (kHeight - kButton) / 2 * scale, size = kButton * scale;
  if (m.paused) {
    // Each row is one pixel wider than its distance to the nearer edge, which makes a
    // right-pointing triangle. At size 20, rows 0 and 19 are 1 pixel wide and rows 9 and 10 are 10
    // pixels wide.
    for (int y = 0; y < size; ++y) {
      const int half = std::min(y, size - 1 - y);
      out.Fill(l.button, top + y, half + 1, 1, kText);
    }
  } else {
    // The pause sign is two bars 3 font pixels wide, starting 1 and 6 font pixels into the button.
    out.Fill(l.button + scale, top, 3 * scale, size, kText);
    out.Fill(l.button + 6 * scale, top, 3 * scale, size, kText);
  }
  DrawText(out, l.time, top, l.timeText, kText, scale);

  // The strip: a segment per scene, the current one lit, what has played
  // tinted, the position as a line through it.
  const int current = SegmentAt(m, m.seconds);
  const int stripHeight = kStrip * scale;
  // The whole strip is filled first, so the one-font-pixel gap before each later segment shows
  // this shade.
  out.Fill(l.stripLeft, l.stripTop, l.stripRight - l.stripLeft, stripHeight, kSegmentAlt);
  for (size_t i = 0; i < m.segments.size(); ++i) {
    const int x0 = StripX(l, m, m.segments[i].from);
    const int x1 = i + 1 < m.segments.size() ? StripX(l, m, m.segments[i + 1].from) : l.stripRight;
    // The playing segment is lit, and earlier segments are tinted as played. Later segments
    // alternate between two shades so their borders show.
    const uint32_t colour = static_cast<int>(i) == current ? kCurrent
                            : m.segments[i].from < m.seconds ? kPlayed
                            : i % 2 ? kSegmentAlt : kSegment;
    out.Fill(x0 + (i ? scale : 0), l.stripTop, std::max(0, x1 - x0 - (i ? scale : 0)), stripHeight, colour);
  }
  // The marker is centred on the position and reaches 2 font pixels above and below the strip. It
  // is at least one pixel wide.
  out.Fill(StripX(l, m, m.seconds) - scale / 2, l.stripTop - 2 * scale, std::max(1, scale), stripHeight + 4 * scale,
           kMarker);

  if (current >= 0) {
    std::string name = std::string(SceneTitle(m.segments[static_cast<size_t>(current)].name));
    // The name is cut to kNameChars bytes and drawn right-aligned against nameRight.
    if (name.size() > static_cast<size_t>(kNameChars)) name.resize(kNameChars);
    DrawText(out, l.nameRight - TextWidth(name, scale), top, name, kDim, scale);
  }
}

BarHit HitControlBar(const BarModel& m, int width, int scale, int x, int y) {
  BarHit hit;
  if (y < 0 || y >= ControlBarHeight(scale)) return hit;
  const Layout l = LayOut(m, width, scale);
  // The play zone starts one pad left of the button, which is x 0, so a click at the bar's left
  // edge counts too.
  if (x >= l.button - kPad * scale && x < l.time) {
    hit.kind = BarHit::Kind::kPlayPause;
  } else if (x >= l.stripLeft && x <= l.stripRight && m.total > 0) {
    hit.kind = BarHit::Kind::kSeek;
    // The inverse of StripX, without rounding: a click 50 pixels into a 200-pixel strip of a
    // 120-second run seeks to 30 seconds.
    hit.seconds = m.total * (x - l.stripLeft) / std::max(1, l.stripRight - l.stripLeft);
  }
  return hit;
}

void DrawKeysHelp(bool module, bool inspector, int scale, RgbImage& out) {
  std::vector<std::pair<std::string, std::string>> keys = {
      {"Space", "pause and play"},
      {"Left / Right", module ? "ten seconds back / on" : "five seconds back / on"},
      {"PageUp / PageDown", module ? "order position before / after" : "scene before / after"},
      {"Home", "from the start"},
      {". / ,", "paused: a frame on / back"},
      {"M", "sound off / on"},
      {"F11, Alt+Enter", "fullscreen"},
      {"F12", "save the picture as shown"},
      {"Shift+F12", "save the picture as files take it"},
      {module ? "Escape" : "Escape", module ? "end" : "to the show (ends the last picture)"},
      {"?", "show or hide these keys"},
  };
  // Tab goes before the last two rows, Escape and `?`.
  if (inspector) keys.insert(keys.end() - 2, {"Tab", "the inspector beside the picture"});
  size_t keyWidth = 0, width = 0;
  for (const auto& [key, what] : keys) keyWidth = std::max(keyWidth, key.size());
  // The image is as wide as the longest key, two spaces and the longest description, measured in
  // characters.
  for (const auto& [key, what] : keys) width = std::max(width, keyWidth + 2 + what.size());
  const int pad = kPad * 2 * scale;
  out = RgbImage(TextWidth(std::string(width, ' '), scale) + 2 * pad,
                 static_cast<int>(keys.size()) * kTextLine * scale + 2 * pad - 2 * scale);
  out.Fill(0, 0, out.width, out.height, kBackground);
  int y = pad;
  for (const auto& [key, what] : keys) {
    DrawText(out, pad, y, key, kCurrent, scale);
    // Descriptions start keyWidth + 2 characters in, so they line up in one column after the keys.
    DrawText(out, pad + TextWidth(std::string(keyWidth + 2, ' '), scale), y, what, kText, scale);
    y += kTextLine * scale;
  }
}

}  // namespace host

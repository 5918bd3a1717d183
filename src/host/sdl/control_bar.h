// The window's control bar, as video players have one: play/pause, the
// time, a strip of the run's scenes (a module's order positions) in
// proportion to their length with the current one marked and a position
// marker, and the scene's name; and the overlay of keys that `?` shows.
// Drawn by the host over the picture in the window only, never into a file.
// No SDL here: the window draws these pictures into textures.
#pragma once

#include <string>
#include <vector>

#include "host/picture/image.h"

namespace host {

struct BarModel {
  struct Segment {
    double from = 0;  // seconds on the run's clock
    std::string name;
    bool operator==(const Segment&) const = default;
  };
  bool paused = false;
  double seconds = 0;  // now, on the run's clock
  double total = 0;    // where the run ends
  std::vector<Segment> segments;  // in order; each lasts to the next (the last to total)

  bool operator==(const BarModel&) const = default;
};

// The bar's height in pixels at a font scale.
int ControlBarHeight(int scale);
// Draws the bar, width pixels wide, into out.
void DrawControlBar(const BarModel& model, int width, int scale, RgbImage& out);

// What a click at (x, y) on the bar asks for.
struct BarHit {
  enum class Kind { kNothing, kPlayPause, kSeek } kind = Kind::kNothing;
  double seconds = 0;  // kSeek: where to, on the run's clock
};
BarHit HitControlBar(const BarModel& model, int width, int scale, int x, int y);

// The keys of the window, one per line, for the `?` overlay (Tab among
// them when the window has the inspector).
void DrawKeysHelp(bool module, bool inspector, int scale, RgbImage& out);

}  // namespace host

// The inspector's panels as pictures: programme, video registers, palette,
// video memory, the frame's bus events, the sound card and the song, and
// what lies under the pointer. Drawn in the show's font on a grid of units
// (a text cell is 6 x 12 units) at a whole number of pixels per unit chosen
// from the height, so text stays sharp at every size. Only data in, pixels
// out: no window, no file, usable by every front end.
#pragma once

#include <optional>

#include "host/inspect/inspect_frame.h"
#include "host/mod/mod_file.h"
#include "host/picture/image.h"

namespace host {

// The grid the panels are laid out for at one pixel per unit; larger
// pictures take whole multiples, and keep any room over for the pictures
// (video memory, events) and more lines.
inline constexpr int kPanelUnitsWide = 240;
inline constexpr int kPanelUnitsHigh = 540;

// A pixel of the 320 x 200 screen.
struct PointerAt {
  int x = 0;
  int y = 0;
  bool operator==(const PointerAt&) const = default;
};

struct InspectView {
  const InspectFrame* frame = nullptr;  // nothing yet: the panels are empty
  const ModFile* module = nullptr;      // the song's notes, when known
  std::optional<PointerAt> pointer;
  bool moduleOnly = false;              // a module's run: no video panels
};

// Draws the panels into `out`, made width x height pixels.
void DrawInspector(const InspectView& view, int width, int height, RgbImage& out);

// The pixels per unit at a height.
int PanelScale(int height);

}  // namespace host

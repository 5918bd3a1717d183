// Drawing the player view: a tracker's screen at 480 x 360 picture units,
// each unit `scale` pixels square, text in the show's font (one font pixel a
// unit) on a grid of 6 x 12 units. The layout is public so that tests can
// look at known places.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/picture/image.h"
#include "host/picture/text.h"
#include "host/mod/mod_file.h"

namespace host {

struct PlayerViewModel;

inline constexpr int kViewWidth = 480;
inline constexpr int kViewHeight = 360;

// A scope's full height is this much of a full-scale voice at full volume:
// the player's loudest note volume sits about 12 dB below the card's top.
inline constexpr float kScopeGain = 3.5f;

namespace view_layout {
inline constexpr int kCharWidth = kTextAdvance;
inline constexpr int kLineHeight = kTextLine;
inline constexpr int kMargin = 8;
inline constexpr int kHeaderTop = 4;           // title line; the position line below it
inline constexpr int kProgressTop = 30;
inline constexpr int kScopeTop = 38;
inline constexpr int kScopeHeight = 60;
inline constexpr int kPatternTop = 104;
inline constexpr int kPatternRows = 11;        // the playing row in the middle
inline constexpr int kSampleTop = 246;
inline constexpr int kSampleRows = 11;
inline constexpr int kSampleLineHeight = 10;
inline constexpr int kChannelsLeft = 34;       // row numbers to the left of it
inline constexpr int kChannelsRight = kViewWidth - kMargin;
// The band of the playing row.
inline constexpr int kPlayingRowTop = kPatternTop + 4 + (kPatternRows / 2) * kLineHeight;
}  // namespace view_layout

// Colours (0xRRGGBB) a test may look for.
namespace view_colour {
inline constexpr uint32_t kBackground = 0x0A0E17;
inline constexpr uint32_t kPanel = 0x111827;
inline constexpr uint32_t kPanelEdge = 0x24304A;
inline constexpr uint32_t kText = 0xC9D1E0;
inline constexpr uint32_t kDim = 0x5B6785;
inline constexpr uint32_t kAccent = 0xF2B84B;
inline constexpr uint32_t kNote = 0xEEF1F7;
inline constexpr uint32_t kSampleNumber = 0x6FA8FF;
inline constexpr uint32_t kEffect = 0xF08A5D;
inline constexpr uint32_t kPlayingRow = 0x23375F;
inline constexpr uint32_t kScopeBackground = 0x07110D;
inline constexpr uint32_t kScopeWave = 0x5CF29A;
}  // namespace view_colour

// Left edge and width (units) of channel c's column, which its scope and
// its pattern cells share.
int ChannelLeft(int channels, int c);
int ChannelWidth(int channels);

// "C-2 01 A0F" for up to six channels, "C-201A0F" for more (dots where
// the cell is empty).
std::string CellText(const ModCell& cell, int channels);

// "m:ss"
std::string ClockText(double seconds);

// Draws the whole view into `out`, sized 480 x 360 times `scale`.
void DrawPlayerView(const PlayerViewModel& model, const ModFile& mod, int scale, RgbImage& out);

// What each part of the view shows, worked out from a model (view_drawing.cpp).
struct ViewContent;

// The view kept drawn for a run of models. The picture is made of parts
// (the header's lines, each scope's label and signal, the pattern, each
// sample's line) that never draw outside their own rectangle, each drawn
// from its content alone; an Update draws only the parts whose content
// differs from what the picture shows, and so gives exactly the picture
// DrawPlayerView gives for the model. A first Update, another scale or
// another module draws it all.
class PlayerViewPicture {
 public:
  PlayerViewPicture();
  ~PlayerViewPicture();
  PlayerViewPicture(const PlayerViewPicture&) = delete;
  PlayerViewPicture& operator=(const PlayerViewPicture&) = delete;

  void Update(const PlayerViewModel& model, const ModFile& mod, int scale);
  const RgbImage& image() const { return image_; }
  // Where the last Update drew, in pixels; empty when nothing changed.
  const std::vector<PixelRect>& changed() const { return changed_; }

 private:
  RgbImage image_;
  int scale_ = 0;
  const ModFile* mod_ = nullptr;
  std::unique_ptr<ViewContent> shown_, next_;
  std::vector<PixelRect> changed_;
};

}  // namespace host

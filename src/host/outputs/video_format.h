// The shape of an exported video: its size (always 4:3, pixels kept square
// and crisp), how the 320x200 frame is blown up to it, and which frames go
// in at a frame rate other than the VGA's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/picture/image.h"
#include "pc/frame.h"

namespace host {

struct VideoSize {
  int width = 1280;
  int height = 960;
  bool operator==(const VideoSize&) const = default;
};

// The sizes a video may have: 4:3, both sides even (for 4:2:0 colour), from
// the VGA's own 320x240 up to 5760x4320.
inline constexpr VideoSize kSmallestVideo{320, 240};
inline constexpr VideoSize kLargestVideo{5760, 4320};

// A video with the inspector's panels beside the 4:3 picture is 16:9
// (1920 x 1080: the picture 1440 x 1080, the panels 480 wide), from 640 x
// 360 up to 7680 x 4320.
inline constexpr VideoSize kWideVideo{1920, 1080};
inline constexpr VideoSize kSmallestWideVideo{640, 360};
inline constexpr VideoSize kLargestWideVideo{7680, 4320};

enum class VideoAspect { kFourThree, kWide };

// "1440x1080" -> {1440, 1080}; nullopt with the reason in `why` for text that
// is not WIDTHxHEIGHT, not of the aspect (4:3 or 16:9), odd, or out of range.
std::optional<VideoSize> ParseVideoSize(const std::string& text, std::string& why,
                                        VideoAspect aspect = VideoAspect::kFourThree);

// A frame blown up to the video's size as 4:2:0 Y'CbCr (BT.709, studio
// range), the planes one after another. Every output pixel is the mean of
// the source area it covers. That is the same picture as repeating each
// pixel a whole number of times and then taking one area-weighted step to
// the exact size, for any whole number: so between two source pixels lies at
// most one blended row or column, and at whole multiples (1280 = 4 x 320)
// there is none.
class YuvScaler {
 public:
  YuvScaler(int srcWidth, int srcHeight, VideoSize size);
  // Bytes of one output frame: width * height * 3 / 2.
  size_t frameBytes() const { return frameBytes_; }
  // The frame as planes Y, Cb, Cr; the buffer stays valid until the next call.
  const std::vector<uint8_t>& Run(const pc::Frame& frame);
  // Whether a frame is the one last converted (pixels and palette).
  bool Same(const pc::Frame& frame) const {
    return haveLast_ && frame.pixels == last_.pixels && frame.palette == last_.palette;
  }
  const pc::Frame& last() const { return last_; }

 private:
  struct Plane {
    int width = 0, height = 0;
    size_t offset = 0;
    std::vector<AreaTap> columns, rows;
    // When no column mixes more than two neighbours (the plane is at least
    // as wide as the source), the columns flat: source pixel and weight of
    // the first of the two.
    std::vector<uint32_t> columnFirst, columnWeight;
  };
  static Plane MakePlane(int srcWidth, int srcHeight, int width, int height, size_t offset);
  void ScalePlane(const Plane& plane, const std::array<uint8_t, 256>& level);

  int srcWidth_, srcHeight_;
  Plane luma_, blue_, red_;
  size_t frameBytes_;
  std::vector<uint8_t> out_;
  std::vector<uint8_t> across_;  // source rows scaled across, one plane
  std::vector<uint8_t> levels_;  // one source row's levels, its last repeated
  // The last frame converted: a repeated frame costs one comparison.
  pc::Frame last_;
  bool haveLast_ = false;
};

// A picture drawn at the video's own size (both sides even) as the same
// 4:2:0 planes; each colour sample is the mean of its 2x2 pixels.
void RgbToYuv420(const RgbImage& picture, std::vector<uint8_t>& out);
// The same, where `out` holds the planes of `before` (a picture of the same
// size): only the rows that differ from it are worked out again.
void RgbToYuv420(const RgbImage& picture, const RgbImage* before, std::vector<uint8_t>& out);

enum class VideoFps { kNative, k60 };

// The VGA's 70.086 frames per second as an exact fraction.
struct FrameRate {
  uint64_t num = 0;
  uint64_t den = 1;
};
FrameRate NativeFrameRate();
FrameRate OutputFrameRate(VideoFps fps);

// Puts frames that come at rate `in` into a video of rate `out` without
// blending: output frame j shows the input frame on screen at time j / out.
// Below the input rate some frames are dropped, spread evenly; audio is not
// touched, so picture and sound stay in step.
class FrameTimeResampler {
 public:
  FrameTimeResampler(FrameRate in, FrameRate out);
  // How many output frames show input frame n (counted from 0).
  uint64_t Copies(uint64_t n) const { return OutputsBefore(n + 1) - OutputsBefore(n); }
  // How many output frames show input frames before n.
  uint64_t OutputsBefore(uint64_t n) const;

 private:
  // out / in as a reduced fraction a_ / b_.
  uint64_t a_, b_;
};

}  // namespace host

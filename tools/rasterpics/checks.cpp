/*
 * Checks the two generated pictures against their scenes' rules and returns readable messages,
 * empty when all pass. The gears check reads pixel indices back out of the picture, cuts out the
 * four 160x99 images and renders image 4 afresh to test the loop. The dusk check looks at the
 * first palette entry and at how many pixels use colour 0.
 */
#include "checks.h"

#include <cstdlib>

#include "dusk.h"
#include "gears.h"

namespace rasterpics {

std::vector<std::string> CheckGearsPicture(const tools::Picture& picture) {
  std::vector<std::string> problems;
  // The scene replaces colours 0..63 only; rows 99 and 100 never show.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (picture.At(x, y) > 63) problems.push_back("a pixel above colour 63");
      if ((y == 99 || y == 100) && picture.At(x, y) != 0) problems.push_back("rows 99/100 not blank");
      // Stops at the first offending pixel, so this scan gives at most two messages, both from the
      // same pixel.
      if (!problems.empty()) return problems;
    }
  }
  // Four different images, each mostly gears and background.
  std::array<GearImage, 4> images{};
  for (int m = 0; m < 4; ++m) {
    int covered = 0;
    for (int y = 0; y < kGearImageRows; ++y) {
      for (int x = 0; x < kGearImageWidth; ++x) {
        // Image 3, for example, is read from the block at (160, 101); at least 2000 of its 15840
        // pixels must be non-zero.
        const uint8_t v = picture.At(160 * (m % 2) + x, 101 * (m / 2) + y);
        images[m][y * kGearImageWidth + x] = v;
        covered += v != 0;
      }
    }
    if (covered < 2000) problems.push_back("image " + std::to_string(m) + " nearly empty");
  }
  for (int m = 0; m < 4; ++m) {
    // Index (m + 1) % 4 also compares image 3 with image 0.
    if (images[m] == images[(m + 1) % 4]) problems.push_back("images " + std::to_string(m) + " and next equal");
  }
  // Seamless loop: the turn after image 3 must look like image 0 again.
  const GearImage next = RenderGearImage(4);
  int differing = 0;
  for (size_t i = 0; i < next.size(); ++i) {
    const int d = std::abs(next[i] - images[0][i]);
    // A pixel counts as differing only when its level is more than 2 away from image 0's.
    if (d > 2) ++differing;
  }
  if (differing > 20) problems.push_back("the animation does not loop: " + std::to_string(differing) + " pixels differ");
  return problems;
}

std::vector<std::string> CheckDuskPicture(const tools::Picture& picture) {
  std::vector<std::string> problems;
  for (uint8_t v : picture.palette) {
    if (v > 63) problems.push_back("a palette level above 63");
  }
  // The first three palette levels are compared as colour 0's red, green and blue.
  const int red = picture.palette[0], green = picture.palette[1], blue = picture.palette[2];
  if (red != kDuskColour0[0] || green != kDuskColour0[1] || blue != kDuskColour0[2]) {
    problems.push_back("colour 0 is not the night sky");
  }
  // The cube ramp: red + 3 + (0..38), and green + 10 as its blue.
  if (red + 3 + 38 > 63) problems.push_back("the cubes' red ramp would pass 63");
  if (green + 10 > 63) problems.push_back("the cubes' blue would pass 63");
  int background = 0;
  for (uint8_t p : picture.pixels) background += p == 0;
  if (background < 500) problems.push_back("colour 0 hardly used in the picture");
  return problems;
}

}  // namespace rasterpics

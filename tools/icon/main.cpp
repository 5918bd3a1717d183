// vexor-icon: the program's icon, cut from one of the show's own pictures.
//
//   vexor-icon PICTURE X Y WIDTH HEIGHT SIZE OUT.png
//
// Takes the WIDTHxHEIGHT area at X,Y of a 320x200 picture (".img" or
// ".qim"), shows it at the VGA's 4:3 (every pixel 1.2 times as tall as
// wide) and fits it into a SIZExSIZE square with a transparent margin, each
// icon pixel the mean of the picture area it covers.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/picture_file.h"

namespace {

constexpr double kPixelAspect = 1.2;

struct Area {
  int x, y, width, height;
};

// RGBA, SIZE x SIZE, row 0 first.
std::vector<uint8_t> DrawIcon(const tools::Picture& picture, const Area& area, int size) {
  // The area's shape on screen decides how it fits the square.
  const double shownWidth = area.width, shownHeight = area.height * kPixelAspect;
  const double scale = size / std::max(shownWidth, shownHeight);
  const int w = std::max(1, static_cast<int>(shownWidth * scale + 0.5));
  const int h = std::max(1, static_cast<int>(shownHeight * scale + 0.5));
  const int left = (size - w) / 2, top = (size - h) / 2;
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4, 0);
  for (int y = 0; y < h; ++y) {
    // The picture span this icon row covers, in picture rows.
    const double y0 = area.y + static_cast<double>(y) * area.height / h;
    const double y1 = area.y + static_cast<double>(y + 1) * area.height / h;
    for (int x = 0; x < w; ++x) {
      const double x0 = area.x + static_cast<double>(x) * area.width / w;
      const double x1 = area.x + static_cast<double>(x + 1) * area.width / w;
      double sum[3] = {0, 0, 0}, weight = 0;
      for (int py = static_cast<int>(y0); py < y1; ++py) {
        const double wy = std::min<double>(py + 1, y1) - std::max<double>(py, y0);
        for (int px = static_cast<int>(x0); px < x1; ++px) {
          const double wx = std::min<double>(px + 1, x1) - std::max<double>(px, x0);
          const uint8_t* colour = &picture.palette[picture.At(px, py) * 3];
          for (int c = 0; c < 3; ++c) sum[c] += wx * wy * (colour[c] & 63) * 255.0 / 63.0;
          weight += wx * wy;
        }
      }
      uint8_t* out = &rgba[(static_cast<size_t>(top + y) * size + left + x) * 4];
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(sum[c] / weight + 0.5);
      out[3] = 255;
    }
  }
  return rgba;
}

void WritePng(const std::string& path, const std::vector<uint8_t>& rgba, int size) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr)) {
    const std::string why = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot write " + path + ": " + why);
  }
}

bool ParseNumber(const char* text, int low, int high, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != 0 || v < low || v > high) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "usage: vexor-icon PICTURE X Y WIDTH HEIGHT SIZE OUT.png\n";
  if (argc != 8) {
    std::fputs(usage, stderr);
    return 2;
  }
  Area area{};
  int size = 0;
  if (!ParseNumber(argv[2], 0, 319, area.x) || !ParseNumber(argv[3], 0, 199, area.y) ||
      !ParseNumber(argv[4], 1, 320 - area.x, area.width) || !ParseNumber(argv[5], 1, 200 - area.y, area.height) ||
      !ParseNumber(argv[6], 16, 1024, size)) {
    std::fprintf(stderr, "vexor-icon: the area must lie in 320x200 and the size be 16 to 1024\n%s", usage);
    return 2;
  }
  try {
    WritePng(argv[7], DrawIcon(tools::ReadPicture(argv[1]), area, size), size);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vexor-icon: %s\n", e.what());
    return 1;
  }
  return 0;
}

#include "host/outputs/png_file.h"

#include <png.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace host {

namespace {

void WritePng(const std::filesystem::path& path, png_image& image, const void* pixels,
              const void* colormap) {
  const std::string name = path.string();
  if (!png_image_write_to_file(&image, name.c_str(), 0, pixels, 0, colormap)) {
    const std::string why = image.message;
    png_image_free(&image);
    std::filesystem::remove(path);
    throw std::runtime_error("cannot write " + name + ": " + why);
  }
}

}  // namespace

void WriteIndexedPng(const std::filesystem::path& path, const pc::Frame& frame) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = pc::kFrameWidth;
  image.height = pc::kFrameHeight;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;
  const auto palette = ExpandPalette(frame);
  WritePng(path, image, frame.pixels.data(), palette.data());
}

void WriteRgbPng(const std::filesystem::path& path, const RgbImage& rgb) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(rgb.width);
  image.height = static_cast<png_uint_32>(rgb.height);
  image.format = PNG_FORMAT_RGB;
  WritePng(path, image, rgb.rgb.data(), nullptr);
}

void WritePng(const std::filesystem::path& path, const Picture& picture) {
  if (picture.IsScreen()) {
    WriteIndexedPng(path, picture.screen());
  } else {
    WriteRgbPng(path, picture.ForFiles());
  }
}

}  // namespace host

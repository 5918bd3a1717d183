/*
 * Turns displayed frames and RGB images into PNG bytes in memory through libpng's simplified API,
 * then writes those bytes to an OutputFile. The bytes are made before any file is touched, so an
 * encoding failure leaves the file unwritten. Results go into a caller's file, completed but
 * unnamed; to a path, named at once; or under the first free name.
 */
#include "host/outputs/png_file.h"

#include <png.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace host {

namespace {

std::vector<uint8_t> Encode(png_image& image, const void* pixels, const void* colormap) {
  png_alloc_size_t bytes = 0;
  std::vector<uint8_t> png;
  // Asked once for the size, then written.
  if (png_image_write_to_memory(&image, nullptr, &bytes, 0, pixels, 0, colormap)) {
    png.resize(bytes);
    if (png_image_write_to_memory(&image, png.data(), &bytes, 0, pixels, 0, colormap)) {
      png.resize(bytes);
      return png;
    }
  }
  // The message is copied before png_image_free releases the image.
  const std::string why = image.message;
  png_image_free(&image);
  throw std::runtime_error("cannot make a PNG picture: " + why);
}

void Save(OutputFile& file, const std::vector<uint8_t>& png) {
  file.Write(png.data(), png.size());
  file.Complete();
}

void SaveAs(const std::filesystem::path& path, const std::vector<uint8_t>& png) {
  OutputFile file = OutputFile::Open(path);
  Save(file, png);
  file.Commit();
}

}  // namespace

std::vector<uint8_t> IndexedPng(const pc::Frame& frame) {
  png_image image;
  // The simplified API expects a zeroed structure with only version, size and format set.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = pc::kFrameWidth;
  image.height = pc::kFrameHeight;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  // 256 entries cover every 8-bit pixel value.
  image.colormap_entries = 256;
  const auto palette = ExpandPalette(frame);
  return Encode(image, frame.pixels.data(), palette.data());
}

std::vector<uint8_t> RgbPng(const RgbImage& rgb) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(rgb.width);
  image.height = static_cast<png_uint_32>(rgb.height);
  image.format = PNG_FORMAT_RGB;
  return Encode(image, rgb.rgb.data(), nullptr);
}

void WriteIndexedPng(OutputFile& file, const pc::Frame& frame) { Save(file, IndexedPng(frame)); }
void WriteRgbPng(OutputFile& file, const RgbImage& image) { Save(file, RgbPng(image)); }
void WriteIndexedPng(const std::filesystem::path& path, const pc::Frame& frame) { SaveAs(path, IndexedPng(frame)); }
void WriteRgbPng(const std::filesystem::path& path, const RgbImage& image) { SaveAs(path, RgbPng(image)); }

std::filesystem::path WritePngUnderNewName(const std::string& stem, const std::vector<uint8_t>& png) {
  std::filesystem::path path = stem + ".png";
  OutputFile file = OutputFile::OpenNew(path);
  Save(file, png);
  // CommitNew fails while the name is taken, so the bytes written once are tried as stem-1.png,
  // stem-2.png and so on.
  for (int i = 1; !file.CommitNew(path); ++i) path = stem + "-" + std::to_string(i) + ".png";
  return path;
}

std::vector<uint8_t> PngOf(const Picture& picture) {
  return picture.IsScreen() ? IndexedPng(picture.screen()) : RgbPng(picture.ForFiles());
}

void WritePng(OutputFile& file, const Picture& picture) { Save(file, PngOf(picture)); }

}  // namespace host

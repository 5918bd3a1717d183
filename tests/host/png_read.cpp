/*
 * Reads a PNG through libpng's high-level reader and copies its size, colour type, bit depth,
 * palette and row bytes into a PngFile. ReadPng opens the file and reports an open failure itself.
 * ReadInto does the libpng work and turns libpng errors into a false return. That result sets ok,
 * and a failure adds a message naming the path. PNG_TRANSFORM_IDENTITY keeps the rows as stored,
 * so packed or paletted pixels come back unexpanded.
 */
#include "host/png_read.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace host_test {

namespace {

// Kept free of C++ objects between setjmp and longjmp.
bool ReadInto(std::FILE* file, PngFile& out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // On any read error libpng longjmps back here, so both structs are freed and out may be left
  // partly filled.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  out.colorType = png_get_color_type(png, info);
  out.bitDepth = png_get_bit_depth(png, info);
  png_colorp plte = nullptr;
  int entries = 0;
  // Only files with a PLTE chunk fill the palette; for all others it stays empty.
  if (png_get_PLTE(png, info, &plte, &entries) & PNG_INFO_PLTE) {
    out.palette.resize(static_cast<size_t>(entries) * 3);
    for (int i = 0; i < entries; ++i) {
      out.palette[static_cast<size_t>(i) * 3] = plte[i].red;
      out.palette[static_cast<size_t>(i) * 3 + 1] = plte[i].green;
      out.palette[static_cast<size_t>(i) * 3 + 2] = plte[i].blue;
    }
  }
  png_bytepp rows = png_get_rows(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  out.rows.resize(out.height);
  // The rows belong to libpng's structs, so they are copied out before png_destroy_read_struct
  // frees them.
  for (uint32_t y = 0; y < out.height; ++y) out.rows[y].assign(rows[y], rows[y] + rowBytes);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

PngFile ReadPng(const std::filesystem::path& path) {
  PngFile out;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    out.error = "cannot open " + path.string();
    return out;
  }
  out.ok = ReadInto(file, out);
  if (!out.ok) out.error = "libpng could not read " + path.string();
  std::fclose(file);
  return out;
}

}  // namespace host_test

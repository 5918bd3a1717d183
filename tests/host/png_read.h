// Reads PNG files back with libpng's own reader, as another program would.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace host_test {

struct PngFile {
  bool ok = false;
  std::string error;
  uint32_t width = 0, height = 0;
  int colorType = -1;
  int bitDepth = 0;
  std::vector<uint8_t> palette;  // PLTE entries, 3 bytes each
  std::vector<std::vector<uint8_t>> rows;
};

PngFile ReadPng(const std::filesystem::path& path);

}  // namespace host_test

// PNG files of displayed frames and host-drawn pictures, written whole and
// then named (see output_file.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/outputs/output_file.h"
#include "host/picture/image.h"
#include "host/run/stage.h"
#include "pc/frame.h"

namespace host {

// The PNG bytes. Palette-indexed 320x200: every pixel is its DAC index, the
// palette the DAC's at that frame.
std::vector<uint8_t> IndexedPng(const pc::Frame& frame);
std::vector<uint8_t> RgbPng(const RgbImage& image);
// A retrace's picture as files take it: the screen palette-indexed, the
// host's drawings in RGB.
std::vector<uint8_t> PngOf(const Picture& picture);

// Into a file opened by the caller, who names it; throws std::runtime_error
// with the path on failure.
void WriteIndexedPng(OutputFile& file, const pc::Frame& frame);
void WriteRgbPng(OutputFile& file, const RgbImage& image);
// To `path`, which takes the picture whole or stays as it was; throws
// std::runtime_error with the path on failure.
void WriteIndexedPng(const std::filesystem::path& path, const pc::Frame& frame);
void WriteRgbPng(const std::filesystem::path& path, const RgbImage& image);
void WritePng(OutputFile& file, const Picture& picture);

// To the first free name of "STEM.png", "STEM-1.png", "STEM-2.png"... in the
// current folder, never over an existing file; returns the name taken.
std::filesystem::path WritePngUnderNewName(const std::string& stem, const std::vector<uint8_t>& png);

}  // namespace host

// PNG files of displayed frames and host-drawn pictures.
#pragma once

#include <filesystem>

#include "host/picture/image.h"
#include "host/run/stage.h"
#include "pc/frame.h"

namespace host {

// PNG files; both throw std::runtime_error with the path on failure.
// Palette-indexed 320x200: every pixel is its DAC index, the palette the
// DAC's at that frame.
void WriteIndexedPng(const std::filesystem::path& path, const pc::Frame& frame);
void WriteRgbPng(const std::filesystem::path& path, const RgbImage& image);
// A retrace's picture as files take it: the screen palette-indexed, the
// host's drawings in RGB.
void WritePng(const std::filesystem::path& path, const Picture& picture);

}  // namespace host

// Writing the show's two picture formats from a generator's picture.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tools {

struct Picture {
  std::array<uint8_t, 64000> pixels{};   // 320x200, row 0 first
  std::array<uint8_t, 768> palette{};    // 256 x (red, green, blue), 0..63
  uint8_t& At(int x, int y) { return pixels[y * 320 + x]; }
  uint8_t At(int x, int y) const { return pixels[y * 320 + x]; }
  void SetColour(int index, int red, int green, int blue);
};

// Raw format: 64000 pixel bytes, then the 768 palette bytes.
std::vector<uint8_t> EncodeImg(const Picture& picture);
// Run-length format: 32-byte header, palette, coded pixels (EBh count value
// runs; every pixel of value EBh is stored as a run).
std::vector<uint8_t> EncodeQim(const Picture& picture);

// The reverse of the two, for tools that start from a picture of the show;
// both throw std::runtime_error on bytes that are not such a picture.
Picture DecodeImg(const std::vector<uint8_t>& bytes);
Picture DecodeQim(const std::vector<uint8_t>& bytes);
// Reads a ".img" or ".qim" file, by its extension.
Picture ReadPicture(const std::string& path);

// Writes the bytes to path; throws std::runtime_error on failure.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// Writes a preview PNG-free portable pixmap (P6) for looking at a picture.
void WritePpm(const std::string& path, const Picture& picture);

// The command line the ".qim" generators share:
//   NAME [--preview FILE.ppm] INPUT... OUT.qim
// Draws the picture from the `inputs` input arguments, writes it in the
// run-length format (and a preview when asked). Returns the exit code: 2 for
// a wrong command line, 1 when drawing or writing failed.
int RunQimGenerator(int argc, char** argv, const char* name, const char* usage, size_t inputs,
                    const std::function<Picture(const std::vector<std::string>& inputs)>& draw);

}  // namespace tools

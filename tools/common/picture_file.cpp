/*
 * Converts a 320x200, 256-colour picture between two byte layouts and writes the results to disk.
 * The raw layout is the pixels followed by the palette. The run-length layout is a 32-byte header,
 * then the palette, then the coded pixels. ReadPicture chooses the decoder by the file's
 * extension. RunQimGenerator turns a command line into a call to a drawing callback, writes the
 * run-length file, and can also write a PPM preview. Palette components are six-bit values
 * throughout.
 */
#include "common/picture_file.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace tools {

namespace {
// A run is coded as three bytes: marker, count, value. The decoder reads every marker byte as the
// start of a run, so even a single pixel of this value has to be coded as a run.
constexpr uint8_t kRunMarker = 0xEB;
// The show reads the coded pixels into a block of this size at most.
constexpr size_t kMaxCodedBytes = 64535;
// The picture-file constant record; its first 32 bytes form the header.
constexpr char kIdentification[] = " TORVIK Picturefile 320x200x256";
}  // namespace

// Each component keeps only its low six bits, so 64 is stored as 0 and 65 as 1.
void Picture::SetColour(int index, int red, int green, int blue) {
  palette[index * 3 + 0] = static_cast<uint8_t>(red & 63);
  palette[index * 3 + 1] = static_cast<uint8_t>(green & 63);
  palette[index * 3 + 2] = static_cast<uint8_t>(blue & 63);
}

std::vector<uint8_t> EncodeImg(const Picture& picture) {
  std::vector<uint8_t> out(picture.pixels.begin(), picture.pixels.end());
  out.insert(out.end(), picture.palette.begin(), picture.palette.end());
  return out;
}

// The count must fit in one byte, so runs stop at 255. Runs of one to three pixels are written out
// as literals, because a coded run always costs three bytes: a run of four saves one byte, and a
// run of three costs the same either way. Each lone marker pixel grows from one byte to three,
// which is how a busy picture can pass the limit below.
std::vector<uint8_t> EncodeQim(const Picture& picture) {
  std::vector<uint8_t> out(kIdentification, kIdentification + 31);
  out.push_back(0x07);  // 32 bytes: the record up to its 07h
  out.insert(out.end(), picture.palette.begin(), picture.palette.end());
  const size_t codedStart = out.size();
  const auto& p = picture.pixels;
  size_t i = 0;
  while (i < p.size()) {
    const uint8_t v = p[i];
    size_t run = 1;
    while (i + run < p.size() && p[i + run] == v && run < 255) ++run;
    if (run >= 4 || v == kRunMarker) {
      out.insert(out.end(), {kRunMarker, static_cast<uint8_t>(run), v});
    } else {
      out.insert(out.end(), run, v);
    }
    i += run;
  }
  // The limit covers only the coded pixels, not the header or the palette.
  if (out.size() - codedStart > kMaxCodedBytes) {
    throw std::runtime_error("picture too busy for the run-length format (too many EBh pixels)");
  }
  return out;
}

// The raw layout has no header, so its length is the only check: it must be exactly the pixel
// bytes plus the palette bytes.
Picture DecodeImg(const std::vector<uint8_t>& bytes) {
  Picture picture;
  if (bytes.size() != picture.pixels.size() + picture.palette.size())
    throw std::runtime_error("not a raw picture: " + std::to_string(bytes.size()) + " bytes");
  std::copy_n(bytes.begin(), picture.pixels.size(), picture.pixels.begin());
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(picture.pixels.size()), picture.palette.size(),
              picture.palette.begin());
  return picture;
}

// Only the first 31 header bytes are compared; the 32nd is not checked. A run's count is clipped
// to the pixels still unfilled. A count of 0 uses up three bytes and fills nothing. A marker in
// the last two bytes ends decoding. Any bytes left once the picture is full are ignored.
Picture DecodeQim(const std::vector<uint8_t>& bytes) {
  Picture picture;
  const size_t header = 32, codedStart = header + picture.palette.size();
  if (bytes.size() < codedStart || !std::equal(kIdentification, kIdentification + 31, bytes.begin()))
    throw std::runtime_error("not a run-length picture");
  std::copy_n(bytes.begin() + header, picture.palette.size(), picture.palette.begin());
  size_t out = 0;
  for (size_t i = codedStart; i < bytes.size() && out < picture.pixels.size();) {
    if (bytes[i] != kRunMarker) {
      picture.pixels[out++] = bytes[i++];
      continue;
    }
    if (i + 2 >= bytes.size()) break;
    const size_t run = std::min<size_t>(bytes[i + 1], picture.pixels.size() - out);
    std::fill_n(picture.pixels.begin() + static_cast<std::ptrdiff_t>(out), run, bytes[i + 2]);
    out += run;
    i += 3;
  }
  // Cut data can stop decoding early, either through the loop bound or the break above, and this
  // check turns that into an error.
  if (out != picture.pixels.size()) throw std::runtime_error("run-length picture ends early");
  return picture;
}

Picture ReadPicture(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot read " + path);
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  // The extension test is case-sensitive, and any other name is decoded as raw, so a raw file of
  // the wrong size gets the raw decoder's message.
  const bool qim = path.size() >= 4 && path.compare(path.size() - 4, 4, ".qim") == 0;
  return qim ? DecodeQim(bytes) : DecodeImg(bytes);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + path);
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The result of fclose is checked as well, because a write that was buffered can fail only when
  // the file is closed.
  if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

void WritePpm(const std::string& path, const Picture& picture) {
  std::vector<uint8_t> bytes;
  const std::string header = "P6\n320 200\n255\n";
  bytes.assign(header.begin(), header.end());
  for (uint8_t index : picture.pixels) {
    for (int c = 0; c < 3; ++c) {
      // Scales six-bit components to eight bits, rounding down: 63 becomes 255 and 32 becomes 8160
      // / 63 = 129.
      bytes.push_back(static_cast<uint8_t>(picture.palette[index * 3 + c] * 255 / 63));
    }
  }
  WriteFile(path, bytes);
}

// An optional "--preview FILE" must come first. It is followed by exactly `inputs` input paths and
// then the output path. A wrong count prints the usage line and returns 2. Any exception from
// drawing, encoding or writing returns 1 with one message line. The run-length file is written
// before the preview, so a failed preview still leaves it on disk.
int RunQimGenerator(int argc, char** argv, const char* name, const char* usage, size_t inputs,
                    const std::function<Picture(const std::vector<std::string>& inputs)>& draw) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string preview;
  if (args.size() >= 2 && args[0] == "--preview") {
    preview = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() != inputs + 1) {
    std::fprintf(stderr, "usage: %s [--preview FILE.ppm] %s\n", name, usage);
    return 2;
  }
  try {
    const std::string out = args.back();
    args.pop_back();
    const Picture picture = draw(args);
    WriteFile(out, EncodeQim(picture));
    if (!preview.empty()) WritePpm(preview, picture);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 1;
  }
  return 0;
}

}  // namespace tools

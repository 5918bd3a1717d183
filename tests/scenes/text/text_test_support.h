// A mode 13h machine for the text-screen tests, with a sink that keeps what
// the tests look at: every frame's palette, the fully typed pages, the trace.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/machine.h"
#include "scenes/shared.h"
#include "runtime/state.h"
#include "support/test_machine.h"
#include "vga/vga.h"

namespace text_test {

// Counts the pixels in the two lit text colours, 0x8A and 0xAA.
inline int LitPixels(const pc::Frame& frame) {
  int lit = 0;
  for (uint8_t p : frame.pixels) lit += (p == 0x8A || p == 0xAA);
  return lit;
}

using test::MaybeWriteFrame;

class RecordingSink : public pc::HostSink {
 public:
  // For each retrace the sink records the palette, checks whether a page has just been finished,
  // keeps a copy of this frame for the next call, and optionally stores every frame and the
  // watched colour.
  void OnRetrace(const pc::Frame& frame, uint64_t, double) override {
    palettes.push_back(frame.palette);
    const int lit = LitPixels(frame);
    // A page, fully typed: the frame before the lit count first drops.
    if (lit > lastLit) rising = true;
    // The lit count rises while a page is typed and first falls when it is erased, so the frame
    // before that fall is the full page. Clearing rising means the next page has to rise again
    // before it is recorded, and a page that never lights anything is never recorded.
    if (lit < lastLit && rising && lastFrame) {
      pages.push_back(*lastFrame);
      rising = false;
    }
    lastLit = lit;
    if (!lastFrame) lastFrame = std::make_unique<pc::Frame>();
    *lastFrame = frame;
    if (keepAllFrames) frames.push_back(frame);
    // Only the first frame all in watchColour is recorded; the default of -1 turns the check off.
    if (watchColour >= 0 && !watchedRgb &&
        std::all_of(frame.pixels.begin(), frame.pixels.end(),
                    [&](uint8_t p) { return p == watchColour; })) {
      const uint8_t* rgb = &frame.palette[watchColour * 3];
      watchedRgb = std::array<uint8_t, 3>{rgb[0], rgb[1], rgb[2]};
    }
  }
  void OnTrace(const pc::TraceEvent& event) override { trace.push_back(event); }

  bool keepAllFrames = false;
  // The palette entry of the first frame shown all in this colour.
  int watchColour = -1;
  std::optional<std::array<uint8_t, 3>> watchedRgb;
  // One 768-byte palette (256 entries of 3 bytes) per retrace, in order.
  std::vector<std::array<uint8_t, 768>> palettes;
  std::vector<pc::Frame> pages;
  std::vector<pc::Frame> frames;
  std::vector<pc::TraceEvent> trace;
  std::unique_ptr<pc::Frame> lastFrame;
  int lastLit = 0;
  bool rising = false;
};

// A decoded ".qim" picture (header, palette, runs of EBh count value).
struct QimPicture {
  std::array<uint8_t, 64000> pixels{};
  std::array<uint8_t, 768> palette{};
};

// Returns nullopt if the file cannot be opened or is shorter than 800 bytes. The palette is taken
// from bytes 32..799, and pixels from byte 800 on: EBh followed by a count and a value writes a
// run, and any other byte is copied as it is. An EBh within the last two bytes is copied
// literally, a count of 0 writes nothing, output stops at 64000 pixels, and pixels not reached
// stay 0.
inline std::optional<QimPicture> ReadQim(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.size() < 800) return std::nullopt;
  QimPicture picture;
  std::copy(bytes.begin() + 32, bytes.begin() + 800, picture.palette.begin());
  size_t at = 800, out = 0;
  while (out < picture.pixels.size() && at < bytes.size()) {
    if (bytes[at] == 0xEB && at + 2 < bytes.size()) {
      for (int i = 0; i < bytes[at + 1] && out < picture.pixels.size(); ++i) {
        picture.pixels[out++] = bytes[at + 2];
      }
      at += 3;
    } else {
      picture.pixels[out++] = bytes[at++];
    }
  }
  return picture;
}

// Where the build leaves the generated working pictures.
inline std::filesystem::path AssetPath(const char* name) {
  // VEXOR_DATA_DIR must be defined by the build.
  return std::filesystem::path(VEXOR_DATA_DIR) / "assets" / name;
}

class TextMachineTest : public ::testing::Test {
 protected:
  // Global state is reset before and after each test, so every test starts from the same place.
  // Bind is created after the machine it binds, and scenes use picture_ as their picture buffer.
  void SetUp() override {
    runtime::ResetAllState();
    dataDir_ = dataDirHolder_.path();
    pc::MachineConfig config;
    config.gusBase = 0;
    config.dataDir = dataDir_;
    machine_ = std::make_unique<pc::Machine>(config, &sink_);
    bind_ = std::make_unique<pc::Machine::Bind>(*machine_);
    vga::SetVideoMode(0x13);
    scenes::pictureBuffer = picture_.data();
  }
  void TearDown() override {
    scenes::pictureBuffer = nullptr;
    // The binding is dropped before the machine it refers to.
    bind_.reset();
    machine_.reset();
    runtime::ResetAllState();
  }

  // Counts the retrace waits and millisecond waits of a piece of the show.
  template <typename F>
  std::pair<uint64_t, uint64_t> Measure(F&& run) {
    // The end marker's trace event carries the counts, so it has to be the sink's last event when
    // run returns.
    hw::MarkSceneStart("measured");
    run();
    hw::MarkSceneEnd("measured");
    const pc::TraceEvent& end = sink_.trace.back();
    return {end.retraces, end.ms};
  }

  void CopyAsset(const char* name) {
    const auto source = AssetPath(name);
    ASSERT_TRUE(std::filesystem::exists(source)) << source << " is built with the assets";
    std::filesystem::copy_file(source, dataDir_ / name,
                               std::filesystem::copy_options::overwrite_existing);
  }

  // The offset y * 320 + x is at most 63999, which fits in 16 bits.
  uint8_t Pixel(int x, int y) { return hw::VideoRead(static_cast<uint16_t>(y * 320 + x)); }
  void SetPixel(int x, int y, uint8_t v) { hw::VideoWrite(static_cast<uint16_t>(y * 320 + x), v); }
  std::array<uint8_t, 3> Colour(uint8_t index) {
    std::array<uint8_t, 3> c{};
    vga::GetPaletteEntry(index, c[0], c[1], c[2]);
    return c;
  }

  test::TempDir dataDirHolder_;
  std::filesystem::path dataDir_;
  RecordingSink sink_;
  std::unique_ptr<pc::Machine> machine_;
  std::unique_ptr<pc::Machine::Bind> bind_;
  // Shared with the scenes through scenes::pictureBuffer from SetUp until TearDown.
  std::array<uint8_t, 64000> picture_{};
};

}  // namespace text_test

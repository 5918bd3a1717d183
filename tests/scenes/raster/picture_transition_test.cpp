#include "scenes/raster/picture_transition.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "raster_fixture.h"
#include "scenes/shared.h"
#include "vga/vga.h"

namespace {

using raster_test::DacSpy;
using raster_test::SceneMachine;

// A picture whose every column differs from its neighbours, so that the
// frames tell how far the wipe has come; colour 0 is the background.
std::vector<uint8_t> Stripes() {
  std::vector<uint8_t> pixels(64000);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) pixels[y * 320 + x] = static_cast<uint8_t>(1 + (x + y) % 200);
  }
  return pixels;
}

std::array<uint8_t, 768> PaletteWithColour0(uint8_t red, uint8_t green, uint8_t blue) {
  std::array<uint8_t, 768> palette{};
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>((i * 5) % 64);
  palette[0] = red, palette[1] = green, palette[2] = blue;
  return palette;
}

// What a displayed frame shows of the transition.
struct Shown {
  int wipedLeft = 0, wipedRight = 0;  // picture columns complete from each edge
  int blankRows = 0;                  // rows of colour 0 from the top
  bool anyPicture = false;
  std::array<uint8_t, 3> colour0{};
};

Shown Summarise(const pc::Frame& frame, const std::vector<uint8_t>& picture) {
  Shown s;
  auto columnShown = [&](int x) {
    for (int y = 0; y < 200; ++y) {
      if (frame.pixels[y * 320 + x] != picture[y * 320 + x]) return false;
    }
    return true;
  };
  while (s.wipedLeft < 320 && columnShown(s.wipedLeft)) ++s.wipedLeft;
  while (s.wipedRight < 320 && columnShown(319 - s.wipedRight)) ++s.wipedRight;
  for (uint8_t p : frame.pixels) s.anyPicture = s.anyPicture || p != 0;
  auto rowBlank = [&](int y) {
    for (int x = 0; x < 320; ++x) {
      if (frame.pixels[y * 320 + x] != 0) return false;
    }
    return true;
  };
  while (s.blankRows < 200 && rowBlank(s.blankRows)) ++s.blankRows;
  s.colour0 = {frame.palette[0], frame.palette[1], frame.palette[2]};
  return s;
}

struct Transition {
  std::vector<std::array<uint8_t, 3>> colour0Writes;  // every value set into colour 0
  std::vector<Shown> frames;
  pc::TraceEvent end;
};

// Runs the transition in mode 13h on a screen full of leftovers, with or
// without "vonno.img" in the current folder.
Transition RunTransition(std::optional<std::array<uint8_t, 3>> colour0, bool keepFrames = false) {
  SceneMachine m;
  const std::vector<uint8_t> picture = Stripes();
  if (colour0) m.WriteImg("vonno.img", picture, PaletteWithColour0((*colour0)[0], (*colour0)[1], (*colour0)[2]));
  scenes::pictureBuffer = hw::GetMem(scenes::kPictureBytes);
  vga::SetVideoMode(0x13);
  for (uint16_t x = 0; x < 320; ++x) vga::PutPixel(x, 7, 99);  // the dedication's leftovers

  Transition run;
  int index = -1, component = 0;
  std::array<uint8_t, 3> pending{};
  DacSpy spy(m.machine(), [&](uint16_t port, uint8_t value) {
    if (port == 0x3C8) {
      index = value, component = 0;
    } else if (port == 0x3C9) {
      if (index == 0) pending[component] = value;
      if (++component == 3) {
        if (index == 0) run.colour0Writes.push_back(pending);
        component = 0, ++index;
      }
    }
  });
  if (keepFrames) {
    m.sink.onFrame = [&](const pc::Frame& frame) { run.frames.push_back(Summarise(frame, picture)); };
  }
  m.Run("transition", scenes::RunPictureTransition);
  run.end = *m.sink.SceneEnd();
  hw::FreeMem(scenes::pictureBuffer, scenes::kPictureBytes);
  scenes::pictureBuffer = nullptr;
  return run;
}

TEST(PictureTransition, FramesOfEachStep) {
  const Transition run = RunTransition(std::array<uint8_t, 3>{10, 4, 30}, true);
  EXPECT_EQ(run.end.retraces, 10u + 160u + 100u + 5u);
  EXPECT_EQ(run.end.ms, 8000u);

  // The background fade: ten values in colour 0, then the picture's own.
  const std::vector<std::array<uint8_t, 3>> fade = {
      {1, 1, 2}, {3, 2, 4}, {4, 3, 7}, {5, 3, 9}, {7, 4, 11},
      {8, 5, 13}, {9, 6, 16}, {11, 7, 18}, {12, 8, 20}, {14, 9, 22}, {10, 4, 30}};
  EXPECT_EQ(run.colour0Writes, fade);

  // The wipe: every frame from the first with picture shows one more column
  // from each edge, until they meet after 160 frames.
  size_t i = 0;
  while (i < run.frames.size() && run.frames[i].wipedLeft == 0) ++i;
  ASSERT_LT(i + 160, run.frames.size());
  for (int c = 1; c <= 160; ++c, ++i) {
    ASSERT_EQ(run.frames[i].wipedLeft, c == 160 ? 320 : c) << "wipe frame " << c;
    ASSERT_EQ(run.frames[i].wipedRight, c == 160 ? 320 : c) << "wipe frame " << c;
  }
  // The hold: about eight seconds of the whole picture.
  size_t held = 0;
  while (i < run.frames.size() && run.frames[i].wipedLeft == 320) ++held, ++i;
  EXPECT_NEAR(static_cast<double>(held), 8.0 * pc::kFramesPerSecond, 2.0);
  // The blanking: two more rows per frame, then five frames of colour 0.
  for (int k = 1; k <= 100; ++k, ++i) {
    ASSERT_LT(i, run.frames.size());
    ASSERT_EQ(run.frames[i].blankRows, 2 * k) << "blank frame " << k;
  }
  for (; i < run.frames.size(); ++i) {
    EXPECT_FALSE(run.frames[i].anyPicture);
    EXPECT_EQ(run.frames[i].colour0, (std::array<uint8_t, 3>{10, 4, 30}));
  }
}

TEST(PictureTransition, HandsColour0ToTheCubes) {
  const struct {
    std::optional<std::array<uint8_t, 3>> colour0;
    std::array<uint8_t, 3> base;
  } cases[] = {
      {std::array<uint8_t, 3>{10, 4, 30}, {13, 4, 0}},
      {std::array<uint8_t, 3>{61, 0, 63}, {63, 0, 0}},
      {std::array<uint8_t, 3>{62, 63, 1}, {63, 63, 0}},
      {std::array<uint8_t, 3>{63, 20, 0}, {63, 20, 0}},
      {std::nullopt, {17, 9, 0}},  // no picture: colour 0 keeps the fade's last value
  };
  for (const auto& c : cases) {
    RunTransition(c.colour0);
    EXPECT_EQ(scenes::baseColour, c.base) << (c.colour0 ? int{(*c.colour0)[0]} : -1);
  }
}

}  // namespace

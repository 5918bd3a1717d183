// The end scene on an emulated PC: the reveal from the middle, the wait for
// the Escape make code only, the flash of its colour group, text mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>

#include "common/picture_file.h"
#include "pc/hardware.h"
#include "scenes/scenes.h"
#include "support/test_machine.h"

namespace {

// Row y of the picture holds colour y + 1, so every row is told apart from
// the black screen and from every other row.
tools::Picture TestPicture() {
  tools::Picture picture;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) picture.At(x, y) = static_cast<uint8_t>(y + 1);
  }
  for (int i = 0; i < 256; ++i) picture.SetColour(i, (i * 3) % 64, (i * 5) % 64, (i * 7) % 64);
  picture.SetColour(240, 10, 63, 0);
  return picture;
}

struct EndRun {
  std::vector<pc::Frame> frames;
  std::vector<pc::TraceEvent> trace;
  size_t heapBlocks = 0;
  uint8_t modeAfter = 0;
};

EndRun RunScene(bool withPicture, const std::vector<std::pair<uint8_t, double>>& keys) {
  test::TestMachine t(test::TestMachine::NoCard(), /*keepFrames=*/true);
  if (withPicture) {
    t.PutWork("vexor3.qim", tools::EncodeQim(TestPicture()));
  }
  for (auto [code, seconds] : keys) {
    t.machine->keyboard().Queue(code, static_cast<pc::Nanos>(seconds * pc::kSecond));
  }
  hw::MarkSceneStart("end");
  scenes::RunEndScene();
  hw::MarkSceneEnd("end");
  EndRun run;
  run.heapBlocks = t.machine->heap().blocks();
  run.modeAfter = t.machine->vga().mode();
  run.frames = t.sink.frames;
  run.trace = t.sink.trace;
  return run;
}

// The rows of a frame that show the picture (every other row is black).
std::vector<int> ShownRows(const pc::Frame& frame) {
  std::vector<int> rows;
  for (int y = 0; y < 200; ++y) {
    const uint8_t* row = &frame.pixels[static_cast<size_t>(y) * 320];
    if (std::all_of(row, row + 320, [y](uint8_t p) { return p == y + 1; })) {
      rows.push_back(y);
    } else {
      EXPECT_TRUE(std::all_of(row, row + 320, [](uint8_t p) { return p == 0; })) << "row " << y;
    }
  }
  return rows;
}

const pc::TraceEvent* Find(const std::vector<pc::TraceEvent>& trace, const std::string& event,
                           int64_t value = -1) {
  for (const auto& e : trace) {
    if (e.event == event && (value < 0 || e.value == value)) return &e;
  }
  return nullptr;
}

TEST(EndScene, RevealsFromTheMiddleThenFlashesAndReturnsToTextMode) {
  const EndRun run = RunScene(true, {{0x01, 1.0}});
  EXPECT_EQ(run.heapBlocks, 0u);
  EXPECT_EQ(run.modeAfter, 0x03);

  // Every graphics frame shows one band of rows around 99 and 100 that only
  // grows, two rows per step, until the whole picture stands.
  int lastTop = 100;
  bool sawFull = false;
  for (const pc::Frame& frame : run.frames) {
    if (frame.text || frame.mode != 0x13) continue;
    const std::vector<int> rows = ShownRows(frame);
    if (rows.empty()) continue;
    const int top = rows.front();
    EXPECT_EQ(rows.back(), 199 - top);
    EXPECT_EQ(rows.size(), static_cast<size_t>(200 - 2 * top));
    EXPECT_LE(top, lastTop);
    if (lastTop == 100) {
      EXPECT_GE(top, 95) << "the first frame shows at most five steps";
    }
    lastTop = top;
    sawFull = sawFull || top == 0;
  }
  EXPECT_TRUE(sawFull);

  // 20 waits for the reveal, 6 + 6 for the flash.
  const pc::TraceEvent* end = Find(run.trace, "scene-end");
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->retraces, 32u);
}

TEST(EndScene, FlashTakesTheExampleEntryToWhiteAndToBlack) {
  const EndRun run = RunScene(true, {{0x01, 0.5}});
  const tools::Picture picture = TestPicture();
  std::vector<std::array<uint8_t, 3>> seen;
  std::vector<const pc::Frame*> graphics;
  for (const pc::Frame& frame : run.frames) {
    if (frame.text || frame.mode != 0x13) continue;
    graphics.push_back(&frame);
    const std::array<uint8_t, 3> e{frame.palette[720], frame.palette[721], frame.palette[722]};
    if (seen.empty() || seen.back() != e) seen.push_back(e);
  }
  const std::vector<std::array<uint8_t, 3>> expected = {
      {10, 63, 0},  {22, 63, 12}, {34, 63, 24}, {46, 63, 36}, {58, 63, 48}, {63, 63, 60}, {63, 63, 63},
      {51, 51, 51}, {39, 39, 39}, {27, 27, 27}, {15, 15, 15}, {3, 3, 3},    {0, 0, 0}};
  // The BIOS palette may show before the picture's; the flash follows it.
  ASSERT_GE(seen.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), seen.end() - static_cast<long>(expected.size())));

  // In the last graphics frame the flash group is black and the rest untouched.
  ASSERT_FALSE(graphics.empty());
  const pc::Frame& last = *graphics.back();
  for (int entry = 0; entry < 256; ++entry) {
    const bool inGroup = entry >= 240 || entry <= 2;
    for (int c = 0; c < 3; ++c) {
      const uint8_t want = inGroup ? 0 : picture.palette[static_cast<size_t>(entry * 3 + c)];
      EXPECT_EQ(last.palette[static_cast<size_t>(entry * 3 + c)], want) << "entry " << entry;
    }
  }
}

TEST(EndScene, OnlyTheEscapeMakeCodeEndsTheWait) {
  // Another key, its release and the release of Escape come first.
  const EndRun run = RunScene(true, {{0x1E, 1.0}, {0x9E, 1.5}, {0x81, 2.0}, {0x39, 2.5}, {0x01, 6.0}});
  const pc::TraceEvent* textMode = nullptr;
  for (const auto& e : run.trace) {
    if (e.event == "mode" && e.value == 3) textMode = &e;
  }
  ASSERT_NE(textMode, nullptr);
  // Escape at 6 s, then 12 frames of flash (about 0.17 s).
  EXPECT_GE(textMode->t, 6.0);
  EXPECT_LT(textMode->t, 6.5);
}

TEST(EndScene, MissingPictureStillWaitsAndEnds) {
  const EndRun run = RunScene(false, {{0x01, 1.0}});
  EXPECT_EQ(run.heapBlocks, 0u);
  EXPECT_EQ(run.modeAfter, 0x03);
  for (const pc::Frame& frame : run.frames) {
    if (frame.text) continue;
    EXPECT_TRUE(std::all_of(frame.pixels.begin(), frame.pixels.end(), [](uint8_t p) { return p == 0; }));
  }
}

}  // namespace

// The whole program on an emulated PC: start-up lines, shut-down, exit code,
// nothing left behind, the same frames and trace every run.
#include <gtest/gtest.h>

#include <filesystem>

#include "pc/hardware.h"
#include "show/main_program.h"
#include "support/test_machine.h"

namespace {

constexpr size_t kGoldenFrames = 9161;
constexpr uint64_t kGoldenFrameHash = 0x65DB4949571D328Bull;

struct ShowRun {
  int code = -1;
  std::vector<std::string> console;
  std::vector<uint64_t> hashes;
  std::vector<std::string> trace;
  size_t heapBlocks = 0;
  bool workFilesGone = false;
  uint8_t picMask = 0;
};

ShowRun RunShow(uint16_t gusBase) {
  pc::MachineConfig config;
  config.gusBase = gusBase;
  config.dataDir = VEXOR_DATA_DIR;
  test::TestMachine t(config);
  t.machine->keyboard().ScriptAfterFirstPoll(pc::kSecond, {0x01, 0x81});
  ShowRun run;
  run.code = show::RunProgram();
  run.console = t.machine->ConsoleLines();
  run.hashes = t.sink.hashes;
  for (const auto& e : t.sink.trace) {
    run.trace.push_back(e.event + ":" + e.text + ":" + std::to_string(e.value) + "@" +
                        std::to_string(e.frame));
  }
  run.heapBlocks = t.machine->heap().blocks();
  run.workFilesGone = t.machine->dos().workFiles().Snapshot().empty();
  run.picMask = hw::In(0x21);
  return run;
}

TEST(Spine, StartsUpRunsAndShutsDownCleanly) {
  const ShowRun run = RunShow(0);
  EXPECT_EQ(run.code, 0);
  ASSERT_GE(run.console.size(), 3u);
  EXPECT_EQ(run.console[0], "Gravis Ultrasound Not Detected - Running in Silent Mode.");
  EXPECT_EQ(run.console[1], "");
  EXPECT_EQ(run.console[2], "Decrunching Data Files.....");
  EXPECT_EQ(run.heapBlocks, 0u) << "a heap block was not released";
  EXPECT_TRUE(run.workFilesGone) << "a working file was left behind";
  EXPECT_EQ(run.picMask & 2, 0) << "the keyboard interrupt stayed masked";
  ASSERT_FALSE(run.trace.empty());
  EXPECT_EQ(run.trace.back().rfind("exit::0@", 0), 0u);
}

uint64_t Combined(const std::vector<uint64_t>& hashes) {
  uint64_t h = 1469598103934665603ull;
  for (uint64_t v : hashes) h = (h ^ v) * 1099511628211ull;
  return h;
}

TEST(Spine, SameRunTwiceGivesTheSameFramesAndTrace) {
  const ShowRun a = RunShow(0x220);
  const ShowRun b = RunShow(0x220);
  EXPECT_EQ(a.hashes, b.hashes);
  EXPECT_EQ(a.trace, b.trace);
  EXPECT_EQ(a.console, b.console);
  // Golden: every displayed frame of the whole show. It changes when a
  // picture, a scene, the music's interrupt timing or the machine-speed
  // model changes; know which before pasting the new value.
  EXPECT_EQ(a.hashes.size(), kGoldenFrames);
  EXPECT_EQ(Combined(a.hashes), kGoldenFrameHash)
      << "new value: 0x" << std::hex << std::uppercase << Combined(a.hashes);
}

}  // namespace

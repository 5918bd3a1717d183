// The deterministic run that the web build is compared against gives the
// golden hashes of the whole show's frames and of its first 30 s of audio.
#include <gtest/gtest.h>

#include "host/run/run_hashes.h"

namespace {

TEST(RunHashes, DeterministicRunGivesTheGoldenFramesAndAudio) {
  host::HashingFrontEnd frontEnd({0, 4000, 9160, 20000}, 30);
  const int code = host::RunShow(host::DeterministicConfig(VEXOR_DATA_DIR), frontEnd,
                                 host::kDeterministicEscapeAfter);
  const host::RunHashes& h = frontEnd.hashes();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(h.frameCount, 9161u);
  EXPECT_EQ(h.allFrames, 0x65DB4949571D328Bull);
  EXPECT_EQ(h.audio, 0x1A2EAC675A590D8Full);
  EXPECT_NEAR(static_cast<double>(h.audioFrames) / 30, 44100, 50);
  // Only the chosen frames the run reached, each its own.
  ASSERT_EQ(h.frames.size(), 3u);
  EXPECT_NE(h.frames.at(0), h.frames.at(4000));
  EXPECT_EQ(host::ToJson(h).rfind("{\"frames\":{\"0\":\"", 0), 0u) << host::ToJson(h);
}

}  // namespace

#include <gtest/gtest.h>

#include <limits>

#include "music/module_player.h"
#include "music_fixture.h"

namespace {

using music_test::ModuleBuilder;
using music_test::MusicTest;

// Keeps the audio a run hands to the front end.
struct AudioSink : pc::HostSink {
  std::vector<int16_t> samples;
  void OnAudio(const int16_t* s, size_t frames) override { samples.insert(samples.end(), s, s + 2 * frames); }
};

class ModulePlayerTest : public MusicTest {
 protected:
  // Plays the module file on a fresh machine and returns the exit status.
  int Play(const ModuleBuilder& m, double seconds, AudioSink* sink = nullptr) {
    pc::MachineConfig config;
    config.dataDir = dir / "data";
    WriteModule(m, "play.mod");
    bind.reset();
    machine = std::make_unique<pc::Machine>(config, sink);
    bind = std::make_unique<pc::Machine::Bind>(*machine);
    const int status = music::PlayModule("play.mod", seconds);
    machine->FlushAudio();
    return status;
  }

  static ModuleBuilder Song() {
    ModuleBuilder m = ModuleBuilder::WithTwoSamples();
    m.songLength = 2;
    m.orders = {0, 1};
    for (int row = 0; row < 64; row += 4) {
      m.Cell(0, row, 0, 2, 428 - row * 2, 0, 0x37);
      m.Cell(1, row, 1, 2, 214 + row, 0x4, 0x44);
      m.Cell(1, row + 2, 2, 1, 320, 0xE, 0x92);
    }
    return m;
  }
};

TEST_F(ModulePlayerTest, PlaysUntilTheSongGoesBack) {
  AudioSink sink;
  ASSERT_EQ(Play(Song(), 0, &sink), 0);
  // Two patterns of 64 rows at speed 6 and 50 ticks a second: 15.36 s.
  EXPECT_NEAR(machine->Seconds(), 0.12 + 128 * 0.12, 0.05);
  EXPECT_NEAR(static_cast<double>(sink.samples.size() / 2), machine->Seconds() * 44100, 2);
  int16_t peak = 0;
  for (int16_t s : sink.samples) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(s)));
  EXPECT_GT(peak, 1000) << "it is heard";
}

TEST_F(ModulePlayerTest, BackwardJumpEndsItToo) {
  ModuleBuilder m = Song();
  m.Cell(1, 10, 3, 0, 0, 0xB, 0x01);  // loops on order 1
  ASSERT_EQ(Play(m, 0), 0);
  EXPECT_NEAR(machine->Seconds(), 0.12 + (64 + 11) * 0.12, 0.05);
}

TEST_F(ModulePlayerTest, SecondsBoundTheRun) {
  ASSERT_EQ(Play(Song(), 2.5), 0);
  EXPECT_NEAR(machine->Seconds(), 2.5, 0.05);
}

// The frames a play waits, for any request: a length within the longest
// song as asked, anything else (none, negative, not a number, endless, past
// the counter's range) the longest song, 1800 s x 70.086 Hz.
TEST(FramesToPlay, AnyRequestIsHeldToItsLimit) {
  constexpr uint32_t kLongest = 126155;  // the longest song, 30 minutes
  constexpr uint32_t kDay = 6055456;     // a request's limit
  const struct {
    double seconds;
    uint32_t frames;
  } cases[] = {
      {2.5, 175},
      {1e-9, 0},
      {1799.99, 126154},
      {0, kLongest},
      {-3, kLongest},
      {1800, kLongest},
      {3600, 252310},
      {86400, kDay},
      {1e300, kDay},
      {std::numeric_limits<double>::infinity(), kLongest},
      {-std::numeric_limits<double>::infinity(), kLongest},
      {std::numeric_limits<double>::quiet_NaN(), kLongest},
  };
  for (const auto& c : cases) EXPECT_EQ(music::FramesToPlay(c.seconds), c.frames) << c.seconds;
}

TEST_F(ModulePlayerTest, AModuleThatDoesNotLoadFails) {
  ModuleBuilder m = Song();
  m.signature = "????";
  EXPECT_EQ(Play(m, 0), 1);
}

TEST_F(ModulePlayerTest, TheSameRunGivesTheSameAudio) {
  AudioSink first, second;
  ASSERT_EQ(Play(Song(), 3, &first), 0);
  ASSERT_EQ(Play(Song(), 3, &second), 0);
  ASSERT_FALSE(first.samples.empty());
  EXPECT_TRUE(first.samples == second.samples);
}

}  // namespace

/*
 * Tests of the music player on the emulated PC from MusicTest. They cover the timer rate that
 * StartPlayer sets and StopPlayer restores, row timing at speed six, wrapping of the song, the
 * period-to-note table, and the card register writes caused by notes, samples and sample offsets.
 * PlayerTest records every row the player reports into rows, together with music::tickCounter at
 * that moment. Tests call Observe once the machine is powered on and the module is loaded. The
 * tick stamps then let them map row r to tick 6 * (r + 1).
 */
#include <gtest/gtest.h>

#include "music/gus.h"
#include "music/module.h"
#include "music/music.h"
#include "music/player.h"
#include "music_fixture.h"

namespace {

using music_test::ModuleBuilder;
using music_test::MusicTest;

// The order, pattern and row arrive as uint8_t and are stored as int, so they compare directly
// with int literals.
struct RowRead {
  uint32_t tick;
  int order, pattern, row;
};

class PlayerTest : public MusicTest {
 protected:
  // Takes a plain function plus a void* context. self is the PlayerTest that Observe passed as
  // this.
  static void OnRow(void* self, uint8_t order, uint8_t pattern, uint8_t row) {
    static_cast<PlayerTest*>(self)->rows.push_back({music::tickCounter, order, pattern, row});
  }
  void Observe() { music::AddRowObserver(&OnRow, this); }
  // Removes the observer with the same function and context it was added with, before the base
  // class drops the machine. This runs in every test, including those that never called Observe.
  void TearDown() override {
    music::RemoveRowObserver(&OnRow, this);
    MusicTest::TearDown();
  }
  std::vector<RowRead> rows;
};

// Divisor 23864 gives 1193182 / 23864 = 50 ticks a second. Two seconds therefore give about 100
// ticks, and with a row every six ticks, row i is stamped 6 * (i + 1): row 0 at tick 6, row 9 at
// tick 60.
TEST_F(PlayerTest, RowsAtSpeedSixOnTheTimersTicks) {
  PowerOn();
  music::DetectGus();
  WriteModule(ModuleBuilder::WithTwoSamples());
  ASSERT_EQ(music::LoadModule("test.mod"), 0);
  Observe();
  music::StartPlayer();
  EXPECT_EQ(machine->pit().divisor(), 23864u);
  machine->Spend(2 * pc::kSecond);
  ASSERT_GE(rows.size(), 10u);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].tick, 6 * (i + 1)) << i;
    EXPECT_EQ(rows[i].row, static_cast<int>(i));
  }
  // 1193182 / 23864 = 50.0 interrupts per second.
  EXPECT_NEAR(music::tickCounter, 100, 1);
  music::StopPlayer();
  EXPECT_EQ(machine->pit().divisor(), 65536u);
  const uint32_t stopped = music::tickCounter;
  machine->Spend(pc::kSecond);
  EXPECT_EQ(music::tickCounter, stopped) << "the old handler is back";
}

// With card base 0 there is no card. Loading still returns 0, and the timer keeps divisor 65536:
// 10 s times 18.2 Hz is about 182 ticks, while the BIOS tick count stays where it was.
TEST_F(PlayerTest, SilentModeCountsTicksAtTheTimersDefaultRate) {
  PowerOn(0);
  music::DetectGus();
  EXPECT_EQ(music::LoadModule("vexor.mod"), 0);
  music::StartPlayer();
  EXPECT_EQ(machine->pit().divisor(), 65536u);
  const uint32_t biosTicks = machine->BiosTicks();
  machine->Spend(10 * pc::kSecond);
  EXPECT_NEAR(music::tickCounter, 182, 1);
  EXPECT_EQ(machine->BiosTicks(), biosTicks) << "the BIOS handler is not chained";
  music::StopPlayer();
  music::ShutdownMusic();
}

// A missing file returns 1, yet the player still counts ticks: 5 s at 18.2 Hz is about 91 ticks.
// The timer keeps its default rate and no row is ever reported.
TEST_F(PlayerTest, AFailedLoadLeavesAPlayerThatOnlyCounts) {
  PowerOn();
  music::DetectGus();
  EXPECT_EQ(music::LoadModule("absent.mod"), 1);
  Observe();
  music::StartPlayer();
  machine->Spend(5 * pc::kSecond);
  EXPECT_NEAR(music::tickCounter, 91, 1);
  EXPECT_TRUE(rows.empty());
  music::StopPlayer();
  music::ShutdownMusic();
}

// With songLength 2, orders 0 and 1 play patterns 1 and 0. Row 64 is order 1 / pattern 0, and row
// 128 wraps to order 0 / pattern 1. Pattern 2 is still written to the file because Bytes emits
// every pattern up to the highest order entry.
TEST_F(PlayerTest, SongWrapsToOrderZeroAfterTheLastPosition) {
  ModuleBuilder m = ModuleBuilder::WithTwoSamples();
  m.songLength = 2;
  m.orders = {1, 0, 2};  // entry 2 lies beyond the song
  m.Cell(2, 0, 0, 0, 0, 0, 0);
  LoadAndStart(m);
  Observe();
  Ticks(6 * 129);
  ASSERT_EQ(rows.size(), 129u);
  EXPECT_EQ(rows[63].order, 0);
  EXPECT_EQ(rows[63].row, 63);
  EXPECT_EQ(rows[64].order, 1);
  EXPECT_EQ(rows[64].pattern, 0);
  EXPECT_EQ(rows[128].order, 0);
  EXPECT_EQ(rows[128].pattern, 1);
  EXPECT_EQ(rows[128].row, 0);
}

// Periods above the table's top go to index 0 (4095 → 0), and periods below its bottom go to 35 (1
// and 100 → 35). The neighbouring pairs 809/808, 429/428 and 171/170 pin where one index gives way
// to the next.
TEST_F(PlayerTest, NoteTable) {
  const struct {
    uint16_t period;
    int index;
  } cases[] = {{857, 0}, {809, 0}, {808, 1}, {429, 11}, {428, 12}, {427, 12},
               {171, 27}, {170, 28}, {169, 28}, {114, 34}, {113, 35}, {100, 35}, {1, 35}, {4095, 0}};
  for (const auto& c : cases) EXPECT_EQ(music::NoteIndex(c.period), c.index) << c.period;
  EXPECT_EQ(music::notePeriods[28], 169);
  EXPECT_EQ(music::notePeriods[31], 142);
  EXPECT_EQ(music::notePeriods[32], 134);
  EXPECT_EQ(music::notePeriods[35], 113);
}

// The channel plays the table period of the note's index (900 → index 0 → 856, 100 → index 35 →
// 113), while notePeriod keeps the raw value. LoadAndStart powers on a fresh machine for each
// case.
TEST_F(PlayerTest, PeriodsPlayAsTheirNote) {
  const struct {
    int period, plays;
  } cases[] = {{857, 856}, {900, 856}, {100, 113}, {170, 169}, {428, 428}};
  for (const auto& c : cases) {
    ModuleBuilder m = ModuleBuilder::WithTwoSamples();
    m.Cell(0, 0, 0, 1, c.period, 0, 0);
    LoadAndStart(m);
    Ticks(6);
    EXPECT_EQ(music::channels[0].currentPeriod, c.plays) << c.period;
    EXPECT_EQ(music::channels[0].notePeriod, c.period);
    EXPECT_EQ(WritesAt(6, 0, 0x01), std::vector<uint16_t>{music::FrequencyOf(static_cast<uint16_t>(c.plays))});
  }
}

// Cell sample 1 is samples[0], the one-shot sample, and sample 2 is samples[1], which loops. Row r
// is handled on tick 6 * (r + 1).
TEST_F(PlayerTest, NoteAndSampleRules) {
  ModuleBuilder m = ModuleBuilder::WithTwoSamples();
  m.Cell(0, 0, 0, 1, 428, 0xC, 32);  // sample 1 at volume 32
  m.Cell(0, 1, 0, 0, 320, 0, 0);     // note alone: sample 1 again, at volume 32
  m.Cell(0, 2, 0, 2, 0, 0, 0);       // sample alone: volume 64, no restart
  m.Cell(0, 3, 0, 1, 428, 0, 0);     // back to sample 1 (another sample before): loop registers written
  m.Cell(0, 4, 0, 1, 404, 0, 0);     // same non-looping sample: loop registers kept
  m.Cell(0, 5, 0, 2, 428, 0, 0);
  m.Cell(0, 6, 0, 2, 404, 0, 0);     // same sample but looping: written again
  LoadAndStart(m);
  Ticks(6 * 7);
  auto tickOf = [](int row) { return static_cast<uint32_t>(6 * (row + 1)); };

  EXPECT_EQ(WritesAt(tickOf(1), 0, 0x0A).size(), 1u) << "the note restarts the voice";
  // Register 0x08 gets the top byte of volumeTable[32], the volume set by command C on row 0.
  EXPECT_EQ(WritesAt(tickOf(1), 0, 0x08), std::vector<uint16_t>{static_cast<uint16_t>(music::volumeTable[32] >> 8)});
  EXPECT_EQ(WritesAt(tickOf(1), 0, 0x07), std::vector<uint16_t>{0x00});

  EXPECT_TRUE(WritesAt(tickOf(2), 0, 0x0A).empty()) << "a sample alone does not restart";
  EXPECT_EQ(WritesAt(tickOf(2), 0, 0x08), std::vector<uint16_t>{static_cast<uint16_t>(music::volumeTable[64] >> 8)});
  EXPECT_TRUE(WritesAt(tickOf(2), 0, 0x01).empty());

  EXPECT_EQ(WritesAt(tickOf(3), 0, 0x04).size(), 1u);
  EXPECT_TRUE(WritesAt(tickOf(4), 0, 0x02).empty());
  EXPECT_TRUE(WritesAt(tickOf(4), 0, 0x04).empty());
  // Control 0x03 stops the voice and 0x00 restarts it. The looped sample on row 6 is restarted
  // with 0x08 instead.
  EXPECT_EQ(WritesAt(tickOf(4), 0, 0x00), (std::vector<uint16_t>{0x03, 0x00}));
  EXPECT_EQ(WritesAt(tickOf(6), 0, 0x02).size(), 1u);
  EXPECT_EQ(WritesAt(tickOf(6), 0, 0x00), (std::vector<uint16_t>{0x03, 0x08}));
}

// Each address goes out as start >> 7 in one register and (start & 0x7F) << 9 in the next. Command
// 9 with param 0x01 moves the start 256 bytes in; the arrays are indexed by sample number 2.
TEST_F(PlayerTest, VoiceStartWritesTheSampleAddresses) {
  ModuleBuilder m = ModuleBuilder::WithTwoSamples();
  m.Cell(0, 0, 1, 2, 428, 0, 0);
  m.Cell(0, 1, 1, 2, 428, 0x9, 0x01);  // sample offset 256
  LoadAndStart(m);
  Ticks(12);
  const uint32_t start = music::dramStart[2];
  EXPECT_EQ(WritesAt(6, 1, 0x0A), std::vector<uint16_t>{static_cast<uint16_t>(start >> 7)});
  EXPECT_EQ(WritesAt(6, 1, 0x0B), std::vector<uint16_t>{static_cast<uint16_t>((start & 0x7F) << 9)});
  EXPECT_EQ(WritesAt(6, 1, 0x02), std::vector<uint16_t>{static_cast<uint16_t>(music::dramLoopStart[2] >> 7)});
  EXPECT_EQ(WritesAt(6, 1, 0x05),
            std::vector<uint16_t>{static_cast<uint16_t>((music::dramEnd[2] & 0x7F) << 9)});
  EXPECT_EQ(WritesAt(12, 1, 0x0A), std::vector<uint16_t>{static_cast<uint16_t>((start + 256) >> 7)});
  EXPECT_EQ(WritesAt(12, 1, 0x0B), std::vector<uint16_t>{static_cast<uint16_t>(((start + 256) & 0x7F) << 9)});
}

// A control value with low bits 0 is a running voice, and 0x03 a stopped one. After shutdown, all
// 20 voices are stopped and the heap is back to its size before the load.
TEST_F(PlayerTest, ShutdownStopsVoicesAndFreesTheModule) {
  PowerOn();
  music::DetectGus();
  const uint32_t before = machine->heap().used();
  ModuleBuilder m = ModuleBuilder::WithTwoSamples();
  m.Cell(0, 0, 0, 2, 428, 0, 0);
  WriteModule(m);
  ASSERT_EQ(music::LoadModule("test.mod"), 0);
  music::StartPlayer();
  machine->Spend(pc::kSecond / 2);
  EXPECT_EQ(machine->gf1()->voice(0).control & 0x03, 0) << "playing";
  music::StopPlayer();
  music::ShutdownMusic();
  EXPECT_EQ(machine->heap().used(), before);
  for (int v = 0; v < 20; ++v) EXPECT_EQ(machine->gf1()->voice(v).control & 0x03, 0x03) << v;
}

// Cell splits 0x9F into high nibble 0x90 and low nibble 0x0F, and the player reads it back as
// 0x9F. The channel keeps that number with volume 0 and a start address of 0, and row 1's lone
// note stays on it.
TEST_F(PlayerTest, SampleNumbersAboveThirtyOneNameNoSample) {
  ModuleBuilder m = ModuleBuilder::WithTwoSamples();
  m.Cell(0, 0, 0, 0x9F, 428, 0, 0);
  m.Cell(0, 1, 0, 0, 404, 0, 0);
  LoadAndStart(m);
  Ticks(12);
  EXPECT_EQ(music::channels[0].lastSample, 0x9F);
  EXPECT_EQ(music::channels[0].channelVolume, 0);
  EXPECT_EQ(WritesAt(6, 0, 0x0A), std::vector<uint16_t>{0});
}

}  // namespace

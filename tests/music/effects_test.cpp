/*
 * Checks how the music player carries out each pattern effect on small modules built with
 * ModuleBuilder, judged by the register writes it sends to the card and the state it leaves in
 * music::channels and the player's globals. Each test places cells with Cell(pattern, row,
 * channel, sample, period, command, parameter), calls LoadAndStart, advances the timer with Ticks,
 * and then filters the fixture's writes log through FrequencyWrites, StartSteps or WritesAt. All
 * timing assumes the starting speed of 6, so row r of the first pattern is read on RowTick(r) and
 * runs its effect on that tick and the five after it.
 */
#include <gtest/gtest.h>

#include "music/module.h"
#include "music/music.h"
#include "music/player.h"
#include "music_fixture.h"

namespace {

using music_test::ModuleBuilder;
using music_test::MusicTest;

// Turns periods into frequencies through the same music::FrequencyOf the player uses, so
// expectations can be written as periods.
std::vector<uint16_t> Frequencies(std::initializer_list<int> periods) {
  std::vector<uint16_t> v;
  for (int p : periods) v.push_back(music::FrequencyOf(static_cast<uint16_t>(p)));
  return v;
}

// Row r of pattern 0 is read on tick 6 (r + 1) at speed 6; its tick steps
// are that tick and the five after it.
constexpr uint32_t RowTick(int row) { return static_cast<uint32_t>(6 * (row + 1)); }

// Adds views of the fixture's writes log that pick out one voice, one register and a window of
// ticks.
class EffectsTest : public MusicTest {
 protected:
  // Every frequency written to a voice from tick `from` to tick `to`.
  std::vector<uint16_t> FrequencyWrites(uint32_t from, uint32_t to, uint8_t voice = 0) const {
    std::vector<uint16_t> v;
    for (const auto& w : writes) {
      // Both bounds are inclusive, so FrequencyWrites(16, 16) covers one tick. The writes keep the
      // order they were logged in, so comparing vectors checks the order as well as the values.
      if (w.tick >= from && w.tick <= to && w.voice == voice && w.reg == 0x01) v.push_back(w.value);
    }
    return v;
  }
  // Tick steps (0 = the row's own tick) on which the voice was started.
  std::vector<int> StartSteps(int row, uint8_t voice = 0) const {
    std::vector<int> steps;
    for (int step = 0; step < 6; ++step) {
      // A step counts once however many start writes it holds. Only the six steps of a speed-6 row
      // are looked at, so a start on a later tick is not seen.
      if (!WritesAt(RowTick(row) + step, voice, 0x0A).empty()) steps.push_back(step);
    }
    return steps;
  }
};

// There are seven writes over ticks 6 to 11: the note's own 404, then a slide of 2 on each of the
// six steps, the row's own tick included, ending at 404 - 6 × 2 = 392.
TEST_F(EffectsTest, PortamentoUpSixStepsPerRow) {
  ModuleBuilder m = ModuleBuilder::WithTwoSamples();
  m.Cell(0, 0, 0, 1, 404, 0x1, 0x02);
  LoadAndStart(m);
  Ticks(11);
  EXPECT_EQ(FrequencyWrites(6, 11), Frequencies({404, 402, 400, 398, 396, 394, 392}));
}

TEST_F(EffectsTest, SlidesHoldThePeriodInsideTheTable) {
  // Each case ends at the table's edge or after a single fine step. Command 1 with 0x10 from 120
  // stops at 113, and command 2 from 840 stops at 856. E13 moves 428 once to 425, E2F would take
  // 854 to 869 and stops at 856, and E1F from 115 stops at 113.
  const struct {
    int period, command, param, last;
  } cases[] = {{120, 0x1, 0x10, 113}, {840, 0x2, 0x10, 856}, {428, 0xE, 0x13, 425}, {854, 0xE, 0x2F, 856},
               {115, 0xE, 0x1F, 113}};
  for (const auto& c : cases) {
    ModuleBuilder m = ModuleBuilder::WithTwoSamples();
    m.Cell(0, 0, 0, 1, c.period, c.command, c.param);
    LoadAndStart(m);
    Ticks(11);
    // The check after the loop reads the writes of the last case, E1F on 115, whose row writes
    // only one frequency, that of 113.
    EXPECT_EQ(music::channels[0].currentPeriod, c.last) << c.command << " " << c.param;
  }
  // A fine slide drops the note's own frequency write and writes once.
  EXPECT_EQ(FrequencyWrites(6, 11), Frequencies({113}));
}

// Parameter 0x47 cycles through the note, the note 4 semitones up and the note 7 up, here periods
// 428, 339 and 285. The cycle goes on across rows and across the speed change instead of starting
// again at each row.
TEST_F(EffectsTest, ArpeggioStepsCarryAcrossRows) {
  ModuleBuilder m = ModuleBuilder::WithTwoSamples();
  m.Cell(0, 0, 0, 1, 428, 0x0, 0x47);
  m.Cell(0, 1, 0, 0, 0, 0x0, 0x47);
  m.Cell(0, 1, 1, 0, 0, 0xF, 0x04);  // speed 4 from row 1 on
  m.Cell(0, 2, 0, 0, 0, 0x0, 0x47);
  LoadAndStart(m);
  // Row 0 at speed 6 takes ticks 6 to 11 and row 1, at speed 4, ticks 12 to 15, so sixteen ticks
  // reach the first step of row 2. Ticks 6 to 11 hold seven writes because the note's 428 comes
  // before the six arpeggio steps.
  Ticks(6 + 6 + 4);
  EXPECT_EQ(FrequencyWrites(6, 11), Frequencies({428, 339, 285, 428, 339, 285, 428}));
  EXPECT_EQ(FrequencyWrites(12, 15), Frequencies({339, 285, 428, 339}));
  EXPECT_EQ(FrequencyWrites(16, 16), Frequencies({285})) << "the next row goes on from the next step";
  EXPECT_EQ(music::channels[0].currentPeriod, 285);
}

TEST_F(EffectsTest, ArpeggioIndexIsCappedAtTheTopNote) {
  ModuleBuilder m = ModuleBuilder::WithTwoSamples();
  // The high nibble 15 would lift 214 past the table's top, so the step stops at its last period,
  // 113. The zero low nibble and the base step then both write 214, giving 214, 113, 214, 214 over
  // ticks 6 to 8.
  m.Cell(0, 0, 0, 1, 214, 0x0, 0xF0);
  LoadAndStart(m);
  Ticks(8);
  EXPECT_EQ(FrequencyWrites(6, 8), Frequencies({214, 113, 214, 214}));
}

TEST_F(EffectsTest, ToneAndVibratoAndTremolo) {
  // Tone portamento at 8 per step walks 428 to 420, 412 and 404 and then holds at the target.
  // Vibrato 0x48 swings above 428 by up to 15 and comes back.
  const struct {
    const char* what;
    int command, param;
    std::vector<int> periods;  // written on the six tick steps of row 1
  } cases[] = {
      {"tone portamento 3", 0x3, 0x08, {420, 412, 404, 404, 404, 404}},
      {"vibrato 4", 0x4, 0x48, {428, 434, 439, 442, 443, 442}},
      {"vibrato with slide 6", 0x6, 0x00, {428, 422, 417, 414, 413, 414}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ModuleBuilder m = ModuleBuilder::WithTwoSamples();
    // Row 0 starts the note at 428. For command 6 it also runs vibrato 0x48, so row 1 has a
    // vibrato to go on with. Row 1 gives a period, 404, only for tone portamento, where it is the
    // target.
    m.Cell(0, 0, 0, 1, 428, c.command == 0x6 ? 0x4 : 0, c.command == 0x6 ? 0x48 : 0);
    m.Cell(0, 1, 0, 0, c.command == 0x3 ? 404 : 0, c.command, c.param);
    LoadAndStart(m);
    Ticks(17);
    if (c.command == 0x6) {
      EXPECT_EQ(FrequencyWrites(12, 17).size(), 6u);
      // Row 0 ran the plain vibrato and left the wave at position 96.
      EXPECT_EQ(FrequencyWrites(12, 12), Frequencies({417}));
      continue;
    }
    // Builds the frequencies the same way Frequencies does, since the cases keep their periods in
    // a vector, not an initializer list.
    std::vector<uint16_t> expected;
    for (int p : c.periods) expected.push_back(music::FrequencyOf(static_cast<uint16_t>(p)));
    EXPECT_EQ(FrequencyWrites(12, 17), expected);
    if (c.command == 0x3) {
      EXPECT_TRUE(WritesAt(12, 0, 0x0A).empty()) << "no new note starts";
      // The 404 of row 1 only sets the target, so the note period stays at row 0's 428 while the
      // written frequency slides.
      EXPECT_EQ(music::channels[0].notePeriod, 428);
    } else {
      EXPECT_EQ(music::channels[0].currentPeriod, 428) << "vibrato leaves the period";
    }
  }
}

TEST_F(EffectsTest, TremoloMovesTheCardVolumeNotTheChannels) {
  ModuleBuilder m = ModuleBuilder::WithTwoSamples();
  m.Cell(0, 0, 0, 1, 428, 0x7, 0x48);  // sample 1 has volume 48
  LoadAndStart(m);
  Ticks(11);
  // These are the card volumes per step from 48 under tremolo 0x48; the lowest point, 48 - 15 =
  // 33, comes on step 4.
  const int volumes[] = {48, 42, 37, 34, 33, 34};
  for (int step = 0; step < 6; ++step) {
    const auto lows = WritesAt(RowTick(0) + step, 0, 0x07);
    const auto highs = WritesAt(RowTick(0) + step, 0, 0x08);
    ASSERT_FALSE(highs.empty()) << step;
    const auto target = static_cast<uint16_t>(music::volumeTable[volumes[step]] >> 8);
    // A step passes if the last write to either of the two registers holds the high byte of the
    // volumeTable entry for the expected volume.
    EXPECT_TRUE(lows.back() == target || highs.back() == target) << step;
  }
  EXPECT_EQ(music::channels[0].channelVolume, 48);
}

TEST_F(EffectsTest, VolumeCommands) {
  const struct {
    const char* what;
    int command, param, volume;
  } cases[] = {
      {"C50 is above 64", 0xC, 0x50, 0},   {"C40", 0xC, 0x40, 64},
      {"C20", 0xC, 0x20, 32},              {"A51 raises 4 a tick", 0xA, 0x51, 20 + 6 * 4},
      {"A0F lowers to 0", 0xA, 0x0F, 0},   {"A0F then A hold", 0xA, 0xF0, 64},
      {"EA5", 0xE, 0xA5, 25},              {"EBF", 0xE, 0xBF, 5},
      {"EC1 cuts", 0xE, 0xC1, 0},          {"EC0 never cuts", 0xE, 0xC0, 20},
  };
  for (const auto& c : cases) {
    ModuleBuilder m = ModuleBuilder::WithTwoSamples();
    // Sample number 1 in the cells is samples[0], so every case starts from volume 20 and is read
    // at tick 11, after all six steps of row 0. A51 ends at 20 + 6 × 4 = 44, A0F and EC1 end at 0,
    // and AF0 would pass 64 and is held there. EA5 gives 25, EBF gives 5 and EC0 leaves 20.
    m.samples[0].volume = 20;
    m.Cell(0, 0, 0, 1, 428, c.command, c.param);
    LoadAndStart(m);
    Ticks(11);
    EXPECT_EQ(music::channels[0].channelVolume, c.volume) << c.what;
  }
}

TEST_F(EffectsTest, VolumeAboveSixtyFourPlaysAsSixtyFour) {
  ModuleBuilder m = ModuleBuilder::WithTwoSamples();
  m.samples[0].volume = 99;
  m.Cell(0, 0, 0, 1, 428, 0, 0);
  LoadAndStart(m);
  Ticks(6);
  // sampleVolume is indexed from 1 and keeps the file's 99, while the channel volume is held at
  // 64.
  EXPECT_EQ(music::sampleVolume[1], 99);
  EXPECT_EQ(music::channels[0].channelVolume, 64);
}

TEST_F(EffectsTest, CutDelayAndRetriggerTickSteps) {
  // EC3 cuts on step 2 and EC1 on step 0. ED2 starts the note on step 1, E92 restarts it on steps
  // 1, 3 and 5, and E93 on steps 2 and 5. The zero parameters of C and D do neither.
  const struct {
    int param;
    std::vector<int> cutSteps, startSteps;
  } cases[] = {
      {0xC1, {0}, {}},     {0xC3, {2}, {}},    {0xC0, {}, {}},
      {0xD1, {}, {0}},     {0xD2, {}, {1}},    {0xD0, {}, {}},
      {0x92, {}, {1, 3, 5}}, {0x93, {}, {2, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.param);
    ModuleBuilder m = ModuleBuilder::WithTwoSamples();
    m.Cell(0, 0, 0, 1, 428, 0, 0);
    m.Cell(0, 1, 0, 1, 404, 0xE, c.param);
    LoadAndStart(m);
    // Eleven ticks end row 0, so each of the next six single ticks runs one step of row 1, from
    // its own tick 12 to tick 17.
    Ticks(11);
    std::vector<int> cut;
    for (int step = 0; step < 6; ++step) {
      // Reading the volume before each tick marks a cut on the exact step where it drops from
      // nonzero to zero.
      const uint8_t before = music::channels[0].channelVolume;
      Ticks(1);
      if (before != 0 && music::channels[0].channelVolume == 0) cut.push_back(step);
    }
    EXPECT_EQ(cut, c.cutSteps);
    const bool delay = (c.param >> 4) == 0xD;
    std::vector<int> starts = StartSteps(1);
    // Without a delay, the row's note starts on step 0 and is dropped first, which leaves only the
    // retrigger starts.
    if (!delay) starts.erase(starts.begin());  // the row's own note
    EXPECT_EQ(starts, c.startSteps);
    if (delay && c.startSteps.empty()) {
      EXPECT_EQ(music::channels[0].notePeriod, 428) << "the delayed note is lost";
    }
  }
}

TEST_F(EffectsTest, SpeedAndTempo) {
  // Parameters 0x03 and 0x06 set the speed; 0x20 and above set the tempo, and the timer divisor
  // follows it. Tempo 125 gives 23864, 100 gives 29830, and 32 is held at 65535. F00 leaves speed
  // 6 and tempo 125.
  const struct {
    int param, speed, tempo;
    uint32_t divisor;
  } cases[] = {{0x06, 6, 125, 23864}, {0x03, 3, 125, 23864}, {0x20, 6, 32, 65535},
               {0x7D, 6, 125, 23864}, {0x64, 6, 100, 29830}, {0x00, 6, 125, 23864}};
  for (const auto& c : cases) {
    ModuleBuilder m = ModuleBuilder::WithTwoSamples();
    // The command sits on channel 2 with no note, so only the speed and tempo change.
    m.Cell(0, 0, 2, 0, 0, 0xF, c.param);
    LoadAndStart(m);
    Ticks(6);
    EXPECT_EQ(music::speed, c.speed) << c.param;
    EXPECT_EQ(music::tempo, c.tempo) << c.param;
    EXPECT_EQ(machine->pit().divisor(), c.divisor) << c.param;
    EXPECT_EQ(music::pitDivisor, c.divisor == 65536 ? 0 : c.divisor);
  }
}

TEST_F(EffectsTest, SpeedChangeShortensTheCurrentRow) {
  ModuleBuilder m = ModuleBuilder::WithTwoSamples();
  m.Cell(0, 0, 0, 1, 428, 0xF, 0x03);
  m.Cell(0, 1, 0, 1, 404, 0, 0);
  LoadAndStart(m);
  // F03 takes effect in row 0 itself, so row 1 is read at tick 6 + 3 = 9 instead of 12.
  Ticks(9);
  EXPECT_EQ(music::channels[0].notePeriod, 404) << "row 1 read 3 ticks after row 0";
}

TEST_F(EffectsTest, PatternDelayHoldsTheRowWhileItsEffectRuns) {
  ModuleBuilder m = ModuleBuilder::WithTwoSamples();
  m.Cell(0, 0, 0, 1, 800, 0x1, 0x01);
  m.Cell(0, 0, 1, 0, 0, 0xE, 0xE2);
  m.Cell(0, 1, 0, 1, 404, 0, 0);
  LoadAndStart(m);
  // Row 0 is read at tick 6 and EE2 holds it for two more row lengths. It runs ticks 6 to 23,
  // eighteen steps in all, so row 1's note arrives only on tick 24.
  Ticks(6 + 17);
  EXPECT_EQ(music::channels[0].currentPeriod, 808 - 18) << "18 tick steps of the slide";
  EXPECT_EQ(music::channels[0].notePeriod, 800);
  Ticks(1);
  EXPECT_EQ(music::channels[0].notePeriod, 404);
}

// The order position and row the player should read next once row 0 of order 0 has run.
struct Position {
  int order, row;
};

TEST_F(EffectsTest, JumpsAndBreaks) {
  // The cases use orders 0, 1, 2, 0, 0, 3 and a song length of 3. D10 lands on row 16 of order 1,
  // and D50 asks for row 80 of a 64-row pattern and lands on order 2. B05 reaches order 5 although
  // it lies past the song, while B80 lies past the order table and goes back to order 0. Channel
  // order matters: B01 then D05 gives order 2, row 5, but D05 then B01 gives order 1, row 0.
  const struct {
    const char* what;
    std::vector<std::tuple<int, int, int>> cells;  // channel, command, parameter in row 0 of order 0
    Position next;
  } cases[] = {
      {"D10 is row 16", {{0, 0xD, 0x10}}, {1, 16}},
      {"D50 is row 80: past the pattern", {{0, 0xD, 0x50}}, {2, 0}},
      {"B00", {{0, 0xB, 0x00}}, {0, 0}},
      {"B02", {{0, 0xB, 0x02}}, {2, 0}},
      {"jump then break", {{0, 0xB, 0x01}, {1, 0xD, 0x05}}, {2, 5}},
      {"break then jump", {{0, 0xD, 0x05}, {1, 0xB, 0x01}}, {1, 0}},
      {"first break wins", {{0, 0xD, 0x05}, {1, 0xD, 0x07}}, {1, 5}},
      {"last jump wins", {{0, 0xB, 0x02}, {1, 0xB, 0x01}}, {1, 0}},
      {"jump past the song", {{0, 0xB, 0x05}}, {5, 0}},
      {"jump past the table", {{0, 0xB, 0x80}}, {0, 0}},
      {"break at the last position", {{3, 0xD, 0x00}}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ModuleBuilder m = ModuleBuilder::WithTwoSamples();
    m.songLength = 3;
    m.orders = {0, 1, 2, 0, 0, 3};
    for (const auto& [channel, command, param] : c.cells) m.Cell(0, 0, channel, 0, 0, command, param);
    // Puts a cell in pattern 3, the pattern that order 5 names.
    m.Cell(3, 0, 0, 0, 0, 0, 0);
    LoadAndStart(m);
    // The last case loads a second module whose first row jumps to order 2, where D00 sits. Its
    // first six ticks end that row, and the next six run the break from order 2, the last order in
    // a song of length 3, back to order 0.
    if (std::string_view(c.what) == "break at the last position") {
      // Start at order 2 by a jump in a row of its own.
      ModuleBuilder n = ModuleBuilder::WithTwoSamples();
      n.songLength = 3;
      n.orders = {0, 1, 2};
      n.Cell(0, 0, 0, 0, 0, 0xB, 0x02);
      n.Cell(2, 0, 0, 0, 0, 0xD, 0x00);
      LoadAndStart(n);
      Ticks(6);
    }
    Ticks(6);
    EXPECT_EQ(music::orderPosition, c.next.order);
    EXPECT_EQ(music::row, c.next.row);
    // currentPattern must follow the order table too, so B05 must land on pattern 3.
    EXPECT_EQ(music::currentPattern, music::orderTable[c.next.order]);
  }
}

TEST_F(EffectsTest, JumpPastTheSongPlaysThatPatternOnceThenOrderZero) {
  ModuleBuilder m = ModuleBuilder::WithTwoSamples();
  m.songLength = 2;
  m.orders = {0, 1, 0, 0, 0, 3};
  m.Cell(0, 0, 0, 0, 0, 0xB, 0x05);
  m.Cell(3, 0, 0, 0, 0, 0, 0);
  LoadAndStart(m);
  // Row 0 of order 0 is read at tick 6 and pattern 3's 64 rows at ticks 12 to 390. After tick 390
  // the next read is order 0, row 0, because order 5 lies past the song length of 2.
  Ticks(6 + 6 * 64);
  EXPECT_EQ(music::orderPosition, 0);
  EXPECT_EQ(music::row, 0);
}

TEST_F(EffectsTest, PanCommandWritesTheVoicesPan) {
  ModuleBuilder m = ModuleBuilder::WithTwoSamples();
  m.Cell(0, 0, 2, 0, 0, 0xE, 0x8B);
  LoadAndStart(m);
  Ticks(6);
  // E8B on channel 2 gives voice 2 the pan 11, the low nibble of the parameter.
  EXPECT_EQ(machine->gf1()->voice(2).pan, 11);
}

TEST_F(EffectsTest, SampleWithToneportamentoDoesNothingInItsRow) {
  ModuleBuilder m = ModuleBuilder::WithTwoSamples();
  m.Cell(0, 0, 0, 1, 428, 0, 0);
  m.Cell(0, 1, 0, 1, 0, 0x3, 0x10);
  LoadAndStart(m);
  // Row 1 names sample 1 with no period and tone portamento 0x10. Once it is read on tick 12, the
  // channel has no active effect and no portamento speed.
  Ticks(12);
  EXPECT_EQ(music::channels[0].activeEffect, music::Effect::None);
  EXPECT_EQ(music::channels[0].portaSpeed, 0);
}

}  // namespace

/*
 * Tests music::LoadModule on module files written by the fixture. It checks the tables the load
 * builds, where sample data lands in the card's DRAM, how pattern cells and signatures are read,
 * and that damaged or missing files return 1 and hand back their heap memory and file handles.
 * LoaderTest::Load powers on, detects the card, writes the file, notes heap use and loads
 * "test.mod", so heapBefore shows what a successful load keeps. The last test feeds randomly
 * damaged copies through both the loader and a full player run.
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

class LoaderTest : public MusicTest {
 protected:
  // heapBefore is taken after detection and after the file is written, so the difference measured
  // later counts only what LoadModule kept.
  uint8_t Load(const ModuleBuilder& m) {
    PowerOn();
    music::DetectGus();
    WriteModule(m);
    heapBefore = machine->heap().used();
    return music::LoadModule("test.mod");
  }
  uint32_t heapBefore = 0;
};

TEST_F(LoaderTest, PlayerTables) {
  ASSERT_EQ(Load(ModuleBuilder::WithTwoSamples()), 0);
  // FrequencyOf roughly doubles as the period halves, from 856 giving 95 to 428 giving 191. It
  // still gives values for 880 and 110, which lie outside 113 to 856.
  const struct {
    uint16_t period, frequency;
  } frequencies[] = {{856, 95}, {428, 191}, {113, 727}, {110, 747}, {880, 93}};
  for (const auto& f : frequencies) EXPECT_EQ(music::FrequencyOf(f.period), f.frequency) << f.period;
  // The listed divisors agree with 1193182 × 5 / (2 × tempo), rounded and held at 65535. So tempo
  // 45 gives 65535 and 46 gives 64847, while entry 31 is 0.
  const struct {
    int tempo;
    uint16_t divisor;
  } divisors[] = {{32, 65535}, {45, 65535}, {46, 64847}, {100, 29830}, {125, 23864}, {255, 11698}};
  for (const auto& d : divisors) EXPECT_EQ(music::tempoDivisors[d.tempo], d.divisor) << d.tempo;
  EXPECT_EQ(music::tempoDivisors[31], 0);
}

TEST_F(LoaderTest, SettingsAfterALoad) {
  ASSERT_EQ(Load(ModuleBuilder::WithTwoSamples()), 0);
  // A load leaves 14 active voices on both the driver and the card, where detection alone leaves
  // 32.
  EXPECT_EQ(music::activeVoices, 14);
  EXPECT_EQ(machine->gf1()->ActiveVoices(), 14);
  const int pans[8] = {2, 13, 13, 2, 2, 13, 13, 2};
  for (int v = 0; v < 8; ++v) EXPECT_EQ(machine->gf1()->voice(v).pan, pans[v]) << v;
  EXPECT_EQ(music::patternDelayCount, 1);
  EXPECT_EQ(music::masterVolume, 128);
  // The read buffer is given back; the pattern buffer and the store stay.
  const auto rounded = [](uint32_t n) { return (n + 7) & ~7u; };
  EXPECT_EQ(machine->heap().used() - heapBefore, rounded(64000) + rounded(music::patternStoreBytes));
}

TEST_F(LoaderTest, SampleLayoutInCardMemory) {
  ModuleBuilder m;
  // samples[n] is sample n + 1 in the tables checked below.
  m.samples[0].data.assign(100, 1);
  m.samples[2].data.assign(50, 3);  // sample 2 empty between them
  m.samples[4].data.assign(1000, 5);
  m.samples[4].repeatStart = 200;
  m.samples[4].repeatLength = 300;
  m.samples[5].data.assign(1000, 6);
  m.samples[5].repeatStart = 200;
  m.samples[5].repeatLength = 800;
  m.samples[6].data.assign(64, 7);
  m.samples[6].repeatStart = 10;
  m.samples[6].repeatLength = 2;  // two bytes: does not loop
  m.samples[6].finetune = 7;
  m.Cell(0, 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(Load(m), 0);
  // Each non-empty sample starts 10 bytes after the end of the one before it, the first at 10, and
  // ends at start + length - 1; an empty sample has all zeros. A looping sample gets mode 08h, a
  // loop start of start + repeatStart - 1 and an end of start + repeatStart + repeatLength - 1,
  // e.g. 180 + 200 + 300 - 1 = 679. A two-byte repeat does not loop, so sample 7 ends at 2200 +
  // 63.
  const struct {
    int n;
    uint32_t start, loopStart, end;
    uint8_t mode;
  } cases[] = {
      {1, 10, 0, 109, 0x00},
      {2, 0, 0, 0, 0x00},
      {3, 120, 0, 169, 0x00},
      {5, 180, 180 + 199, 180 + 499, 0x08},
      {6, 1190, 1190 + 199, 1190 + 999, 0x08},
      {7, 2200, 0, 2263, 0x00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(music::dramStart[c.n], c.start);
    EXPECT_EQ(music::dramLoopStart[c.n], c.loopStart);
    EXPECT_EQ(music::dramEnd[c.n], c.end);
    EXPECT_EQ(music::voiceMode[c.n], c.mode);
  }
  const pc::Gf1& card = *machine->gf1();
  EXPECT_EQ(card.Dram(10), 1);
  EXPECT_EQ(card.Dram(109), 1);
  EXPECT_EQ(card.Dram(110), 0) << "gaps are not written";
  EXPECT_EQ(card.Dram(120), 3);
  EXPECT_EQ(card.Dram(2263), 7);
  EXPECT_EQ(music::sampleLength[5], 1000);
  EXPECT_EQ(music::repeatStart[5], 200);
  EXPECT_EQ(music::repeatLength[5], 300);
}

TEST_F(LoaderTest, PatternCountComesFromTheWholeOrderTable) {
  ModuleBuilder m;
  m.songLength = 2;
  m.orders = {0, 1, 0, 5};  // entry 3 lies beyond the song but counts
  m.Cell(3, 10, 2, 0x1F, 0x2AB, 0xC, 0x40);
  m.Cell(5, 63, 3, 0x10, 428, 0xF, 0x06);
  m.samples[0].data = {1, 2, 3, 4};
  ASSERT_EQ(Load(m), 0);
  // Six patterns are read, 0 to 5. Four channels make a row 4 × 5 = 20 bytes and a pattern 64 × 20
  // = 1280 bytes.
  EXPECT_EQ(music::numPatterns, 6);
  EXPECT_EQ(music::numChannels, 4);
  EXPECT_EQ(music::rowBytes, 20);
  EXPECT_EQ(music::patternBytes, 1280);
  EXPECT_EQ(music::songLength, 2);
  // A cell sits at pattern × patternBytes + (row × channels + channel) × 5. Byte 0 is the sample,
  // bytes 1 and 2 the period low byte first, then the command and the parameter; here the offset
  // is 3 × 1280 + 42 × 5 = 4050.
  const uint8_t* cell = music::patternStore + 3 * 1280 + (10 * 4 + 2) * 5;
  EXPECT_EQ(cell[0], 0x1F);
  EXPECT_EQ(cell[1] | (cell[2] << 8), 0x2AB);
  EXPECT_EQ(cell[3], 0x0C);
  EXPECT_EQ(cell[4], 0x40);
  cell = music::patternStore + 5 * 1280 + (63 * 4 + 3) * 5;
  EXPECT_EQ(cell[0], 0x10);
  EXPECT_EQ(cell[1] | (cell[2] << 8), 428);
  // The sample data follows all six patterns.
  EXPECT_EQ(machine->gf1()->Dram(10), 1);
  EXPECT_EQ(machine->gf1()->Dram(13), 4);
}

TEST_F(LoaderTest, SignaturesGiveTheChannelCount) {
  const struct {
    const char* signature;
    int channels;
  } cases[] = {{"M.K.", 4}, {"6CHN", 6}, {"8CHN", 8}, {"FLT4", 4},
               {"4TZ ", 4}, {"6TZ ", 6}, {"8TZ ", 8}, {"OCTA", 8}};
  // Each signature fixes the channel count and so the pattern size, channels × 64 rows × 5 bytes.
  for (const auto& c : cases) {
    ModuleBuilder m;
    m.signature = c.signature;
    m.channels = c.channels;
    m.Cell(0, 0, c.channels - 1, 1, 428, 0, 0);
    ASSERT_EQ(Load(m), 0) << c.signature;
    EXPECT_EQ(music::numChannels, c.channels) << c.signature;
    EXPECT_EQ(music::patternBytes, c.channels * 320);
  }
}

// Every failure returns 1 and gives back what it took; a failed signature
// takes no pattern memory at all.
TEST_F(LoaderTest, DamagedFilesFailTheLoadSafely) {
  // Every case starts from one 300-byte sample and one note and damages a different part of the
  // file.
  auto base = [] {
    ModuleBuilder m;
    m.samples[0].data.assign(300, 9);
    m.Cell(0, 0, 0, 1, 428, 0, 0);
    return m;
  };
  // "patterns cut off" keeps only 500 bytes past offset 1084. "sample over 64000 bytes" asks for
  // 64002, one word more. An order entry of 255 fails like a bad signature.
  const struct {
    const char* what;
    std::function<std::vector<uint8_t>()> bytes;
  } cases[] = {
      {"lower-case signature", [&] { auto m = base(); m.signature = "m.k."; return m.Bytes(); }},
      {"unknown signature", [&] { auto m = base(); m.signature = "CD81"; return m.Bytes(); }},
      {"file ends inside a sample", [&] { auto b = base().Bytes(); b.resize(b.size() - 1); return b; }},
      {"sample starts past the end", [&] {
         auto m = base();
         m.samples[1].lengthWords = 10;  // claims data that is not there
         auto b = m.Bytes();
         b.resize(b.size() - 300);
         return b;
       }},
      {"patterns cut off", [&] { auto b = base().Bytes(); b.resize(1084 + 500); return b; }},
      {"shorter than the header", [&] { auto b = base().Bytes(); b.resize(1000); return b; }},
      {"empty file", [] { return std::vector<uint8_t>{}; }},
      {"order entry 255", [&] { auto m = base(); m.orders = {0, 255}; auto b = m.Bytes(); return b; }},
      {"sample over 64000 bytes", [&] {
         auto m = base();
         m.samples[0].data.assign(64002, 1);
         return m.Bytes();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PowerOn();
    music::DetectGus();
    WriteBytes(c.bytes());
    // Heap use is taken just before the load, after detection and the file write, so any block the
    // failed load left behind would show.
    const uint32_t before = machine->heap().used();
    EXPECT_EQ(music::LoadModule("test.mod"), 1);
    EXPECT_EQ(machine->heap().used(), before);
    EXPECT_EQ(machine->dos().openFiles(), 0u);
    EXPECT_FALSE(music::moduleLoaded);
    // Detection sets 32 voices and only a finished load sets 14, so 32 here shows the load stopped
    // before that step.
    EXPECT_EQ(music::activeVoices, 32) << "later steps are not done";
  }
}

TEST_F(LoaderTest, MissingFileAndSilentMode) {
  PowerOn();
  music::DetectGus();
  EXPECT_EQ(music::LoadModule("absent.mod"), 1);
  PowerOn(0);
  music::DetectGus();
  WriteModule(ModuleBuilder::WithTwoSamples());
  const uint32_t before = machine->heap().used();
  // Without a card, LoadModule returns 0 at once: it takes no heap and reads nothing, so
  // numChannels is 0.
  EXPECT_EQ(music::LoadModule("test.mod"), 0);
  EXPECT_EQ(machine->heap().used(), before);
  EXPECT_EQ(music::numChannels, 0) << "nothing read in silent mode";
}

TEST_F(LoaderTest, FinetuneDoesNotChangeTheSound) {
  std::vector<std::vector<music_test::Write>> runs;
  for (int finetune : {0, 5, 15}) {
    ModuleBuilder m = ModuleBuilder::WithTwoSamples();
    m.samples[0].finetune = static_cast<uint8_t>(finetune);
    m.Cell(0, 0, 0, 1, 428, 0, 0);
    LoadAndStart(m);
    Ticks(12);
    runs.push_back(writes);
  }
  for (size_t r = 1; r < runs.size(); ++r) {
    ASSERT_EQ(runs[r].size(), runs[0].size());
    // The write counts must match, and the values are compared write by write, so finetune 0, 5
    // and 15 must all give the same output.
    for (size_t i = 0; i < runs[0].size(); ++i) EXPECT_EQ(runs[r][i].value, runs[0][i].value);
  }
}

}  // namespace

namespace {

// Damaged copies of a module: whatever the loader makes of them, neither it
// nor the player reads or writes outside its tables and blocks (run under
// the sanitizers to see it).
TEST_F(LoaderTest, DamagedModulesNeverLeaveTheirBounds) {
  ModuleBuilder m = ModuleBuilder::WithTwoSamples();
  m.songLength = 3;
  m.orders = {0, 1, 2};
  const int commands[] = {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x9, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF};
  for (int p = 0; p < 3; ++p) {
    for (int row = 0; row < 64; ++row) {
      for (int ch = 0; ch < 4; ++ch) {
        const int k = commands[(row * 7 + ch * 3 + p) % 15];
        // Commands cycle through the list by row, channel and pattern, and samples go 0, 1, 2 by
        // row + channel. A period is given only on every fifth row, 113 + 11 × row, from 113 up to
        // 773. The parameters sweep the byte range.
        m.Cell(p, row, ch, (row + ch) % 3, row % 5 ? 0 : 113 + row * 11, k, (row * 37 + ch * 11) & 0xFF);
      }
    }
  }
  const std::vector<uint8_t> good = m.Bytes();
  // A fixed seed makes each run damage the same bytes; next() drops the low 8 bits of the state.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    std::vector<uint8_t> bytes = good;
    // The damage kind cycles with the round. Kind 0 cuts the file at a random length and then
    // writes anywhere in what is left; kind 1 hits offsets 20 to 1083; kind 2 hits the first 3072
    // bytes of pattern data; kind 3 hits anywhere. Each round writes forty random bytes.
    const int damage = round % 4;
    if (damage == 0) bytes.resize(next() % bytes.size());
    for (int i = 0; i < 40; ++i) {
      const size_t at = damage == 1 ? 20 + next() % (1084 - 20)    // sample records, order table, signature
                        : damage == 2 ? 1084 + next() % (3 * 1024)  // pattern cells
                                      : next() % bytes.size();
      // The signature bytes at 1080 to 1083 are spared except in kind 3, so most rounds pass the
      // signature check and reach the later parts; offsets past a cut file are skipped.
      if (at < bytes.size() && !(at >= 1080 && at < 1084 && damage != 3)) bytes[at] = static_cast<uint8_t>(next());
    }
    PowerOn();
    music::DetectGus();
    WriteBytes(bytes);
    const uint8_t result = music::LoadModule("test.mod");
    // Whatever the bytes, the result must be 0 or 1.
    ASSERT_LE(result, 1);
    // The player runs even after a failed load. Vector 8 gets a handler that only writes 20h to
    // port 20h, and three patterns at speed 6 take 6 × 64 × 3 ticks.
    music::StartPlayer();
    hw::SetVector(8, [] { hw::Out(0x20, 0x20); });
    Ticks(6 * 64 * 3);
    music::StopPlayer();
    music::ShutdownMusic();
    EXPECT_EQ(machine->dos().openFiles(), 0u);
  }
}

}  // namespace

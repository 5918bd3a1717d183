// The music composer: score parser, module writer, instrument synthesis and
// the show's own score.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "module.h"
#include "score.h"
#include "synth.h"

namespace modcompose {
namespace {

const Cell& At(const Score& s, int pattern, int row, int channel) {
  return s.song.patterns.at(pattern).rows.at(row).at(channel);
}

const char kSmallScore[] = R"(# a comment line
title "small one"   # trailing comment
sample 1 kick kick 60
sample 17 hat hihat
phrase beat 4
0 C-3 kick
2 A-3 hat C20
end
phrase tune 8
0 C#2 kick 337
1-3 400
5 --- .. A0F
end
pattern a
1 beat*16
2 tune+12 _56
3 tune-1 tune*7
end
pattern b 16
1 beat*4
end
pattern unused
end
order b a*2
order b
)";

TEST(ScoreParser, BuildsPatternsFromPhrases) {
  const Score s = ParseScore(kSmallScore);
  EXPECT_EQ(s.song.title, "small one");
  EXPECT_EQ(s.presets[0], "kick");
  EXPECT_EQ(s.presets[16], "hihat");
  EXPECT_EQ(s.song.samples[16].name, "hat");
  EXPECT_EQ(s.song.samples[0].volume, 60);
  EXPECT_EQ(s.song.samples[16].volume, 64);

  // Patterns are numbered as the order first names them: b = 0, a = 1.
  ASSERT_EQ(s.song.patterns.size(), 2u);
  EXPECT_EQ(s.song.order, (std::vector<uint8_t>{0, 1, 1, 0}));

  // Phrase repeated: the beat every 4 rows, the hat with its volume.
  EXPECT_EQ(At(s, 1, 60, 0), (Cell{1, 25, 0, 0}));          // C-3 = note 25
  EXPECT_EQ(At(s, 1, 62, 0), (Cell{17, 34, 0xC, 0x20}));    // A-3 = note 34
  EXPECT_EQ(At(s, 1, 61, 0), Cell{});
  // Transposed an octave up, a sharp, a range of effect-only rows, a rest.
  EXPECT_EQ(At(s, 1, 0, 1), (Cell{1, 26, 3, 0x37}));        // C#3
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(At(s, 1, r, 1), (Cell{0, 0, 4, 0})) << r;
  EXPECT_EQ(At(s, 1, 5, 1), (Cell{0, 0, 0xA, 0x0F}));
  EXPECT_EQ(At(s, 1, 8, 1), Cell{});
  // Moved down a semitone, then repeated untransposed.
  EXPECT_EQ(At(s, 1, 0, 2).note, 13);                       // C#2 - 1 = C-2
  EXPECT_EQ(At(s, 1, 8, 2).note, 14);
  EXPECT_EQ(At(s, 1, 56, 2).note, 14);

  // The 16-row pattern ends with a break on its first channel without an effect.
  EXPECT_EQ(At(s, 0, 15, 0), (Cell{0, 0, 0xD, 0}));
  EXPECT_EQ(At(s, 1, 63, 0), Cell{});
  // The pattern the order never names is dropped, with a warning.
  ASSERT_EQ(s.warnings.size(), 1u);
  EXPECT_NE(s.warnings[0].find("unused"), std::string::npos);
}

TEST(ScoreParser, NoteNames) {
  const struct { const char* text; int note; } cases[] = {
      {"C-1", 0}, {"C#1", 1}, {"A-1", 9}, {"B-1", 11}, {"C-2", 12},
      {"F#3", 30}, {"B-3", 35}, {"C-4", -1}, {"C-0", -1}, {"E#2", -1},
      {"B#2", -1}, {"H-2", -1}, {"c-2", -1}, {"C--", -1}, {"C-22", -1}};
  for (const auto& c : cases) EXPECT_EQ(ParseNote(c.text), c.note) << c.text;
}

TEST(ScoreParser, ErrorsNameTheLine) {
  const std::string head = "sample 1 kick kick\n";  // line 1
  const struct { std::string body; int line; const char* says; } cases[] = {
      {"tempo 125\n", 2, "unknown keyword"},
      {"sample 32 snare snare\n", 2, "1..31"},
      {"sample 2 snare drum\n", 2, "no instrument preset"},
      {"sample 1 snare snare\n", 2, "already"},
      {"sample 2 s snare 65\n", 2, "volume"},
      {"phrase p 4\n0 C-3 kick\n4 C-3 kick\nend\n", 4, "outside"},
      {"phrase p 4\n0 C-3 kick\n0 D-3 kick\nend\n", 4, "twice"},
      {"phrase p 4\n0-2 400\n1 C-3 kick\nend\n", 4, "twice"},
      {"phrase p 4\n0 H-3 kick\nend\n", 3, "neither"},
      {"phrase p 4\n0 C-3 kick 4000\nend\n", 3, "neither"},
      {"phrase p 4\n0 C-3 C-2\nend\n", 3, "two notes"},
      {"phrase p 4\n0 C-3 snare\nend\npattern a 4\n1 p\nend\norder a\n", 3, "no sample named"},
      {"phrase p 4\n0 C-3 kick\n", 2, "no 'end'"},
      {"end\n", 2, "without"},
      {"phrase p 4\nend\npattern a\n1 p*15\nend\norder a\n", 5, "fills 60 rows"},
      {"phrase p 4\n0 A-3 kick\nend\npattern a 4\n1 p+3\nend\norder a\n", 6, "leaves C-1..B-3"},
      {"pattern a 4\n1 q\nend\norder a\n", 3, "no phrase named"},
      {"pattern a 4\n5 _4\nend\norder a\n", 3, "channel"},
      {"pattern a 4\n1 _4\n1 _4\nend\norder a\n", 4, "given twice"},
      {"pattern a 4\nend\norder a b\n", 4, "no pattern named 'b'"},
      {"pattern a 4\nend\n", 1, "no 'order'"},
      {"phrase p 1\n0 C-3 kick 400\nend\npattern a 1\n1 p\n2 p\n3 p\n4 p\nend\norder a\n", 5,
       "no free effect"},
  };
  for (const auto& c : cases) {
    try {
      ParseScore(head + c.body);
      ADD_FAILURE() << "accepted:\n" << c.body;
    } catch (const ScoreError& e) {
      EXPECT_EQ(e.line(), c.line) << c.body << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

// ---- Module writer -----------------------------------------------------------

Sample Bytes(size_t n, int8_t first, uint8_t volume = 64) {
  Sample s;
  s.name = "s";
  s.volume = volume;
  for (size_t i = 0; i < n; ++i) s.data.push_back(static_cast<int8_t>(first + static_cast<int>(i)));
  return s;
}

uint16_t BigWord(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b.at(at) << 8 | b.at(at + 1));
}

TEST(ModuleWriter, HeaderPatternsAndSampleData) {
  Song song;
  song.title = "a title longer than twenty characters";
  song.samples[0] = Bytes(6, 1, 40);
  song.samples[0].name = "first";
  song.samples[2] = Bytes(8, -4);
  song.samples[2].loopStart = 2;
  song.samples[2].loopLength = 6;
  song.patterns.resize(2);
  song.patterns[1].rows[5][3] = Cell{19, 1, 0xE, 0x94};  // sample 19 (13h), C-1 (358h)
  song.patterns[0].rows[0][0] = Cell{0, 36, 0xF, 0x7D};  // B-3 (71h)
  song.order = {1, 0, 1};

  const std::vector<uint8_t> b = WriteModule(song);
  ASSERT_EQ(b.size(), 1084u + 2 * 1024 + 6 + 8);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 20), "a title longer than ");

  // Sample 1: name, length in words, finetune 0, volume, no loop (0, 1).
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[20])), "first");
  EXPECT_EQ(BigWord(b, 20 + 22), 3);
  EXPECT_EQ(b[20 + 24], 0);
  EXPECT_EQ(b[20 + 25], 40);
  EXPECT_EQ(BigWord(b, 20 + 26), 0);
  EXPECT_EQ(BigWord(b, 20 + 28), 1);
  // Sample 2 empty, sample 3 looped: start and length in words.
  EXPECT_EQ(BigWord(b, 50 + 22), 0);
  EXPECT_EQ(BigWord(b, 80 + 22), 4);
  EXPECT_EQ(BigWord(b, 80 + 26), 1);
  EXPECT_EQ(BigWord(b, 80 + 28), 3);

  EXPECT_EQ(b[950], 3);
  EXPECT_EQ(b[951], 0);
  EXPECT_EQ(b[952], 1);
  EXPECT_EQ(b[953], 0);
  EXPECT_EQ(b[954], 1);
  EXPECT_TRUE(std::all_of(b.begin() + 955, b.begin() + 1080, [](uint8_t v) { return v == 0; }));
  EXPECT_EQ(std::string(b.begin() + 1080, b.begin() + 1084), "M.K.");

  // Cells: pattern p, row r, channel c at 1084 + p*1024 + (r*4 + c)*4.
  const size_t c0 = 1084;
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + c0, b.begin() + c0 + 4),
            (std::vector<uint8_t>{0x00, 0x71, 0x0F, 0x7D}));
  const size_t c1 = 1084 + 1024 + (5 * 4 + 3) * 4;
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + c1, b.begin() + c1 + 4),
            (std::vector<uint8_t>{0x13, 0x58, 0x3E, 0x94}));

  // Sample data right after the patterns, in sample order, no gaps.
  const size_t data = 1084 + 2 * 1024;
  EXPECT_EQ(b[data], 1);
  EXPECT_EQ(b[data + 5], 6);
  EXPECT_EQ(static_cast<int8_t>(b[data + 6]), -4);
  EXPECT_EQ(static_cast<int8_t>(b[data + 13]), 3);
}

TEST(ModuleWriter, RefusesWhatPlayersCannotRead) {
  auto base = [] {
    Song s;
    s.patterns.resize(1);
    s.order = {0};
    return s;
  };
  const struct { const char* what; std::function<void(Song&)> spoil; } cases[] = {
      {"odd length", [](Song& s) { s.samples[0] = Bytes(5, 0); }},
      {"more than", [](Song& s) { s.samples[0] = Bytes(64002, 0); }},
      {"past the end", [](Song& s) {
         s.samples[0] = Bytes(8, 0);
         s.samples[0].loopStart = 4;
         s.samples[0].loopLength = 6;
       }},
      {"2 bytes or less", [](Song& s) {
         s.samples[0] = Bytes(8, 0);
         s.samples[0].loopLength = 2;
       }},
      {"not in the order list", [](Song& s) { s.patterns.resize(2); }},
      {"names pattern", [](Song& s) { s.order = {1}; }},
      {"1 to 128", [](Song& s) { s.order.assign(129, 0); }},
      {"out of range", [](Song& s) { s.patterns[0].rows[0][0].sample = 32; }},
  };
  EXPECT_NO_THROW(WriteModule(base()));
  for (const auto& c : cases) {
    Song s = base();
    c.spoil(s);
    try {
      WriteModule(s);
      ADD_FAILURE() << c.what;
    } catch (const ModuleError& e) {
      EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
    }
  }
}

// ---- Instruments ---------------------------------------------------------------

double Mean(const std::vector<int8_t>& d, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += d[i];
  return sum / static_cast<double>(to - from);
}

TEST(Synthesis, EveryPresetIsAUsableSample) {
  size_t total = 0;
  for (const Preset& p : Presets()) {
    SCOPED_TRACE(std::string(p.name));
    const Sample s = Synthesize(p.name);
    const auto& d = s.data;
    total += d.size();
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d.size() % 2, 0u);
    EXPECT_LE(d.size(), kMaxSampleBytes);
    EXPECT_GT(s.homeRate, 4000.0);

    // Uses the range without clipping into -128.
    int peak = 0;
    for (int8_t v : d) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GE(peak, 100);
    EXPECT_LE(peak, 127);
    EXPECT_EQ(std::count(d.begin(), d.end(), int8_t{-128}), 0);

    if (s.loopLength == 0) {
      EXPECT_LT(std::abs(Mean(d, 0, d.size())), 0.5);
      // Starts and ends on silence: no click when the voice starts or runs out.
      EXPECT_EQ(d[0], 0);
      EXPECT_LE(std::abs(d.back()), 1);
      continue;
    }
    const size_t start = s.loopStart, len = s.loopLength;
    ASSERT_EQ(start + len, d.size());
    ASSERT_GE(start, 2u);
    EXPECT_LT(std::abs(Mean(d, start, start + len)), 0.5);
    // Periodic from before the loop start, so the loop joins cleanly in
    // players that loop from the start and in those that start a byte early.
    for (size_t i = start - 2; i < start; ++i) EXPECT_EQ(d[i], d[i + len]) << i;
    // The seam is no larger a step than the loop takes anywhere else.
    int largest = 0;
    for (size_t i = start + 1; i < d.size(); ++i) largest = std::max(largest, std::abs(d[i] - d[i - 1]));
    EXPECT_LE(std::abs(d[start] - d.back()), largest);
  }
  EXPECT_LE(total, 400u * 1024u);
}

TEST(Synthesis, SameNameSameBytes) {
  for (const Preset& p : Presets()) {
    EXPECT_EQ(Synthesize(p.name).data, Synthesize(p.name).data) << p.name;
  }
  EXPECT_THROW(Synthesize("tuba"), std::invalid_argument);
}

// A looped tone's loop holds whole cycles of its pitch: the loop, repeated,
// correlates with itself shifted by the cycle length it was made with.
TEST(Synthesis, TonesRepeatEveryCycle) {
  const struct { const char* name; size_t cycle; } cases[] = {
      {"bass", 128}, {"square", 32}, {"lead", 32}, {"strings", 64},
      {"padmin", 640}, {"padmaj", 256}};  // whole chords repeat where all their tones meet
  for (const auto& c : cases) {
    const Sample s = Synthesize(c.name);
    ASSERT_EQ(s.loopLength % c.cycle, 0u) << c.name;
    double same = 0, energy = 0;
    for (size_t i = 0; i < s.loopLength; ++i) {
      const double a = s.data[s.loopStart + i];
      const double b = s.data[s.loopStart + (i + c.cycle) % s.loopLength];
      same += a * b;
      energy += a * a;
    }
    EXPECT_GT(same / energy, 0.8) << c.name;
  }
}

// ---- The show's score ------------------------------------------------------------

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const std::string kScorePath = std::string(VEXOR_SOURCE_DIR) + "/assets/music/vexor.score";

// Plays the order through as the show's player counts time: speed and tempo
// from Fxx, a break leaves the pattern after its row.
double SongSeconds(const Song& song) {
  int speed = 6, tempo = 125;
  double seconds = 0;
  for (uint8_t p : song.order) {
    for (const auto& row : song.patterns[p].rows) {
      bool leave = false;
      for (const Cell& c : row) {
        if (c.effect == 0xF && c.param != 0) (c.param < 0x20 ? speed : tempo) = c.param;
        if (c.effect == 0xD || c.effect == 0xB) leave = true;
      }
      seconds += speed * 2.5 / tempo;
      if (leave) break;
    }
  }
  return seconds;
}

TEST(ShowScore, CompilesToAModuleTheShowCanPlay) {
  const Score score = ParseScore(ReadText(kScorePath));
  EXPECT_TRUE(score.warnings.empty()) << score.warnings.front();
  const Song song = Compose(score);
  const std::vector<uint8_t> bytes = WriteModule(song);
  EXPECT_EQ(bytes, WriteModule(Compose(ParseScore(ReadText(kScorePath)))));
  EXPECT_EQ(std::string(bytes.begin() + 1080, bytes.begin() + 1084), "M.K.");

  const double seconds = SongSeconds(song);
  EXPECT_GT(seconds, 140.0);
  EXPECT_LT(seconds, 165.0);

  // Keeps to what the show's player plays alike with other players.
  for (size_t p = 0; p < song.patterns.size(); ++p) {
    for (int r = 0; r < kRows; ++r) {
      for (int ch = 0; ch < kChannels; ++ch) {
        const Cell& c = song.patterns[p].rows[r][ch];
        SCOPED_TRACE("pattern " + std::to_string(p) + " row " + std::to_string(r) +
                     " channel " + std::to_string(ch + 1));
        const int x = c.param >> 4;
        EXPECT_NE(c.effect, 0x8);
        EXPECT_NE(c.effect, 0xB);
        if (c.effect == 0xD) {
          EXPECT_EQ(c.param, 0);
        }
        if (c.effect == 0xE) {
          EXPECT_TRUE(x == 1 || x == 2 || x == 9 || x == 0xA || x == 0xB || x == 0xC || x == 0xD)
              << "E" << x;
          if (x >= 0xC) {
            EXPECT_NE(c.param & 0xF, 0);  // EC0 and ED0 lose the note
          }
        }
        if (c.effect == 0xA || c.effect == 0x5 || c.effect == 0x6) {
          EXPECT_TRUE(x == 0 || (c.param & 0xF) == 0) << "slide both ways at once";
        }
        if (c.effect == 0xC) {
          EXPECT_LE(c.param, 64);
        }
        // The player starts a sample offset without testing the sample's end.
        if (c.effect == 0x9) {
          ASSERT_NE(c.sample, 0);
          EXPECT_LT(c.param * 256u, song.samples[c.sample - 1].data.size());
        }
        if (c.sample != 0) {
          EXPECT_FALSE(song.samples[c.sample - 1].data.empty());
          // Without a note the show's player ramps the voice up from silence.
          EXPECT_NE(c.note, 0) << "a sample number without a note";
        }
      }
    }
  }
}

// Follows each channel's pitch through the song and reports the places where
// a slide or vibrato leaves a held note off its pitch: a tone portamento
// that stops before its note, or a vibrato that ends without a new note (the
// show's player leaves the pitch where the vibrato last put it). `ticks` is
// how many ticks of a row move the pitch: all of them in the show's player,
// all but the first in the classic trackers.
std::vector<std::string> PitchFaults(const Song& song, int (*ticks)(int speed)) {
  std::vector<std::string> faults;
  struct Channel {
    int period = 0, target = 0, portaSpeed = 0;
    bool porta = false, vibrato = false;
  };
  std::array<Channel, kChannels> ch{};
  int speed = 6;
  for (size_t pos = 0; pos < song.order.size(); ++pos) {
    const Pattern& pattern = song.patterns[song.order[pos]];
    for (int r = 0; r < kRows; ++r) {
      const auto& row = pattern.rows[r];
      bool leave = false;
      for (const Cell& c : row) {
        if (c.effect == 0xF && c.param != 0 && c.param < 0x20) speed = c.param;
        if (c.effect == 0xD) leave = true;
      }
      for (int i = 0; i < kChannels; ++i) {
        const Cell& c = row[i];
        Channel& s = ch[i];
        const std::string where = "position " + std::to_string(pos) + " row " +
                                  std::to_string(r) + " channel " + std::to_string(i + 1);
        const bool porta = c.effect == 3 || c.effect == 5;
        const bool vibrato = c.effect == 4 || c.effect == 6;
        if (c.note != 0 && !porta) {
          s.period = kNotePeriods[c.note - 1];
          s.target = 0;
        } else if (c.note == 0) {
          if (s.porta && !porta && s.period != s.target) {
            faults.push_back(where + ": tone portamento stopped at " + std::to_string(s.period) +
                             ", short of " + std::to_string(s.target));
          }
          if (s.vibrato && !vibrato) faults.push_back(where + ": vibrato ends on a held note");
        }
        if (c.effect == 0 && c.param != 0 && speed % 3 != 0) {
          faults.push_back(where + ": arpeggio at a speed that is no multiple of 3");
        }
        if (porta) {
          if (c.note != 0) s.target = kNotePeriods[c.note - 1];
          if (c.effect == 3 && c.param != 0) s.portaSpeed = c.param;
          const int step = s.portaSpeed * ticks(speed);
          s.period = s.period > s.target ? std::max(s.target, s.period - step)
                                         : std::min(s.target, s.period + step);
        }
        if (c.effect == 1) s.period = std::max(113, s.period - c.param * ticks(speed));
        if (c.effect == 2) s.period = std::min(856, s.period + c.param * ticks(speed));
        s.porta = porta;
        s.vibrato = vibrato;
      }
      if (leave) break;
    }
  }
  return faults;
}

TEST(ShowScore, SlidesAndVibratoEndOnTheNote) {
  const Song song = ParseScore(ReadText(kScorePath)).song;
  const struct { const char* player; int (*ticks)(int); } players[] = {
      {"the show's player", [](int speed) { return speed; }},
      {"classic trackers", [](int speed) { return speed - 1; }}};
  for (const auto& p : players) {
    for (const std::string& fault : PitchFaults(song, p.ticks)) ADD_FAILURE() << p.player << ": " << fault;
  }

  // The check itself finds a slide too slow for its row and a dangling vibrato.
  Song bad;
  bad.patterns.resize(1);
  bad.order = {0};
  bad.patterns[0].rows[0][0] = Cell{1, 13, 0, 0};     // C-2 (428)
  bad.patterns[0].rows[1][0] = Cell{0, 25, 3, 0x10};  // slide to C-3 (214), 16 a tick
  bad.patterns[0].rows[2][0] = Cell{0, 0, 0xA, 0x01};
  bad.patterns[0].rows[0][1] = Cell{1, 13, 4, 0x44};
  bad.patterns[0].rows[1][1] = Cell{0, 0, 0xC, 0x20};
  const auto faults = PitchFaults(bad, [](int speed) { return speed; });
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_NE(faults[0].find("row 1 channel 2: vibrato"), std::string::npos) << faults[0];
  EXPECT_NE(faults[1].find("row 2 channel 1: tone portamento stopped at 332, short of 214"),
            std::string::npos) << faults[1];
}

// Other players read the module too (openmpt123 comes with scripts/setup).
TEST(ShowScore, OpenMptReadsTheModule) {
  if (std::system("openmpt123 --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openmpt123";
  const std::string path = testing::TempDir() + "vexor_modcompose_test.mod";
  const auto bytes = WriteModule(Compose(ParseScore(ReadText(kScorePath))));
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const std::string command = "openmpt123 --info '" + path + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  std::remove(path.c_str());
  EXPECT_NE(out.find("M.K."), std::string::npos) << out;
  EXPECT_NE(out.find("Channels...: 4"), std::string::npos) << out;
  const size_t d = out.find("Duration...: ");
  ASSERT_NE(d, std::string::npos) << out;
  const int minutes = std::stoi(out.substr(d + 13, 2));
  const int secs = std::stoi(out.substr(d + 16, 2));
  EXPECT_GE(minutes * 60 + secs, 140) << out;
  EXPECT_LE(minutes * 60 + secs, 165) << out;
}

}  // namespace
}  // namespace modcompose

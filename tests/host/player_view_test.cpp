// The player view of --mod: the host's reading of the module file, the song's
// length worked out from its patterns (checked against the emulated player),
// the view's model while a module plays, and the picture drawn from it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "host/mod/mod_file.h"
#include "host/mod/player_view.h"
#include "host/mod/song_timeline.h"
#include "host/mod/view_drawing.h"
#include "music/module_player.h"
#include "music/music_fixture.h"

namespace {

using host::ModCell;
using host::ModFile;
using music_test::ModuleBuilder;
namespace L = host::view_layout;
namespace C = host::view_colour;

// ---- The module file ---------------------------------------------------------

std::vector<uint8_t> Named(ModuleBuilder m, const std::string& title, int sample, const std::string& name) {
  std::vector<uint8_t> bytes = m.Bytes();
  std::copy(title.begin(), title.end(), bytes.begin());
  std::copy(name.begin(), name.end(), bytes.begin() + 20 + 30 * (sample - 1));
  return bytes;
}

TEST(ModFileTest, ReadsTitleSamplesOrdersAndCells) {
  ModuleBuilder m = ModuleBuilder::WithTwoSamples();
  m.songLength = 3;
  m.orders = {0, 2, 1};
  m.Cell(2, 63, 3, 0x1F, 0x3AB, 0xC, 0x40);  // sample number across both nibbles, 12-bit period
  m.Cell(1, 5, 0, 2, 428, 0xF, 0x03);
  const std::optional<ModFile> mod = host::ParseModFile(Named(m, "my song\x01", 2, "bass \x7F"));
  ASSERT_TRUE(mod);
  EXPECT_EQ(mod->title, "my song");
  EXPECT_EQ(mod->samples[1].name, "bass") << "unprintable bytes become blanks, trailing blanks go";
  EXPECT_EQ(mod->samples[0].lengthBytes, 1000u);
  EXPECT_EQ(mod->samples[0].volume, 48);
  EXPECT_EQ(mod->channels, 4);
  EXPECT_EQ(mod->songLength, 3);
  EXPECT_EQ(mod->orders[1], 2);
  ASSERT_EQ(mod->patterns.size(), 3u);
  EXPECT_EQ(mod->Cell(2, 63, 3), (ModCell{0x3AB, 0x1F, 0xC, 0x40}));
  EXPECT_EQ(mod->Cell(1, 5, 0), (ModCell{428, 2, 0xF, 0x03}));
  EXPECT_EQ(mod->Cell(7, 0, 0), ModCell{}) << "outside the file's patterns: an empty cell";
  EXPECT_EQ(mod->Cell(0, 0, 4), ModCell{});
}

TEST(ModFileTest, ChannelsFromTheSignatureAndRefusals) {
  const struct {
    std::string signature;
    int channels;  // 0: refused
  } cases[] = {{"M.K.", 4}, {"6CHN", 6}, {"8CHN", 8}, {"FLT4", 4}, {"OCTA", 8}, {"M.K!", 0}, {"    ", 0}};
  for (const auto& c : cases) {
    ModuleBuilder m = ModuleBuilder::WithTwoSamples();
    m.signature = c.signature;
    m.channels = c.channels ? c.channels : 4;
    m.patterns.clear();
    m.Cell(0, 0, 0, 1, 428, 0, 0);
    const auto mod = host::ParseModFile(m.Bytes());
    EXPECT_EQ(mod ? mod->channels : 0, c.channels) << c.signature;
  }
  std::vector<uint8_t> cut = ModuleBuilder::WithTwoSamples().Bytes();
  cut.resize(1084 + 1023);  // the pattern ends one byte early
  EXPECT_FALSE(host::ParseModFile(cut));
  EXPECT_FALSE(host::ParseModFile(std::vector<uint8_t>(1083, 0)));
}

TEST(ModFileTest, NoteNamesAndCellText) {
  EXPECT_EQ(host::NoteName(856), "C-1");
  EXPECT_EQ(host::NoteName(428), "C-2");
  EXPECT_EQ(host::NoteName(430), "C-2") << "the nearest note";
  EXPECT_EQ(host::NoteName(240), "A#2");
  EXPECT_EQ(host::NoteName(120), "A#3");
  EXPECT_EQ(host::NoteName(113), "B-3");
  EXPECT_EQ(host::NoteName(0), "...");
  const ModCell cell{428, 1, 0xA, 0x0F};
  EXPECT_EQ(host::CellText(cell, 4), "C-2 01 A0F");
  EXPECT_EQ(host::CellText(cell, 8), "C-201A0F");
  EXPECT_EQ(host::CellText(ModCell{}, 6), "... .. ...");
  EXPECT_EQ(host::CellText(ModCell{0, 0, 0, 0x37}, 4), "... .. 037") << "arpeggio 037 is an effect";
  EXPECT_EQ(host::ClockText(0), "0:00");
  EXPECT_EQ(host::ClockText(133.9), "2:13");
}

// Damaged files: whatever is read from them stays inside the file, the song
// length ends, and the view draws any position the player might report.
TEST(ModFileTest, DamagedFilesAreReadDrawnAndTimedSafely) {
  ModuleBuilder m = ModuleBuilder::WithTwoSamples();
  m.songLength = 2;
  m.orders = {0, 1};
  m.Cell(1, 3, 2, 1, 428, 0xB, 0x00);
  const std::vector<uint8_t> good = m.Bytes();
  uint32_t seed = 7;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  int parsed = 0;
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<uint8_t> bytes = good;
    if (trial % 4 == 0) bytes.resize(1084 + next() % (bytes.size() - 1084));
    for (int n = 0; n < 12; ++n) {
      // Where it matters: the pattern data (commands, jumps), the orders
      // (now and then past the patterns there are) and the song length.
      const auto value = static_cast<uint8_t>(next() >> 24);
      if (n % 3 == 0) bytes[1084 + next() % (bytes.size() - 1084)] = value;
      if (n % 3 == 1) bytes[952 + next() % 128] = value % 3;
      if (n % 3 == 2) bytes[next() % 952] = value;
    }
    const std::optional<ModFile> mod = host::ParseModFile(bytes);
    if (!mod) continue;
    ++parsed;
    const double seconds = host::SongSeconds(*mod);
    EXPECT_GT(seconds, 0);
    EXPECT_LE(seconds, music::kLongestSongSeconds);
    host::PlayerViewModel model;
    model.started = true;
    model.order = static_cast<int>(next() % 128);
    model.pattern = static_cast<int>(next() % 256);
    model.row = static_cast<int>(next() % 64);
    model.voices.resize(mod->channels);
    host::RgbImage picture;
    host::DrawPlayerView(model, *mod, 1, picture);
  }
  EXPECT_GT(parsed, 50) << "the damage left too few files to read";
}

// ---- The song's length ---------------------------------------------------------

class SongLengthTest : public music_test::MusicTest {
 protected:
  struct RowRead {
    int order, row;
    double seconds;
  };
  static void OnRow(void* self, uint8_t order, uint8_t, uint8_t row) {
    static_cast<std::vector<RowRead>*>(self)->push_back({order, row, pc::Machine::Current().Seconds()});
  }
  // Seconds from the first row read to the one that went back, as the
  // emulated player plays it.
  double PlayedSeconds(const ModuleBuilder& m) {
    PowerOn();
    WriteModule(m, "play.mod");
    std::vector<RowRead> rows;
    music::AddRowObserver(&OnRow, &rows);
    EXPECT_EQ(music::PlayModule("play.mod", 0), 0);
    music::RemoveRowObserver(&OnRow, &rows);
    if (rows.size() < 2) return 0;
    return rows.back().seconds - rows.front().seconds;
  }
};

TEST_F(SongLengthTest, AgreesWithThePlayer) {
  const struct {
    const char* what;
    std::function<void(ModuleBuilder&)> edit;
    double seconds;
  } cases[] = {
      {"two plain patterns", [](ModuleBuilder&) {}, 128 * 0.12},
      {"speed 3", [](ModuleBuilder& m) { m.Cell(0, 0, 3, 0, 0, 0xF, 0x03); }, 128 * 0.06},
      {"tempo 150 from the start", [](ModuleBuilder& m) { m.Cell(0, 0, 2, 0, 0, 0xF, 150); }, 128 * 0.1},
      {"tempo 50 on the second pattern", [](ModuleBuilder& m) { m.Cell(1, 0, 2, 0, 0, 0xF, 50); },
       64 * 0.12 + 64 * 0.3},
      {"a break to row 16", [](ModuleBuilder& m) { m.Cell(0, 7, 1, 0, 0, 0xD, 16); }, (8 + 48) * 0.12},
      {"a jump back from row 20", [](ModuleBuilder& m) { m.Cell(1, 20, 0, 0, 0, 0xB, 0); }, (64 + 21) * 0.12},
      {"a row delayed by 3", [](ModuleBuilder& m) { m.Cell(0, 1, 0, 0, 0, 0xE, 0xE3); }, (128 + 3) * 0.12},
      {"a break and a jump on one row", [](ModuleBuilder& m) {
         m.Cell(1, 4, 0, 0, 0, 0xB, 1);
         m.Cell(1, 4, 1, 0, 0, 0xD, 2);
       }, (64 + 5) * 0.12},
  };
  for (const auto& c : cases) {
    ModuleBuilder m = ModuleBuilder::WithTwoSamples();
    m.songLength = 2;
    m.orders = {0, 1};
    m.Cell(1, 0, 0, 1, 428, 0, 0);
    c.edit(m);
    const std::optional<ModFile> mod = host::ParseModFile(m.Bytes());
    ASSERT_TRUE(mod) << c.what;
    EXPECT_NEAR(host::SongSeconds(*mod), c.seconds, 1e-9) << c.what;
    // The player's ticks are whole timer periods: within one tick.
    EXPECT_NEAR(PlayedSeconds(m), c.seconds, 0.021) << c.what;
  }
}

// ---- The model while a module plays --------------------------------------------

// Passes the machine's retraces to the view and ends the run at a chosen time.
struct ViewSink : pc::HostSink {
  host::PlayerView* view = nullptr;
  double stopAt = 0;
  std::function<void()> eachFrame;  // after the view has taken the retrace
  void OnRetrace(const pc::Frame&, uint64_t, double seconds) override {
    view->OnRetrace(seconds);
    if (eachFrame) eachFrame();
    if (seconds >= stopAt) throw pc::HostQuit{};
  }
};

class PlayerViewTest : public music_test::MusicTest {
 protected:
  // Channel 0 plays a loud looped square on every row, channel 1 a short
  // sample now and then, channel 2 stays silent, channel 3 sets speed 3.
  static ModuleBuilder Song(int channels = 4) {
    ModuleBuilder m;
    m.channels = channels;
    m.signature = channels == 8 ? "8CHN" : "M.K.";
    m.samples[0].data.resize(64);
    for (size_t i = 0; i < 64; ++i) m.samples[0].data[i] = i < 32 ? 100 : -100;
    m.samples[0].repeatStart = 0;
    m.samples[0].repeatLength = 64;
    m.samples[1].data.assign(200, 30);
    m.songLength = 2;
    m.orders = {0, 1};
    for (int p = 0; p < 2; ++p)
      for (int row = 0; row < 64; ++row) m.Cell(p, row, 0, 1, row % 2 ? 214 : 428, 0, 0);
    for (int row = 0; row < 64; row += 16) m.Cell(0, row, 1, 2, 320, 0, 0);
    m.Cell(0, 0, 3, 0, 0, 0xF, 0x03);
    return m;
  }

  // Plays the song on a machine with the view attached until `seconds`.
  void PlayUntil(host::PlayerView& view, const ModuleBuilder& m, double seconds) {
    WriteModule(m, "play.mod");
    pc::MachineConfig config;
    config.dataDir = dir / "data";
    sink.view = &view;
    sink.stopAt = seconds;
    bind.reset();
    machine = std::make_unique<pc::Machine>(config, &sink);
    bind = std::make_unique<pc::Machine::Bind>(*machine);
    view.Attach(machine.get());
    music::AddRowObserver(&LastRow, &last);
    EXPECT_THROW(music::PlayModule("play.mod", 0), pc::HostQuit);
    music::RemoveRowObserver(&LastRow, &last);
    view.Attach(nullptr);
  }

  struct Position {
    int order = -1, pattern = -1, row = -1;
  };
  static void LastRow(void* self, uint8_t order, uint8_t pattern, uint8_t row) {
    *static_cast<Position*>(self) = {order, pattern, row};
  }

  ViewSink sink;
  Position last;
};

TEST_F(PlayerViewTest, FollowsTheRowsTheVoicesAndTheTime) {
  const ModuleBuilder m = Song();
  auto mod = host::ParseModFile(m.Bytes());
  ASSERT_TRUE(mod);
  host::PlayerView view(*mod, host::SongSeconds(*mod));
  PlayUntil(view, m, 5.0);
  const host::PlayerViewModel& model = view.model();
  ASSERT_TRUE(model.started);
  EXPECT_EQ(model.order, last.order);
  EXPECT_EQ(model.pattern, last.pattern);
  EXPECT_EQ(model.row, last.row);
  EXPECT_EQ(model.speed, 3);
  EXPECT_EQ(model.tempo, 125);
  EXPECT_EQ(model.cardVoices, 14);
  EXPECT_NEAR(model.cardRate, 44100, 1);
  EXPECT_NEAR(model.total, 128 * 0.06, 1e-9);
  // Rows at 60 ms: the row playing tells the time since the first.
  const int rowsPlayed = last.order * 64 + last.row;
  EXPECT_NEAR(model.elapsed, rowsPlayed * 0.06, 0.075);
  ASSERT_EQ(model.voices.size(), 4u);
  EXPECT_EQ(model.voices[0].sample, 1);
  EXPECT_GT(model.voices[0].level, 0.5f) << "the loud square";
  const auto [low, high] = std::minmax_element(model.voices[0].wave.begin(), model.voices[0].wave.end());
  EXPECT_LT(*low, -0.1f);
  EXPECT_GT(*high, 0.1f);
  EXPECT_EQ(model.voices[2].sample, 0);
  EXPECT_EQ(model.voices[2].level, 0.0f) << "a channel that never played";
  for (float s : model.voices[2].wave) ASSERT_EQ(s, 0.0f);
}

TEST_F(PlayerViewTest, LooksBackAFewFramesForASoundThatLags) {
  const ModuleBuilder m = Song();
  host::PlayerView view(*host::ParseModFile(m.Bytes()), 10);
  PlayUntil(view, m, 2.0);
  const double now = view.model().elapsed;
  EXPECT_EQ(view.ModelAt(0).elapsed, now);
  EXPECT_NEAR(view.ModelAt(5).elapsed, now - 5 / pc::kFramesPerSecond, 1e-6);
  EXPECT_EQ(view.ModelAt(100).elapsed, view.ModelAt(host::kViewHistory - 1).elapsed) << "as far as it goes";
  EXPECT_LT(view.ModelAt(7).row, view.model().row) << "rows of 60 ms: seven frames back is an earlier row";
  host::RgbImage expected;
  host::DrawPlayerView(view.ModelAt(5), view.mod(), 1, expected);
  EXPECT_TRUE(view.Draw(1, 5).rgb == expected.rgb);
  host::DrawPlayerView(view.model(), view.mod(), 1, expected);
  EXPECT_TRUE(view.Draw(1).rgb == expected.rgb);
}

TEST_F(PlayerViewTest, AnotherRunStartsTheSongAgain) {
  const ModuleBuilder m = Song();
  host::PlayerView view(*host::ParseModFile(m.Bytes()), 10);
  PlayUntil(view, m, 3.0);
  const int laterRow = view.model().order * 64 + view.model().row;
  PlayUntil(view, m, 1.0);
  EXPECT_LT(view.model().order * 64 + view.model().row, laterRow);
  EXPECT_EQ(view.model().total, 10);
}

// ---- The picture -----------------------------------------------------------------

// The view draws again only the parts whose content changed. At every frame
// of a run, at each scale and looking back as a lagging window does, its
// picture is exactly a whole drawing of the same model; and a display that
// takes only what LastChange names holds that picture too.
TEST_F(PlayerViewTest, DrawingOnlyWhatChangedGivesTheWholePicture) {
  struct Look {
    int scale;
    std::vector<int> framesBack;  // frame n looks back framesBack[n % size]
  };
  const struct {
    int channels;
    double seconds;  // 4 channels: into the second pattern
    std::vector<Look> looks;  // in this order every frame
  } runs[] = {
      {4, 4.2, {{1, {0}}, {2, {5, 0}}, {3, {3, 4, 5, 4, 4, 3}}}},
      {8, 1.5, {{1, {7, 0, 2}}, {2, {0}}}},
  };
  for (const auto& run : runs) {
    const ModuleBuilder m = Song(run.channels);
    host::PlayerView view(*host::ParseModFile(m.Bytes()), 7.68);
    struct Display {
      uint64_t number = 0;
      host::RgbImage held;
    };
    std::map<int, Display> displays;  // one per scale
    host::RgbImage whole;
    int frame = 0, mismatches = 0;
    sink.eachFrame = [&] {
      // Paused for a while: the pattern shows it.
      if (frame == 90) view.SetPaused(true);
      if (frame == 100) view.SetPaused(false);
      for (const Look& look : run.looks) {
        const int back = look.framesBack[frame % look.framesBack.size()];
        const host::RgbImage& picture = view.Draw(look.scale, back);
        host::DrawPlayerView(view.ModelAt(back), view.mod(), look.scale, whole);
        const host::DrawnChange& change = view.LastChange();
        Display& d = displays[look.scale];
        if (change.after != d.number) {
          if (d.number != 0 && change.before == d.number) {
            for (const host::PixelRect& r : change.rects)
              for (int y = r.y; y < r.y + r.h; ++y)
                std::copy_n(picture.Row(y) + r.x * 3, r.w * 3, d.held.Row(y) + r.x * 3);
          } else {
            d.held = picture;
          }
          d.number = change.after;
        }
        if (picture.rgb != whole.rgb || d.held.rgb != whole.rgb) {
          ADD_FAILURE() << run.channels << " channels, frame " << frame << ", scale " << look.scale << ", "
                        << back << " back: " << (picture.rgb != whole.rgb ? "the picture" : "the display")
                        << " differs from a whole drawing";
          if (++mismatches == 3) throw pc::HostQuit{};
        }
      }
      ++frame;
    };
    PlayUntil(view, m, run.seconds);
    sink.eachFrame = nullptr;
    EXPECT_GT(frame, 60) << "the run was cut short";
  }
}

// What a frame of a playing song changes is a small part of the picture: the
// scopes, now and then a line; the rest is left as it is.
TEST_F(PlayerViewTest, ChangesOfAFrameAreSmall) {
  const ModuleBuilder m = Song();
  host::PlayerView view(*host::ParseModFile(m.Bytes()), 7.68);
  int64_t changedPixels = 0, frames = 0;
  sink.eachFrame = [&] {
    view.Draw(2);
    const host::DrawnChange& change = view.LastChange();
    if (frames++ == 0) return;  // the first drawing is whole
    EXPECT_NE(change.after, 0u);
    for (const host::PixelRect& r : change.rects) changedPixels += int64_t{r.w} * r.h;
  };
  PlayUntil(view, m, 2.0);
  sink.eachFrame = nullptr;
  const int64_t wholePixels = 960 * 720;
  EXPECT_LT(changedPixels / (frames - 1), wholePixels / 5) << "on average";
}

uint32_t PixelAt(const host::RgbImage& image, int x, int y) {
  const uint8_t* p = image.Row(y) + x * 3;
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

// How many pixels of a colour lie in a rectangle of units.
int Count(const host::RgbImage& image, int scale, int x, int y, int w, int h, uint32_t colour) {
  int n = 0;
  for (int py = y * scale; py < (y + h) * scale; ++py)
    for (int px = x * scale; px < (x + w) * scale; ++px) n += PixelAt(image, px, py) == colour;
  return n;
}

// Scope boxes across the scope band: runs of the scope's background.
int ScopeBoxes(const host::RgbImage& image, int scale) {
  int boxes = 0;
  bool inside = false;
  const int y = (L::kScopeTop + L::kScopeHeight - 2) * scale;  // below the meter
  for (int x = 0; x < image.width; ++x) {
    const bool scope = PixelAt(image, x, y) == C::kScopeBackground;
    boxes += scope && !inside;
    inside = scope;
  }
  return boxes;
}

TEST_F(PlayerViewTest, PictureHighlightsThePlayingRowAndShowsEveryVoice) {
  for (int channels : {4, 8}) {
    const ModuleBuilder m = Song(channels);
    host::PlayerView view(*host::ParseModFile(m.Bytes()), 7.68);
    PlayUntil(view, m, 2.0);
    for (int scale : {1, 2}) {
      const host::RgbImage& picture = view.Draw(scale);
      ASSERT_EQ(picture.width, 480 * scale);
      ASSERT_EQ(picture.height, 360 * scale);
      EXPECT_EQ(ScopeBoxes(picture, scale), channels);
      // The band of the playing row, the panel's colour above and below it.
      const int bandTop = L::kPlayingRowTop;
      EXPECT_EQ(PixelAt(picture, (L::kMargin + 1) * scale, bandTop * scale), C::kPlayingRow);
      EXPECT_EQ(PixelAt(picture, (L::kMargin + 1) * scale, (bandTop + L::kLineHeight) * scale), C::kPanel);
      EXPECT_EQ(PixelAt(picture, (L::kMargin + 1) * scale, (bandTop - 1) * scale), C::kPanel);
      // In the band: the row number in the accent colour and channel 0's note.
      EXPECT_GT(Count(picture, scale, L::kMargin, bandTop, 20, L::kLineHeight, C::kAccent), 10 * scale * scale);
      const int ch0 = host::ChannelLeft(channels, 0);
      EXPECT_GT(Count(picture, scale, ch0, bandTop, host::ChannelWidth(channels), L::kLineHeight, C::kNote), 20);
      // Channel 0's scope swings; channel 2's is a flat line.
      const int scopeTop = L::kScopeTop + 12, scopeHeight = L::kScopeHeight - 18;
      auto waveRows = [&](int c) {
        int rows = 0;
        const int x = host::ChannelLeft(channels, c) + 2;
        for (int y = scopeTop * scale; y < (scopeTop + scopeHeight) * scale; ++y) {
          int n = 0;
          for (int px = x * scale; px < (x + host::ChannelWidth(channels) - 4) * scale; ++px)
            n += PixelAt(picture, px, y) == C::kScopeWave;
          rows += n > 0;
        }
        return rows;
      };
      EXPECT_GT(waveRows(0), 10 * scale) << channels << " channels";
      EXPECT_EQ(waveRows(2), 1) << channels << " channels";
    }
  }
}

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
  return h;
}

TEST_F(PlayerViewTest, DrawingAModelGivesThisPicture) {
  // A model made by hand, so that only the drawing decides the picture.
  const auto mod = host::ParseModFile(Named(Song(), "golden song", 1, "square lead"));
  ASSERT_TRUE(mod);
  host::PlayerViewModel model;
  model.started = true;
  model.order = 1;
  model.pattern = 1;
  model.row = 33;
  model.speed = 3;
  model.tempo = 140;
  model.elapsed = 65.5;
  model.total = 200;
  model.cardVoices = 14;
  model.cardRate = 44100;
  model.voices.resize(4);
  for (int c = 0; c < 4; ++c) {
    host::VoiceView& v = model.voices[c];
    v.sample = c == 2 ? 0 : c + 1;
    v.level = 0.3f * static_cast<float>(c);
    v.wave.resize(host::kScopeFrames);
    for (int i = 0; i < host::kScopeFrames; ++i)
      v.wave[i] = static_cast<float>(c == 2 ? 0 : c * (std::abs((i * (c + 1)) % 128 - 64) - 32)) / 400.0f;  // triangles
  }
  host::RgbImage picture;
  host::DrawPlayerView(model, *mod, 1, picture);
  EXPECT_EQ(Fnv1a(picture.rgb), 0xCA4CC6885E19313Eull) << "the view at scale 1";
  model.paused = true;
  host::DrawPlayerView(model, *mod, 2, picture);
  EXPECT_EQ(Fnv1a(picture.rgb), 0x399637EE6E81CF93ull) << "paused, at scale 2";
}

}  // namespace

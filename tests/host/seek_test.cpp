// Starting and stopping part-way: a run started at a point (fast-forwarded
// muted from power-on) hands out exactly the frames, numbers and audio
// samples a whole run has there; the map of a run finds scenes and ends.
#include "host/run/seek.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

#include "host/options.h"
#include "host/outputs/outputs.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

// A front end that keeps what it hands to the outputs: frame hashes by
// number, and the audio.
class Recorder : public host::FrontEnd {
 public:
  explicit Recorder(host::Outputs& outputs) : FrontEnd(outputs) {}
  void OnRetrace(const pc::Frame& frame, uint64_t frameNumber, double seconds) override {
    FrontEnd::OnRetrace(frame, frameNumber, seconds);  // ends the run at the span's end
    frames[frameNumber] = test::RecordingSink::Hash(frame);
  }
  void OnAudio(const int16_t* samples, size_t count) override {
    FrontEnd::OnAudio(samples, count);
    audio.insert(audio.end(), samples, samples + 2 * count);
  }
  std::map<uint64_t, uint64_t> frames;
  std::vector<int16_t> audio;
};

class Seek : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(fs::path(VEXOR_DATA_DIR) / "vexor.lzw")) return;
    whole = new Run(Record(0, pc::Machine::kNever));
    map = new host::RunMap(host::MapRun(Config(), host::kDefaultEscapeAfter));
  }
  static void TearDownTestSuite() {
    delete whole;
    delete map;
    whole = nullptr;
    map = nullptr;
  }
  void SetUp() override {
    if (!whole) GTEST_SKIP() << "no data files";
  }

  struct Run {
    int code = 0;
    std::map<uint64_t, uint64_t> frames;
    std::vector<int16_t> audio;
  };
  static pc::MachineConfig Config() { return host::MakeMachineConfig(VEXOR_DATA_DIR, 0x220, 0); }
  static Run Record(pc::Nanos from, pc::Nanos until) {
    host::Options none;
    host::Outputs outputs(none, 44100);
    Recorder recorder(outputs);
    recorder.SetSpan(from, until);
    Run run;
    run.code = host::RunShow(Config(), recorder, host::kDefaultEscapeAfter);
    run.frames = std::move(recorder.frames);
    run.audio = std::move(recorder.audio);
    return run;
  }
  static std::optional<host::Where> Point(const char* text) {
    if (!*text) return std::nullopt;
    std::string why;
    auto where = host::ParseWhere(text, why);
    EXPECT_TRUE(where) << why;
    return where;
  }

  static Run* whole;
  static host::RunMap* map;
};

Seek::Run* Seek::whole = nullptr;
host::RunMap* Seek::map = nullptr;

// The first frame whose retrace comes at or after t (frame n shows at retrace n + 1).
uint64_t FirstFrameAt(pc::Nanos t) {
  uint64_t n = 0;
  while (pc::RetraceStartTime(n + 1) < t) ++n;
  return n;
}

uint64_t SampleAt(pc::Nanos t) { return static_cast<uint64_t>(t) * 44100 / pc::kSecond; }

TEST_F(Seek, MapFindsEverySceneInOrderAndTheEnd) {
  ASSERT_EQ(map->scenes.size(), std::size(host::kSceneAliases));
  for (size_t i = 0; i < map->scenes.size(); ++i) {
    EXPECT_EQ(map->scenes[i].name, host::kSceneAliases[i].name);
    if (i) {
      EXPECT_GT(map->scenes[i].time, map->scenes[i - 1].time);
    }
  }
  EXPECT_GT(map->end, map->scenes.back().time);
  // The whole run ends where the map says.
  EXPECT_EQ(whole->audio.size() / 2, SampleAt(map->end));
}

TEST_F(Seek, SpanHasExactlyTheFramesAndSamplesOfAWholeRun) {
  const struct {
    const char* start;
    const char* stop;
  } cases[] = {
      {"cubes", ""},           // a scene to the end
      {"fade", "dedication"},  // one scene
      {"1:23.4", "1:30"},      // times in the middle of frames
      {"", "0:20"},            // from power-on
      {"end", ""},             // the last scene, ended by the scripted Escape
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " .. " + c.stop);
    std::string why;
    const auto span = host::ResolveSpan(*map, Point(c.start), Point(c.stop), why);
    ASSERT_TRUE(span) << why;
    const Run part = Record(span->from, span->until);
    EXPECT_EQ(part.code, 0);

    const uint64_t firstFrame = FirstFrameAt(span->from);
    const uint64_t endFrame = span->until == pc::Machine::kNever ? whole->frames.rbegin()->first + 1
                                                                 : FirstFrameAt(span->until);
    ASSERT_FALSE(part.frames.empty());
    EXPECT_EQ(part.frames.begin()->first, firstFrame);
    EXPECT_EQ(part.frames.rbegin()->first + 1, endFrame);
    const std::map<uint64_t, uint64_t> expected(whole->frames.lower_bound(firstFrame),
                                                whole->frames.lower_bound(endFrame));
    EXPECT_TRUE(part.frames == expected) << "frames differ from the whole run's";

    const uint64_t firstSample = SampleAt(span->from);
    const uint64_t endSample = span->until == pc::Machine::kNever ? whole->audio.size() / 2 : SampleAt(span->until);
    ASSERT_EQ(part.audio.size(), 2 * (endSample - firstSample));
    EXPECT_TRUE(std::equal(part.audio.begin(), part.audio.end(),
                           whole->audio.begin() + static_cast<std::ptrdiff_t>(2 * firstSample)))
        << "audio differs from the whole run's";
  }
}

TEST_F(Seek, PointsThatCannotBeReachedSayWhy) {
  const struct {
    const char* start;
    const char* stop;
    const char* says;
  } cases[] = {
      {"200", "", "--start-at 200: past the end of the run (2:12."},
      {"", "9:00", "--stop-at 9:00: past the end"},
      {"cubes", "heat", "--stop-at heat is not after --start-at cubes"},
      {"1:30", "1:30", "is not after"},
      {"", "0", "--stop-at 0 is the very start"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(host::ResolveSpan(*map, Point(c.start), Point(c.stop), why)) << c.start << c.stop;
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
  }
}

// A link to the frame on display (the page's "copy link") resolves to a
// point whose run starts with that very frame, for scene starts and for
// frames in between; and a frame step back is such a run one frame earlier.
TEST_F(Seek, LinksAndStepsLandOnTheFrameTheyName) {
  std::vector<uint64_t> frames = {0, 1, 2, 69, 70, 71, 4321, 6105, 9160};
  for (const host::Mark& scene : map->scenes) {
    const uint64_t first = FirstFrameAt(scene.time);
    frames.insert(frames.end(), {first - 1, first, first + 1});
  }
  for (const uint64_t frame : frames) {
    const std::string link = map->LinkTo(frame);
    std::string why;
    const auto where = host::ParseWhere(link, why);
    ASSERT_TRUE(where) << link << ": " << why;
    const auto at = map->Resolve(*where, why);
    ASSERT_TRUE(at) << link << ": " << why;
    EXPECT_EQ(FirstFrameAt(*at), frame) << link;
    EXPECT_EQ(host::FirstFrameAt(*at), frame) << link;
  }
  EXPECT_EQ(map->LinkTo(FirstFrameAt(map->scenes[7].time)), "cubes");
  EXPECT_EQ(map->LinkTo(0), "0:00.01");

  // The machine agrees: shown from the start of frame n's retrace on, the
  // run begins with frame n - 1.
  const uint64_t n = FirstFrameAt(map->scenes[4].time) + 10;
  const Run part = Record(pc::RetraceStartTime(n), pc::RetraceStartTime(n + 3));
  ASSERT_FALSE(part.frames.empty());
  EXPECT_EQ(part.frames.begin()->first, n - 1);
  EXPECT_EQ(part.frames.begin()->second, whole->frames.at(n - 1));
}

// The scene keys and the title on a small made-up map.
TEST(RunMap, ScenesAroundATime) {
  host::RunMap map;
  map.scenes = {{"A", 10 * pc::kSecond}, {"B", 20 * pc::kSecond}, {"C", 30 * pc::kSecond}};
  map.end = 40 * pc::kSecond;
  const pc::Nanos s = pc::kSecond;
  EXPECT_EQ(map.MarkAt(5 * s), "");
  EXPECT_EQ(map.MarkAt(20 * s), "B");
  EXPECT_EQ(map.MarkAt(39 * s), "C");
  EXPECT_EQ(map.NextMark(0), 10 * s);
  EXPECT_EQ(map.NextMark(20 * s), 30 * s);
  EXPECT_FALSE(map.NextMark(30 * s));
  // Well into a scene, back is its start; just after it, the scene before.
  EXPECT_EQ(map.PreviousMark(25 * s), 20 * s);
  EXPECT_EQ(map.PreviousMark(20 * s + s / 2), 10 * s);
  EXPECT_FALSE(map.PreviousMark(10 * s));
  std::string why;
  host::Where missing;
  missing.scene = "D";
  EXPECT_FALSE(map.Resolve(missing, why));
  EXPECT_EQ(why, "the run never reaches D");
}

TEST(RunMap, TimesForTitles) {
  EXPECT_EQ(host::FormatTime(0), "0:00.0");
  EXPECT_EQ(host::FormatTime(83.56), "1:23.5");
  EXPECT_EQ(host::FormatTime(600), "10:00.0");
}

}  // namespace

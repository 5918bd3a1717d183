// The built vexor binary, run as a user would: what it prints, its exit
// codes, the files it writes and the ones it must leave alone.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "host/png_read.h"
#include "host/run/data_dir.h"
#include "host/run/seek.h"
#include "host/subprocess.h"
#include "host/options.h"
#include "host/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using host_test::ProcessOptions;
using host_test::RunProcess;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A run in its own working folder with its own TMPDIR, so that the files it
// leaves anywhere can be seen.
struct Sandbox {
  host_test::TempDir dir;
  fs::path work = dir / "work";
  fs::path tmp = dir / "tmp";
  Sandbox() {
    fs::create_directories(work);
    fs::create_directories(tmp);
  }
  ProcessOptions Options() const {
    ProcessOptions o;
    o.workingDir = work;
    o.env["TMPDIR"] = tmp.string();
    return o;
  }
};

// The first half minute (opening, credits): long enough for every kind of
// output, short enough to run twice under the sanitizers.
const std::vector<std::string> kFrames = {"0", "300", "2000", "6000"};
const char* const kSeconds = "30";

struct HeadlessRun {
  host_test::ProcessResult result;
  std::string trace, wav;
  std::map<std::string, std::string> frames;  // file name -> bytes
  bool tmpEmpty = false;
};

HeadlessRun RunHeadless(const std::vector<std::string>& extra = {}) {
  Sandbox box;
  std::vector<std::string> args = {"--headless", "--data", VEXOR_DATA_DIR, "--trace", "trace.jsonl",
                                   "--wav", "audio.wav", "--seconds", kSeconds};
  for (const auto& f : kFrames) args.insert(args.end(), {"--frame", f});
  args.insert(args.end(), extra.begin(), extra.end());
  HeadlessRun run;
  run.result = RunProcess(VEXOR_BINARY, args, box.Options());
  run.trace = ReadFile(box.work / "trace.jsonl");
  run.wav = ReadFile(box.work / "audio.wav");
  for (const auto& entry : fs::directory_iterator(box.work)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("frame-", 0) == 0) run.frames[name] = ReadFile(entry.path());
  }
  run.tmpEmpty = fs::is_empty(box.tmp);
  return run;
}

TEST(VexorBinary, HeadlessRunIsCleanAndTheSameEveryTime) {
  const HeadlessRun a = RunHeadless();
  ASSERT_EQ(a.result.exitCode, 0) << a.result.err;
  const auto out = Lines(a.result.out);
  ASSERT_GE(out.size(), 3u) << a.result.out;
  EXPECT_EQ(out[0].rfind("Gravis Ultrasound ", 0), 0u) << out[0];
  EXPECT_EQ(out[1], "");
  EXPECT_EQ(out[2], "Decrunching Data Files.....");
  EXPECT_TRUE(a.tmpEmpty) << "a temporary file was left behind";
  const bool dataBuilt = host::MissingPackedFiles(VEXOR_DATA_DIR).empty();
  EXPECT_EQ(a.result.err.find("missing") == std::string::npos, dataBuilt) << a.result.err;
  // Frame 6000 lies beyond the half minute: named once in a warning.
  EXPECT_NE(a.result.err.find("frame 6000 not reached"), std::string::npos) << a.result.err;

  const auto trace = Lines(a.trace);
  ASSERT_GE(trace.size(), 4u);
  EXPECT_EQ(trace[0].rfind(R"({"t":0.0)", 0), 0u) << trace[0];
  EXPECT_NE(trace.back().find(R"("event":"exit","code":0})"), std::string::npos) << trace.back();
  ASSERT_GE(a.wav.size(), 44u);
  // Every asked-for frame that the run reached was written.
  const uint64_t shown = std::stoull(trace.back().substr(trace.back().find("\"frame\":") + 8));
  size_t reached = 0;
  for (const auto& f : kFrames) reached += std::stoull(f) < shown;
  EXPECT_EQ(a.frames.size(), reached);

  const HeadlessRun b = RunHeadless();
  EXPECT_EQ(b.result.exitCode, 0);
  EXPECT_EQ(a.result.out, b.result.out);
  EXPECT_EQ(a.trace, b.trace);
  EXPECT_TRUE(a.wav == b.wav) << "the audio differs between runs";
  ASSERT_EQ(a.frames.size(), b.frames.size());
  for (const auto& [name, bytes] : a.frames) EXPECT_TRUE(bytes == b.frames.at(name)) << name;
}

// Every file a run writes is all or nothing: a run that is refused, fails
// (here a full disk) or is interrupted, SIGKILL included, leaves every
// earlier file of those names byte for byte as it was, and no other file.
TEST(VexorBinary, UnfinishedRunsLeaveEveryFileAsItWas) {
  struct Case {
    const char* what;
    std::vector<std::string> extra;
    int signal;
    uint64_t fileSizeLimit;
    int exitCode;  // -1: killed by the signal
  };
  const Case cases[] = {
      {"a refused option beside them", {"--frames-dir", "nowhere/frames"}, 0, 0, 2},
      {"a full disk", {}, 0, 200'000, 1},
      {"SIGINT", {}, SIGINT, 0, 128 + SIGINT},
      {"SIGTERM", {}, SIGTERM, 0, 128 + SIGTERM},
      {"SIGKILL", {}, SIGKILL, 0, -1},
  };
  const std::vector<std::string> files = {"a.wav", "t.jsonl", "s.png", "g.jsonl", "v.mp4", "frame-000010.png",
                                          "kept/ba.img", "i.jsonl", "e.jsonl"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    fs::create_directories(box.work / "kept");
    for (const auto& name : files) std::ofstream(box.work / name) << "earlier " << name << "\n";
    std::vector<std::string> args = {"--headless", "--data", VEXOR_DATA_DIR, "--seconds", kSeconds,
                                     "--wav", "a.wav", "--trace", "t.jsonl", "--contact-sheet", "s.png",
                                     "--gf1-log", "g.jsonl", "--video", "v.mp4", "--frame", "10",
                                     "--keep-work", "kept", "--inspect", "i.jsonl", "--inspect-events", "e.jsonl"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ProcessOptions o = box.Options();
    o.signalNumber = c.signal;
    o.signalAfter = "Decrunching";
    o.fileSizeLimit = c.fileSizeLimit;
    const auto r = RunProcess(VEXOR_BINARY, args, o);
    if (c.exitCode < 0) {
      EXPECT_EQ(r.signal, c.signal) << r.err;
    } else {
      EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    }
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(box.work))
      if (!entry.is_directory()) found.insert(fs::relative(entry.path(), box.work).string());
    EXPECT_EQ(found, std::set<std::string>(files.begin(), files.end()));
    for (const auto& name : files) EXPECT_EQ(ReadFile(box.work / name), "earlier " + name + "\n") << name;
    EXPECT_FALSE(fs::exists(box.work / "nowhere"));
    EXPECT_TRUE(fs::is_empty(box.tmp)) << "a temporary file was left behind";
  }
}

// Each output on a disk too small for it (a file size limit): the run ends
// with the reason, the earlier file stays and nothing else appears; the
// working files' folder, made for them, goes again.
TEST(VexorBinary, EachOutputOnAFullDiskLeavesTheEarlierFile) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--wav", "out"}, "out"},
      {{"--trace", "out"}, "out"},
      {{"--contact-sheet", "out"}, "out"},
      {{"--gf1-log", "out"}, "out"},
      {{"--inspect", "out"}, "out"},
      {{"--inspect-events", "out"}, "out"},
      {{"--video", "out.mp4"}, "out.mp4"},
      {{"--frame", "10"}, "frame-000010.png"},
      {{"--frames-dir", "frames"}, "frames/frame-000000.png"},
      {{"--keep-work", "kept"}, "kept/ba.img"},
      {{"--keep-work", "newkept"}, nullptr},
  };
  const bool dataBuilt = host::MissingPackedFiles(VEXOR_DATA_DIR).empty();
  for (const auto& [option, earlier] : cases) {
    SCOPED_TRACE(option[0]);
    if (option[0] == "--keep-work" && !dataBuilt) continue;  // no working files to keep
    Sandbox box;
    fs::create_directories(box.work / "frames");
    fs::create_directories(box.work / "kept");
    std::set<std::string> before = {"frames", "kept"};
    if (earlier) {
      std::ofstream(box.work / earlier) << "earlier\n";
      before.insert(earlier);
    }
    std::vector<std::string> args = {"--headless", "--data", VEXOR_DATA_DIR, "--seconds", "2"};
    args.insert(args.end(), option.begin(), option.end());
    ProcessOptions o = box.Options();
    o.fileSizeLimit = 256;  // every output is larger
    const auto r = RunProcess(VEXOR_BINARY, args, o);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(r.err.find("File too large") != std::string::npos || r.err.find("ffmpeg") != std::string::npos)
        << r.err;
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(box.work))
      found.insert(fs::relative(entry.path(), box.work).string());
    EXPECT_EQ(found, before);
    if (earlier) {
      EXPECT_EQ(ReadFile(box.work / earlier), "earlier\n");
    }
    EXPECT_TRUE(fs::is_empty(box.tmp));
  }
}

// The whole programme, to the scripted Escape on the end picture.
TEST(VexorBinary, WholeSilentRunEndsCleanly) {
  Sandbox box;
  const auto r = RunProcess(VEXOR_BINARY,
                            {"--headless", "--no-gus", "--data", VEXOR_DATA_DIR, "--escape-after", "0"},
                            box.Options());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const auto out = Lines(r.out);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0], "Gravis Ultrasound Not Detected - Running in Silent Mode.");
  EXPECT_EQ(out[1], "");
  EXPECT_TRUE(fs::is_empty(box.tmp));
  EXPECT_TRUE(fs::is_empty(box.work)) << "nothing was asked for, so nothing may be written";
  // Only the progress line, nothing to complain about.
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("cannot"), std::string::npos) << r.err;
}

// Bad input: a clear one-line message, exit code 2, and the user's files
// untouched.
TEST(VexorBinary, BadInputIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::optional<std::string>> env;
    const char* mention;
  };
  const Case cases[] = {
      {"unknown option", {"--bogus"}, {}, "--bogus"},
      {"bad value", {"--headless", "--every", "3"}, {}, "--frames-dir"},
      {"unreadable data folder", {"--headless", "--data", "/nonexistent/vexor"}, {}, "/nonexistent/vexor"},
      {"unwritable output", {"--headless", "--contact-sheet", "/nonexistent/s.png"}, {}, "/nonexistent/s.png"},
      {"no ffmpeg", {"--headless", "--video", "v.mp4"}, {{"PATH", "/nonexistent"}}, "ffmpeg"},
      {"no ffmpeg, a size asked for", {"--headless", "--video", "v.mp4", "--video-size", "1440x1080"},
       {{"PATH", "/nonexistent"}}, "ffmpeg"},
      {"video folder missing", {"--headless", "--video", "/nonexistent/v.mp4"}, {}, "/nonexistent/v.mp4"},
      {"inspector file folder missing", {"--headless", "--inspect", "/nonexistent/i.jsonl"}, {}, "/nonexistent/i.jsonl"},
      {"events file folder missing", {"--headless", "--inspect-events", "/nonexistent/e.jsonl"}, {},
       "/nonexistent/e.jsonl"},
      {"video folder is a file", {"--headless", "--video", "trace.jsonl/v.mp4"}, {}, "not a folder"},
      // sysfs takes no new files, not even from root.
      {"video folder not writable", {"--headless", "--video", "/sys/v.mp4"}, {}, "/sys/v.mp4"},
      {"video size not 4:3", {"--headless", "--video", "v.mp4", "--video-size", "1920x1080"}, {}, "4:3"},
      // Only the kinds of video the manual promises, told by the name.
      {"WebM video", {"--headless", "--video", "v.webm"}, {}, ".mp4"},
      {"AVI video", {"--headless", "--video", "v.avi"}, {}, ".mp4"},
      {"a WAV name for the video", {"--headless", "--seconds", "1", "--video", "v.wav"}, {}, ".mkv"},
      {"a video name without extension", {"--headless", "--video", "v"}, {}, ".mkv"},
      // An output's folder must be there; --frames-dir and --keep-work may
      // make their last component only.
      {"WAV folder missing", {"--headless", "--wav", "nowhere/a.wav"}, {}, "--wav"},
      {"contact sheet folder missing", {"--headless", "--contact-sheet", "nowhere/s.png"}, {}, "--contact-sheet"},
      {"GF1 log folder missing", {"--headless", "--gf1-log", "nowhere/g.jsonl"}, {}, "--gf1-log"},
      {"frames folder's parent missing", {"--headless", "--frames-dir", "nowhere/frames"}, {}, "--frames-dir"},
      {"frames folder is a file", {"--headless", "--frames-dir", "trace.jsonl"}, {}, "--frames-dir"},
      {"a refused option beside a new frames folder",
       {"--headless", "--frames-dir", "frames", "--wav", "nowhere/a.wav"}, {}, "nowhere/a.wav"},
      {"working files' folder's parent missing", {"--headless", "--keep-work", "nowhere/kept"}, {}, "--keep-work"},
      {"working files' folder is a file", {"--headless", "--keep-work", "trace.jsonl"}, {}, "--keep-work"},
      {"working files' folder not writable", {"--headless", "--keep-work", "/sys/kept"}, {}, "/sys/kept"},
      {"GF1 log refused after the other outputs", {"--headless", "--wav", "a.wav", "--gf1-log", "/sys/g.jsonl"}, {},
       "/sys/g.jsonl"},
      {"inspector's events refused after the other outputs",
       {"--headless", "--wav", "a.wav", "--inspect", "i.jsonl", "--inspect-events", "/sys/e.jsonl"}, {}, "/sys/e.jsonl"},
      {"inspector's two files one name", {"--headless", "--inspect", "i.jsonl", "--inspect-events", "./i.jsonl"}, {},
       "name the same file"},
      {"unknown scene", {"--headless", "--start-at", "cube"}, {}, "'cube' is neither a scene"},
      {"time past the end", {"--headless", "--start-at", "9:00", "--wav", "a.wav"}, {}, "past the end"},
      {"stop before start", {"--headless", "--start-at", "cubes", "--stop-at", "1:00"}, {}, "is not after"},
  };
  for (const Case& c : cases) {
    Sandbox box;
    // A trace the user already has must survive a refused run.
    std::ofstream(box.work / "trace.jsonl") << "precious\n";
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--trace", "trace.jsonl"});
    ProcessOptions o = box.Options();
    for (const auto& [k, v] : c.env) o.env[k] = v;
    const auto r = RunProcess(VEXOR_BINARY, args, o);
    EXPECT_EQ(r.exitCode, 2) << c.what << ": " << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.mention), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(ReadFile(box.work / "trace.jsonl"), "precious\n") << c.what;
    // Nothing else appeared: no file, no folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(box.work), {}), 1) << c.what;
    EXPECT_TRUE(fs::is_empty(box.tmp)) << c.what;
  }
}

// Values that once crashed the parser, overflowed into a run that ended at
// once, or were silently ignored: each is one line and exit code 2 now, and
// the outputs the user already has stay as they were.
TEST(VexorBinary, OutOfRangeAndClashingValuesAreRefusedBeforeAnythingIsWritten) {
  const std::string digits(400, '9');
  const struct {
    std::vector<std::string> args;
    const char* mention;
  } cases[] = {
      {{"--start-at", digits}, "vexor: --start-at: '999"},
      {{"--stop-at", "1:" + digits}, "vexor: --stop-at: '1:999"},
      {{"--escape-after", "9223372036"}, "vexor: --escape-after: '9223372036' is more than 21600 seconds"},
      {{"--mod", "song.mod", "--seconds", "inf"}, "vexor: --seconds: 'inf' is not a number of seconds"},
      {{"--frame", digits}, "is outside 0 to 999999999"},
      {{"--seed", "4294967296"}, "vexor: --seed: '4294967296' is outside 0 to 1573039"},
      {{"--keep-work", ""}, "vexor: --keep-work: the name is empty"},
      {{"--gf1-log", "./trace.jsonl"}, "vexor: --trace 'trace.jsonl' and --gf1-log './trace.jsonl' name the same"},
      {{"--mod", "sound.wav"}, "vexor: --wav 'sound.wav' would write over the module --mod reads"},
  };
  for (const auto& c : cases) {
    Sandbox box;
    std::ofstream(box.work / "trace.jsonl") << "precious\n";
    std::ofstream(box.work / "sound.wav") << "precious too\n";
    std::vector<std::string> args = {"--headless", "--data", VEXOR_DATA_DIR, "--trace", "trace.jsonl", "--wav",
                                     "sound.wav"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunProcess(VEXOR_BINARY, args, box.Options());
    EXPECT_EQ(r.signal, 0) << c.mention;
    EXPECT_EQ(r.exitCode, 2) << c.mention << ": " << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << c.mention << ": " << r.err;
    EXPECT_NE(r.err.find(c.mention), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << c.mention;
    EXPECT_EQ(ReadFile(box.work / "trace.jsonl"), "precious\n") << c.mention;
    EXPECT_EQ(ReadFile(box.work / "sound.wav"), "precious too\n") << c.mention;
    EXPECT_TRUE(fs::is_empty(box.tmp)) << c.mention;
  }
}

// A time too small for a double is 0, not a crash.
TEST(VexorBinary, TinyStartTimeIsPowerOn) {
  Sandbox box;
  const auto r = RunProcess(VEXOR_BINARY,
                            {"--headless", "--no-gus", "--data", VEXOR_DATA_DIR, "--start-at",
                             "0." + std::string(400, '0') + "1", "--stop-at", "0.5", "--trace", "trace.jsonl"},
                            box.Options());
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const auto trace = Lines(ReadFile(box.work / "trace.jsonl"));
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace[0].rfind(R"({"t":0.0)", 0), 0u) << trace[0];
}

// Started at a scene, frame N is the picture frame N of a whole run.
TEST(VexorBinary, StartedAtASceneFramesKeepTheirNumbersAndPictures) {
  const std::map<std::string, pc::Nanos> starts = [] {
    std::map<std::string, pc::Nanos> found;
    Sandbox box;
    const auto map = host::MapRun(host::MakeMachineConfig(VEXOR_DATA_DIR, 0x220, 0),
                                  host::kDefaultEscapeAfter);
    for (const auto& scene : map.scenes) found[scene.name] = scene.time;
    return found;
  }();
  // A second into each scene.
  const std::pair<const char*, const char*> scenes[] = {
      {"grid", "RunGridScene"}, {"cubes", "RunCubeScene"}, {"end", "RunEndScene"}};
  std::map<std::string, std::string> frameOf;  // alias -> frame number
  std::vector<std::string> all = {"--headless"};
  for (const auto& [alias, name] : scenes) {
    ASSERT_TRUE(starts.count(name)) << name;
    const auto n = static_cast<uint64_t>(static_cast<double>(starts.at(name)) / 1e9 * pc::kFramesPerSecond) + 70;
    frameOf[alias] = std::to_string(n);
    all.insert(all.end(), {"--frame", frameOf[alias]});
  }
  Sandbox whole;
  ASSERT_EQ(RunProcess(VEXOR_BINARY, all, whole.Options()).exitCode, 0);
  for (const auto& [alias, name] : scenes) {
    Sandbox part;
    const auto r = RunProcess(VEXOR_BINARY, {"--headless", "--start-at", alias, "--frame", frameOf[alias]},
                              part.Options());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string file = "frame-" + std::string(6 - frameOf[alias].size(), '0') + frameOf[alias] + ".png";
    const std::string picture = ReadFile(part.work / file);
    EXPECT_FALSE(picture.empty()) << alias << ": " << r.err;
    EXPECT_TRUE(picture == ReadFile(whole.work / file)) << alias << ": not the whole run's " << file;
  }
}

// The working files live in the emulated PC's memory: however a run ends,
// nothing is left in the temporary folder or the current folder.
TEST(VexorBinary, NoWayOutOfARunLeavesLitter) {
  struct Case {
    const char* what;
    int signal;  // 0: the whole show to its end
    int count;
    std::map<std::string, std::optional<std::string>> env;
  };
  const Case cases[] = {
      {"whole show", 0, 0, {}},
      {"whole show, TMPDIR points nowhere", 0, 0, {{"TMPDIR", "/nonexistent/tmp"}}},
      {"SIGTERM twice, 1 ms apart", SIGTERM, 2, {}},
      {"SIGHUP", SIGHUP, 1, {}},
      {"SIGKILL", SIGKILL, 1, {}},
  };
  for (const Case& c : cases) {
    Sandbox box;
    ProcessOptions o = box.Options();
    for (const auto& [k, v] : c.env) o.env[k] = v;
    o.signalNumber = c.signal;
    o.signalCount = c.count;
    o.signalAfter = "Decrunching";
    const auto r = RunProcess(VEXOR_BINARY, {"--headless", "--data", VEXOR_DATA_DIR, "--escape-after", "0"}, o);
    if (c.signal == 0) {
      EXPECT_EQ(r.exitCode, 0) << c.what << ": " << r.err;
    } else {
      // Ended at once by the signal, or by the first one at the next retrace.
      EXPECT_TRUE(r.signal == c.signal || r.exitCode == 128 + c.signal) << c.what << ": " << r.err;
    }
    EXPECT_TRUE(fs::is_empty(box.tmp)) << c.what;
    EXPECT_TRUE(fs::is_empty(box.work)) << c.what;
  }
}

// --keep-work writes the unpacked files, also after the show deleted them at
// its end, and touches nothing else in the folder.
TEST(VexorBinary, KeepWorkWritesTheWorkingFiles) {
  const std::map<std::string, size_t> expected = {
      {"ba.img", 64768}, {"vonno.img", 64768}, {"vexor.mod", 0}, {"vexor.qim", 0},
      {"vexor1.qim", 0}, {"vexor2.qim", 0},    {"vexor3.qim", 0}};
  if (!host::MissingPackedFiles(VEXOR_DATA_DIR).empty()) GTEST_SKIP() << "packed files not built";
  for (const char* seconds : {"5", "1000"}) {
    Sandbox box;
    fs::create_directories(box.work / "kept");
    std::ofstream(box.work / "kept" / "mine.txt") << "precious\n";
    const auto r = RunProcess(VEXOR_BINARY,
                              {"--headless", "--data", VEXOR_DATA_DIR, "--escape-after", "0", "--seconds",
                               seconds, "--keep-work", "kept"},
                              box.Options());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, size_t> found;
    for (const auto& entry : fs::directory_iterator(box.work / "kept"))
      found[entry.path().filename().string()] = fs::file_size(entry.path());
    EXPECT_EQ(found.erase("mine.txt"), 1u) << seconds;
    EXPECT_EQ(ReadFile(box.work / "kept" / "mine.txt"), "precious\n");
    ASSERT_EQ(found.size(), expected.size()) << seconds;
    for (const auto& [name, size] : expected) {
      ASSERT_TRUE(found.count(name)) << name << " after " << seconds << " s";
      if (size) {
        EXPECT_EQ(found[name], size) << name;
      }
      EXPECT_GT(found[name], 1000u) << name;
    }
    EXPECT_TRUE(fs::is_empty(box.tmp));
  }
}

host_test::ProcessResult Probe(const fs::path& video, const std::vector<std::string>& what) {
  std::vector<std::string> args = {"-v", "error", "-select_streams", "v:0"};
  args.insert(args.end(), what.begin(), what.end());
  args.insert(args.end(), {"-of", "csv=p=0", video.string()});
  return RunProcess("/usr/bin/ffprobe", args);
}

// Hidden files the video encoder may have left in a folder.
std::vector<std::string> HiddenFiles(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string()[0] == '.') names.push_back(entry.path().filename().string());
  return names;
}

// Repeated frames are left out of the video, so it has fewer frames than
// the run; those it has must lie on the asked-for rate's grid, and it must
// last as long as the run.
TEST(VexorBinary, VideoHasTheAskedForSizeAndFrameTimes) {
  struct Case {
    std::vector<std::string> args;
    const char* size;
    double fps;
  };
  const Case cases[] = {
      {{}, "1280,960", 25175000.0 / (800 * 449)},
      {{"--video-size", "640x480", "--video-fps", "60"}, "640,480", 60},
      {{"--inspector", "--video-size", "1280x720"}, "1280,720", 25175000.0 / (800 * 449)},
  };
  for (const Case& c : cases) {
    Sandbox box;
    std::vector<std::string> args = {"--headless", "--data", VEXOR_DATA_DIR, "--seconds", "2", "--video", "v.mp4"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunProcess(VEXOR_BINARY, args, box.Options());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(HiddenFiles(box.work).empty());
    const fs::path video = box.work / "v.mp4";
    EXPECT_EQ(Probe(video, {"-show_entries", "stream=width,height"}).out, std::string(c.size) + "\n");
    const auto times = Lines(Probe(video, {"-show_entries", "packet=pts_time"}).out);
    ASSERT_GE(times.size(), 2u);
    for (const auto& t : times) {
      const double frames = std::stod(t) * c.fps;
      EXPECT_NEAR(frames, std::round(frames), 0.01) << t;
    }
    const double duration = std::stod(Probe(video, {"-show_entries", "stream=duration"}).out);
    EXPECT_NEAR(duration, 2.0, 0.05);
  }
}

// Whatever ffmpeg does, the run ends by itself with the reason: ffmpeg that
// refuses at once, that stops after a little, that hangs without reading
// (given up after a while without input) or says something and hangs
// (given up sooner); or on the first Ctrl+C. The video is never made, an
// earlier one stays.
TEST(VexorBinary, FfmpegThatFailsOrHangsEndsTheRun) {
  struct Case {
    const char* what;
    const char* script;
    int signal;
    int exitCode;
    const char* mention;
  };
  const Case cases[] = {
      {"refuses at once", "echo 'no such muxer' >&2; exit 1", 0, 1, "no such muxer"},
      {"stops after a little", "head -c 100000 >/dev/null; exit 3", 0, 1, "exit status 3"},
      {"hangs without reading", "sleep 600", 0, 1, "took nothing"},
      {"says why and hangs", "echo 'cannot write header' >&2; sleep 600", 0, 1, "cannot write header"},
      {"hangs, and Ctrl+C", "sleep 600", SIGINT, 128 + SIGINT, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    const fs::path bin = box.dir / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "ffmpeg") << "#!/bin/sh\n" << c.script << "\n";
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    std::ofstream(box.work / "v.mp4") << "earlier video\n";
    ProcessOptions o = box.Options();
    o.env["PATH"] = bin.string() + ":/usr/bin:/bin";
    o.signalNumber = c.signal;
    o.signalAfter = "Decrunching";
    const auto r = RunProcess(VEXOR_BINARY,
                              {"--headless", "--data", VEXOR_DATA_DIR, "--video", "v.mp4", "--wav", "a.wav"}, o);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.signal == 0) {
      EXPECT_NE(r.err.find("ffmpeg could not make v.mp4"), std::string::npos) << r.err;
    }
    EXPECT_NE(r.err.find(c.mention), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(box.work / "v.mp4"), "earlier video\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(box.work), {}), 1) << "only the earlier video";
    EXPECT_TRUE(fs::is_empty(box.tmp));
  }
}

// The audio streams into a pipe (standard output, "-" or /dev/stdout) with
// a header that leaves the sizes open; the show's console lines go to
// standard error meanwhile. The samples are those of a file.
TEST(VexorBinary, WavStreamsToStandardOutput) {
  Sandbox box;
  const std::vector<std::string> common = {"--headless", "--data", VEXOR_DATA_DIR, "--seconds", "2", "--wav"};
  auto args = common;
  args.push_back("file.wav");
  const auto file = RunProcess(VEXOR_BINARY, args, box.Options());
  ASSERT_EQ(file.exitCode, 0) << file.err;
  const std::string wav = ReadFile(box.work / "file.wav");
  ASSERT_GT(wav.size(), 44u);
  for (const char* out : {"-", "/dev/stdout"}) {
    SCOPED_TRACE(out);
    args = common;
    args.push_back(out);
    const auto r = RunProcess(VEXOR_BINARY, args, box.Options());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.out.size(), wav.size());
    EXPECT_EQ(r.out.substr(0, 4), "RIFF");
    EXPECT_EQ(r.out.substr(4, 4), std::string(4, '\xFF'));
    EXPECT_EQ(r.out.substr(8, 32), wav.substr(8, 32));
    EXPECT_EQ(r.out.substr(40, 4), std::string(4, '\xFF'));
    EXPECT_TRUE(r.out.compare(44, std::string::npos, wav, 44) == 0) << "the samples differ";
    EXPECT_NE(r.err.find("Decrunching"), std::string::npos) << r.err;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(box.work), {}), 1);
}

// A module from 0:05 to 0:08: exactly those three seconds of the whole
// module's WAV (which starts at the song's first row).
TEST(VexorBinary, ModuleSpanIsASliceOfTheWholeModule) {
  const fs::path module = fs::path(VEXOR_DATA_DIR) / "assets" / "vexor.mod";
  if (!fs::exists(module)) GTEST_SKIP() << "no module";
  Sandbox box;
  const std::string mod = module.string();
  ASSERT_EQ(RunProcess(VEXOR_BINARY, {"--headless", "--mod", mod, "--seconds", "10", "--wav", "whole.wav"},
                       box.Options()).exitCode, 0);
  const auto r = RunProcess(
      VEXOR_BINARY, {"--headless", "--mod", mod, "--start-at", "0:05", "--stop-at", "8", "--wav", "part.wav"},
      box.Options());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  constexpr size_t kHeader = 44;
  const std::string whole = ReadFile(box.work / "whole.wav").substr(kHeader);
  const std::string part = ReadFile(box.work / "part.wav").substr(kHeader);
  const size_t frames = (8 * 44100 - 5 * 44100);
  ASSERT_EQ(part.size(), 4 * frames);
  const size_t at = whole.find(part.substr(0, 4000));
  ASSERT_NE(at, std::string::npos) << "the part's start is nowhere in the whole";
  EXPECT_EQ(at % 4, 0u);
  EXPECT_TRUE(whole.compare(at, part.size(), part) == 0);
  EXPECT_EQ(at, 4u * 5 * 44100) << "a module's times count from its first row, as its WAV does";
}

TEST(VexorBinary, MissingPackedFilesAreListedOnceAndTheShowGoesOn) {
  Sandbox box;
  fs::create_directories(box.dir / "data");
  const auto r = RunProcess(VEXOR_BINARY,
                            {"--headless", "--data", (box.dir / "data").string(), "--seconds", "2"},
                            box.Options());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  int warnings = 0;
  for (const auto& line : Lines(r.err)) warnings += line.find("missing") != std::string::npos;
  EXPECT_EQ(warnings, 1) << r.err;
  for (const char* name : host::kPackedFiles)
    EXPECT_NE(r.err.find(name), std::string::npos) << name << ": " << r.err;
  EXPECT_TRUE(fs::is_empty(box.tmp));
}

TEST(VexorBinary, WithoutADisplayTheWindowSaysSoAndPointsToHeadless) {
  Sandbox box;
  ProcessOptions o = box.Options();
  o.env["DISPLAY"] = std::nullopt;
  o.env["WAYLAND_DISPLAY"] = std::nullopt;
  o.env["SDL_VIDEODRIVER"] = std::nullopt;
  const auto r = RunProcess(VEXOR_BINARY, {"--data", VEXOR_DATA_DIR}, o);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitCode, 1);
  const auto err = Lines(r.err);
  ASSERT_EQ(err.size(), 1u) << r.err;
  EXPECT_NE(err[0].find("window"), std::string::npos);
  EXPECT_NE(err[0].find("--headless"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(box.tmp));
}

TEST(VexorBinary, HelpAndVersion) {
  const auto help = RunProcess(VEXOR_BINARY, {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--headless"), std::string::npos);
  const auto version = RunProcess(VEXOR_BINARY, {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "vexor " VEXOR_VERSION "\n");
}

// The inspector beside the picture in frame files: 1920 x 1080, the frame on
// the left at 1440 x 1080, the panels as they were drawn when these golden
// hashes were taken (frames of the grid's flips, the fade's palette writes
// and the cubes' drawing during the display), the same from a run that
// started part-way.
uint64_t PixelHash(const host_test::PngFile& png) {
  uint64_t h = 1469598103934665603ull;
  for (const auto& row : png.rows)
    for (uint8_t b : row) h = (h ^ b) * 1099511628211ull;
  return h;
}

TEST(VexorBinary, InspectorFramesAreTheGoldenPictures) {
  const std::map<std::string, uint64_t> golden = {
      {"frame-003000.png", 0xa71250fb32dc0dc7ull},
      {"frame-004300.png", 0xceb04d092bcc678bull},
      {"frame-006700.png", 0x01add28e67f1c83cull},
  };
  Sandbox box;
  const auto r = RunProcess(VEXOR_BINARY,
                            {"--headless", "--data", VEXOR_DATA_DIR, "--inspector", "--start-at", "grid", "--stop-at",
                             "greetings", "--frame", "3000", "--frame", "4300", "--frame", "6700"},
                            box.Options());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const auto& [file, hash] : golden) {
    const host_test::PngFile png = host_test::ReadPng(box.work / file);
    ASSERT_TRUE(png.ok) << file << ": " << png.error;
    EXPECT_EQ(png.width, 1920u);
    EXPECT_EQ(png.height, 1080u);
    EXPECT_EQ(PixelHash(png), hash) << file << std::hex << " 0x" << PixelHash(png);
  }
}

}  // namespace


namespace {

// A seek replays the run up to its point without the inspector looking; the
// first frames shown there still hold all the accesses since the retrace
// before them, as in a whole run: in the fade (palette writes every frame)
// and among the cubes (drawing during the display).
TEST(VexorBinary, InspectorFramesAfterASeekAreThoseOfAWholeRun) {
  struct Case {
    const char* startAt;
    int firstFrame;  // the frame the start lies in: the first one shown
  };
  for (const Case c : {Case{"55.005", 3855}, Case{"90.005", 6308}}) {
    const std::string first = std::to_string(c.firstFrame), second = std::to_string(c.firstFrame + 1);
    const auto run = [&](const Sandbox& box, std::vector<std::string> args) {
      args.insert(args.end(), {"--headless", "--data", VEXOR_DATA_DIR, "--inspector", "--frame", first, "--frame",
                               second, "--stop-at", std::to_string(c.firstFrame / 70 + 2)});
      const auto r = RunProcess(VEXOR_BINARY, args, box.Options());
      EXPECT_EQ(r.exitCode, 0) << r.err;
    };
    Sandbox whole, seek;
    run(whole, {});
    run(seek, {"--start-at", c.startAt});
    for (const std::string& frame : {first, second}) {
      const std::string file = "frame-00" + frame + ".png";
      const host_test::PngFile a = host_test::ReadPng(whole.work / file);
      const host_test::PngFile b = host_test::ReadPng(seek.work / file);
      ASSERT_TRUE(a.ok && b.ok) << c.startAt << " " << file;
      EXPECT_TRUE(a.rows == b.rows) << "start at " << c.startAt << ": " << file << " differs from a whole run's";
    }
  }
}

}  // namespace

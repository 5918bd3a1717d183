// The headless front end and its outputs, driven by a small stand-in
// program on a real machine, so that every path out of a run is exercised
// without the whole show.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "host/headless/headless.h"
#include "host/options.h"
#include "host/png_read.h"
#include "host/run/signals.h"
#include "host/options.h"
#include "host/temp_dir.h"
#include "host/outputs/video_encoder.h"
#include "pc/hardware.h"
#include "vga/vga.h"

namespace {

namespace fs = std::filesystem;

// What the stand-in does after drawing its frames.
enum class Ending { Escape, RunError, Signal, Throw };
// These are shared with StandIn, which runs as a plain function; the fixture's SetUp puts both
// back before each test.
Ending ending = Ending::Escape;
int framesToDraw = 40;

// Frame n shows colour n in pixel n of row 0 and on the palette entry 1.
int StandIn() {
  try {
    hw::ConsoleWriteLine("stand-in start");
    vga::SetVideoMode(0x13);
    for (int n = 0; n < framesToDraw; ++n) {
      hw::VideoWrite(static_cast<uint16_t>(n), 1);
      vga::SetPaletteEntry(1, static_cast<uint8_t>(n & 63), 0, 0);
      vga::WaitRetrace();
      // A SIGINT raised mid-run, at frame 10, has to end the run with 128 + SIGINT.
      if (ending == Ending::Signal && n == 10) std::raise(SIGINT);
    }
    if (ending == Ending::RunError) hw::RunError(203);
    if (ending == Ending::Throw) throw std::runtime_error("stand-in broke");
    while (hw::In(0x60) != 0x01) {
    }
    hw::Halt(0);
  } catch (const pc::ProgramExit& exit) {
    return exit.code;
  }
}

// Switches the current folder for the object's lifetime and restores the previous one on
// destruction. Frames chosen by number are read back from the working folder.
class WorkingDir {
 public:
  explicit WorkingDir(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
  ~WorkingDir() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct RunResult {
  int code = -1;
  std::vector<uint64_t> missed;
  std::string trace;
};

// Forces a headless run with no sound card, and puts a trace file in dir unless one is given. The
// inner block destroys the outputs and the front end before the trace is read, and Finish's result
// must be empty.
RunResult RunStandIn(const host_test::TempDir& dir, host::Options options, std::optional<double> escape) {
  host::Options o = std::move(options);
  o.headless = true;
  o.noGus = true;
  if (o.trace.empty()) o.trace = dir / "trace.jsonl";
  RunResult run;
  {
    host::Outputs outputs(o, 44100);
    host::HeadlessFrontEnd frontEnd(outputs);
    host::SignalGuard signals;
    const auto config = host::MakeMachineConfig(dir.path(), o.noGus ? 0 : o.gusBase, 0);
    run.code = host::RunShow(config, frontEnd, escape, &StandIn);
    EXPECT_TRUE(outputs.Finish().empty());
    run.missed = outputs.MissedFrames();
  }
  run.trace = ReadText(o.trace);
  return run;
}

class HeadlessFrontEnd : public testing::Test {
 protected:
  void SetUp() override {
    ending = Ending::Escape;
    framesToDraw = 40;
  }
  host_test::TempDir dir;
};

TEST_F(HeadlessFrontEnd, WritesChosenFramesAsTheDisplayShowedThem) {
  WorkingDir cwd(dir.path());
  host::Options o;
  // Frame 100000 is never reached, so it comes back as missed.
  o.frames = {0, 5, 39, 100000};
  o.framesDir = dir / "all";
  o.every = 10;
  o.contactSheet = dir / "sheet.png";
  o.wav = dir / "a.wav";
  fs::create_directories(o.framesDir);
  const RunResult run = RunStandIn(dir, o, 0.25);
  EXPECT_EQ(run.code, 0);

  // Frame n is the nth retrace: the stand-in has drawn n+1 pixels by then
  // (frame 0 comes after its first WaitRetrace's wait), with red level n.
  EXPECT_EQ(run.missed, std::vector<uint64_t>{100000});
  for (uint64_t n : {uint64_t{0}, uint64_t{5}, uint64_t{39}}) {
    const auto png = host_test::ReadPng(dir / host::FrameFileName(n));
    ASSERT_TRUE(png.ok) << png.error;
    const auto& row = png.rows[0];
    // Pixel n is set by frame n while pixel n+1 is not set yet; palette byte 3 is entry 1's red.
    EXPECT_EQ(row[n], 1) << n;
    EXPECT_EQ(row[n + 1], 0) << n;
    EXPECT_EQ(png.palette[3], pc::Frame::Expand(static_cast<uint8_t>(n))) << n;
  }
  EXPECT_FALSE(fs::exists(dir / host::FrameFileName(1)));

  int inFolder = 0;
  // Characters 6 to 11 of each name hold the frame number, and with every = 10 only multiples of
  // 10 are written.
  for (const auto& entry : fs::directory_iterator(o.framesDir)) {
    ++inFolder;
    const std::string name = entry.path().filename().string();
    EXPECT_EQ((std::stoi(name.substr(6, 6))) % 10, 0) << name;
  }
  EXPECT_GE(inFolder, 4);  // frames 0, 10, 20, 30 and those of the Escape wait

  EXPECT_TRUE(host_test::ReadPng(o.contactSheet).ok);
  // The WAV holds the run's emulated time of audio, silent without a card.
  EXPECT_GT(fs::file_size(o.wav), 44u + 40u * 44100 * 4 / 71);
}

TEST_F(HeadlessFrontEnd, TraceAndScriptedEscape) {
  const RunResult run = RunStandIn(dir, {}, 0.5);
  EXPECT_EQ(run.code, 0);
  const auto lines = Lines(run.trace);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_NE(lines.front().find(R"("event":"console","text":"stand-in start")"), std::string::npos);
  EXPECT_NE(run.trace.find(R"("event":"mode","value":19})"), std::string::npos);
  EXPECT_NE(lines.back().find(R"("event":"exit","code":0})"), std::string::npos) << lines.back();
  // Escape comes half a second after the first poll, which follows frame 40.
  const double t = std::stod(lines.back().substr(5));
  EXPECT_GT(t, 40 / pc::kFramesPerSecond + 0.5);
  EXPECT_LT(t, 42 / pc::kFramesPerSecond + 0.5);
}

TEST_F(HeadlessFrontEnd, WaysOutOfARun) {
  struct Case {
    Ending ending;
    int code;
  };
  // A run error keeps its code 203; a signal gives 128 plus the signal's number, as shells report
  // it.
  for (const Case c : {Case{Ending::RunError, 203}, Case{Ending::Signal, 128 + SIGINT}}) {
    ending = c.ending;
    const RunResult run = RunStandIn(dir, {}, 0.5);
    EXPECT_EQ(run.code, c.code);
    const auto lines = Lines(run.trace);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("\"event\":\"exit\",\"code\":" + std::to_string(c.code)),
              std::string::npos)
        << lines.back();
  }
}

TEST_F(HeadlessFrontEnd, RunErrorLineReachesStandardOutput) {
  ending = Ending::RunError;
  testing::internal::CaptureStdout();
  const RunResult run = RunStandIn(dir, {}, 0.5);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(run.code, 203);
  // Both the console line and the run error's message reach standard output.
  EXPECT_NE(out.find("stand-in start\n"), std::string::npos);
  EXPECT_NE(out.find("Runtime error 203 at "), std::string::npos) << out;
}

// A front end that seeks back to power-on once, at frame 10, as the window's
// Home key does.
class SeekingBack : public host::HeadlessFrontEnd {
 public:
  using HeadlessFrontEnd::HeadlessFrontEnd;

 protected:
  void Present(const host::Picture& picture) override {
    // sought_ limits the seek to one time; without it, every replay that passes frame 10 would
    // seek back again.
    if (picture.number() == 10 && !sought_) {
      sought_ = true;
      SeekTo(0);
    }
    HeadlessFrontEnd::Present(picture);
  }

 private:
  bool sought_ = false;
};

// The replay after a seek prints nothing the run printed already.
TEST_F(HeadlessFrontEnd, ASeekBackPrintsTheConsoleLinesOnce) {
  // No outputs at all, because only the console text matters here.
  host::RunOutputs none;
  SeekingBack frontEnd(none);
  testing::internal::CaptureStdout();
  const int code = host::RunShow(host::MakeMachineConfig(dir.path(), 0, 0), frontEnd, 0.25, &StandIn);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0);
  // The replay from power-on runs StandIn again, yet its console line appears only once.
  EXPECT_EQ(out, "stand-in start\n");
}

// The video goes through ffmpeg: H.264 at the VGA's rate, 4:3, with AAC.
TEST_F(HeadlessFrontEnd, VideoHasPictureAndSound) {
  // Skips rather than fails when ffmpeg or ffprobe cannot be found.
  if (host::FindProgram("ffmpeg").empty() || host::FindProgram("ffprobe").empty())
    GTEST_SKIP() << "ffmpeg is not installed";
  // 70 frames with an immediate escape make about one second of video, which is the duration
  // checked below.
  framesToDraw = 70;
  host::Options o;
  o.video = dir / "v.mp4";
  EXPECT_EQ(RunStandIn(dir, o, 0.0).code, 0);
  const fs::path probe = dir / "probe.txt";
  // ffprobe writes key=value lines for each stream and for the format into probe.txt.
  const std::string command = "ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate "
                              "-show_entries format=duration -of default=noprint_wrappers=1 '" +
                              o.video.string() + "' > '" + probe.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string info = ReadText(probe);
  EXPECT_NE(info.find("codec_name=h264"), std::string::npos) << info;
  EXPECT_NE(info.find("codec_name=aac"), std::string::npos) << info;
  EXPECT_NE(info.find("width=1280"), std::string::npos) << info;
  EXPECT_NE(info.find("height=960"), std::string::npos) << info;
  const auto rate = info.find("r_frame_rate=");
  ASSERT_NE(rate, std::string::npos);
  const size_t slash = info.find('/', rate);
  // The frame rate is a fraction num/den; 13 and 9 are the lengths of "r_frame_rate=" and
  // "duration=". A size of 1280 by 960 is 4:3.
  EXPECT_NEAR(std::stod(info.substr(rate + 13)) / std::stod(info.substr(slash + 1)),
              pc::kFramesPerSecond, 1e-6)
      << info;
  const auto at = info.find("duration=");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NEAR(std::stod(info.substr(at + 9)), 1.0, 0.1) << info;
}

TEST_F(HeadlessFrontEnd, OutputsFailEarlyOnABadPlace) {
  host::Options o;
  o.contactSheet = dir / "no" / "sheet.png";
  // Outputs checks its places when it is constructed: a sheet in a missing folder throws, and so
  // does a frames folder that is a regular file.
  EXPECT_THROW(host::Outputs(o, 44100), std::runtime_error);
  host::Options f;
  f.framesDir = dir / "file";
  std::ofstream(dir / "file") << "x";
  EXPECT_THROW(host::Outputs(f, 44100), std::runtime_error);
}

}  // namespace

// The music options of the vexor binary, run as a user would, and the
// show's own audio.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "host/png_read.h"
#include "host/subprocess.h"
#include "host/temp_dir.h"
#include "host/video_encoder.h"
#include "host/view/view_drawing.h"
#include "music_fixture.h"

namespace {

using host_test::ProcessResult;
using host_test::RunProcess;
using host_test::TempDir;
using music_test::ModuleBuilder;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The sample bytes of a WAV file (the "data" chunk).
std::string WavData(const std::filesystem::path& path) {
  const std::string file = ReadFile(path);
  size_t at = 12;
  while (at + 8 <= file.size()) {
    const std::string id = file.substr(at, 4);
    uint32_t size = 0;
    for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<uint8_t>(file[at + 4 + i]);
    if (id == "data") return file.substr(at + 8, size);
    at += 8 + size + (size & 1);
  }
  return {};
}

ProcessResult Vexor(const TempDir& dir, std::vector<std::string> args) {
  host_test::ProcessOptions options;
  options.workingDir = dir.path();
  return RunProcess(VEXOR_BINARY, args, options);
}

void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

ModuleBuilder OnePatternSong() {
  ModuleBuilder m = ModuleBuilder::WithTwoSamples();
  for (int row = 0; row < 64; row += 8) m.Cell(0, row, 1, 2, 428, 0, 0x47);
  return m;
}

TEST(VexorMusic, ModRendersTheSongWithItsLog) {
  TempDir dir;
  Write(dir / "song.mod", OnePatternSong().Bytes());
  const ProcessResult r = Vexor(dir, {"--headless", "--mod", "song.mod", "--seconds", "2", "--wav", "out.wav",
                                      "--gf1-log", "gf1.jsonl"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The run ends at the first retrace from 2 s on: within one frame (630 samples).
  const size_t frames = WavData(dir / "out.wav").size() / 4;
  EXPECT_GE(frames, 2u * 44100);
  EXPECT_LT(frames, 2u * 44100 + 640);

  std::istringstream log(ReadFile(dir / "gf1.jsonl"));
  const std::regex writeLine(R"(\{"tick":\d+,"voice":\d+,"reg":"[0-9A-F]{2}","value":\d+\})");
  const std::regex rowLine(R"(\{"tick":(\d+),"event":"row","order":0,"pattern":0,"row":(\d+)\})");
  std::string line;
  std::vector<std::pair<int, int>> rows;
  size_t writes = 0;
  while (std::getline(log, line)) {
    std::smatch m;
    if (std::regex_match(line, m, rowLine)) {
      rows.emplace_back(std::stoi(m[1]), std::stoi(m[2]));
    } else {
      ASSERT_TRUE(std::regex_match(line, writeLine)) << line;
      ++writes;
    }
  }
  // Rows every 6 ticks at 50 ticks a second for the two seconds.
  ASSERT_GE(rows.size(), 14u);
  EXPECT_EQ(rows[0], std::make_pair(6, 0));
  EXPECT_EQ(rows[1], std::make_pair(12, 1));
  EXPECT_GT(writes, 1000u) << "detection, upload addresses and the voices";
}

// A module's frame files and video show the player view at 960 x 720.
TEST(VexorMusic, ModFramesAndVideoShowThePlayerView) {
  TempDir dir;
  Write(dir / "song.mod", OnePatternSong().Bytes());
  const bool video = !host::FindProgram("ffmpeg").empty() && !host::FindProgram("ffprobe").empty();
  std::vector<std::string> args = {"--headless", "--mod", "song.mod", "--seconds", "2", "--frame", "100"};
  if (video) args.insert(args.end(), {"--video", "song.mp4"});
  const ProcessResult r = Vexor(dir, args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const host_test::PngFile png = host_test::ReadPng(dir / "frame-000100.png");
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_EQ(png.width, 960u);
  EXPECT_EQ(png.height, 720u);
  const uint8_t* band = &png.rows[(host::view_layout::kPlayingRowTop + 1) * 2][(host::view_layout::kMargin + 1) * 2 * 3];
  EXPECT_EQ((uint32_t{band[0]} << 16) | (uint32_t{band[1]} << 8) | band[2], host::view_colour::kPlayingRow);
  if (!video) GTEST_SKIP() << "ffmpeg is not installed; the video was left out";
  const std::string command = "ffprobe -v error -show_entries stream=width,height -of default=noprint_wrappers=1 '" +
                              (dir / "song.mp4").string() + "' > '" + (dir / "probe.txt").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string info = ReadFile(dir / "probe.txt");
  EXPECT_NE(info.find("width=960"), std::string::npos) << info;
  EXPECT_NE(info.find("height=720"), std::string::npos) << info;
}

TEST(VexorMusic, ModPlaysUntilTheSongWraps) {
  TempDir dir;
  Write(dir / "song.mod", OnePatternSong().Bytes());
  const ProcessResult r = Vexor(dir, {"--headless", "--mod", "song.mod", "--wav", "out.wav"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // 64 rows of 0.12 s from the first row on, ending within a frame of the wrap.
  const double seconds = static_cast<double>(WavData(dir / "out.wav").size()) / 4 / 44100;
  EXPECT_NEAR(seconds, 64 * 0.12, 0.015);
}

TEST(VexorMusic, ModFilesBeginAtTheFirstRow) {
  TempDir dir;
  ModuleBuilder m = OnePatternSong();
  m.Cell(0, 0, 0, 1, 428, 0, 0);  // a note at once on row 0
  // Big samples make the upload, and so the start-up before the first row, long.
  for (int s = 2; s < 16; ++s) m.samples[s].data.assign(60000, 3);
  Write(dir / "song.mod", m.Bytes());
  const ProcessResult r = Vexor(dir, {"--headless", "--mod", "song.mod", "--seconds", "1", "--wav", "out.wav"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string data = WavData(dir / "out.wav");
  ASSERT_GE(data.size(), 4u * 44100);
  // The rising ramp of row 0's note is heard within its first 2 ms.
  size_t firstSound = data.size();
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    if (data[i] != 0 || data[i + 1] != 0) {
      firstSound = i / 4;
      break;
    }
  }
  EXPECT_LT(firstSound, 88u);
  EXPECT_LT(data.size() / 4, 44100u + 640) << "--seconds counts from the first row";
}

TEST(VexorMusic, ModThatCannotPlayEndsWithOneLine) {
  TempDir dir;
  ModuleBuilder bad = OnePatternSong();
  bad.signature = "M!K!";
  Write(dir / "bad.mod", bad.Bytes());
  Write(dir / "short.mod", {1, 2, 3});
  ModuleBuilder huge = OnePatternSong();
  huge.signature = "8CHN";
  huge.channels = 8;
  huge.patterns.clear();
  huge.orders = {149};
  Write(dir / "huge.mod", huge.Bytes());
  const struct {
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {
      {{"--headless", "--mod", "bad.mod"}, 1, "bad.mod: not a 31-sample module (signature \"M!K!\""},
      {{"--headless", "--mod", "short.mod"}, 1, "short.mod: the file is 3 bytes long, too short"},
      {{"--headless", "--mod", "huge.mod"}, 1, "huge.mod: its 150 patterns of 8 channels need"},
      {{"--headless", "--mod", "absent.mod"}, 1, "cannot read module"},
      {{"--headless", "--mod", "bad.mod", "--no-gus"}, 2, "--no-gus"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = Vexor(dir, c.args);
    EXPECT_EQ(r.exitCode, c.code) << c.args[2];
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// FNV-1a, 64 bits.
uint64_t Hash(const std::string& bytes) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001B3ull;
  return h;
}

// The show's first 30 seconds of audio. The hash moves whenever the module,
// the card, the player or the show's timing before and around the music
// changes; when such a change is meant, put the new value here.
constexpr uint64_t kShowAudioHash = 0x1A2EAC675A590D8Full;

TEST(VexorMusic, ShowAudioIsTheSameEveryRun) {
  if (!std::filesystem::exists(std::filesystem::path(VEXOR_DATA_DIR) / "vexor.lzw")) {
    GTEST_SKIP() << "the packed module is not built";
  }
  TempDir dir;
  std::string first, second;
  for (std::string* audio : {&first, &second}) {
    const ProcessResult r = Vexor(dir, {"--headless", "--seconds", "30", "--wav", "show.wav"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    *audio = WavData(dir / "show.wav");
  }
  EXPECT_NEAR(static_cast<double>(first.size()) / 4, 30 * 44100, 1000);
  EXPECT_TRUE(first == second) << "two runs differ";
  std::ostringstream hex;
  hex << std::hex << std::uppercase << Hash(first);
  EXPECT_EQ(Hash(first), kShowAudioHash) << "new hash: 0x" << hex.str();
}

}  // namespace

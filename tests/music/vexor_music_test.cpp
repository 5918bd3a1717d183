// The music options of the vexor binary, run as a user would, and the
// show's own audio.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "host/png_read.h"
#include "host/subprocess.h"
#include "host/temp_dir.h"
#include "host/outputs/video_encoder.h"
#include "host/mod/view_drawing.h"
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

// Started part-way, a module's files follow what was played: the card log
// begins at the start point, and a frame asked for before it is named.
TEST(VexorMusic, AModuleStartedPartWayLogsFromThere) {
  TempDir dir;
  Write(dir / "song.mod", OnePatternSong().Bytes());
  const ProcessResult r = Vexor(dir, {"--headless", "--mod", "song.mod", "--start-at", "3", "--stop-at", "5",
                                      "--gf1-log", "gf1.jsonl", "--frame", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("frame 1 came before the start"), std::string::npos) << r.err;
  std::istringstream log(ReadFile(dir / "gf1.jsonl"));
  const std::regex rowLine(R"(\{"tick":\d+,"event":"row","order":0,"pattern":0,"row":(\d+)\})");
  std::vector<int> rows;
  for (std::string line; std::getline(log, line);) {
    std::smatch m;
    if (std::regex_match(line, m, rowLine)) rows.push_back(std::stoi(m[1]));
  }
  // Rows of 0.12 s: from 3 s to 5 s of the song are rows 25 to 41.
  ASSERT_FALSE(rows.empty());
  EXPECT_GE(rows.front(), 25);
  EXPECT_LE(rows.front(), 26);
  EXPECT_GE(rows.back(), 40);
  EXPECT_LE(rows.back(), 41);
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
  std::filesystem::create_directories(dir / "folder.mod");
  ASSERT_EQ(mkfifo((dir / "pipe.mod").c_str(), 0600), 0);
  // Every input refusal is bad input (2), with the real reason.
  const struct {
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {
      {{"--headless", "--mod", "bad.mod"}, 2, "bad.mod: not a 31-sample module (signature \"M!K!\""},
      {{"--headless", "--mod", "short.mod"}, 2, "short.mod: the file is 3 bytes long, too short"},
      {{"--headless", "--mod", "huge.mod"}, 2, "huge.mod: its 150 patterns of 8 channels need"},
      {{"--headless", "--mod", "absent.mod"}, 2, "cannot read module absent.mod: No such file"},
      {{"--headless", "--mod", "folder.mod"}, 2, "folder.mod is a folder, not a module file"},
      {{"--headless", "--mod", "pipe.mod"}, 2, "pipe.mod is a pipe, not a module file"},
      {{"--headless", "--mod", "/dev/null"}, 2, "/dev/null is a device, not a module file"},
      {{"--headless", "--mod", "/dev/zero"}, 2, "/dev/zero is a device, not a module file"},
      {{"--headless", "--mod", "bad.mod", "--no-gus"}, 2, "--no-gus"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = Vexor(dir, c.args);
    EXPECT_EQ(r.exitCode, c.code) << c.args[2];
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }

  // A refused module touches no output: a WAV from before stays as it was,
  // and no new file is left behind.
  Write(dir / "kept.wav", {'R', 'I', 'F', 'F'});
  for (const char* module : {"bad.mod", "huge.mod"}) {
    const ProcessResult r =
        Vexor(dir, {"--headless", "--mod", module, "--wav", "kept.wav", "--trace", "new.jsonl", "--video", "new.mp4"});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(ReadFile(dir / "kept.wav"), "RIFF") << module;
    EXPECT_FALSE(std::filesystem::exists(dir / "new.jsonl")) << module;
    EXPECT_FALSE(std::filesystem::exists(dir / "new.mp4")) << module;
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

// A song that goes through every command and extended command the player
// knows, on samples that make the card interpolate, loop, stop at a level
// and ramp: two patterns, four or eight channels.
ModuleBuilder EveryEffectSong(int channels) {
  ModuleBuilder m;
  m.channels = channels;
  if (channels == 8) m.signature = "8CHN";
  m.samples[0].data.resize(3000);  // a one-shot decaying tone
  for (size_t i = 0; i < m.samples[0].data.size(); ++i)
    m.samples[0].data[i] = static_cast<int8_t>(110 * std::exp(-static_cast<double>(i) / 900) *
                                               std::sin(static_cast<double>(i) * 0.21));
  m.samples[1].data.resize(64);  // a looped saw
  for (int i = 0; i < 64; ++i) m.samples[1].data[i] = static_cast<int8_t>(4 * i - 128);
  m.samples[1].repeatStart = 0;
  m.samples[1].repeatLength = 64;
  m.samples[1].volume = 50;
  m.samples[2].data.resize(200);  // a square with a fine-tune, looped in its middle
  for (int i = 0; i < 200; ++i) m.samples[2].data[i] = static_cast<int8_t>((i / 10) % 2 ? 70 : -70);
  m.samples[2].repeatStart = 40;
  m.samples[2].repeatLength = 120;
  m.samples[2].finetune = 5;
  m.samples[2].volume = 40;
  struct Step {
    int pattern, row, channel, sample, period, command, param;
  };
  const Step steps[] = {
      {0, 0, 0, 1, 428, 0xF, 0x05},  {0, 0, 1, 2, 214, 0x0, 0x37},  {0, 0, 2, 3, 320, 0x8, 0x20},
      {0, 0, 3, 2, 856, 0xC, 0x30},  {0, 4, 0, 0, 0, 0x1, 0x04},    {0, 4, 1, 0, 0, 0x2, 0x03},
      {0, 8, 0, 1, 381, 0x3, 0x08},  {0, 8, 2, 0, 0, 0x4, 0x46},    {0, 12, 0, 0, 0, 0x5, 0x02},
      {0, 12, 3, 0, 0, 0x6, 0x20},   {0, 16, 1, 2, 254, 0x7, 0x58}, {0, 16, 2, 3, 0, 0x9, 0x04},
      {0, 20, 3, 0, 0, 0xA, 0x0F},   {0, 20, 0, 1, 339, 0xE, 0x12}, {0, 24, 1, 0, 0, 0xE, 0x23},
      {0, 24, 2, 2, 285, 0xE, 0x93}, {0, 28, 3, 1, 428, 0xE, 0xA4}, {0, 28, 0, 0, 0, 0xE, 0xB4},
      {0, 32, 1, 2, 226, 0xE, 0xC2}, {0, 32, 2, 3, 190, 0xE, 0xD2}, {0, 36, 3, 0, 0, 0xE, 0xE2},
      {0, 40, 0, 0, 0, 0xE, 0x60},   {0, 44, 0, 0, 0, 0xE, 0x62},   {0, 44, 1, 1, 570, 0xF, 0x98},
      {0, 48, 2, 3, 160, 0x8, 0xF0}, {0, 52, 3, 2, 113, 0x0, 0x47}, {0, 56, 0, 1, 856, 0xD, 0x08},
      {1, 8, 1, 3, 428, 0xB, 0x00},  {1, 8, 2, 2, 400, 0xC, 0x00},  {1, 8, 3, 1, 300, 0xA, 0xF0},
  };
  for (const Step& step : steps) {
    for (int copy = 0; copy < channels; copy += 4)
      m.Cell(step.pattern, step.row, step.channel + copy, step.sample, step.period, step.command, step.param);
  }
  m.songLength = 2;
  m.orders = {0, 1};
  return m;
}

// Whole renders of modules through the card and the player, hashed like the
// show's audio above; the same rules for changing them.
TEST(VexorMusic, ModuleAudioIsTheSameEveryRun) {
  const struct {
    const char* name;
    int channels;
    uint64_t hash;
  } cases[] = {
      {"every effect, 4 channels", 4, 0x42411B014F6013A3ull},
      {"every effect, 8 channels", 8, 0x7480ECD7AAF7AC2Bull},
  };
  TempDir dir;
  for (const auto& c : cases) {
    Write(dir / "song.mod", EveryEffectSong(c.channels).Bytes());
    const ProcessResult r = Vexor(dir, {"--headless", "--mod", "song.mod", "--seconds", "12", "--wav", "song.wav"});
    ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
    const std::string audio = WavData(dir / "song.wav");
    EXPECT_NEAR(static_cast<double>(audio.size()) / 4, 12 * 44100, 1000) << c.name;
    std::ostringstream hex;
    hex << std::hex << std::uppercase << Hash(audio);
    EXPECT_EQ(Hash(audio), c.hash) << c.name << ": new hash 0x" << hex.str();
  }
}

}  // namespace

#include "host/options.h"

#include <gtest/gtest.h>

namespace {

using host::Options;
using host::ParseOptions;

TEST(Options, DefaultsWithoutArguments) {
  Options o;
  const auto r = ParseOptions(std::vector<std::string>{}, o);
  ASSERT_TRUE(r.run) << r.error;
  EXPECT_FALSE(o.headless);
  EXPECT_FALSE(o.noGus);
  EXPECT_EQ(o.gusBase, 0x220);
  EXPECT_FALSE(o.seed);
  EXPECT_FALSE(o.escapeAfter);
  EXPECT_FALSE(o.dataDir);
  EXPECT_EQ(o.every, 1u);
  EXPECT_TRUE(o.frames.empty());
}

TEST(Options, HeadlessOutputsAndMachine) {
  Options o;
  const auto r = ParseOptions({"--headless", "--frame", "0", "--frame", "700", "--frames-dir",
                               "out", "--every", "35", "--contact-sheet", "s.png", "--trace",
                               "t.jsonl", "--wav", "a.wav", "--video", "v.mp4", "--seed", "12345",
                               "--escape-after", "0.5", "--gus-base", "240", "--data", "d"},
                              o);
  ASSERT_TRUE(r.run) << r.error;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.frames, (std::vector<uint64_t>{0, 700}));
  EXPECT_EQ(o.framesDir, "out");
  EXPECT_EQ(o.every, 35u);
  EXPECT_EQ(o.contactSheet, "s.png");
  EXPECT_EQ(o.trace, "t.jsonl");
  EXPECT_EQ(o.wav, "a.wav");
  EXPECT_EQ(o.video, "v.mp4");
  EXPECT_EQ(o.seed, 12345u);
  EXPECT_EQ(o.escapeAfter, 0.5);
  EXPECT_EQ(o.gusBase, 0x240);
  EXPECT_EQ(o.dataDir, std::filesystem::path("d"));
}

// A file named alone is a module, as a desktop entry's "vexor %f" gives it.
TEST(Options, ModuleByOptionOrAlone) {
  const std::vector<std::string> cases[] = {
      {"--mod", "song.mod"}, {"song.mod"}, {"--headless", "song.mod", "--seconds", "3"}};
  for (const auto& args : cases) {
    Options o;
    const auto r = ParseOptions(args, o);
    ASSERT_TRUE(r.run) << r.error;
    EXPECT_EQ(o.mod, std::filesystem::path("song.mod")) << args[0];
  }
}

TEST(Options, VideoSizeAndFrameRate) {
  struct Case {
    std::vector<std::string> args;
    host::VideoSize size;
    host::VideoFps fps;
  };
  const Case cases[] = {
      {{}, {1280, 960}, host::VideoFps::kNative},
      {{"--video-size", "1440x1080"}, {1440, 1080}, host::VideoFps::kNative},
      {{"--video-size", "2880x2160", "--video-fps", "60"}, {2880, 2160}, host::VideoFps::k60},
      {{"--video-fps", "native"}, {1280, 960}, host::VideoFps::kNative},
  };
  for (const Case& c : cases) {
    Options o;
    std::vector<std::string> args = {"--headless", "--video", "v.mp4"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = ParseOptions(args, o);
    ASSERT_TRUE(r.run) << r.error;
    EXPECT_EQ(o.videoSize, c.size) << args.back();
    EXPECT_EQ(o.videoFps, c.fps) << args.back();
  }
}

TEST(Options, HexPortSpellings) {
  const std::pair<const char*, std::optional<uint16_t>> cases[] = {
      {"220", 0x220}, {"0x240", 0x240}, {"260h", 0x260}, {"2A0", 0x2A0},  {"", std::nullopt},
      {"0x", std::nullopt}, {"22g", std::nullopt}, {"12345", std::nullopt}, {"h", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(host::ParseHexPort(text), want) << text;
}

// Every bad command line ends with exit code 2 and one line naming the problem.
TEST(Options, BadCommandLinesGiveOneLineAndCode2) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--frame"}, "--frame"},
      {{"--frame", "abc"}, "abc"},
      {{"--frame", "-3"}, "--frame"},
      {{"--every", "2"}, "--frames-dir"},
      {{"--frames-dir", "d", "--every", "0"}, "--every"},
      {{"--gus-base", "300"}, "--gus-base"},
      {{"--gus-base", "zz"}, "zz"},
      {{"--gus-base", "225"}, "--gus-base"},
      {{"--no-gus", "--gus-base", "220"}, "--no-gus"},
      {{"--escape-after", "-1"}, "--escape-after"},
      {{"--seed", "x"}, "--seed"},
      {{"--video", "v.mp4"}, "--headless"},
      {{"--headless", "--video", "v.mp4", "--video-size", "1920x1080"}, "4:3"},
      {{"--headless", "--video", "v.mp4", "--video-size", "big"}, "big"},
      {{"--headless", "--video", "v.mp4", "--video-size", "10x7"}, "--video-size"},
      {{"--headless", "--video", "v.mp4", "--video-fps", "30"}, "'30' is not native or 60"},
      {{"--headless", "--video-size", "1440x1080"}, "--video"},
      {{"--headless", "--video-fps", "60"}, "--video"},
      {{"song.mod", "stray"}, "stray"},
      {{"--mod", "a.mod", "b.mod"}, "--mod"},
      {{"--no-gus", "song.mod"}, "--no-gus"},
      {{"--start-at", "cube"}, "'cube' is neither a scene"},
      {{"--start-at", "1:75"}, "1:75"},
      {{"--start-at", "1:5"}, "1:5"},
      {{"--start-at", "-3"}, "--start-at"},
      {{"--start-at", "1.2.3"}, "1.2.3"},
      {{"--stop-at", ""}, "--stop-at"},
      {{"--stop-at", "83."}, "83."},
  };
  for (const auto& [args, mention] : cases) {
    Options o;
    const auto r = ParseOptions(args, o);
    EXPECT_FALSE(r.run) << args[0];
    EXPECT_EQ(r.exitCode, 2) << args[0];
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    EXPECT_EQ(r.error.rfind("vexor: ", 0), 0u) << r.error;
    EXPECT_NE(r.error.find(mention), std::string::npos) << r.error;
  }
}

// Every form of a point in the show; the scene list of --help names each alias.
TEST(Options, StartAndStopPoints) {
  const struct {
    const char* text;
    const char* scene;
    double seconds;
  } cases[] = {
      {"cubes", "RunCubeScene", 0},       {"RunCubeScene", "RunCubeScene", 0},
      {"END", "RunEndScene", 0},          {"opening", "RunOpeningScene", 0},
      {"transition", "RunPictureTransition", 0},
      {"83.5", "", 83.5},                 {"0", "", 0},
      {"1:23", "", 83},                   {"1:23.5", "", 83.5},
      {"0:05", "", 5},                    {"12:00", "", 720},
  };
  for (const auto& c : cases) {
    Options o;
    const auto r = ParseOptions({"--start-at", c.text, "--stop-at", c.text}, o);
    ASSERT_TRUE(r.run) << c.text << ": " << r.error;
    for (const auto& where : {o.startAt, o.stopAt}) {
      ASSERT_TRUE(where) << c.text;
      EXPECT_EQ(where->scene, c.scene) << c.text;
      if (!*c.scene) {
        EXPECT_DOUBLE_EQ(where->seconds, c.seconds) << c.text;
      }
      EXPECT_EQ(where->text, c.text);
    }
  }
  Options o;
  const auto help = ParseOptions({"--help"}, o);
  for (const host::SceneAlias& alias : host::kSceneAliases)
    EXPECT_NE(help.out.find(alias.alias), std::string::npos) << alias.alias;
}

TEST(Options, HelpAndVersionExitZero) {
  Options o;
  const auto help = ParseOptions({"--help"}, o);
  EXPECT_FALSE(help.run);
  EXPECT_EQ(help.exitCode, 0);
  for (const char* name : {"--headless", "--frame", "--frames-dir", "--every", "--contact-sheet",
                           "--trace", "--escape-after", "--seed", "--data", "--no-gus",
                           "--gus-base", "--wav", "--video", "--video-size", "--video-fps", "--version",
                           "--start-at", "--stop-at"})
    EXPECT_NE(help.out.find(name), std::string::npos) << name;

  const auto version = ParseOptions({"--version"}, o);
  EXPECT_FALSE(version.run);
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "vexor " VEXOR_VERSION "\n");
}

}  // namespace

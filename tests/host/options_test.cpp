/*
 * Checks ParseOptions, which fills an Options from an argument list and returns whether to run, an
 * exit code, an error line and any text to print. The tests cover defaults and accepted values,
 * and refusals that end with code 2 in a single line starting "vexor: ". They also cover the ends
 * of every number range, output names that resolve to one file, start and stop points, and the
 * help and version texts. NumbersTaken flattens the accepted number options into one string, so a
 * single column of the case table holds either the values taken or the refusal.
 */
#include "host/options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "host/temp_dir.h"

namespace {

using host::Options;
using host::ParseOptions;

// "%.10g" keeps at most ten significant digits and drops trailing zeros. So 21600 prints as
// "21600" and 0.000000001 as "1e-09", the spellings the case table expects.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// The number options that differ from their defaults, as "name=value ...".
std::string NumbersTaken(const Options& o) {
  // Items are joined by single spaces with no leading space, so one option gives e.g. "seed=0".
  std::string taken;
  const auto add = [&taken](const std::string& item) { taken += (taken.empty() ? "" : " ") + item; };
  if (o.seconds) add("seconds=" + Number(*o.seconds));
  if (o.escapeAfter) add("escape-after=" + Number(*o.escapeAfter));
  // A point given as a scene prints its scene name; otherwise it prints its seconds. For example,
  // "360:00" is 360 minutes and prints as 21600.
  for (const auto& [name, where] : {std::pair{"start-at", o.startAt}, std::pair{"stop-at", o.stopAt}})
    if (where) add(std::string(name) + "=" + (where->scene.empty() ? Number(where->seconds) : where->scene));
  if (o.seed) add("seed=" + std::to_string(*o.seed));
  for (const uint64_t frame : o.frames) add("frame=" + std::to_string(frame));
  // Every and gus-base appear only when they differ from their defaults, 1 and 0x220.
  if (o.every != 1) add("every=" + std::to_string(o.every));
  // The base is printed in decimal, so "--gus-base 210" (0x210) shows as "gus-base=528" and 260 as
  // 608.
  if (o.gusBase != 0x220) add("gus-base=" + std::to_string(o.gusBase));
  return taken;
}

TEST(Options, DefaultsWithoutArguments) {
  Options o;
  // An empty argument list is accepted, so every field keeps its default.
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
  // The --gus-base value is read as hexadecimal: "240" yields 0x240. --frame may be repeated, and
  // the frames are kept in order.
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
  // The last case shows that a bare name is taken as the module even when it sits between other
  // options.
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
  // Without --video-size the video is 1280x960 at the native rate. With --inspector the size must
  // be 16:9, whichever order the two options come in.
  const Case cases[] = {
      {{}, {1280, 960}, host::VideoFps::kNative},
      {{"--video-size", "1440x1080"}, {1440, 1080}, host::VideoFps::kNative},
      {{"--video-size", "2880x2160", "--video-fps", "60"}, {2880, 2160}, host::VideoFps::k60},
      {{"--video-fps", "native"}, {1280, 960}, host::VideoFps::kNative},
      // With the inspector 16:9, whichever comes first on the line.
      {{"--inspector", "--video-size", "1280x720"}, {1280, 720}, host::VideoFps::kNative},
      {{"--video-size", "3840x2160", "--inspector"}, {3840, 2160}, host::VideoFps::kNative},
  };
  for (const Case& c : cases) {
    Options o;
    // The size and rate options are refused unless --headless and --video are also given, so every
    // case starts from both.
    std::vector<std::string> args = {"--headless", "--video", "v.mp4"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = ParseOptions(args, o);
    ASSERT_TRUE(r.run) << r.error;
    EXPECT_EQ(o.videoSize, c.size) << args.back();
    EXPECT_EQ(o.videoFps, c.fps) << args.back();
  }
}

TEST(Options, HexPortSpellings) {
  // Accepted spellings are plain hex digits, a "0x" prefix or an "h" suffix. Refused are an empty
  // text, a prefix or suffix with no digits, a non-hex digit, and "12345", which exceeds 16 bits.
  const std::pair<const char*, std::optional<uint16_t>> cases[] = {
      {"220", 0x220}, {"0x240", 0x240}, {"260h", 0x260}, {"2A0", 0x2A0},  {"", std::nullopt},
      {"0x", std::nullopt}, {"22g", std::nullopt}, {"12345", std::nullopt}, {"h", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(host::ParseHexPort(text), want) << text;
}

// Every bad command line ends with exit code 2 and one line naming the problem.
TEST(Options, BadCommandLinesGiveOneLineAndCode2) {
  // Each entry pairs a bad line with a fragment the error must contain. For example, "--every 2"
  // without --frames-dir names --frames-dir, and "--gus-base 225" is refused because it is not in
  // steps of 10.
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
      {{"--headless", "--inspector", "--video", "v.mp4", "--video-size", "1280x960"}, "16:9"},
      {{"--headless", "--video", "v.mp4", "--video-size", "1280x960", "--inspector"}, "16:9"},
      {{"--headless", "--inspector", "--video", "v.mp4", "--video-size", "320x180"}, "640x360"},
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
    // rfind with position 0 matches only at the very start, so the "vexor: " prefix must begin the
    // message.
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    EXPECT_EQ(r.error.rfind("vexor: ", 0), 0u) << r.error;
    EXPECT_NE(r.error.find(mention), std::string::npos) << r.error;
  }
}

// Every number option at the ends of its range and past them: the value
// taken, or the exact refusal (exit code 2). Long values are cut short in
// the message; control characters cannot break its line.
TEST(Options, NumbersAtAndPastTheirRanges) {
  // nines is 400 digits and tiny underflows a double to 0. A refusal quotes at most 64 characters
  // and then "...", which is what cut spells out for nines.
  const std::string nines(400, '9');
  const std::string tiny = "0." + std::string(400, '0') + "1";
  const std::string cut = "'" + std::string(64, '9') + "...'";
  // Values too large but still numbers give this text. Infinity, NaN, negatives and 1e300 get the
  // "not a number of seconds" text instead, while 9223372036 counts as too long.
  const std::string tooLong = " is more than 21600 seconds (6 hours), the longest run (see vexor --help)";
  struct Case {
    std::vector<std::string> args;
    std::string want;  // the numbers taken, or the refusal
  };
  // Note two video sizes. 5764x4323 is exactly 4:3 (5764 x 3 = 4323 x 4) but is above the largest
  // size. 99999x99999 is reported as not 4:3 rather than as out of range.
  const Case cases[] = {
      {{"--seconds", "0"}, "seconds=0"},
      {{"--seconds", "21600"}, "seconds=21600"},
      {{"--seconds", "000000000000000000000000000021600.000"}, "seconds=21600"},
      {{"--seconds", "0.000000001"}, "seconds=1e-09"},
      {{"--seconds", tiny}, "seconds=0"},
      {{"--seconds", "21600.0000001"}, "vexor: --seconds: '21600.0000001'" + tooLong},
      {{"--seconds", nines}, "vexor: --seconds: " + cut + tooLong},
      {{"--seconds", "inf"}, "vexor: --seconds: 'inf' is not a number of seconds, like 90 or 2.5 (see vexor --help)"},
      {{"--seconds", "1e300"}, "vexor: --seconds: '1e300' is not a number of seconds, like 90 or 2.5 (see vexor --help)"},
      {{"--seconds", "nan"}, "vexor: --seconds: 'nan' is not a number of seconds, like 90 or 2.5 (see vexor --help)"},
      {{"--seconds", "-1"}, "vexor: --seconds: '-1' is not a number of seconds, like 90 or 2.5 (see vexor --help)"},
      {{"--escape-after", "0"}, "escape-after=0"},
      {{"--escape-after", "21600"}, "escape-after=21600"},
      {{"--escape-after", "9223372036"}, "vexor: --escape-after: '9223372036'" + tooLong},
      {{"--escape-after", "1e300"},
       "vexor: --escape-after: '1e300' is not a number of seconds, like 90 or 2.5 (see vexor --help)"},
      {{"--start-at", "360:00", "--stop-at", "21600"}, "start-at=21600 stop-at=21600"},
      {{"--start-at", tiny}, "start-at=0"},
      {{"--start-at", "0:00." + std::string(400, '0') + "1"}, "start-at=0"},
      {{"--start-at", "360:00.1"}, "vexor: --start-at: '360:00.1'" + tooLong},
      {{"--start-at", nines}, "vexor: --start-at: " + cut + tooLong},
      {{"--stop-at", nines + ":00"}, "vexor: --stop-at: " + cut + tooLong},
      {{"--stop-at", "1:" + nines},
       "vexor: --stop-at: '1:" + std::string(62, '9') +
           "...' is neither a scene (opening, credits, grid, heat, fade, dedication, transition, cubes, "
           "greetings, end) nor a time (83.5 or 1:23.5) (see vexor --help)"},
      {{"--start-at", "a\nb\x1b[2J"},
       "vexor: --start-at: 'a?b?[2J' is neither a scene (opening, credits, grid, heat, fade, dedication, "
       "transition, cubes, greetings, end) nor a time (83.5 or 1:23.5) (see vexor --help)"},
      {{"--frame", "0", "--frame", "999999999"}, "frame=0 frame=999999999"},
      {{"--frame", "010"}, "frame=10"},
      {{"--frame", "1000000000"}, "vexor: --frame: '1000000000' is outside 0 to 999999999 (see vexor --help)"},
      {{"--frame", nines}, "vexor: --frame: " + cut + " is outside 0 to 999999999 (see vexor --help)"},
      {{"--frame", "-3"}, "vexor: --frame: '-3' is not a whole number (see vexor --help)"},
      {{"--frame", "0x10"}, "vexor: --frame: '0x10' is not a whole number (see vexor --help)"},
      {{"--frames-dir", "d", "--every", "2147483648"}, "every=2147483648"},
      {{"--frames-dir", "d", "--every", "0"},
       "vexor: --every: '0' is outside 1 to 2147483648 (see vexor --help)"},
      {{"--frames-dir", "d", "--every", "2147483649"},
       "vexor: --every: '2147483649' is outside 1 to 2147483648 (see vexor --help)"},
      {{"--seed", "0"}, "seed=0"},
      {{"--seed", "1573039"}, "seed=1573039"},
      {{"--seed", "0100"}, "seed=100"},
      {{"--seed", "1573040"},
       "vexor: --seed: '1573040' is outside 0 to 1573039 (the timer ticks of a day) (see vexor --help)"},
      {{"--seed", "4294967296"},
       "vexor: --seed: '4294967296' is outside 0 to 1573039 (the timer ticks of a day) (see vexor --help)"},
      {{"--gus-base", "210"}, "gus-base=528"},
      {{"--gus-base", "260"}, "gus-base=608"},
      {{"--gus-base", "270"},
       "vexor: --gus-base: '270' is not a card base (210 to 260, hex, in steps of 10) (see vexor --help)"},
      {{"--headless", "--video", "v.mp4", "--video-size", "5760x4320"}, ""},
      {{"--headless", "--video", "v.mp4", "--video-size", "5764x4323"},
       "vexor: --video-size: '5764x4323' is outside 320x240 to 5760x4320 (see vexor --help)"},
      {{"--headless", "--video", "v.mp4", "--video-size", "99999x99999"},
       "vexor: --video-size: '99999x99999' is not 4:3 (see vexor --help)"},
  };
  for (const Case& c : cases) {
    Options o;
    const auto r = ParseOptions(c.args, o);
    // On acceptance the numbers taken are compared; on refusal the error line is. An accepted case
    // whose options are all outside NumbersTaken, like the largest video size, expects an empty
    // string.
    const std::string got = r.run ? NumbersTaken(o) : r.error;
    EXPECT_EQ(got, c.want) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.exitCode, r.run ? 0 : 2) << c.args[0] << " " << c.args[1];
  }
}

// An empty name would read as "not asked for": refused for every file and folder.
TEST(Options, EmptyNamesAreRefused) {
  // Each file or folder option is tried with an empty separate value, then with "option=" glued.
  // Only the start of the glued error is fixed.
  for (const char* option : {"--wav", "--video", "--trace", "--contact-sheet", "--frames-dir", "--keep-work",
                             "--gf1-log", "--mod", "--data"}) {
    Options o;
    const auto r = ParseOptions({"--headless", option, ""}, o);
    EXPECT_FALSE(r.run) << option;
    EXPECT_EQ(r.exitCode, 2) << option;
    EXPECT_EQ(r.error, "vexor: " + std::string(option) + ": the name is empty (see vexor --help)");
    // Written with '=', the parser itself finds the value missing.
    const auto glued = ParseOptions({"--headless", std::string(option) + "="}, o);
    EXPECT_EQ(glued.exitCode, 2) << option;
    EXPECT_EQ(glued.error.rfind("vexor: " + std::string(option) + ": ", 0), 0u) << glued.error;
  }
}

// Two outputs of one file would write over each other, however the name is
// spelled; an output must not write over the module being played. Two
// folder outputs may share a folder (their files have different names).
TEST(Options, OutputsNamingOneFileAreRefused) {
  // link points at real, and dangling points at a file that does not exist yet, named relative to
  // the folder. The cases spell one file through "./", "x/../", a symbolic link, a dangling link,
  // "//" and a trailing slash, and each spelling must be caught.
  host_test::TempDir dir;
  const std::string real = (dir / "real.wav").string();
  const std::string link = (dir / "link.wav").string();
  const std::string dangling = (dir / "dangling.wav").string();
  std::ofstream(real) << "an older run's sound";
  std::filesystem::create_symlink(real, link);
  std::filesystem::create_symlink("not-yet.wav", dangling);
  std::ofstream(dir / "song.mod") << "module";
  const std::string song = (dir / "song.mod").string();
  const std::string in = dir.path().string();
  struct Case {
    std::vector<std::string> args;
    std::string refusal;  // empty when accepted
  };
  const Case cases[] = {
      {{"--wav", "a", "--trace", "a"}, "vexor: --trace 'a' and --wav 'a' name the same file (see vexor --help)"},
      {{"--wav", "./a", "--trace", "a"}, "vexor: --trace 'a' and --wav './a' name the same file (see vexor --help)"},
      {{"--contact-sheet", "x/../a", "--gf1-log", "a"},
       "vexor: --contact-sheet 'x/../a' and --gf1-log 'a' name the same file (see vexor --help)"},
      {{"--wav", link, "--video", real, "--headless"},
       "vexor: --wav '" + link + "' and --video '" + real + "' name the same file (see vexor --help)"},
      {{"--wav", dangling, "--trace", in + "/not-yet.wav"},
       "vexor: --trace '" + in + "/not-yet.wav' and --wav '" + dangling + "' name the same file (see vexor --help)"},
      {{"--wav", in + "/a", "--trace", in + "//a"},
       "vexor: --trace '" + in + "//a' and --wav '" + in + "/a' name the same file (see vexor --help)"},
      {{"--frames-dir", "out", "--wav", "out/"},
       "vexor: --frames-dir 'out' and --wav 'out/' name the same file (see vexor --help)"},
      {{"--mod", song, "--wav", in + "/./song.mod"},
       "vexor: --wav '" + in + "/./song.mod' would write over the module --mod reads (see vexor --help)"},
      {{"--mod", song, "--keep-work", song},
       "vexor: --keep-work '" + song + "' would write over the module --mod reads (see vexor --help)"},
      {{"--frames-dir", "out", "--keep-work", "./out/"}, ""},
      {{"--wav", "a.wav", "--trace", "a.jsonl", "--mod", song, "--gf1-log", "a.wav.log"}, ""},
      {{"--wav", real, "--trace", in + "/real.wav/x"}, ""},
  };
  for (const Case& c : cases) {
    Options o;
    const auto r = ParseOptions(c.args, o);
    // Every case has at least four arguments, so the second and fourth identify the failing case.
    EXPECT_EQ(r.run, c.refusal.empty()) << c.args[1] << " " << c.args[3];
    EXPECT_EQ(r.error, c.refusal);
    EXPECT_EQ(r.exitCode, c.refusal.empty() ? 0 : 2);
  }
}

// Every form of a point in the show; the scene list of --help names each alias.
TEST(Options, StartAndStopPoints) {
  // A point is a scene alias in any letter case, a scene function's own name, seconds, or
  // minutes:seconds with optional fractions. The original text is kept in the text field.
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
      // Seconds are checked only for times; a scene point carries its scene name.
      if (!*c.scene) {
        EXPECT_DOUBLE_EQ(where->seconds, c.seconds) << c.text;
      }
      EXPECT_EQ(where->text, c.text);
    }
  }
  Options o;
  const auto help = ParseOptions({"--help"}, o);
  // Every alias in kSceneAliases must appear somewhere in the help text.
  for (const host::SceneAlias& alias : host::kSceneAliases)
    EXPECT_NE(help.out.find(alias.alias), std::string::npos) << alias.alias;
}

// Help and version both return run false with exit code 0, and their text comes back in out. The
// version line is "vexor " followed by the build's VEXOR_VERSION and a newline.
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

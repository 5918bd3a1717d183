#include "host/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <tuple>

namespace host {

std::optional<uint16_t> ParseHexPort(std::string text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
  else if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) text.pop_back();
  if (text.empty() || text.size() > 4) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 16 +
            static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                      ? c - '0'
                                      : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
  }
  return static_cast<uint16_t>(value);
}

namespace {

// Plain digits only: CLI11 would otherwise let "-3" wrap round to a huge count.
const CLI::Validator kCount{[](std::string& text) -> std::string {
                              if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
                                return "'" + text + "' is not a whole number";
                              return {};
                            },
                            ""};

const CLI::Validator kNotNegative{[](std::string& text) -> std::string {
                                    double value = 0;
                                    if (!CLI::detail::lexical_cast(text, value) || !(value >= 0))
                                      return "'" + text + "' is not a number of 0 or more";
                                    return {};
                                  },
                                  ""};

}  // namespace

void AddFrontEndOptions(CLI::App& app, Options& o) {
  app.add_flag("--headless", o.headless,
               "Run without a window, in emulated time as fast as the machine allows");
}

void AddMachineOptions(CLI::App& app, Options& o) {
  auto* noGus = app.add_flag("--no-gus", o.noGus, "No sound card: the show runs in silent mode");
  app.add_option_function<std::string>(
         "--gus-base",
         [&o](const std::string& text) {
           const auto port = ParseHexPort(text);
           if (!port || *port < 0x210 || *port > 0x260 || (*port & 0xF) != 0)
             throw CLI::ValidationError("--gus-base",
                                        "'" + text + "' is not a card base (210 to 260, hex, in steps of 10)");
           o.gusBase = *port;
         },
         "I/O base of the emulated Gravis Ultrasound in hex (default 220)")
      ->type_name("HEX")
      ->excludes(noGus);
  app.add_option_function<uint32_t>(
         "--seed", [&o](uint32_t seed) { o.seed = seed; },
         "Time of day at power-on in timer ticks, which seeds the random generator "
         "(headless default 0; the window takes the clock)")
      ->type_name("N")
      ->check(kCount);
  app.add_option_function<std::string>(
         "--data", [&o](const std::string& dir) { o.dataDir = dir; },
         "Folder with the packed data files (default: next to the executable, else "
         "<executable's folder>/" VEXOR_DATA_FROM_EXECUTABLE ", else " VEXOR_DATA_INSTALL_DIR ")")
      ->type_name("DIR");
  app.add_option_function<double>(
         "--escape-after", [&o](double s) { o.escapeAfter = s; },
         "Press Escape this many emulated seconds after the end scene starts reading the keyboard "
         "(headless default 3)")
      ->type_name("SECONDS")
      ->check(kNotNegative);
}

void AddOutputOptions(CLI::App& app, Options& o) {
  app.add_option("--frame", o.frames,
                 "Write displayed frame N (from 0) as frame-NNNNNN.png in the current folder; repeatable")
      ->type_name("N")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->allow_extra_args(false)
      ->check(kCount);
  auto* dir = app.add_option("--frames-dir", o.framesDir, "Write displayed frames into this folder")
                  ->type_name("DIR");
  app.add_option("--every", o.every, "With --frames-dir: every Kth frame (default 1)")
      ->type_name("K")
      ->check(kCount)
      ->check(CLI::Range(1u, 1u << 31))
      ->needs(dir);
  app.add_option("--contact-sheet", o.contactSheet,
                 "Write a PNG with one labelled thumbnail per emulated second")
      ->type_name("FILE");
  app.add_option("--trace", o.trace, "Write the run's events as JSON lines")->type_name("FILE");
  app.add_option("--wav", o.wav, "Write the run's audio (16-bit 44.1 kHz stereo WAV)")
      ->type_name("FILE");
  auto* video = app.add_option("--video", o.video,
                               "Headless: encode the run with ffmpeg (H.264/AAC MP4 or MKV)")
                    ->type_name("FILE");
  app.add_option_function<std::string>(
         "--video-size",
         [&o](const std::string& text) {
           std::string why;
           const auto size = ParseVideoSize(text, why);
           if (!size) throw CLI::ValidationError("--video-size", why);
           o.videoSize = *size;
         },
         "Size of the video, 4:3 (default 1280x960; 1440x1080 and 2880x2160 are common). Pixels "
         "are repeated whole, then one smooth step reaches the exact size")
      ->type_name("WxH")
      ->needs(video);
  app.add_option_function<std::string>(
         "--video-fps",
         [&o](const std::string& text) {
           if (text == "native") o.videoFps = VideoFps::kNative;
           else if (text == "60") o.videoFps = VideoFps::k60;
           else throw CLI::ValidationError("--video-fps", "'" + text + "' is not native or 60");
         },
         "Frame rate of the video: native keeps the VGA's 70.086 per second, 60 drops frames "
         "evenly (default native)")
      ->type_name("native|60")
      ->needs(video);
  app.add_option("--keep-work", o.keepWork,
                 "At the end of the run, write the working files the show unpacked (kept in memory "
                 "while it runs) into this folder")
      ->type_name("DIR");
}

void AddMusicOptions(CLI::App& app, Options& o) {
  auto* mod = app.add_option("--mod", o.mod,
                             "Play this 31-sample module through the emulated card and the show's player "
                             "instead of the show (until the song goes back to its start, or --seconds)")
                  ->type_name("FILE");
  // A file named alone is a module too, so that a desktop entry's "vexor %f"
  // opens one and, given no file, plays the show.
  auto* file = app.add_option("MODULE", o.mod, "A module to play, as with --mod")->type_name("FILE");
  file->excludes(mod);
  if (CLI::Option* noGus = app.get_option_no_throw("--no-gus")) {
    mod->excludes(noGus);
    file->excludes(noGus);
  }
  app.add_option_function<double>(
         "--seconds", [&o](double s) { o.seconds = s; }, "End the run after this many emulated seconds")
      ->type_name("S")
      ->check(kNotNegative);
  app.add_option("--gf1-log", o.gf1Log,
                 "Write every GF1 register write and every row the player reads as JSON lines")
      ->type_name("FILE");
}

void AddSeekOptions(CLI::App& app, Options& o) {
  const std::string start = "Start at WHERE: a scene (" + SceneAliasList() +
                            ", or its trace name) or a time from power-on (83.5, 1:23.5); the run gets "
                            "there muted and fast, then every output begins (frames numbered as in a whole run)";
  for (auto [name, field, what] : {std::tuple{"--start-at", &o.startAt, start},
                                   std::tuple{"--stop-at", &o.stopAt, std::string("End the run at WHERE (exit code 0)")}}) {
    app.add_option_function<std::string>(
           name,
           [field, name](const std::string& text) {
             std::string why;
             *field = ParseWhere(text, why);
             if (!*field) throw CLI::ValidationError(name, why);
           },
           what)
        ->type_name("WHERE");
  }
}

namespace {

std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

ParseOutcome ParseOptions(int argc, const char* const* argv, Options& options) {
  CLI::App app{"vexor - a 1994 VGA intro with Gravis Ultrasound music, on an emulated PC",
               "vexor"};
  app.set_version_flag("--version", "vexor " VEXOR_VERSION);
  AddFrontEndOptions(app, options);
  AddMachineOptions(app, options);
  AddOutputOptions(app, options);
  AddMusicOptions(app, options);
  AddSeekOptions(app, options);

  ParseOutcome outcome;
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    outcome.out = app.help();
    return outcome;
  } catch (const CLI::CallForAllHelp&) {
    outcome.out = app.help("", CLI::AppFormatMode::All);
    return outcome;
  } catch (const CLI::CallForVersion& e) {
    outcome.out = std::string(e.what()) + "\n";
    return outcome;
  } catch (const CLI::ParseError& e) {
    outcome.exitCode = 2;
    outcome.error = "vexor: " + OneLine(e.what()) + " (see vexor --help)";
    return outcome;
  }
  if (!options.video.empty() && !options.headless) {
    outcome.exitCode = 2;
    outcome.error = "vexor: --video needs --headless (see vexor --help)";
    return outcome;
  }
  outcome.run = true;
  return outcome;
}

ParseOutcome ParseOptions(const std::vector<std::string>& args, Options& options) {
  std::vector<const char*> argv;
  argv.push_back("vexor");
  for (const auto& a : args) argv.push_back(a.c_str());
  return ParseOptions(static_cast<int>(argv.size()), argv.data(), options);
}

}  // namespace host

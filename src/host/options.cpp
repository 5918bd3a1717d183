/*
 * Builds the host's command-line parser with CLI11 and turns the arguments into an Options and a
 * ParseOutcome. The Add...Options functions register their options group by group, each writing
 * straight into one shared Options through captured references, so that Options must outlive the
 * parse. Checks given with check() reject bad text, which lets the callbacks dereference
 * ReadWholeNumber's result without testing it again. ParseOptions registers the inspector group
 * before the output group, because the --video-size callback reads o.inspector. After the parse it
 * applies the rules that span several options: --video needs --headless, and no two outputs, or an
 * output and the module, may name one file.
 */
#include "host/options.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <charconv>
#include <limits>
#include <string_view>
#include <system_error>
#include <tuple>

namespace host {

// Strips either a leading 0x or a trailing h, never both, then reads one to four hex digits. For
// example "0x220" becomes "220", and 2*256 + 2*16 + 0 gives 0x220. "h" alone becomes empty and is
// refused.
std::optional<uint16_t> ParseHexPort(std::string text) {
  // The size above 2 leaves a bare "0x" alone, so its 'x' later fails the digit test.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
  else if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) text.pop_back();
  // At most four digits keeps the value at or below 0xFFFF, so the cast at the end loses nothing.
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

// Decimal digits only. CLI11's own reading would let "-3" wrap round to a huge
// count, saturate a long one and read "010" as octal.
std::optional<uint64_t> ReadWholeNumber(std::string_view text) {
  // Only ASCII digits pass, so "-3", "+3" and " 3" are all refused. Leading zeros are read in base
  // 10, so "010" is ten.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // After the digit test, the only failure left is a value too large for 64 bits. Returning the
  // maximum makes the range check report "outside" rather than "not a whole number". Twenty nines,
  // for example, give the maximum.
  if (error != std::errc()) return std::numeric_limits<uint64_t>::max();  // too many digits
  return value;
}

// The validator returns an empty string to accept and a message to refuse. `meaning` is appended
// after the range, as in " (the timer ticks of a day)" for --seed.
CLI::Validator WholeNumber(uint64_t least, uint64_t most, std::string meaning = {}) {
  return {[least, most, meaning](std::string& text) -> std::string {
            const auto value = ReadWholeNumber(text);
            if (!value) return Quoted(text) + " is not a whole number";
            if (*value < least || *value > most)
              return Quoted(text) + " is outside " + std::to_string(least) + " to " + std::to_string(most) + meaning;
            return {};
          },
          ""};
}

// Every file and folder option: an empty name would read as "not asked for".
const CLI::Validator kNamed{[](std::string& text) -> std::string {
                              // Refuses "" outright, so an empty path in Options can keep meaning
                              // that the option was not given.
                              return text.empty() ? "the name is empty" : "";
                            },
                            ""};

// A number of seconds, 0 to kLongestRunSeconds.
CLI::Option* AddSeconds(CLI::App& app, const std::string& name, std::optional<double>& field,
                        const std::string& what) {
  // Parses through ParseSeconds into the optional. A nullopt result throws a ValidationError
  // carrying ParseSeconds's reason, so ParseOptions turns it into exit code 2. The option is
  // returned so that the caller can rename its type, as --seconds does with "S".
  return app
      .add_option_function<std::string>(
          name,
          [&field, name](const std::string& text) {
            std::string why;
            field = ParseSeconds(text, why);
            if (!field) throw CLI::ValidationError(name, why);
          },
          what)
      ->type_name("SECONDS");
}

}  // namespace

void AddFrontEndOptions(CLI::App& app, Options& o) {
  app.add_flag("--headless", o.headless,
               "Run without a window, in emulated time as fast as the machine allows");
}

void AddMachineOptions(CLI::App& app, Options& o) {
  // The returned option is kept so that --gus-base, and the module options in AddMusicOptions, can
  // exclude it.
  auto* noGus = app.add_flag("--no-gus", o.noGus, "No sound card: the show runs in silent mode");
  app.add_option_function<std::string>(
         "--gus-base",
         [&o](const std::string& text) {
           const auto port = ParseHexPort(text);
           // Only 0x210, 0x220, 0x230, 0x240, 0x250 and 0x260 pass: the range, plus a low nibble
           // of zero.
           if (!port || *port < 0x210 || *port > 0x260 || (*port & 0xF) != 0)
             throw CLI::ValidationError("--gus-base",
                                        Quoted(text) + " is not a card base (210 to 260, hex, in steps of 10)");
           o.gusBase = *port;
         },
         "I/O base of the emulated Gravis Ultrasound in hex (default 220)")
      ->type_name("HEX")
      ->excludes(noGus);
  // The dereference relies on the WholeNumber check below having refused any text that
  // ReadWholeNumber cannot read.
  app.add_option_function<std::string>(
         "--seed", [&o](const std::string& text) { o.seed = static_cast<uint32_t>(*ReadWholeNumber(text)); },
         "Time of day at power-on in timer ticks, 0 to " + std::to_string(pc::kBiosTicksPerDay - 1) +
             ", which seeds the random generator (headless default 0; the window takes the clock)")
      ->type_name("N")
      ->check(WholeNumber(0, pc::kBiosTicksPerDay - 1, " (the timer ticks of a day)"));
  // dataDir is set only when the option appears, so the optional stays empty otherwise.
  app.add_option_function<std::string>(
         "--data", [&o](const std::string& dir) { o.dataDir = dir; },
         "Folder with the packed data files (default: next to the executable, else "
         "<executable's folder>/" VEXOR_DATA_FROM_EXECUTABLE ", else " VEXOR_DATA_INSTALL_DIR ")")
      ->type_name("DIR")
      ->check(kNamed);
  AddSeconds(app, "--escape-after", o.escapeAfter,
             "Press Escape this many emulated seconds after the end scene starts reading the keyboard, "
             "up to " + std::to_string(kLongestRunSeconds) + " (headless default 3)");
}

void AddOutputOptions(CLI::App& app, Options& o) {
  // expected(1) together with TakeAll makes --frame repeatable, one number each time.
  // allow_extra_args(false) stops it from taking a following MODULE as a second number. The check
  // runs on each value before the callback dereferences it.
  app.add_option_function<std::vector<std::string>>(
         "--frame",
         [&o](const std::vector<std::string>& texts) {
           for (const std::string& text : texts) o.frames.push_back(*ReadWholeNumber(text));
         },
         "Write displayed frame N (0 to " + std::to_string(kLastFrame) +
             ") as frame-NNNNNN.png in the current folder; repeatable")
      ->type_name("N")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->allow_extra_args(false)
      ->check(WholeNumber(0, kLastFrame));
  // The option pointer is kept so that --every can require it.
  auto* dir = app.add_option("--frames-dir", o.framesDir, "Write displayed frames into this folder")
                  ->type_name("DIR")
                  ->check(kNamed);
  // WholeNumber(1, ...) refuses 0, so every Kth frame always advances.
  app.add_option_function<std::string>(
         "--every", [&o](const std::string& text) { o.every = static_cast<uint32_t>(*ReadWholeNumber(text)); },
         "With --frames-dir: every Kth frame (default 1)")
      ->type_name("K")
      ->check(WholeNumber(1, kMostEvery))
      ->needs(dir);
  app.add_option("--contact-sheet", o.contactSheet,
                 "Write a PNG with one labelled thumbnail per emulated second")
      ->type_name("FILE")
      ->check(kNamed);
  app.add_option("--trace", o.trace, "Write the run's events as JSON lines")->type_name("FILE")->check(kNamed);
  app.add_option("--wav", o.wav, "Write the run's audio (16-bit 44.1 kHz stereo WAV)")
      ->type_name("FILE")
      ->check(kNamed);
  auto* video = app.add_option("--video", o.video,
                               "Headless: encode the run with ffmpeg (H.264/AAC MP4 or MKV)")
                    ->type_name("FILE")
                    ->check(kNamed);
  // The accepted sizes depend on --inspector: 16:9 with it, 4:3 without. Its value is read at
  // callback time.
  app.add_option_function<std::string>(
         "--video-size",
         [&o](const std::string& text) {
           std::string why;
           // Relies on --inspector's flag having been stored already, which is why the inspector
           // group is added first.
           const auto size = ParseVideoSize(text, why, o.inspector ? VideoAspect::kWide : VideoAspect::kFourThree);
           if (!size) throw CLI::ValidationError("--video-size", why);
           o.videoSize = *size;
         },
         "Size of the video, 4:3 (default 1280x960; 1440x1080 and 2880x2160 are common). Pixels "
         "are repeated whole, then one smooth step reaches the exact size")
      ->type_name("WxH")
      ->needs(video);
  // Only the exact strings "native" and "60" are accepted.
  app.add_option_function<std::string>(
         "--video-fps",
         [&o](const std::string& text) {
           if (text == "native") o.videoFps = VideoFps::kNative;
           else if (text == "60") o.videoFps = VideoFps::k60;
           else throw CLI::ValidationError("--video-fps", Quoted(text) + " is not native or 60");
         },
         "Frame rate of the video: native keeps the VGA's 70.086 per second, 60 drops frames "
         "evenly (default native)")
      ->type_name("native|60")
      ->needs(video);
  app.add_option("--keep-work", o.keepWork,
                 "At the end of the run, write the working files the show unpacked (kept in memory "
                 "while it runs) into this folder")
      ->type_name("DIR")
      ->check(kNamed);
}

void AddMusicOptions(CLI::App& app, Options& o) {
  // --mod and the positional MODULE both write o.mod. Excluding each other keeps one from
  // overwriting the other.
  auto* mod = app.add_option("--mod", o.mod,
                             "Play this 31-sample module through the emulated card and the show's player "
                             "instead of the show (until the song goes back to its start, or --seconds)")
                  ->type_name("FILE")
                  ->check(kNamed);
  // A file named alone is a module too, so that a desktop entry's "vexor %f"
  // opens one and, given no file, plays the show.
  auto* file = app.add_option("MODULE", o.mod, "A module to play, as with --mod")->type_name("FILE")->check(kNamed);
  file->excludes(mod);
  // get_option_no_throw gives nullptr when --no-gus was never registered, so this group also works
  // on an app without the machine options.
  if (CLI::Option* noGus = app.get_option_no_throw("--no-gus")) {
    mod->excludes(noGus);
    file->excludes(noGus);
  }
  AddSeconds(app, "--seconds", o.seconds,
             "End the run after this many emulated seconds, up to " + std::to_string(kLongestRunSeconds))
      ->type_name("S");
  app.add_option("--gf1-log", o.gf1Log,
                 "Write every GF1 register write and every row the player reads as JSON lines")
      ->type_name("FILE")
      ->check(kNamed);
}

void AddSeekOptions(CLI::App& app, Options& o) {
  const std::string start = "Start at WHERE: a scene (" + SceneAliasList() +
                            ", or its trace name) or a time from power-on (83.5, 1:23.5); the run gets "
                            "there muted and fast, then every output begins (frames numbered as in a whole run)";
  // Each tuple copies its help text. The lambda captures the field pointer and the literal name by
  // value, so it does not depend on the loop's copies after the loop ends.
  for (auto [name, field, what] : {std::tuple{"--start-at", &o.startAt, start},
                                   std::tuple{"--stop-at", &o.stopAt, std::string("End the run at WHERE (exit code 0)")}}) {
    app.add_option_function<std::string>(
           name,
           [field, name](const std::string& text) {
             std::string why;
             *field = ParseWhere(text, why);
             // ParseWhere leaves nullopt on failure, with its reason in `why`.
             if (!*field) throw CLI::ValidationError(name, why);
           },
           what)
        ->type_name("WHERE");
  }
}

void AddInspectorOptions(CLI::App& app, Options& o) {
  app.add_flag("--inspector", o.inspector,
               "Show the hardware inspector beside the picture: in the window from the start (Tab shows and "
               "hides it), and in --frame, --frames-dir, the contact sheet and --video, which is then 16:9 "
               "(default 1920x1080; --video-size takes 16:9 sizes)");
  app.add_option("--inspect", o.inspect,
                 "Write the machine's state for every displayed frame (only the --frame ones when any are named) "
                 "as JSON lines")
      ->type_name("FILE");
  app.add_option("--inspect-events", o.inspectEvents,
                 "Write every port access of the frames shown (time, frame, beam line and column, port, value) "
                 "as JSON lines")
      ->type_name("FILE");
}

namespace {

// Control characters of a value (a newline, an escape) would break the line.
std::string OneLine(std::string text) {
  // Newline and tab become spaces, and the other control bytes and DEL become '?'. Bytes from 0x80
  // up are kept, so UTF-8 passes through. For example "bad\n" becomes "bad " and then "bad" once
  // the trailing space is trimmed.
  for (char& c : text) {
    if (c == '\n' || c == '\t') c = ' ';
    else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Where a name leads, for telling two names of one file apart: absolute,
// with links, "." and ".." resolved as far as the path exists.
std::filesystem::path Resolved(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // With no absolute path there is nothing to follow, so the lexical form is all there is to
  // compare.
  if (error) return path.lexically_normal();
  // A link to a file not made yet leads where the output would be written.
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(absolute, error); ++hops) {
    const std::filesystem::path target = std::filesystem::read_symlink(absolute, error);
    if (error) break;
    absolute = absolute.parent_path() / target;  // an absolute target replaces the whole
  }
  // weakly_canonical resolves the part of the path that exists and normalises the rest lexically,
  // so outputs not yet written still compare.
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  if (error) resolved = absolute.lexically_normal();
  // Drops a trailing separator, so "out/" and "out" compare equal. A root such as "/" has no
  // relative path and is kept.
  if (!resolved.has_filename() && resolved.has_relative_path()) resolved = resolved.parent_path();
  return resolved;
}

// Two outputs of one name would write over each other, and an output over
// the module would destroy the input. Two folders may be one: the frames
// and the working files have different names.
std::string SamePathRefusal(const Options& o) {
  // path refers into `o`, so each Named is valid only while `o` is.
  struct Named {
    const char* option;
    const std::filesystem::path& path;
    bool folder;
  };
  const Named outputs[] = {
      {"--frames-dir", o.framesDir, true}, {"--contact-sheet", o.contactSheet, false},
      {"--trace", o.trace, false},         {"--wav", o.wav, false},
      {"--video", o.video, false},         {"--keep-work", o.keepWork, true},
      {"--gf1-log", o.gf1Log, false},      {"--inspect", o.inspect, false},
      {"--inspect-events", o.inspectEvents, false},
  };
  // Holds pointers into `outputs` paired with each resolved path. Outputs left empty are skipped,
  // so absent options never clash.
  std::vector<std::pair<const Named*, std::filesystem::path>> given;
  for (const Named& output : outputs)
    if (!output.path.empty()) given.emplace_back(&output, Resolved(output.path));
  const auto quoted = [](const std::filesystem::path& path) { return "'" + path.string() + "'"; };
  // The module clash is checked first, so its message wins over a clash between outputs.
  if (!o.mod.empty()) {
    const std::filesystem::path module = Resolved(o.mod);
    for (const auto& [output, resolved] : given)
      if (resolved == module)
        return std::string(output->option) + " " + quoted(output->path) + " would write over the module --mod reads";
  }
  // Compares each pair of given outputs once, at most nine outputs. Two folders may share a path,
  // but a folder and a file, or two files, may not.
  for (size_t i = 0; i < given.size(); ++i) {
    for (size_t j = i + 1; j < given.size(); ++j) {
      const Named& a = *given[i].first;
      const Named& b = *given[j].first;
      if (given[i].second == given[j].second && !(a.folder && b.folder))
        return std::string(a.option) + " " + quoted(a.path) + " and " + b.option + " " + quoted(b.path) +
               " name the same file";
    }
  }
  return {};
}

}  // namespace

// Help and version requests return run false, exit code 0 and text in `out`. Any other CLI11 parse
// error returns exit code 2 and one line for standard error. Nothing here exits the process.
ParseOutcome ParseOptions(int argc, const char* const* argv, Options& options) {
  CLI::App app{"vexor - a 1994 VGA intro with Gravis Ultrasound music, on an emulated PC",
               "vexor"};
  app.set_version_flag("--version", "vexor " VEXOR_VERSION);
  AddFrontEndOptions(app, options);
  AddMachineOptions(app, options);
  AddInspectorOptions(app, options);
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
  // Checked after parsing, since --headless is a flag and --video is a file, and the pair is
  // refused together.
  if (!options.video.empty() && !options.headless) {
    outcome.exitCode = 2;
    outcome.error = "vexor: --video needs --headless (see vexor --help)";
    return outcome;
  }
  // Only after the parse are all the paths known, so path clashes can be checked only here.
  if (const std::string clash = SamePathRefusal(options); !clash.empty()) {
    outcome.exitCode = 2;
    outcome.error = "vexor: " + OneLine(clash) + " (see vexor --help)";
    return outcome;
  }
  outcome.run = true;
  return outcome;
}

// Prepends a program name because CLI11 skips argv[0]. The pointers point into `args`, which
// outlives the call.
ParseOutcome ParseOptions(const std::vector<std::string>& args, Options& options) {
  std::vector<const char*> argv;
  argv.push_back("vexor");
  for (const auto& a : args) argv.push_back(a.c_str());
  return ParseOptions(static_cast<int>(argv.size()), argv.data(), options);
}

}  // namespace host

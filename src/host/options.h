// The host's command line. The show itself reads no command line; these
// options choose the front end, the emulated machine and the outputs.
//
// To add an option: a field here (an output file's in OutputRequest), one
// add_option line in the matching Add...Options function of options.cpp,
// and its use where the run is set up (app.cpp for the machine, Outputs for
// files).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/outputs/outputs.h"
#include "host/run/front_end.h"
#include "host/run/where.h"

namespace CLI {
class App;
}

namespace host {

// The outputs are the inherited OutputRequest.
struct Options : OutputRequest {
  // Front end.
  bool headless = false;

  // Machine.
  bool noGus = false;
  uint16_t gusBase = 0x220;
  std::optional<uint32_t> seed;         // time of day in BIOS ticks; headless default 0
  std::optional<std::filesystem::path> dataDir;
  std::optional<double> escapeAfter;    // headless default 3 s

  // Seeking.
  std::optional<Where> startAt;         // --start-at WHERE: fast-forward muted to here
  std::optional<Where> stopAt;          // --stop-at WHERE: end the run here

  // Music.
  std::filesystem::path mod;        // --mod FILE: play this module instead of the show
  std::optional<double> seconds;    // --seconds S: end the run after S emulated seconds

  // Inspector (its files, --inspect and --inspect-events, are outputs).
  bool inspector = false;           // --inspector: the panels beside the picture
};

// The ranges of the number options. Times (--seconds, --escape-after, a time
// for --start-at or --stop-at) go from 0 to kLongestRunSeconds (host/run/where.h).
// --seed: below pc::kBiosTicksPerDay (pc/timing.h).
// --frame: far past any run (over five months at 70 frames a second) and far
// from the 64-bit clock's end; the file name stays at nine digits.
inline constexpr uint64_t kLastFrame = 999'999'999;
// --every: from 1.
inline constexpr uint32_t kMostEvery = 1u << 31;

// What parsing decided.
struct ParseOutcome {
  bool run = false;      // go on and run the show
  int exitCode = 0;      // otherwise: exit with this code
  std::string out;       // text for standard output (help, version)
  std::string error;     // one line for standard error
};

ParseOutcome ParseOptions(const std::vector<std::string>& args, Options& options);
ParseOutcome ParseOptions(int argc, const char* const* argv, Options& options);

// The option groups, for the parser and for anyone extending it.
void AddFrontEndOptions(CLI::App& app, Options& options);
void AddMachineOptions(CLI::App& app, Options& options);
void AddOutputOptions(CLI::App& app, Options& options);
void AddMusicOptions(CLI::App& app, Options& options);
void AddSeekOptions(CLI::App& app, Options& options);
// Before AddOutputOptions: --video-size reads whether the inspector is on.
void AddInspectorOptions(CLI::App& app, Options& options);

// "220", "220h", "0x220" -> 0x220; nullopt for anything else.
std::optional<uint16_t> ParseHexPort(std::string text);

}  // namespace host

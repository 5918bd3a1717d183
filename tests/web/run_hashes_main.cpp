// vexor_run_hashes DATA_DIR AUDIO_SECONDS [--start-at WHERE] [--mod FILE
// [--view-scale N]] FRAME...: the deterministic run's hashes as the web
// page's test hook gives them, from the native build, as one line of JSON on
// standard output. --start-at starts the run part-way as `vexor --start-at`
// does; --mod plays a module as `vexor --mod` does, its frames the player
// view's pictures at scale N (default 1, 480 x 360).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/mod/module_run.h"
#include "host/mod/player_view.h"
#include "host/run/run_hashes.h"
#include "host/run/seek.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: vexor_run_hashes DATA_DIR AUDIO_SECONDS [--start-at WHERE] [--mod FILE [--view-scale N]] "
               "FRAME...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::vector<uint64_t> frames;
  std::optional<host::Where> startAt;
  std::string modPath;
  int viewScale = 1;
  for (int i = 3; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (!std::strcmp(argv[i], "--start-at") && hasValue) {
      std::string why;
      startAt = host::ParseWhere(argv[++i], why);
      if (!startAt) {
        std::fprintf(stderr, "vexor_run_hashes: %s\n", why.c_str());
        return 2;
      }
    } else if (!std::strcmp(argv[i], "--mod") && hasValue) {
      modPath = argv[++i];
    } else if (!std::strcmp(argv[i], "--view-scale") && hasValue) {
      viewScale = std::atoi(argv[++i]);
    } else {
      frames.push_back(std::strtoull(argv[i], nullptr, 10));
    }
  }
  if (viewScale < 1) return Usage();

  pc::MachineConfig config = host::DeterministicConfig(argv[1]);
  host::HashingFrontEnd frontEnd(frames, std::strtod(argv[2], nullptr), viewScale);
  std::optional<double> escapeAfter = host::kDeterministicEscapeAfter;
  host::Program program;
  std::unique_ptr<host::ModuleRun> module;
  std::unique_ptr<host::PlayerView> view;
  if (!modPath.empty()) {
    std::string why;
    module = host::ModuleRun::Read(modPath, why);
    if (!module) {
      std::fprintf(stderr, "vexor_run_hashes: %s\n", why.c_str());
      return 2;
    }
    module->AddTo(config);
    module->Follow(frontEnd);
    program = module->program();
    view = std::make_unique<host::PlayerView>(*module->file(), module->PlayingSeconds());
    frontEnd.Watch(*view);
    frontEnd.stage().ShowInstead(view.get());
    escapeAfter = std::nullopt;  // as the window and the page play one
    // The song need not play to its end: up to the last frame asked for.
    if (!frames.empty()) frontEnd.SetSpan(0, pc::RetraceStartTime(*std::max_element(frames.begin(), frames.end()) + 2));
  }
  if (startAt) {
    const host::RunMap map = host::MapRun(config, host::kDefaultEscapeAfter, program);
    std::string why;
    const auto span = host::ResolveSpan(map, startAt, std::nullopt, why);
    if (!span) {
      std::fprintf(stderr, "vexor_run_hashes: %s\n", why.c_str());
      return 2;
    }
    frontEnd.SetSpan(span->from, span->until);
  }
  frontEnd.hashes().exitCode = host::RunShow(config, frontEnd, escapeAfter, program);
  std::printf("%s\n", host::ToJson(frontEnd.hashes()).c_str());
  return 0;
}

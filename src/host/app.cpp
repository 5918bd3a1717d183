#include "host/app.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

#include "host/data_dir.h"
#include "host/front_end.h"
#include "host/gf1_log.h"
#include "host/headless.h"
#include "host/outputs.h"
#include "host/run_dir.h"
#include "host/seek.h"
#include "host/signals.h"
#include "music/module_player.h"
#ifdef VEXOR_HAVE_WINDOW
#include "host/sdl/window.h"
#endif

namespace host {

namespace {

constexpr int kAudioRate = 44100;
constexpr int kBadInput = 2;
constexpr int kHostFailure = 1;

void Error(const std::string& message) { std::fprintf(stderr, "vexor: %s\n", message.c_str()); }

// --mod: the module is copied into the run directory under this DOS name and
// played there in place of the show.
constexpr const char* kModuleName = "play.mod";
double moduleSeconds = 0;
bool moduleFailed = false;

int PlayModuleProgram() {
  const int code = music::PlayModule(kModuleName, moduleSeconds);
  moduleFailed = code != 0;
  return code;
}

// Copies the user's module into the run directory; false with a message when it cannot be read.
bool StageModule(const std::filesystem::path& from, const std::filesystem::path& runDir, std::string& why) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(from, error)) {
    why = "cannot read module " + from.string() + ": no such file";
    return false;
  }
  std::filesystem::copy_file(from, runDir / kModuleName, std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    why = "cannot read module " + from.string() + ": " + error.message();
    return false;
  }
  return true;
}

}  // namespace

int RunVexor(const Options& o) {
  const DataDirChoice data = ChooseDataDir(o.dataDir, ExecutableDir(), VEXOR_DATA_INSTALL_DIR);
  if (!data.error.empty()) {
    Error(data.error);
    return kBadInput;
  }
  const bool playModule = !o.mod.empty();
  // The window comes first: when it cannot open, no file has been touched.
#ifdef VEXOR_HAVE_WINDOW
  std::unique_ptr<SdlWindow> window;
  if (!o.headless) {
    std::string why;
    window = SdlWindow::Open(kAudioRate, why);
    if (!window) {
      Error("cannot open a window (" + why + "); use --headless to render without one");
      return kHostFailure;
    }
  }
#else
  if (!o.headless) {
    Error("this build has no window; use --headless");
    return kHostFailure;
  }
#endif

  std::optional<RunDirectory> runDir;
  try {
    runDir.emplace();
  } catch (const std::exception& e) {
    Error(e.what());
    return kBadInput;
  }

  if (playModule) {
    std::string why;
    if (!StageModule(o.mod, runDir->path(), why)) {
      Error(why);
      runDir->Remove();
      return kHostFailure;
    }
    // With --seconds the front end ends the run on time, the song looping as needed.
    moduleSeconds = o.seconds ? *o.seconds + 1 : 0;
    moduleFailed = false;
  }
  const Program program = playModule ? &PlayModuleProgram : nullptr;
  if (!playModule) {
    // Once, and only for a run that goes ahead.
    const std::string warning = MissingFilesWarning(data.dir, MissingPackedFiles(data.dir));
    if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
  }

  // Headless runs are the same every time; the window takes the clock
  // unless told otherwise, as the real machine would.
  const uint32_t startTicks = o.seed ? *o.seed : (o.headless ? 0 : TicksNow());
  const pc::MachineConfig config = MakeMachineConfig(o, data.dir, runDir->path(), startTicks);

  // Where the scenes start is only known by running: a muted replay maps the
  // run when a start or stop point is asked for, and always for the window's
  // seek keys. Nothing has been written yet, so a bad point leaves no file.
  std::optional<RunMap> map;
  Span span;
  if (o.startAt || o.stopAt || !o.headless) {
    try {
      map = MapRun(config, o.escapeAfter.value_or(kDefaultEscapeAfter), program);
    } catch (const std::exception& e) {
      Error(e.what());
      runDir->Remove();
      return kHostFailure;
    }
    std::string why;
    const auto resolved = ResolveSpan(*map, o.startAt, o.stopAt, why);
    if (!resolved) {
      Error(why);
      runDir->Remove();
      return kBadInput;
    }
    span = *resolved;
  }

  std::optional<Outputs> outputs;
  try {
    outputs.emplace(o, kAudioRate);
  } catch (const std::exception& e) {
    Error(e.what());
    runDir->Remove();
    return kBadInput;
  }

  std::optional<Gf1Log> gf1Log;
  if (!o.gf1Log.empty()) {
    try {
      gf1Log.emplace(o.gf1Log.string());
    } catch (const std::exception& e) {
      Error(e.what());
      outputs->Finish();
      runDir->Remove();
      return kBadInput;
    }
  }
  auto prepare = [&](FrontEnd& frontEnd) {
    frontEnd.SetGf1Log(gf1Log ? &*gf1Log : nullptr);
    frontEnd.StopAt(o.seconds);
    frontEnd.SetSpan(span.from, span.until);
  };

  SignalGuard signals;
  int code = kHostFailure;
  try {
    if (o.headless) {
      HeadlessFrontEnd frontEnd(*outputs);
      prepare(frontEnd);
      code = RunShow(config, frontEnd, o.escapeAfter.value_or(kDefaultEscapeAfter), program);
    } else {
#ifdef VEXOR_HAVE_WINDOW
      WindowFrontEnd frontEnd(*outputs, *window, kAudioRate);
      prepare(frontEnd);
      frontEnd.SetRunMap(&*map);
      if (playModule) frontEnd.SetTitleName(o.mod.filename().string());
      frontEnd.SetSeekStep(playModule ? 10 : 5);
      code = RunShow(config, frontEnd, o.escapeAfter, program);
#endif
    }
  } catch (const std::exception& e) {
    Error(e.what());
    code = kHostFailure;
  }
  if (const auto missed = outputs->MissedFrames(); !missed.empty()) {
    std::string list;
    for (uint64_t n : missed) list += (list.empty() ? "" : ", ") + std::to_string(n);
    std::fprintf(stderr, "vexor: warning: frame%s %s not reached; the run showed %llu frames\n",
                 missed.size() == 1 ? "" : "s", list.c_str(),
                 static_cast<unsigned long long>(outputs->framesShown()));
  }
  if (playModule && moduleFailed) Error(o.mod.string() + ": not a module the player can load");
  if (gf1Log && !gf1Log->Close()) {
    Error("cannot write the GF1 log " + o.gf1Log.string());
    if (code == 0) code = kHostFailure;
  }
  for (const std::string& error : outputs->Finish()) {
    Error(error);
    if (code == 0) code = kHostFailure;
  }
  runDir->Remove();
  return code;
}

}  // namespace host

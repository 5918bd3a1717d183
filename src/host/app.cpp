#include "host/app.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

#include "host/headless/headless.h"
#include "host/inspect/inspector.h"
#include "host/mod/module_run.h"
#include "host/mod/player_view.h"
#include "host/outputs/outputs.h"
#include "host/run/data_dir.h"
#include "host/run/front_end.h"
#include "host/run/seek.h"
#include "host/run/signals.h"
#ifdef VEXOR_HAVE_WINDOW
#include "host/sdl/window.h"
#endif

namespace host {

namespace {

constexpr int kAudioRate = 44100;
constexpr int kBadInput = 2;
constexpr int kHostFailure = 1;

void Error(const std::string& message) { std::fprintf(stderr, "vexor: %s\n", message.c_str()); }

// A run refused before it starts: the message and the exit code.
struct Refused : std::runtime_error {
  Refused(int exitCode, const std::string& message) : std::runtime_error(message), code(exitCode) {}
  int code;
};

std::filesystem::path DataDirOf(const Options& o) {
  const DataDirChoice data = ChooseDataDir(
      o.dataDir, DefaultDataDirs(ExecutableDir(), VEXOR_DATA_FROM_EXECUTABLE, VEXOR_DATA_INSTALL_DIR));
  if (!data.error.empty()) throw Refused(kBadInput, data.error);
  return data.dir;
}

// --mod: the user's module, read and checked before anything else happens.
std::unique_ptr<ModuleRun> ModuleOf(const Options& o) {
  if (o.mod.empty()) return nullptr;
  std::string why;
  std::unique_ptr<ModuleRun> module = ModuleRun::Read(o.mod, why);
  if (!module) throw Refused(kBadInput, why);
  module->PlayFor(o.seconds);
  return module;
}

// Where the scenes start (or a module's order positions) is only known by
// running: a muted replay maps the run when a start or stop point is asked
// for, and always for the window's seek keys. Nothing has been written yet,
// so a point the run never reaches leaves no file.
std::optional<RunMap> MapIfNeeded(const Options& o, const pc::MachineConfig& config, const Program& program) {
  if (!o.startAt && !o.stopAt && o.headless) return std::nullopt;
  try {
    return MapRun(config, o.escapeAfter.value_or(kDefaultEscapeAfter), program);
  } catch (const std::exception& e) {
    throw Refused(kHostFailure, e.what());
  }
}

Span SpanOf(const Options& o, const std::optional<RunMap>& map) {
  if (!map) return {};
  std::string why;
  const auto span = ResolveSpan(*map, o.startAt, o.stopAt, why);
  if (!span) throw Refused(kBadInput, why);
  return *span;
}

// The files of the run; a module's pictures are the player view at its file
// size, and with the inspector beside them 16:9.
std::unique_ptr<Outputs> OpenOutputs(const Options& o, const PlayerView* view) {
  OutputRequest request = o;
  if (o.inspector) {
    if (request.videoSize == VideoSize{}) request.videoSize = kWideVideo;
  } else if (view) {
    request.videoSize = {view->width() * view->fileScale(), view->height() * view->fileScale()};
  }
  try {
    return std::make_unique<Outputs>(request, kAudioRate);
  } catch (const std::exception& e) {
    throw Refused(kBadInput, e.what());
  }
}

// The player view of a module, when something will show it: the window, a
// video or frame files.
std::unique_ptr<PlayerView> ViewOf(const Options& o, const ModuleRun* module) {
  const bool shown = !o.headless || !o.video.empty() || !o.frames.empty() || !o.framesDir.empty() ||
                     !o.contactSheet.empty();
  if (!module || !module->file() || !shown) return nullptr;
  return std::make_unique<PlayerView>(*module->file(), module->PlayingSeconds());
}

// The inspector, when its panels or files are asked for, and always for the
// window (Tab shows it).
std::unique_ptr<Inspector> InspectorOf(const Options& o, const ModuleRun* module) {
  if (!o.inspector && o.inspect.empty() && o.inspectEvents.empty() && o.headless) return nullptr;
  auto inspector = std::make_unique<Inspector>();
  inspector->SetModuleOnly(module != nullptr);
  return inspector;
}

// --frame numbers the run did not show: before a --start-at point, or past its end.
void WarnOfMissedFrames(const Outputs& outputs) {
  auto warn = [&](const std::vector<uint64_t>& frames, const char* why) {
    if (frames.empty()) return;
    std::string list;
    for (uint64_t n : frames) list += (list.empty() ? "" : ", ") + std::to_string(n);
    const std::string shown =
        outputs.framesShown() == 0 ? "no frames"
                                   : "frames " + std::to_string(outputs.firstFrameShown()) + " to " +
                                         std::to_string(outputs.framesShown() - 1);
    std::fprintf(stderr, "vexor: warning: frame%s %s %s; the run showed %s\n", frames.size() == 1 ? "" : "s",
                 list.c_str(), why, shown.c_str());
  };
  warn(outputs.FramesBeforeStart(), "came before the start");
  warn(outputs.MissedFrames(), "not reached");
}

// Everything a front end needs to run, whichever it is.
struct RunSetup {
  pc::MachineConfig config;
  Program program;
  Span span;
  std::optional<RunMap> map;
  std::unique_ptr<ModuleRun> module;
  std::unique_ptr<PlayerView> view;
  std::unique_ptr<Inspector> inspector;
  std::unique_ptr<Outputs> outputs;
};

void Prepare(FrontEnd& frontEnd, RunSetup& run, const Options& o) {
  for (RunWatcher* watcher : run.outputs->watchers()) frontEnd.Watch(*watcher);
  if (run.view) {
    frontEnd.Watch(*run.view);
    frontEnd.stage().ShowInstead(run.view.get());
  }
  if (run.inspector) {
    frontEnd.Watch(*run.inspector);
    if (InspectListener* files = run.outputs->inspectListener()) run.inspector->AddListener(files);
    if (o.inspector) frontEnd.stage().ShowBeside(run.inspector.get());
  }
  frontEnd.SetSpan(run.span.from, run.span.until);
  if (run.module) {
    run.module->Follow(frontEnd);  // outputs, clock and --seconds from the first row
  } else {
    frontEnd.StopAfter(o.seconds);
  }
}

int RunHeadless(RunSetup& run, const Options& o) {
  HeadlessFrontEnd frontEnd(*run.outputs);
  Prepare(frontEnd, run, o);
  if (run.module) frontEnd.SetExpectedSeconds(run.module->PlayingSeconds());
  if (o.seconds) frontEnd.SetExpectedSeconds(*o.seconds);
  return RunShow(run.config, frontEnd, o.escapeAfter.value_or(kDefaultEscapeAfter), run.program);
}

#ifdef VEXOR_HAVE_WINDOW
int RunWindow(SdlWindow& window, RunSetup& run, const Options& o) {
  WindowFrontEnd frontEnd(*run.outputs, window, kAudioRate);
  Prepare(frontEnd, run, o);
  frontEnd.SetRunMap(&*run.map);
  if (run.module) {
    frontEnd.SetTitleName(run.module->name());
    frontEnd.SetEndOnEscape(true);
  }
  frontEnd.SetSeekStep(run.module ? 10 : 5);
  if (run.inspector) frontEnd.SetInspector(run.inspector.get(), o.inspector);
  return RunShow(run.config, frontEnd, o.escapeAfter, run.program);
}
#endif

int Run(const Options& o) {
  RunSetup run;
  const std::filesystem::path dataDir = DataDirOf(o);
  run.module = ModuleOf(o);
  run.view = ViewOf(o, run.module.get());
  run.inspector = InspectorOf(o, run.module.get());
  // Every output is opened before any work; unnamed until the run completes,
  // they change nothing on the disk however the run ends.
  run.outputs = OpenOutputs(o, run.view.get());
  // The window comes next: when it cannot open, no file has been touched.
#ifdef VEXOR_HAVE_WINDOW
  std::unique_ptr<SdlWindow> window;
  if (!o.headless) {
    std::string why;
    window = SdlWindow::Open(kAudioRate, why);
    if (!window) throw Refused(kHostFailure, "cannot open a window (" + why + "); use --headless to render without one");
  }
#else
  if (!o.headless) throw Refused(kHostFailure, "this build has no window; use --headless");
#endif

  // Headless runs are the same every time; the window takes the clock
  // unless told otherwise, as the real machine would.
  const uint32_t startTicks = o.seed ? *o.seed : (o.headless ? 0 : TicksNow());
  run.config = MakeMachineConfig(dataDir, o.noGus ? 0 : o.gusBase, startTicks);
  if (run.module) {
    run.module->AddTo(run.config);
    run.program = run.module->program();
  }
  run.map = MapIfNeeded(o, run.config, run.program);
  run.span = SpanOf(o, run.map);
  if (!run.module) {
    const std::string warning = MissingFilesWarning(dataDir, MissingPackedFiles(dataDir));
    if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
  }

  SignalGuard signals;
  int code = kHostFailure;
  try {
#ifdef VEXOR_HAVE_WINDOW
    code = window ? RunWindow(*window, run, o) : RunHeadless(run, o);
#else
    code = RunHeadless(run, o);
#endif
  } catch (const std::exception& e) {
    Error(e.what());
  }
  WarnOfMissedFrames(*run.outputs);
  for (const std::string& error :
       run.outputs->Finish(code == 0 ? Outputs::RunEnd::kComplete : Outputs::RunEnd::kFailed)) {
    Error(error);
    // A signal while the files were being completed.
    if (code == 0) code = SignalGuard::Pending() ? 128 + SignalGuard::Pending() : kHostFailure;
  }
  return code;
}

}  // namespace

int RunVexor(const Options& o) {
  try {
    return Run(o);
  } catch (const Refused& refused) {
    Error(refused.what());
    return refused.code;
  }
}

}  // namespace host

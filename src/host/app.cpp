#include "host/app.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include "host/run/data_dir.h"
#include "host/run/front_end.h"
#include "host/run/headless.h"
#include "host/mod/module_check.h"
#include "host/outputs/outputs.h"
#include "host/run/seek.h"
#include "host/run/signals.h"
#include "host/mod/player_view.h"
#include "host/mod/song_timeline.h"
#include "music/module_player.h"
#include "music/player.h"
#include "pc/host_file.h"
#ifdef VEXOR_HAVE_WINDOW
#include "host/sdl/window.h"
#endif

namespace host {

namespace {

constexpr int kAudioRate = 44100;
constexpr int kBadInput = 2;
constexpr int kHostFailure = 1;

void Error(const std::string& message) { std::fprintf(stderr, "vexor: %s\n", message.c_str()); }

// --mod: the module is put among the working files under this DOS name and
// played from there in place of the show.
constexpr const char* kModuleName = "play.mod";

// The run of a module: its files and its --seconds count from the song's
// first row; the machine's start-up, card detection and sample upload before
// it stay in the emulation and out of the files.
struct ModuleRun {
  double playSeconds = 0;  // what PlayModule is asked for
  std::optional<double> stopAfter;
  Outputs* outputs = nullptr;
  FrontEnd* frontEnd = nullptr;
  bool started = false;
  bool failed = false;

  static void OnRow(void* self, uint8_t, uint8_t, uint8_t) {
    auto& run = *static_cast<ModuleRun*>(self);
    if (run.started || !run.outputs) return;  // no outputs: the muted run that maps the song
    run.started = true;
    pc::Machine& machine = pc::Machine::Current();
    run.outputs->Begin(machine.audio().FramesDueAt(machine.Now()), machine.Seconds());
    if (run.stopAfter) run.frontEnd->StopAt(machine.Seconds() + *run.stopAfter);
  }
};
ModuleRun moduleRun;

int PlayModuleProgram() {
  music::AddRowObserver(&ModuleRun::OnRow, &moduleRun);
  struct Unobserve {
    ~Unobserve() { music::RemoveRowObserver(&ModuleRun::OnRow, &moduleRun); }
  } unobserve;
  const int code = music::PlayModule(kModuleName, moduleRun.playSeconds);
  moduleRun.failed = code != 0;
  return code;
}

// Why the module did not load, in the user's terms.
std::string RefusalOf(const std::vector<uint8_t>& bytes, uint32_t heapBytes) {
  const std::string why = ExplainModuleRefusal(bytes, heapBytes);
  return why.empty() ? "not a module the player can load" : why;
}

// Reads the user's module; false with a message when it cannot be read.
bool ReadModule(const std::filesystem::path& from, std::vector<uint8_t>& bytes, std::string& why) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(from, error)) {
    why = "cannot read module " + from.string() + ": no such file";
    return false;
  }
  if (pc::ReadHostFile(from, bytes) != pc::HostFileRead::kRead) {
    why = "cannot read module " + from.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// The player view of a module, when something will show it: the window, a
// video or frame files. Null when the file holds no module the view can read
// (the player then refuses it too).
std::unique_ptr<PlayerView> MakePlayerView(const Options& o) {
  const bool shown = !o.headless || !o.video.empty() || !o.frames.empty() || !o.framesDir.empty();
  if (o.mod.empty() || !shown) return nullptr;
  std::optional<ModFile> mod = ReadModFile(o.mod);
  if (!mod) return nullptr;
  const double total = o.seconds ? *o.seconds : SongSeconds(*mod);
  return std::make_unique<PlayerView>(std::move(*mod), total);
}

}  // namespace

int RunVexor(const Options& o) {
  const DataDirChoice data = ChooseDataDir(
      o.dataDir, DefaultDataDirs(ExecutableDir(), VEXOR_DATA_FROM_EXECUTABLE, VEXOR_DATA_INSTALL_DIR));
  if (!data.error.empty()) {
    Error(data.error);
    return kBadInput;
  }
  const bool playModule = !o.mod.empty();
  // A module the player would refuse is refused before a window opens or an
  // output file is made (an existing WAV of the same name stays as it was).
  std::vector<uint8_t> module;
  if (playModule) {
    std::string why;
    if (!ReadModule(o.mod, module, why)) {
      Error(why);
      return kHostFailure;
    }
    why = ExplainModuleRefusal(module, pc::MachineConfig{}.heapBytes);
    if (!why.empty()) {
      Error(o.mod.string() + ": " + why);
      return kHostFailure;
    }
  }
  // Every output is opened before any work; unnamed until the run completes,
  // they change nothing on the disk however the run ends.
  std::optional<Outputs> outputs;
  try {
    outputs.emplace(o, kAudioRate);
  } catch (const std::exception& e) {
    Error(e.what());
    return kBadInput;
  }

  // The window comes next: when it cannot open, no file has been touched.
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

  // Headless runs are the same every time; the window takes the clock
  // unless told otherwise, as the real machine would.
  const uint32_t startTicks = o.seed ? *o.seed : (o.headless ? 0 : TicksNow());
  pc::MachineConfig config = MakeMachineConfig(o, data.dir, startTicks);
  if (playModule) {
    config.workFiles[kModuleName] = std::move(module);
    // With --seconds the front end ends the run on time, the song looping as needed.
    moduleRun = ModuleRun{};
    moduleRun.playSeconds = o.seconds ? *o.seconds + 1 : 0;
    moduleRun.stopAfter = o.seconds;
  }
  const Program program = playModule ? &PlayModuleProgram : nullptr;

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
      return kHostFailure;
    }
    std::string why;
    const auto resolved = ResolveSpan(*map, o.startAt, o.stopAt, why);
    if (!resolved) {
      Error(why);
      return kBadInput;
    }
    span = *resolved;
  }

  if (playModule) {
    moduleRun.outputs = &*outputs;
    outputs->HoldBack();
  }
  const std::unique_ptr<PlayerView> view = MakePlayerView(o);
  auto prepare = [&](FrontEnd& frontEnd) {
    frontEnd.SetGf1Log(outputs->gf1Log());
    frontEnd.KeepWorkIn(o.keepWork);
    frontEnd.SetPlayerView(view.get());
    frontEnd.SetSpan(span.from, span.until);
    if (playModule) {
      moduleRun.frontEnd = &frontEnd;  // it stops the run once the song has begun
    } else {
      frontEnd.StopAt(o.seconds);
    }
  };
  if (!playModule) {
    // Once, and only for a run that goes ahead.
    const std::string warning = MissingFilesWarning(data.dir, MissingPackedFiles(data.dir));
    if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
  }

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
  if (playModule && moduleRun.failed)
    Error(o.mod.string() + ": " + RefusalOf(config.workFiles.at(kModuleName), config.heapBytes));
  for (const std::string& error :
       outputs->Finish(code == 0 ? Outputs::RunEnd::kComplete : Outputs::RunEnd::kFailed)) {
    Error(error);
    // A signal while the files were being completed.
    if (code == 0) code = SignalGuard::Pending() ? 128 + SignalGuard::Pending() : kHostFailure;
  }
  return code;
}

}  // namespace host

#include "host/app.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

#include "host/data_dir.h"
#include "host/front_end.h"
#include "host/headless.h"
#include "host/outputs.h"
#include "host/run_dir.h"
#include "host/signals.h"
#ifdef VEXOR_HAVE_WINDOW
#include "host/sdl/window.h"
#endif

namespace host {

namespace {

constexpr int kAudioRate = 44100;
constexpr int kBadInput = 2;
constexpr int kHostFailure = 1;

void Error(const std::string& message) { std::fprintf(stderr, "vexor: %s\n", message.c_str()); }

}  // namespace

int RunVexor(const Options& o) {
  const DataDirChoice data = ChooseDataDir(o.dataDir, ExecutableDir(), VEXOR_DATA_INSTALL_DIR);
  if (!data.error.empty()) {
    Error(data.error);
    return kBadInput;
  }
  const std::string warning = MissingFilesWarning(data.dir, MissingPackedFiles(data.dir));
  if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());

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

  std::optional<Outputs> outputs;
  try {
    outputs.emplace(o, kAudioRate);
  } catch (const std::exception& e) {
    Error(e.what());
    return kBadInput;
  }

  // Headless runs are the same every time; the window takes the clock
  // unless told otherwise, as the real machine would.
  const uint32_t startTicks = o.seed ? *o.seed : (o.headless ? 0 : TicksNow());
  const pc::MachineConfig config = MakeMachineConfig(o, data.dir, runDir->path(), startTicks);

  SignalGuard signals;
  int code = kHostFailure;
  try {
    if (o.headless) {
      HeadlessFrontEnd frontEnd(*outputs);
      code = RunShow(config, frontEnd, o.escapeAfter.value_or(kDefaultEscapeAfter));
    } else {
#ifdef VEXOR_HAVE_WINDOW
      WindowFrontEnd frontEnd(*outputs, *window, kAudioRate);
      code = RunShow(config, frontEnd, o.escapeAfter);
#endif
    }
  } catch (const std::exception& e) {
    Error(e.what());
    code = kHostFailure;
  }
  for (const std::string& error : outputs->Finish()) {
    Error(error);
    if (code == 0) code = kHostFailure;
  }
  runDir->Remove();
  return code;
}

}  // namespace host

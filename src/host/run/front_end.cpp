#include "host/run/front_end.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "host/run/signals.h"
#include "show/main_program.h"

namespace host {

void FrontEnd::Attach(pc::Machine* machine) {
  machine_ = machine;
  if (machine && !audioPlaced_) {
    // Later replays (the window's seeks) go on counting what was played.
    outputs_.AudioStartsAt(machine->audio().FramesDueAt(spanFrom_));
    audioPlaced_ = true;
  }
  if (gf1Log_) gf1Log_->Attach(machine);
  if (view_) view_->Attach(machine);
}

void FrontEnd::OnRetrace(const pc::Frame& frame, uint64_t frameNumber, double seconds) {
  CheckSignals();
  if (machine_ && machine_->Now() >= spanUntil_) Quit(0);
  if (view_) view_->OnRetrace(seconds);
  outputs_.OnRetrace(frame, frameNumber, seconds, view_);
  if (stopAt_ && seconds >= *stopAt_) Quit(0);
}

void FrontEnd::OnAudio(const int16_t* samples, size_t frames) { outputs_.OnAudio(samples, frames); }

void FrontEnd::OnTrace(const pc::TraceEvent& event) {
  // The run's exit always ends the trace; other events only within the span.
  const bool inSpan = !machine_ || (!machine_->Muted() && machine_->Now() < spanUntil_);
  if (inSpan || event.event == "exit") outputs_.OnTrace(event);
}

void FrontEnd::OnConsoleLine(std::string_view line) {
  if (machine_ && machine_->Muted()) return;  // fast-forwarding: the console starts there too
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void FrontEnd::Quit(int code) {
  quitCode_ = code;
  throw pc::HostQuit{};
}

void FrontEnd::SeekTo(pc::Nanos t) {
  spanFrom_ = std::max<pc::Nanos>(0, t);
  throw Reseek{};
}

void FrontEnd::CheckSignals() {
  if (const int signal = SignalGuard::Pending()) Quit(128 + signal);
}

pc::MachineConfig MakeMachineConfig(const Options& o, const std::filesystem::path& dataDir,
                                    uint32_t startTicks) {
  pc::MachineConfig config;
  config.gusBase = o.noGus ? 0 : o.gusBase;
  config.dataDir = dataDir;
  // The BIOS count runs from midnight to midnight (1800B0h ticks a day).
  config.startTicks = startTicks % 0x1800B0;
  return config;
}

uint32_t TicksNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
  return static_cast<uint32_t>(seconds * static_cast<double>(pc::kPitHz) / 65536.0);
}

void ScriptEscape(pc::Machine& machine, double seconds) {
  const auto delay = static_cast<pc::Nanos>(std::llround(seconds * 1e9));
  machine.keyboard().ScriptAfterFirstPoll(delay, {0x01, 0x81});  // Escape make, break
}

int RunShow(const pc::MachineConfig& config, FrontEnd& frontEnd,
            std::optional<double> escapeAfter, Program program) {
  const bool keepWork = !frontEnd.keepWork().empty();
  for (;;) {
    pc::Machine machine(config, &frontEnd);
    machine.SetOutputSpan(frontEnd.spanFrom(), frontEnd.spanUntil());
    frontEnd.Attach(&machine);
    machine.dos().workFiles().KeepDeleted(keepWork);
    if (escapeAfter) ScriptEscape(machine, *escapeAfter);
    pc::Machine::Bind bind(machine);
    int code = 0;
    try {
      code = program ? program() : show::RunProgram();
    } catch (const pc::HostQuit&) {
      code = frontEnd.quitCode();
      pc::TraceEvent e;
      e.event = "exit";
      e.value = code;
      machine.Trace(e);
    } catch (const Reseek&) {
      frontEnd.Attach(nullptr);
      continue;
    } catch (...) {
      frontEnd.Attach(nullptr);  // nothing may go on pointing at this machine
      throw;
    }
    frontEnd.Attach(nullptr);
    if (keepWork) frontEnd.KeepWorkFiles(machine.dos().workFiles());
    return code;
  }
}

}  // namespace host

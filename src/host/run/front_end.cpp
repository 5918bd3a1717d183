/*
 * Runs the program on an emulated machine and sends what the machine puts out to the run's
 * outputs, its watchers and the subclass's display. The front end gets retraces, audio, trace
 * events and console lines from the machine. Each retrace's picture is composed once by the stage,
 * then handed to the outputs and to Present. A seek or a quit leaves the program by throwing
 * (Reseek, HostQuit), and RunShow catches it: Reseek builds a fresh machine from power-on,
 * HostQuit ends the run with the quit code. Attach must get each new machine, and nullptr before
 * that machine is destroyed.
 */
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
  // audioPlaced_ is set only once, so the audio start comes from the first machine's spanFrom_. A
  // run started part-way thus tells the outputs the power-on-counted frame of its first sample.
  if (machine && !audioPlaced_) {
    // Later replays (the window's seeks) go on counting what was played.
    outputs_.AudioStartsAt(machine->audio().FramesDueAt(spanFrom_));
    audioPlaced_ = true;
  }
  // Watchers get the same pointer, nullptr included, so none outlives the machine it follows.
  for (RunWatcher* watcher : watchers_) watcher->Attach(machine);
}

void FrontEnd::HoldUntilBegun() {
  // With begun_ false, RunSeconds gives 0 and the StopAfter check in OnRetrace is skipped until
  // BeginHere.
  begun_ = false;
  outputs_.HoldBack();
}

void FrontEnd::BeginHere() {
  // Replays after a seek reach the same point again: once is what counts.
  if (begun_ || !machine_) return;
  begun_ = true;
  begunAt_ = machine_->Seconds();
  // Audio and video files start at the same emulated instant: the audio frame due now and the
  // seconds just taken.
  outputs_.Begin(machine_->audio().FramesDueAt(machine_->Now()), begunAt_);
}

double FrontEnd::RunSeconds(double emulatedSeconds) const {
  // Example: begun at 12.5 s, emulated 14.0 s gives 1.5. Times before the start clamp to 0, and so
  // does a run still held.
  return begun_ ? std::max(0.0, emulatedSeconds - begunAt_) : 0.0;
}

void FrontEnd::OnRetrace(const pc::Frame& frame, uint64_t frameNumber, double seconds) {
  // Signals are polled once per retrace, so SIGINT ends the run at the next frame.
  CheckSignals();
  // At or past spanUntil_ the run quits before composing. Quit throws, so nothing after it runs
  // for this retrace.
  if (machine_ && machine_->Now() >= spanUntil_) Quit(0);
  for (RunWatcher* watcher : watchers_) watcher->OnRetrace(seconds);
  const Picture picture = stage_.Compose(frame, frameNumber, seconds);
  // The outputs get the picture before the StopAfter check, so the stopping frame is written but
  // not presented.
  outputs_.OnPicture(picture);
  // Example: StopAfter(10) after BeginHere at 2.0 s ends at the first retrace at 12.0 s or later.
  if (begun_ && stopAfter_ && seconds >= begunAt_ + *stopAfter_) Quit(0);
  Present(picture);
}

void FrontEnd::OnAudio(const int16_t* samples, size_t frames) { outputs_.OnAudio(samples, frames); }

void FrontEnd::OnTrace(const pc::TraceEvent& event) {
  // The run's exit always ends the trace; other events only within the span.
  const bool inSpan = !machine_ || (!machine_->Muted() && machine_->Now() < spanUntil_);
  if (inSpan || event.event == "exit") outputs_.OnTrace(event);
}

void FrontEnd::OnConsoleLine(std::string_view line) {
  // Fast-forwarding, the console starts where the picture does; a seek's
  // replay has printed its lines once already.
  if (replaying_ || (machine_ && machine_->Muted())) return;
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Messages are collected in the order the watchers were added; empty strings mean success.
std::vector<std::string> FrontEnd::EndRun(pc::Machine& machine) {
  std::vector<std::string> errors;
  for (RunWatcher* watcher : watchers_) {
    std::string error = watcher->OnRunEnd(machine);
    if (!error.empty()) errors.push_back(std::move(error));
  }
  return errors;
}

void FrontEnd::Quit(int code) {
  quitCode_ = code;
  // The code is stored before throwing because RunShow reads it in its HostQuit handler.
  throw pc::HostQuit{};
}

void FrontEnd::SeekTo(pc::Nanos t) {
  // Negative times clamp to power-on. RunShow passes the new spanFrom_ to the next machine's
  // SetOutputSpan.
  spanFrom_ = std::max<pc::Nanos>(0, t);
  throw Reseek{};
}

void FrontEnd::CheckSignals() {
  // Example: SIGINT (2) gives exit code 130.
  if (const int signal = SignalGuard::Pending()) Quit(128 + signal);
}

pc::MachineConfig MakeMachineConfig(const std::filesystem::path& dataDir, uint16_t gusBase,
                                    uint32_t startTicks) {
  pc::MachineConfig config;
  config.gusBase = gusBase;
  config.dataDir = dataDir;
  // Example: kBiosTicksPerDay + 5 wraps to 5.
  config.startTicks = startTicks % pc::kBiosTicksPerDay;
  return config;
}

uint32_t TicksNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
  // One BIOS tick is 65536 cycles of the PIT clock, so seconds since local midnight times kPitHz /
  // 65536 gives ticks, truncated.
  return static_cast<uint32_t>(seconds * static_cast<double>(pc::kPitHz) / 65536.0);
}

void ScriptEscape(pc::Machine& machine, double seconds) {
  // Seconds are rounded to the nearest nanosecond.
  const auto delay = static_cast<pc::Nanos>(std::llround(seconds * 1e9));
  machine.keyboard().ScriptAfterFirstPoll(delay, {0x01, 0x81});  // Escape make, break
}

int RunShow(const pc::MachineConfig& config, FrontEnd& frontEnd,
            std::optional<double> escapeAfter, const Program& program) {
  // The loop repeats only after Reseek; every other way out returns or rethrows.
  for (;;) {
    pc::Machine machine(config, &frontEnd);
    machine.SetOutputSpan(frontEnd.spanFrom(), frontEnd.spanUntil());
    frontEnd.Attach(&machine);
    if (escapeAfter) ScriptEscape(machine, *escapeAfter);
    // The machine stays bound for the program's calls until this iteration ends.
    pc::Machine::Bind bind(machine);
    int code = 0;
    try {
      // An empty Program runs the show.
      code = program ? program() : show::RunProgram();
    } catch (const pc::HostQuit&) {
      code = frontEnd.quitCode();
      pc::TraceEvent e;
      e.event = "exit";
      e.value = code;
      // The exit event passes even outside the span, because OnTrace always lets "exit" through.
      machine.Trace(e);
    } catch (const Reseek&) {
      frontEnd.Attach(nullptr);
      // replaying_ never goes back to false, so every later replay stays silent on the console.
      frontEnd.NoteReplay();
      continue;
    } catch (...) {
      frontEnd.Attach(nullptr);  // nothing may go on pointing at this machine
      throw;
    }
    // A watcher's failure turns exit code 0 into 1 but keeps a nonzero code the program or host
    // already set.
    for (const std::string& error : frontEnd.EndRun(machine)) {
      std::fprintf(stderr, "vexor: %s\n", error.c_str());
      if (code == 0) code = 1;
    }
    // Detach before the machine goes out of scope at return.
    frontEnd.Attach(nullptr);
    return code;
  }
}

}  // namespace host

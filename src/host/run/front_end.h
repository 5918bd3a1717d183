// What every front end does with the machine's output: console lines to
// standard output; each retrace's picture (chosen once, by the stage), the
// audio and the trace on to the run's files (or nowhere where a host writes
// none); watchers kept in step; the run ended at the next retrace when a
// signal came or its time is up. A front end adds its own display.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/run/run_outputs.h"
#include "host/run/run_watcher.h"
#include "host/run/stage.h"
#include "pc/machine.h"
#include "pc/sink.h"

namespace host {

class FrontEnd : public pc::HostSink {
 public:
  explicit FrontEnd(RunOutputs& outputs) : outputs_(outputs) {}

  // The machine this front end serves (for its clock and keyboard), and
  // every watcher with it; nullptr when it goes away.
  virtual void Attach(pc::Machine* machine);
  // Follows every machine of the run, in the order added (see RunWatcher).
  void Watch(RunWatcher& watcher) { watchers_.push_back(&watcher); }
  // What each retrace shows.
  Stage& stage() { return stage_; }

  // The run's clock counts from power-on, unless the run is held: then the
  // files, the clock and StopAfter wait for BeginHere (a module's first row).
  void HoldUntilBegun();
  void BeginHere();
  bool begun() const { return begun_; }
  // Seconds of the run's clock at this emulated time (0 before it begins).
  double RunSeconds(double emulatedSeconds) const;
  // Ends the run with exit code 0 at the first retrace at or after this
  // many seconds of the run's clock.
  void StopAfter(std::optional<double> seconds) { stopAfter_ = seconds; }
  // The part of the run that reaches the outputs and the display: frames and
  // audio from `from` (the machine fast-forwards to it, muted), up to `until`,
  // where the run ends with exit code 0 (--start-at, --stop-at).
  void SetSpan(pc::Nanos from, pc::Nanos until = pc::Machine::kNever) {
    spanFrom_ = from;
    spanUntil_ = until;
  }
  pc::Nanos spanFrom() const { return spanFrom_; }
  pc::Nanos spanUntil() const { return spanUntil_; }

  void OnRetrace(const pc::Frame& frame, uint64_t frameNumber, double seconds) override;
  void OnAudio(const int16_t* samples, size_t frames) override;
  void OnTrace(const pc::TraceEvent& event) override;
  void OnConsoleLine(std::string_view line) override;

  // The run is over: the watchers' last look at its machine. Returns what
  // they could not do, one line each.
  std::vector<std::string> EndRun(pc::Machine& machine);
  // A seek is replaying the run from power-on.
  void NoteReplay() { replaying_ = true; }

  // The exit code for a run that the host ended (window closed, signal).
  int quitCode() const { return quitCode_; }

 protected:
  // Shows the retrace's picture once the outputs have it (a window, a
  // canvas, a progress line). Not called for a retrace that ends the run.
  virtual void Present(const Picture& picture) { (void)picture; }
  // Ends the run now with the given exit code.
  [[noreturn]] void Quit(int code);
  // Throws HostQuit when SIGINT or SIGTERM came.
  void CheckSignals();
  // Ends this replay and starts the program again from power-on, muted up to
  // emulated time t: a seek (RunShow does the replay).
  [[noreturn]] void SeekTo(pc::Nanos t);

  RunOutputs& outputs_;
  pc::Machine* machine_ = nullptr;

 private:
  Stage stage_;
  std::vector<RunWatcher*> watchers_;
  int quitCode_ = 0;
  std::optional<double> stopAfter_;
  bool begun_ = true;
  double begunAt_ = 0;
  pc::Nanos spanFrom_ = 0;
  pc::Nanos spanUntil_ = pc::Machine::kNever;
  bool audioPlaced_ = false;
  bool replaying_ = false;
};

// Thrown by SeekTo through the program's call stack to RunShow.
struct Reseek {};

// The one maker of a run's machine: the packed files from dataDir, the card
// at gusBase (0 for none), the time of day at power-on in BIOS ticks since
// midnight (wrapped at midnight, pc::kBiosTicksPerDay).
pc::MachineConfig MakeMachineConfig(const std::filesystem::path& dataDir, uint16_t gusBase,
                                    uint32_t startTicks);

// BIOS timer ticks since midnight for the host's local time of day.
uint32_t TicksNow();

// The program the machine runs: the show, a module (host/mod/module_run.h)
// or a stand-in in tests. Empty means the show.
using Program = std::function<int()>;

// Default time for the scripted Escape of a headless run after the end
// scene starts polling.
inline constexpr double kDefaultEscapeAfter = 3.0;

// Presses Escape (make and break) this many emulated seconds after the
// program first polls the keyboard controller.
void ScriptEscape(pc::Machine& machine, double seconds);

// Runs the program on a fresh machine and returns the process's exit code:
// the program's own, or the front end's when the host ended the run (1 when
// a watcher could not finish its work). A seek runs it again on a fresh
// machine from power-on.
int RunShow(const pc::MachineConfig& config, FrontEnd& frontEnd,
            std::optional<double> escapeAfter, const Program& program = {});

}  // namespace host

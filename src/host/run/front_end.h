// What every front end does with the machine's output: console lines to
// standard output, frames, audio and trace on to the run's files (Outputs,
// or nowhere where a host writes none), and ending the run at the next
// retrace when a signal came. A front end adds its own display.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "host/outputs/gf1_log.h"
#include "host/options.h"
#include "host/outputs/outputs.h"
#include "host/mod/player_view.h"
#include "pc/machine.h"
#include "pc/sink.h"

namespace host {

class FrontEnd : public pc::HostSink {
 public:
  // outputs: where frames, audio and trace go besides the display.
  explicit FrontEnd(RunOutputs& outputs) : outputs_(outputs) {}

  // The machine this front end serves (for its clock and keyboard).
  virtual void Attach(pc::Machine* machine);

  // The GF1 log to attach to the machine of the run, if any.
  void SetGf1Log(Gf1Log* log) { gf1Log_ = log; }
  // The player view to keep up to date and show in place of the machine's
  // frames (--mod), if any.
  void SetPlayerView(PlayerView* view) { view_ = view; }
  // Ends the run with exit code 0 at the first retrace at or after this
  // many emulated seconds.
  void StopAt(std::optional<double> seconds) { stopAt_ = seconds; }
  // The part of the run that reaches the outputs and the display: frames and
  // audio from `from` (the machine fast-forwards to it, muted), up to `until`,
  // where the run ends with exit code 0 (--start-at, --stop-at).
  void SetSpan(pc::Nanos from, pc::Nanos until = pc::Machine::kNever) {
    spanFrom_ = from;
    spanUntil_ = until;
  }
  pc::Nanos spanFrom() const { return spanFrom_; }
  pc::Nanos spanUntil() const { return spanUntil_; }
  // The working files are kept for this folder (none when empty): at the end
  // of the run the outputs get those the program still has and, since the
  // show cleans up after itself, the last contents of those it deleted.
  void KeepWorkIn(std::filesystem::path dir) { keepWork_ = std::move(dir); }
  const std::filesystem::path& keepWork() const { return keepWork_; }
  // Hands the working files at the end of the run to the outputs.
  void KeepWorkFiles(const pc::WorkFiles& files) { outputs_.OnWorkFiles(files); }

  void OnRetrace(const pc::Frame& frame, uint64_t frameNumber, double seconds) override;
  void OnAudio(const int16_t* samples, size_t frames) override;
  void OnTrace(const pc::TraceEvent& event) override;
  void OnConsoleLine(std::string_view line) override;

  // The exit code for a run that the host ended (window closed, signal).
  int quitCode() const { return quitCode_; }

 protected:
  // Ends the run now with the given exit code.
  [[noreturn]] void Quit(int code);
  // Throws HostQuit when SIGINT or SIGTERM came.
  void CheckSignals();
  // Ends this replay and starts the program again from power-on, muted up to
  // emulated time t: a seek (RunShow does the replay).
  [[noreturn]] void SeekTo(pc::Nanos t);

  RunOutputs& outputs_;
  pc::Machine* machine_ = nullptr;
  PlayerView* view_ = nullptr;

 private:
  int quitCode_ = 0;
  Gf1Log* gf1Log_ = nullptr;
  std::optional<double> stopAt_;
  pc::Nanos spanFrom_ = 0;
  pc::Nanos spanUntil_ = pc::Machine::kNever;
  bool audioPlaced_ = false;
  std::filesystem::path keepWork_;
};

// Thrown by SeekTo through the program's call stack to RunShow.
struct Reseek {};

// The machine for a run of the show.
pc::MachineConfig MakeMachineConfig(const Options& options, const std::filesystem::path& dataDir,
                                    uint32_t startTicks);

// BIOS timer ticks since midnight for the host's local time of day.
uint32_t TicksNow();

// The program the machine runs: the show, or a stand-in in tests.
using Program = int (*)();

// Presses Escape (make and break) this many emulated seconds after the
// program first polls the keyboard controller.
void ScriptEscape(pc::Machine& machine, double seconds);

// Runs the program on a fresh machine and returns the process's exit code:
// the program's own, or the front end's when the host ended the run. A seek
// runs it again on a fresh machine from power-on.
int RunShow(const pc::MachineConfig& config, FrontEnd& frontEnd,
            std::optional<double> escapeAfter, Program program = nullptr);

}  // namespace host

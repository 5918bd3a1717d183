// What a seek costs: the program replayed from power-on to a point, muted
// (no displayed frames built, no audio handed out, the card's voices moved
// unmixed) until the first frame there; side by side with replaying the same
// stretch as a plain headless run does (every frame built, all audio mixed
// and handed out), and the muted map of the whole run that finds the scenes.
#include <benchmark/benchmark.h>

#include "host/inspect/inspector.h"
#include "host/run/data_dir.h"
#include "host/run/front_end.h"
#include "host/run/seek.h"
#include "pc/machine.h"
#include "show/main_program.h"

namespace {

// Ends a run at its first displayed frame at or after a time.
class StopAtFrame : public pc::HostSink {
 public:
  explicit StopAtFrame(double seconds) : seconds_(seconds) {}
  void OnRetrace(const pc::Frame&, uint64_t, double seconds) override {
    if (seconds >= seconds_) throw pc::HostQuit{};
  }

 private:
  double seconds_;
};

// The machine of a headless run; the packed files sit beside vexor.
pc::MachineConfig BenchConfig() {
  pc::MachineConfig config;
  config.dataDir = host::ExecutableDir().parent_path();
  return config;
}

// range(0): the point in tenths of a second; range(1): 1 muted (a seek), 0
// plain, 2 a seek with the inspector following the machine (as the window
// and the page have it, shown or not).
void BM_ReplayTo(benchmark::State& state) {
  const pc::MachineConfig config = BenchConfig();
  const double seconds = static_cast<double>(state.range(0)) / 10;
  const bool muted = state.range(1) != 0;
  const bool inspected = state.range(1) == 2;
  for (auto _ : state) {
    StopAtFrame sink(seconds);
    pc::Machine machine(config, &sink);
    if (muted) machine.SetOutputSpan(static_cast<pc::Nanos>(seconds * 1e9));
    host::Inspector inspector;
    if (inspected) inspector.Attach(&machine);
    host::ScriptEscape(machine, host::kDefaultEscapeAfter);
    pc::Machine::Bind bind(machine);
    try {
      show::RunProgram();
    } catch (const pc::HostQuit&) {
    }
  }
  state.SetLabel(std::string(inspected ? "seek, inspector following" : muted ? "seek (muted)" : "plain run") + " to " +
                host::FormatTime(seconds));
}
// Points: in the credits, the heat scene, the cube scene's start, the end
// picture, and just before the end of the show.
BENCHMARK(BM_ReplayTo)
    ->ArgsProduct({{100, 450, 879, 1300, 1325}, {1, 0, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The map of the whole run, made once before a run with --start-at/--stop-at
// and when the window opens.
void BM_MapRun(benchmark::State& state) {
  const pc::MachineConfig config = BenchConfig();
  for (auto _ : state) {
    const host::RunMap map = host::MapRun(config, host::kDefaultEscapeAfter);
    benchmark::DoNotOptimize(map.end);
  }
}
BENCHMARK(BM_MapRun)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

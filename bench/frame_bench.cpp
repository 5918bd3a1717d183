// What the front ends cost per displayed frame, and how fast the machine
// runs the show headless.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "host/run/data_dir.h"
#include "host/picture/image.h"
#include "host/outputs/video_format.h"
#include "pc/machine.h"
#include "pc/vga.h"
#include "show/main_program.h"

namespace {

// A VGA in the given mode with every plane byte set to something.
std::unique_ptr<pc::Vga> FilledVga(uint8_t mode) {
  auto vga = std::make_unique<pc::Vga>();
  vga->SetMode(mode);
  uint32_t seed = 12345;
  for (uint32_t offset = 0; offset < 65536; ++offset) {
    seed = seed * 1664525u + 1013904223u;
    vga->Write(static_cast<uint16_t>(offset), static_cast<uint8_t>(seed >> 24));
  }
  return vga;
}

// Building the displayed frame from the VGA's registers and memory, and
// turning it into the window's 32-bit texture: the window's work per retrace.
void BM_BuildAndConvertFrame(benchmark::State& state) {
  const auto vga = FilledVga(static_cast<uint8_t>(state.range(0)));
  auto frame = std::make_unique<pc::Frame>();
  std::vector<uint32_t> texture(pc::kFrameWidth * pc::kFrameHeight);
  for (auto _ : state) {
    vga->BuildFrame(*frame);
    host::FrameToXrgb(*frame, texture.data(), pc::kFrameWidth);
    benchmark::DoNotOptimize(texture.data());
  }
}
BENCHMARK(BM_BuildAndConvertFrame)->Arg(0x13)->Arg(0x0D)->Unit(benchmark::kMicrosecond);

void BM_FrameToXrgb(benchmark::State& state) {
  const auto vga = FilledVga(0x13);
  auto frame = std::make_unique<pc::Frame>();
  vga->BuildFrame(*frame);
  std::vector<uint32_t> texture(pc::kFrameWidth * pc::kFrameHeight);
  for (auto _ : state) {
    host::FrameToXrgb(*frame, texture.data(), pc::kFrameWidth);
    benchmark::DoNotOptimize(texture.data());
  }
}
BENCHMARK(BM_FrameToXrgb)->Unit(benchmark::kMicrosecond);

void BM_FrameToRgb(benchmark::State& state) {
  const auto vga = FilledVga(0x13);
  auto frame = std::make_unique<pc::Frame>();
  vga->BuildFrame(*frame);
  host::RgbImage rgb;
  for (auto _ : state) {
    host::FrameToRgb(*frame, rgb);
    benchmark::DoNotOptimize(rgb.rgb.data());
  }
}
BENCHMARK(BM_FrameToRgb)->Unit(benchmark::kMicrosecond);

// Aspect-correct scaling for the video (1280x960) and the contact sheet.
void BM_Resample(benchmark::State& state) {
  const auto vga = FilledVga(0x13);
  auto frame = std::make_unique<pc::Frame>();
  vga->BuildFrame(*frame);
  const host::RgbImage rgb = host::FrameToRgb(*frame);
  const int width = static_cast<int>(state.range(0));
  const host::Resampler resampler(pc::kFrameWidth, pc::kFrameHeight, width, host::AspectHeight(width));
  host::RgbImage out;
  for (auto _ : state) {
    resampler.Run(rgb, out);
    benchmark::DoNotOptimize(out.rgb.data());
  }
}
BENCHMARK(BM_Resample)->Arg(1280)->Arg(160)->Unit(benchmark::kMicrosecond);

// A frame blown up to the video's size as 4:2:0 planes: the encoder's work
// for every frame that differs from the one before. The palette is changed
// each time so that no run is taken for a repeat.
void BM_VideoScale(benchmark::State& state) {
  const auto vga = FilledVga(0x13);
  auto frame = std::make_unique<pc::Frame>();
  vga->BuildFrame(*frame);
  const host::VideoSize size{static_cast<int>(state.range(0)), host::AspectHeight(static_cast<int>(state.range(0)))};
  host::YuvScaler scaler(pc::kFrameWidth, pc::kFrameHeight, size);
  for (auto _ : state) {
    ++frame->palette[0];
    benchmark::DoNotOptimize(scaler.Run(*frame).data());
  }
}
BENCHMARK(BM_VideoScale)->Arg(1280)->Arg(1440)->Unit(benchmark::kMicrosecond);

// Ends a run after a number of displayed frames.
class StopAfter : public pc::HostSink {
 public:
  explicit StopAfter(uint64_t frames) : frames_(frames) {}
  void OnRetrace(const pc::Frame&, uint64_t n, double) override {
    if (n + 1 >= frames_) throw pc::HostQuit{};
  }

 private:
  uint64_t frames_;
};

// The show headless from the start, for ten emulated seconds (or to its end
// if it is shorter): emulated seconds per second of host time.
void BM_HeadlessEmulation(benchmark::State& state) {
  namespace fs = std::filesystem;
  // The packed files sit beside vexor, one folder up from this benchmark.
  const fs::path dataDir = host::ExecutableDir().parent_path();
  double emulated = 0;
  for (auto _ : state) {
    pc::MachineConfig config;
    config.dataDir = dataDir;
    StopAfter sink(static_cast<uint64_t>(state.range(0)));
    pc::Machine machine(config, &sink);
    pc::Machine::Bind bind(machine);
    try {
      show::RunProgram();
    } catch (const pc::HostQuit&) {
    }
    emulated += machine.Seconds();
  }
  state.counters["emulated_s_per_s"] = benchmark::Counter(emulated, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessEmulation)->Arg(701)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

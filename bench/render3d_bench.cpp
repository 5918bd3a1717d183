// The 3D fills in pixels per second (host time, including the emulated
// VGA's write logic) and the zoom-grid preparation, which must stay well
// under one displayed frame (14.27 ms) of host time since the music plays
// meanwhile.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "pc/machine.h"
#include "render3d/quad.h"
#include "render3d/triangle.h"
#include "scenes/vector/grid.h"
#include "vga/vga.h"

namespace {

struct BenchMachine {
  BenchMachine() : machine(Config()), bind(machine) {}
  static pc::MachineConfig Config() {
    pc::MachineConfig config;
    config.gusBase = 0;
    return config;
  }
  pc::Machine machine;
  pc::Machine::Bind bind;
};

// A triangle of about 14,000 pixels, in the middle of the screen.
constexpr int16_t kTriangle[6] = {40, 20, 290, 90, 120, 180};

double TriangleArea() {
  const double x1 = kTriangle[0], y1 = kTriangle[1], x2 = kTriangle[2], y2 = kTriangle[3],
               x3 = kTriangle[4], y3 = kTriangle[5];
  return std::abs((x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1)) / 2;
}

void BM_FillTriangleUnchained(benchmark::State& state) {
  BenchMachine m;
  vga::SetVideoMode(0x13);
  vga::SetUnchainedMode();
  for (auto _ : state) {
    render3d::FillTriangleUnchained(kTriangle[0], kTriangle[1], kTriangle[2], kTriangle[3],
                                    kTriangle[4], kTriangle[5], 242, 0xA000);
  }
  state.counters["pixels"] = benchmark::Counter(TriangleArea() * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FillTriangleUnchained);

void BM_FillTrianglePlanar(benchmark::State& state) {
  BenchMachine m;
  vga::SetVideoMode(0x0D);
  for (auto _ : state) {
    render3d::FillTrianglePlanar(kTriangle[0], kTriangle[1], kTriangle[2], kTriangle[3],
                                 kTriangle[4], kTriangle[5], 8, 0xA000);
  }
  state.counters["pixels"] = benchmark::Counter(TriangleArea() * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FillTrianglePlanar);

// A cube face of the size the cube scene draws: 120 x 120 pixels, shaded.
void BM_FillShadedQuad(benchmark::State& state) {
  std::vector<uint8_t> buffer(64000);
  render3d::ResetEdgeTables();
  const render3d::Point3 corners[4] = {{100, 40, -60}, {220, 40, 0}, {220, 160, 60}, {100, 160, 0}};
  for (auto _ : state) {
    render3d::FillShadedQuad(corners, 4, 80, buffer.data());
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["pixels"] =
      benchmark::Counter(120.0 * 120.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FillShadedQuad);

// About 170,000 6-byte real products and roundings, plus the sine tables.
void BM_GridPreparation(benchmark::State& state) {
  std::vector<uint8_t> dots(scenes::grid::kBlockBytes), marks(scenes::grid::kBlockBytes);
  for (auto _ : state) {
    std::fill(dots.begin(), dots.end(), uint8_t{0});
    std::fill(marks.begin(), marks.end(), uint8_t{0});
    scenes::grid::BuildWaveTables();
    scenes::grid::BuildGridLevels(dots.data(), marks.data());
    benchmark::DoNotOptimize(marks.data());
  }
  // How much of one displayed frame (1/70.086 s) the preparation takes.
  state.counters["frame_share"] = benchmark::Counter(
      1.0 / 70.086, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GridPreparation)->Unit(benchmark::kMillisecond);

}  // namespace

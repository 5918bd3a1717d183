// The raster scenes' per-frame work, to compare with a displayed frame
// (about 14.3 ms at 70 Hz).
#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <vector>

#include "pc/machine.h"
#include "scenes/raster/heat.h"
#include "scenes/raster/picture_fade.h"
#include "vga/vga.h"

namespace {

void BM_HeatPassesAndMix(benchmark::State& state) {
  using namespace scenes::heat;
  std::array<uint8_t, kCells> right{}, bottom{}, mix{};
  for (int i = 0; i < kCells; ++i) {
    right[i] = static_cast<uint8_t>(i * 37);
    bottom[i] = static_cast<uint8_t>(i * 91);
  }
  for (auto _ : state) {
    RightPass(right.data());
    BottomPass(bottom.data());
    MixFields(right.data(), bottom.data(), mix.data());
    benchmark::DoNotOptimize(mix.data());
  }
}
BENCHMARK(BM_HeatPassesAndMix)->Unit(benchmark::kMicrosecond);

// One frame's copy of an image into a page of the emulated VGA, map-mask
// changes included.
void BM_PictureFadeCopy(benchmark::State& state) {
  pc::MachineConfig config;
  config.gusBase = 0;
  pc::Machine machine(config);
  pc::Machine::Bind bind(machine);
  vga::SetVideoMode(0x13);
  vga::SetWord100RowMode();
  std::vector<uint8_t> picture(64000);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i % 64);
  int image = 0;
  for (auto _ : state) {
    scenes::picture_fade::CopyImage(picture.data(), image, image % 2);
    image = (image + 1) % 4;
  }
}
BENCHMARK(BM_PictureFadeCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

// What the inspector costs per displayed frame: drawing its panels at the
// window's and the 1080p video's heights, from a busy frame (every DAC entry
// written, thousands of port accesses, stores all through the frame).
#include <benchmark/benchmark.h>

#include "host/inspect/inspect_drawing.h"
#include "host/inspect/inspect_frame.h"

namespace {

// Builds one frame with data behind every panel: a mode 0x13 VGA, 768 palette bytes (256 entries
// of three), 4000 port events, store bins, one wait, 14 card voices and 200 bits of used card
// memory.
host::InspectFrame BusyFrame() {
  host::InspectFrame f;
  auto vga = std::make_shared<pc::Vga>();
  vga->SetMode(0x13);
  f.vga = vga;
  f.arrangement = host::Arrangement::kChain4;
  f.addressing = host::Addressing::kDoubleword;
  f.offset = 0x28;
  f.maxScanLine = 1;
  f.number = 5000;
  f.scene = "RunCubeScene";
  f.sceneIndex = 7;
  f.begin = 0;
  f.end = pc::RetraceStartTime(1);
  // i * 7 % 64 keeps each byte in 0..63; for example, i = 10 gives 70 % 64 = 6.
  for (int i = 0; i < 768; ++i) f.screen.palette[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 % 64);
  f.paletteWritten.set();
  // Events fall evenly over [0, end), at end * i / 4000; odd ones go to 0x3C9 as the DAC, even
  // ones to 0x324 as the card.
  for (int i = 0; i < 4000; ++i)
    f.events.push_back({f.end * i / 4000, static_cast<uint16_t>(i % 2 ? 0x3C9 : 0x324), 0, true, false,
                        i % 2 ? host::Device::kDac : host::Device::kCard});
  f.storeBins.fill(6);
  f.waits.push_back({f.end / 2, f.end, 0x3DA});
  f.card = true;
  f.cardVoices = 14;
  f.cardRate = 44100;
  for (int v = 0; v < 14; ++v) {
    host::VoiceState voice;
    voice.voice = v;
    voice.active = v < 4;
    voice.registers.control = v < 4 ? 0x08 : 0x03;
    // Each position is a quarter of its end, 0x8000 against 0x20000, both shifted left by 9.
    voice.registers.end = 0x20000 << 9;
    voice.registers.position = 0x8000 << 9;
    f.voices.push_back(voice);
  }
  for (int k = 0; k < 200; ++k) f.cardMemoryUsed.set(static_cast<size_t>(k));
  f.rowSeen = true;
  return f;
}

void BM_DrawInspector(benchmark::State& state) {
  const int height = static_cast<int>(state.range(0));
  const host::InspectFrame frame = BusyFrame();
  host::InspectView view;
  view.frame = &frame;
  view.pointer = host::PointerAt{100, 100};
  host::RgbImage picture;
  for (auto _ : state) {
    // The width is 4/9 of the height: 320 for 720 and 480 for 1080.
    host::DrawInspector(view, height * 4 / 9, height, picture);
    benchmark::DoNotOptimize(picture.rgb.data());
  }
}
BENCHMARK(BM_DrawInspector)->Arg(720)->Arg(1080)->Unit(benchmark::kMicrosecond);

}  // namespace

// What the player view of --mod costs per displayed frame: drawing the whole
// picture at the window's and the video's scales, and looking ahead at a
// voice for its scope.
#include <benchmark/benchmark.h>

#include <cmath>

#include "host/mod/player_view.h"
#include "host/mod/view_drawing.h"
#include "pc/gf1.h"

namespace {

// A busy eight-channel model: notes on every row, every scope swinging.
void BM_DrawPlayerView(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  host::ModFile mod;
  mod.title = "benchmark";
  mod.channels = 8;
  mod.songLength = 1;
  mod.patterns.assign(1, std::vector<host::ModCell>(64 * 8, host::ModCell{428, 1, 0xA, 0x0F}));
  for (int s = 0; s < host::ModFile::kSamples; ++s) mod.samples[s] = {"sample name number " + std::to_string(s), 1000, 64};
  host::PlayerViewModel model;
  model.started = true;
  model.row = 20;
  model.voices.resize(8);
  for (host::VoiceView& v : model.voices) {
    v.wave.resize(host::kScopeFrames);
    for (int i = 0; i < host::kScopeFrames; ++i) v.wave[i] = 0.2f * std::sin(static_cast<float>(i) * 0.05f);
    v.level = 0.7f;
  }
  host::RgbImage picture;
  for (auto _ : state) {
    host::DrawPlayerView(model, mod, scale, picture);
    benchmark::DoNotOptimize(picture.rgb.data());
  }
}
BENCHMARK(BM_DrawPlayerView)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// One scope's look ahead at a looping voice.
void BM_PeekVoice(benchmark::State& state) {
  pc::Nanos now = 0;
  pc::AudioOut audio(44100);
  pc::Gf1 card(0x220, audio, now);
  card.Out(0x220 + 0x103, 0x4C);
  card.Out(0x220 + 0x105, 0x07);  // running, output on
  card.Out(0x220 + 0x102, 0);
  card.OutW(0x220 + 0x103, 0x01);
  card.OutW(0x220 + 0x104, 0x0400);  // frequency
  card.Out(0x220 + 0x103, 0x04);
  card.OutW(0x220 + 0x104, 0x0001);  // end at 8 Ki
  card.Out(0x220 + 0x103, 0x09);
  card.OutW(0x220 + 0x104, 0xE000);  // level
  card.Out(0x220 + 0x103, 0x00);
  card.Out(0x220 + 0x105, 0x08);  // looping, running
  std::vector<float> wave(host::kScopeFrames);
  for (auto _ : state) {
    card.PeekVoice(0, wave.data(), wave.size());
    benchmark::DoNotOptimize(wave.data());
  }
}
BENCHMARK(BM_PeekVoice)->Unit(benchmark::kMicrosecond);

}  // namespace

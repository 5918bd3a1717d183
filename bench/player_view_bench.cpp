// What the player view of --mod costs per displayed frame: drawing the whole
// picture at the window's and the video's scales, and looking ahead at a
// voice for its scope.
#include <benchmark/benchmark.h>

#include <cmath>

#include "host/mod/player_view.h"
#include "host/mod/view_drawing.h"
#include "pc/gf1.h"

namespace {

// A busy eight-channel module: notes on every row.
host::ModFile BusyModule() {
  host::ModFile mod;
  mod.title = "benchmark";
  mod.channels = 8;
  mod.songLength = 1;
  mod.patterns.assign(1, std::vector<host::ModCell>(64 * 8, host::ModCell{428, 1, 0xA, 0x0F}));
  for (int s = 0; s < host::ModFile::kSamples; ++s) mod.samples[s] = {"sample name number " + std::to_string(s), 1000, 64};
  return mod;
}

// Every scope swinging, `phase` moving the waves along.
void SwingScopes(host::PlayerViewModel& model, int phase) {
  model.voices.resize(8);
  for (host::VoiceView& v : model.voices) {
    v.wave.resize(host::kScopeFrames);
    for (int i = 0; i < host::kScopeFrames; ++i) v.wave[i] = 0.2f * std::sin(static_cast<float>(i + phase) * 0.05f);
    v.level = 0.7f;
  }
}

// The whole picture drawn from nothing.
void BM_DrawPlayerView(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  const host::ModFile mod = BusyModule();
  host::PlayerViewModel model;
  model.started = true;
  model.row = 20;
  SwingScopes(model, 0);
  host::RgbImage picture;
  for (auto _ : state) {
    host::DrawPlayerView(model, mod, scale, picture);
    benchmark::DoNotOptimize(picture.rgb.data());
  }
}
BENCHMARK(BM_DrawPlayerView)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// One displayed frame of a playing song drawn over the one before, as the
// window does 70 times a second: the scopes move every frame, the row every
// 9th (8 rows a second), the clock every 70th.
void BM_DrawPlayerViewFrame(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  const host::ModFile mod = BusyModule();
  std::vector<host::PlayerViewModel> swings(16);
  for (size_t n = 0; n < swings.size(); ++n) SwingScopes(swings[n], static_cast<int>(n) * 37);
  host::PlayerViewModel model;
  model.started = true;
  model.total = 200;
  SwingScopes(model, 0);
  host::PlayerViewPicture picture;
  picture.Update(model, mod, scale);
  int64_t frame = 0, changedPixels = 0;
  for (auto _ : state) {
    ++frame;
    model.voices = swings[static_cast<size_t>(frame) % swings.size()].voices;
    model.row = static_cast<int>(frame / 9 % 64);
    model.elapsed = static_cast<double>(frame) / 70;
    picture.Update(model, mod, scale);
    for (const host::PixelRect& r : picture.changed()) changedPixels += int64_t{r.w} * r.h;
    benchmark::DoNotOptimize(picture.image().rgb.data());
  }
  // The share of the picture a display takes again per frame.
  state.counters["changed"] = static_cast<double>(changedPixels) /
                              (static_cast<double>(frame) * picture.image().width * picture.image().height);
}
BENCHMARK(BM_DrawPlayerViewFrame)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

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

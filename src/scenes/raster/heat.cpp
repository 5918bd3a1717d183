// Heat diffusion: two fields fed with noise from their right and bottom
// edges, smoothed and cooled each frame, mixed and shown as 4x8 blocks in
// the unchained 50-row arrangement.
#include "scenes/raster/heat.h"

#include <cstring>

#include "pc/hardware.h"
#include "scenes/scenes.h"
#include "runtime/real48.h"
#include "runtime/state.h"
#include "vga/vga.h"

namespace scenes::heat {

uint8_t* rightField = nullptr;
uint8_t* bottomField = nullptr;
uint8_t* mixField = nullptr;
std::array<uint8_t, 301> sourceNoise{};
std::array<int16_t, kPhaseEntries> rightPhase{};
std::array<int16_t, kPhaseEntries> bottomPhase{};
uint16_t rightPos = 0;
uint16_t bottomPos = 0;
uint16_t bottomToggle = 0;

namespace {

uint16_t frameCount = 0;

runtime::RegisterReset reset{[] {
  rightField = bottomField = mixField = nullptr;
  sourceNoise.fill(0);
  rightPhase.fill(0);
  bottomPhase.fill(0);
  rightPos = bottomPos = bottomToggle = 0;
  frameCount = 0;
}};

// A cell of a field; the cells around the field read as cold.
inline unsigned At(const uint8_t* field, int s) {
  return (s >= 0 && s < kCells) ? field[s] : 0u;
}

// The smoothed and cooled value; below 0 it wraps, so four cold inputs give 255.
inline uint8_t Cooled(unsigned sum) { return static_cast<uint8_t>(sum / 4 - 1); }

}  // namespace

void PutCell(uint16_t x, uint16_t y, uint8_t value, uint8_t* field) {
  field[y * kWidth + x] = value;
}

void BuildPhaseTables() {
  const Real48 step = Real48::Nearest(0.06);
  const Real48 amplitude = Real48::FromInt(20);
  for (int i = 0; i < kPhaseEntries; ++i) {
    const Real48 angle = Real48::FromInt(i) * step;
    rightPhase[i] = static_cast<int16_t>((Sin(angle) * amplitude).Round() + 150);
    bottomPhase[i] = static_cast<int16_t>((Cos(angle) * amplitude).Round() + 150);
  }
}

void FillSourceNoise() {
  for (auto& v : sourceNoise) v = static_cast<uint8_t>((hw::Random(50) + 215) % 256);
}

void RightPass(uint8_t* field) {
  // In place and in increasing order: s - 80 already holds this pass's value.
  for (int s = 0; s < kCells; ++s) {
    const unsigned sum = At(field, s - kWidth) + At(field, s + kWidth) + field[s] + At(field, s + 1);
    if (s >= 1) field[s - 1] = Cooled(sum);
  }
}

void BottomPass(uint8_t* field) {
  // Writes only to s - 80, which no later step of the pass reads.
  for (int s = 0; s < kCells; ++s) {
    const unsigned sum = At(field, s - 1) + At(field, s + 1) + field[s] + At(field, s + kWidth);
    if (s >= kWidth) field[s - kWidth] = Cooled(sum);
  }
}

void MixFields(const uint8_t* right, const uint8_t* bottom, uint8_t* mix) {
  for (int s = 4 * kWidth; s < 46 * kWidth; ++s) {
    mix[s] = static_cast<uint8_t>((right[s] + bottom[s]) / 4);
  }
}

void ShowMix(const uint8_t* mix) {
  for (int y = 4; y <= 45; ++y) {
    const int row = y * kWidth + 4;
    for (int i = 0; i < 72; i += 4) {
      const uint8_t* p = mix + row + i;
      const uint32_t dword = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
      hw::VideoWrite32(static_cast<uint16_t>(row + i), dword);
    }
  }
}

void FeedSources() {
  for (uint16_t y = 0; y < kHeight; ++y) {
    PutCell(79, y, sourceNoise[rightPhase[rightPos] + y], rightField);
  }
  for (uint16_t x = 0; x < kWidth; ++x) {
    PutCell(x, 49, sourceNoise[bottomPhase[bottomPos] + x], bottomField);
  }
  rightPos = static_cast<uint16_t>((rightPos + 1) % kPhaseEntries);
  bottomToggle = static_cast<uint16_t>((bottomToggle + 1) % 2);
  if (bottomToggle == 0) bottomPos = static_cast<uint16_t>((bottomPos + 1) % kPhaseEntries);
}

void StepHeatFields() {
  RightPass(rightField);
  BottomPass(bottomField);
  MixFields(rightField, bottomField, mixField);
  ShowMix(mixField);
}

}  // namespace scenes::heat

namespace scenes {

void RunHeatScene() {
  using namespace heat;
  rightField = hw::GetMem(kCells);
  bottomField = hw::GetMem(kCells);
  mixField = hw::GetMem(kCells);
  // The fields start lukewarm: warm enough that no cell cools past 0 (and
  // wraps to full heat) before the sources' heat has spread over the field,
  // so the first frames show an even glow that the sources take over.
  std::memset(rightField, kInitialHeat, kCells);
  std::memset(bottomField, kInitialHeat, kCells);
  std::memset(mixField, 0, kCells);

  hw::DisableInterrupts();
  vga::SetVideoMode(0x13);
  hw::EnableInterrupts();
  vga::SetUnchained50RowMode();

  vga::SetPaletteEntry(0, 4, 4, 8);
  vga::ClearScreen();
  hw::Randomize();
  FillSourceNoise();
  for (int i = 1; i <= 128; ++i) {
    vga::SetPaletteEntry(static_cast<uint8_t>(i), static_cast<uint8_t>(i / 16 + 7),
                         static_cast<uint8_t>(i / 4 + 7), static_cast<uint8_t>(i / 6 + 7));
  }
  BuildPhaseTables();
  bottomPos = hw::Random(kPhaseEntries);
  frameCount = 0;

  while (frameCount < kFrames) {
    FeedSources();
    StepHeatFields();
    vga::WaitRetrace();
    ++frameCount;
  }

  hw::FreeMem(mixField, kCells);
  hw::FreeMem(bottomField, kCells);
  hw::FreeMem(rightField, kCells);
  rightField = bottomField = mixField = nullptr;
}

}  // namespace scenes

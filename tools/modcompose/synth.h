// The instruments of the show's music, synthesised from scratch: drums that
// play once, and looped tones whose loops hold whole cycles of every partial.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "module.h"

namespace modcompose {

// Playback rate of a sample at an Amiga period (PAL clock / 2 / period).
double RateAtPeriod(int period);

struct Preset {
  std::string_view name;
  std::string_view home;   // the note at which the sample sounds as designed
  std::string_view about;  // one line for the score's readers
};

const std::vector<Preset>& Presets();
bool IsPreset(std::string_view name);

// Builds the preset's sample: 8-bit signed data, even length, volume 64,
// loop (if any) on word boundaries. Throws std::invalid_argument for an
// unknown name. The result depends on nothing but the name.
Sample Synthesize(std::string_view preset);

}  // namespace modcompose

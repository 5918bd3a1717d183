// A 31-sample tracker module as the host reads it from the user's file for
// the player view: title, sample names, order table and patterns. The card
// and the player never see this copy; it only describes what they play.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "music/mod_format.h"

namespace host {

struct ModCell {
  uint16_t period = 0;  // 0: no note
  uint8_t sample = 0;   // 0: none
  uint8_t command = 0;  // 0..15
  uint8_t param = 0;
  bool operator==(const ModCell&) const = default;
};

struct ModSample {
  std::string name;  // printable, trailing blanks cut
  uint32_t lengthBytes = 0;
  uint8_t volume = 0;
  bool operator==(const ModSample&) const = default;
};

struct ModFile {
  static constexpr int kRows = music::mod_format::kRows;
  static constexpr int kSamples = music::mod_format::kSamples;

  std::string title;
  std::array<ModSample, kSamples> samples{};  // sample number n at n - 1
  int channels = 4;
  int songLength = 0;                    // orders played, 1..128
  std::array<uint8_t, music::mod_format::kOrders> orders{};
  std::vector<std::vector<ModCell>> patterns;  // [pattern][row * channels + channel]

  // The cell, or an empty one outside the patterns the file holds.
  const ModCell& Cell(int pattern, int row, int channel) const;
};

// The module in the bytes, or nothing when they hold no 31-sample module
// with a known signature and all its patterns.
std::optional<ModFile> ParseModFile(const std::vector<uint8_t>& bytes);
std::optional<ModFile> ReadModFile(const std::filesystem::path& path);

// "C-2", "F#3" for the nearest note of a period (C-1 = 856 .. B-3 = 113);
// "..." for no note.
std::string NoteName(uint16_t period);

}  // namespace host

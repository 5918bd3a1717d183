// The 4-channel, 31-sample tracker module ("M.K.") as the composer builds it,
// and its writer.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace modcompose {

constexpr int kChannels = 4;
constexpr int kRows = 64;
constexpr int kSampleSlots = 31;
constexpr int kMaxPatterns = 64;        // the most an "M.K." module may hold
constexpr size_t kMaxSampleBytes = 64000;  // the show's loader reads a sample in one buffer
constexpr int kNotes = 36;              // C-1 .. B-3

// Layout of the file.
constexpr size_t kTitleBytes = 20;
constexpr size_t kSampleRecordOffset = 20;
constexpr size_t kSampleRecordBytes = 30;
constexpr size_t kSongLengthOffset = 950;
constexpr size_t kRestartOffset = 951;
constexpr size_t kOrderOffset = 952;
constexpr size_t kOrderEntries = 128;
constexpr size_t kSignatureOffset = 1080;
constexpr size_t kPatternDataOffset = 1084;
constexpr size_t kPatternBytes = kRows * kChannels * 4;

// Amiga periods without finetune, index 0 = C-1 .. 35 = B-3.
extern const std::array<uint16_t, kNotes> kNotePeriods;

struct Cell {
  uint8_t sample = 0;   // 0 = none, 1..31
  uint8_t note = 0;     // 0 = none, else 1 + index into kNotePeriods
  uint8_t effect = 0;   // command 0..15
  uint8_t param = 0;
  bool operator==(const Cell&) const = default;
};

struct Pattern {
  std::array<std::array<Cell, kChannels>, kRows> rows{};
};

struct Sample {
  std::string name;            // at most 22 characters are stored
  std::vector<int8_t> data;    // even length, at most kMaxSampleBytes
  uint8_t volume = 64;
  uint32_t loopStart = 0;      // bytes, even
  uint32_t loopLength = 0;     // bytes, even; 0 = plays once
  double homeRate = 0;         // sampling rate the sample was made for (Hz)
};

struct Song {
  std::string title;
  std::array<Sample, kSampleSlots> samples;  // slot s holds sample number s + 1
  std::vector<Pattern> patterns;
  std::vector<uint8_t> order;                // pattern numbers, 1..128 entries
};

class ModuleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The 4 file bytes of a cell.
std::array<uint8_t, 4> EncodeCell(const Cell& cell);

// Serialises the song; throws ModuleError when it breaks a limit of the
// format or of the show's loader.
std::vector<uint8_t> WriteModule(const Song& song);

}  // namespace modcompose

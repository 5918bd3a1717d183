/*
 * Reads a tracker module's title, sample records, order table and patterns into a ModFile for
 * display, and names notes by their Amiga period. ParseModFile rejects data shorter than the
 * header or the patterns it needs, and data whose signature is not in the format's table. The
 * matching signature gives the channel count. Cell gives range-checked access to the parsed
 * patterns. NoteName maps any non-zero period to the nearest note over three octaves.
 */
#include "host/mod/mod_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "music/mod_format.h"
#include "pc/host_file.h"

namespace host {

namespace {

namespace format = music::mod_format;

// Amiga periods of C-1 .. B-3 without finetune.
constexpr std::array<uint16_t, 36> kPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 169, 160, 151, 142, 134, 127, 120, 113,
};

// Stops at the first NUL, turns bytes outside 20h..7Eh into spaces and trims trailing spaces. A
// name of nothing but spaces therefore becomes empty, because npos+1 wraps to 0.
std::string Printable(const uint8_t* text, size_t size) {
  std::string s;
  for (size_t i = 0; i < size && text[i] != 0; ++i) s += text[i] >= 0x20 && text[i] < 0x7F ? char(text[i]) : ' ';
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace

const ModCell& ModFile::Cell(int pattern, int row, int channel) const {
  // Any position outside the module yields this shared empty cell instead of an out-of-range read.
  // Cells are stored row by row, channel within row.
  static const ModCell kEmpty;
  if (pattern < 0 || pattern >= static_cast<int>(patterns.size()) || row < 0 || row >= kRows ||
      channel < 0 || channel >= channels)
    return kEmpty;
  return patterns[pattern][row * channels + channel];
}

std::optional<ModFile> ParseModFile(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < format::kHeaderBytes) return std::nullopt;
  ModFile mod;
  // More signatures than the player takes: the view can show any 31-sample
  // module, and the player says for itself which it refuses.
  const auto* signature =
      std::find_if(format::kSignatures.begin(), format::kSignatures.end(), [&](const format::Signature& s) {
        return std::memcmp(&bytes[format::kSignatureOffset], s.text, format::kSignatureBytes) == 0;
      });
  if (signature == format::kSignatures.end()) return std::nullopt;
  mod.channels = signature->channels;
  mod.title = Printable(&bytes[format::kTitleOffset], format::kTitleBytes);
  for (int n = 1; n <= format::kSamples; ++n) {
    const uint8_t* record = &bytes[format::SampleRecordOffset(n)];
    mod.samples[n - 1] = {Printable(record + format::kSampleNameOffset, format::kSampleNameBytes),
                          format::WordsAsBytes(record + format::kSampleLengthOffset),
                          record[format::kSampleVolumeOffset]};
  }
  // Clamped to 1..kOrders, so a zero or oversized length still gives a usable song.
  mod.songLength = std::clamp<int>(bytes[format::kSongLengthOffset], 1, format::kOrders);
  std::copy_n(&bytes[format::kOrderOffset], format::kOrders, mod.orders.begin());
  // As the player reads them: every pattern up to the highest in the whole table.
  const int patterns = *std::max_element(mod.orders.begin(), mod.orders.end()) + 1;
  const size_t patternBytes = format::PatternBytes(static_cast<uint32_t>(mod.channels));
  // All pattern data must be present. Nothing after the patterns is checked.
  if (bytes.size() < format::kHeaderBytes + patterns * patternBytes) return std::nullopt;
  mod.patterns.resize(patterns);
  for (int p = 0; p < patterns; ++p) {
    const uint8_t* in = &bytes[format::kHeaderBytes + p * patternBytes];
    auto& cells = mod.patterns[p];
    cells.resize(size_t{ModFile::kRows} * mod.channels);
    for (ModCell& cell : cells) {
      const format::Cell c = format::ReadCell(in);
      cell = {c.period, c.sample, c.command, c.param};
      in += format::kCellBytes;
    }
  }
  return mod;
}

std::optional<ModFile> ReadModFile(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  if (pc::ReadHostFile(path, bytes) != pc::HostFileRead::kRead) return std::nullopt;
  return ParseModFile(bytes);
}

// Zero, meaning no note, is shown as "...". Otherwise the closest period wins, with the first,
// lower note taken on a tie. Periods beyond the table map to C-1 or B-3. For example, 430 maps to
// 428, index 12, which gives "C-2".
std::string NoteName(uint16_t period) {
  if (period == 0) return "...";
  static constexpr const char* kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  const auto nearest = std::min_element(kPeriods.begin(), kPeriods.end(), [period](uint16_t a, uint16_t b) {
    return std::abs(a - period) < std::abs(b - period);
  });
  const auto index = static_cast<int>(nearest - kPeriods.begin());
  // The octave digit counts from '1' per twelve entries.
  return std::string(kNames[index % 12]) + char('1' + index / 12);
}

}  // namespace host

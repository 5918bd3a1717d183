#include "host/mod/mod_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "music/module.h"
#include "pc/host_file.h"

namespace host {

namespace {

using music::kHeaderBytes;
using music::kOrderOffset;
using music::kSignatureOffset;
using music::kSongLengthOffset;

// More signatures than the player takes: the view can show any 31-sample
// module, and the player says for itself which it refuses.
struct Signature {
  char text[5];
  int channels;
};
constexpr Signature kSignatures[] = {
    {"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4}, {"4CHN", 4}, {"4TZ ", 4}, {"6CHN", 6},
    {"6TZ ", 6}, {"8CHN", 8}, {"8TZ ", 8}, {"OCTA", 8}, {"FLT8", 8},
};

// Amiga periods of C-1 .. B-3 without finetune.
constexpr std::array<uint16_t, 36> kPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 169, 160, 151, 142, 134, 127, 120, 113,
};

std::string Printable(const uint8_t* text, size_t size) {
  std::string s;
  for (size_t i = 0; i < size && text[i] != 0; ++i) s += text[i] >= 0x20 && text[i] < 0x7F ? char(text[i]) : ' ';
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

}  // namespace

const ModCell& ModFile::Cell(int pattern, int row, int channel) const {
  static const ModCell kEmpty;
  if (pattern < 0 || pattern >= static_cast<int>(patterns.size()) || row < 0 || row >= kRows ||
      channel < 0 || channel >= channels)
    return kEmpty;
  return patterns[pattern][row * channels + channel];
}

std::optional<ModFile> ParseModFile(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < kHeaderBytes) return std::nullopt;
  ModFile mod;
  const auto* signature = std::find_if(std::begin(kSignatures), std::end(kSignatures), [&](const Signature& s) {
    return std::memcmp(&bytes[kSignatureOffset], s.text, 4) == 0;
  });
  if (signature == std::end(kSignatures)) return std::nullopt;
  mod.channels = signature->channels;
  mod.title = Printable(bytes.data(), 20);
  for (int s = 0; s < ModFile::kSamples; ++s) {
    const uint8_t* record = &bytes[20 + 30 * s];
    mod.samples[s] = {Printable(record, 22), uint32_t{Word(record + 22)} * 2, record[25]};
  }
  mod.songLength = std::clamp<int>(bytes[kSongLengthOffset], 1, 128);
  std::copy_n(&bytes[kOrderOffset], 128, mod.orders.begin());
  // As the player reads them: every pattern up to the highest in the whole table.
  const int patterns = *std::max_element(mod.orders.begin(), mod.orders.end()) + 1;
  const size_t patternBytes = size_t{ModFile::kRows} * mod.channels * 4;
  if (bytes.size() < kHeaderBytes + patterns * patternBytes) return std::nullopt;
  mod.patterns.resize(patterns);
  for (int p = 0; p < patterns; ++p) {
    const uint8_t* in = &bytes[kHeaderBytes + p * patternBytes];
    auto& cells = mod.patterns[p];
    cells.resize(size_t{ModFile::kRows} * mod.channels);
    for (ModCell& cell : cells) {
      cell.sample = static_cast<uint8_t>((in[0] & 0xF0) | (in[2] >> 4));
      cell.period = static_cast<uint16_t>(((in[0] & 0x0F) << 8) | in[1]);
      cell.command = in[2] & 0x0F;
      cell.param = in[3];
      in += 4;
    }
  }
  return mod;
}

std::optional<ModFile> ReadModFile(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  if (pc::ReadHostFile(path, bytes) != pc::HostFileRead::kRead) return std::nullopt;
  return ParseModFile(bytes);
}

std::string NoteName(uint16_t period) {
  if (period == 0) return "...";
  static constexpr const char* kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  const auto nearest = std::min_element(kPeriods.begin(), kPeriods.end(), [period](uint16_t a, uint16_t b) {
    return std::abs(a - period) < std::abs(b - period);
  });
  const auto index = static_cast<int>(nearest - kPeriods.begin());
  return std::string(kNames[index % 12]) + char('1' + index / 12);
}

}  // namespace host

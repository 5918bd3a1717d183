// The 31-sample tracker module as it lies in a file: where the header keeps
// the title, the sample records, the song length, the order table and the
// signature, and how a pattern cell is packed. The player's loader, the
// host's refusal check and the player view's reader all read files by it.
#pragma once

#include <array>
#include <cstdint>

namespace music::mod_format {

inline constexpr uint16_t kTitleOffset = 0;
inline constexpr uint16_t kTitleBytes = 20;

// Samples 1..31, one 30-byte record each after the title. Lengths and loop
// points are big-endian counts of 16-bit words.
inline constexpr int kSamples = 31;
inline constexpr uint16_t kSampleRecordsOffset = kTitleOffset + kTitleBytes;
inline constexpr uint16_t kSampleRecordBytes = 30;
inline constexpr uint16_t kSampleNameOffset = 0;  // within a record
inline constexpr uint16_t kSampleNameBytes = 22;
inline constexpr uint16_t kSampleLengthOffset = 22;
inline constexpr uint16_t kSampleVolumeOffset = 25;
inline constexpr uint16_t kSampleRepeatStartOffset = 26;
inline constexpr uint16_t kSampleRepeatLengthOffset = 28;
// Where sample number n (1..31) has its record.
constexpr uint16_t SampleRecordOffset(int n) {
  return static_cast<uint16_t>(kSampleRecordsOffset + kSampleRecordBytes * (n - 1));
}

inline constexpr uint16_t kSongLengthOffset = kSampleRecordsOffset + kSamples * kSampleRecordBytes;  // 950
inline constexpr uint16_t kOrderOffset = kSongLengthOffset + 2;  // after the song length and a restart byte
inline constexpr int kOrders = 128;
inline constexpr uint16_t kSignatureOffset = kOrderOffset + kOrders;  // 1080
inline constexpr uint16_t kSignatureBytes = 4;
// The header ends with the signature; the patterns follow it.
inline constexpr uint16_t kHeaderBytes = kSignatureOffset + kSignatureBytes;  // 1084
static_assert(kSongLengthOffset == 950 && kSignatureOffset == 1080 && kHeaderBytes == 1084);

// The signatures that name a 31-sample module, and the channels each
// names. The player takes only some of them (kModuleSignatures in
// music/module.h); the view shows them all.
struct Signature {
  char text[5];
  uint8_t channels;
};
inline constexpr std::array<Signature, 11> kSignatures = {{
    {"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4}, {"4CHN", 4}, {"4TZ ", 4}, {"6CHN", 6},
    {"6TZ ", 6}, {"8CHN", 8}, {"8TZ ", 8}, {"OCTA", 8}, {"FLT8", 8},
}};

inline constexpr int kRows = 64;
inline constexpr uint32_t kCellBytes = 4;
// Bytes of one pattern in the file: 64 rows of a cell per channel.
constexpr uint32_t PatternBytes(uint32_t channels) { return channels * kRows * kCellBytes; }

// A big-endian 16-bit word of the file.
constexpr uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
// A word count as bytes (up to 131070, more than 16 bits hold).
constexpr uint32_t WordsAsBytes(const uint8_t* p) { return uint32_t{Word(p)} * 2; }

// The length in bytes that sample n's record gives.
constexpr uint32_t SampleLengthBytes(const uint8_t* header, int n) {
  return WordsAsBytes(header + SampleRecordOffset(n) + kSampleLengthOffset);
}

// One cell of a pattern: the sample number's high nibble and a 12-bit period
// in the first two bytes, the low nibble and the command in the third, the
// parameter in the fourth.
struct Cell {
  uint8_t sample;
  uint16_t period;
  uint8_t command;
  uint8_t param;
};
constexpr Cell ReadCell(const uint8_t* in) {
  return {static_cast<uint8_t>((in[0] & 0xF0) | (in[2] >> 4)), static_cast<uint16_t>(((in[0] & 0x0F) << 8) | in[1]),
          static_cast<uint8_t>(in[2] & 0x0F), in[3]};
}

}  // namespace music::mod_format

// The loaded module as the player reads it: song data, the converted
// patterns, where each sample lies in card memory, and the lookup tables.
#pragma once

#include <array>
#include <cstdint>

#include "music/mod_format.h"

namespace music {

inline constexpr int kMaxChannels = 8;
inline constexpr int kRows = mod_format::kRows;
inline constexpr int kCellBytes = 5;  // a cell as the player keeps it (the file packs it in 4)
inline constexpr uint16_t kReadBufferBytes = 64000;
inline constexpr uint16_t kPatternBufferBytes = 64000;
inline constexpr uint16_t kFirstSampleAddress = 10;
inline constexpr uint16_t kSampleGap = 10;
inline constexpr uint16_t kMinPeriod = 110;
inline constexpr uint16_t kMaxPeriod = 880;

extern uint8_t numChannels;
extern uint8_t songLength;
extern std::array<uint8_t, mod_format::kOrders> orderTable;
extern uint8_t numPatterns;
extern uint16_t rowBytes;
extern uint16_t patternBytes;
// numPatterns x patternBytes: pattern p at p x patternBytes, row r channel c
// at (r x numChannels + c) x 5: sample, period (little-endian), command, parameter.
extern uint8_t* patternStore;
extern uint32_t patternStoreBytes;
extern uint8_t* patternBuffer;

// Indexed by sample number 1..31; entry 0 stays zero.
extern std::array<uint16_t, 32> sampleLength;
extern std::array<uint8_t, 32> sampleVolume;
extern std::array<uint16_t, 32> repeatStart;
extern std::array<uint16_t, 32> repeatLength;
extern std::array<uint32_t, 32> dramStart;
extern std::array<uint32_t, 32> dramLoopStart;
extern std::array<uint32_t, 32> dramEnd;
extern std::array<uint8_t, 32> voiceMode;

// Index p - kMinPeriod for periods 110..880.
extern std::array<uint16_t, kMaxPeriod - kMinPeriod + 1> frequencyTable;
// Index t for tempos 32..255; lower entries stay 0.
extern std::array<uint16_t, 256> tempoDivisors;

// True once LoadModule has finished; the player reads no pattern otherwise.
extern bool moduleLoaded;

// The signatures the loader takes (mod_format::kSignatureOffset), compared
// as they stand, and the channel count each names: fewer than files carry.
inline constexpr std::array<mod_format::Signature, 8> kModuleSignatures = {{
    {"M.K.", 4}, {"6CHN", 6}, {"8CHN", 8}, {"FLT4", 4},
    {"4TZ ", 4}, {"6TZ ", 6}, {"8TZ ", 8}, {"OCTA", 8},
}};

// A cell's sample number as an index into the sample arrays: numbers above
// 31 name no sample and read as the empty entry 0.
inline uint8_t SampleSlot(uint8_t number) { return number < 32 ? number : 0; }

uint16_t FrequencyOf(uint16_t period);
void BuildFrequencyTable();
void BuildTempoDivisors();

}  // namespace music

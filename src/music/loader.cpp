/*
 * Turns a tracker module file into the state the player reads. LoadModule frees any earlier module
 * and reads the first 2000 bytes as the header. It takes the sample records and orders from the
 * header and the channel count from the signature. It then converts each pattern through
 * patternBuffer from 4-byte to 5-byte cells and uploads each sample through the read buffer to
 * card memory, with start, loop and end addresses. Load hands back the file and blocks on any
 * early return. moduleLoaded is set only once the tables are built and the voices panned.
 */
#include <algorithm>
#include <cstring>
#include <string_view>

#include "music/gus.h"
#include "music/module.h"
#include "music/music.h"
#include "music/player.h"
#include "pc/hardware.h"
#include "runtime/state.h"

namespace music {

uint8_t numChannels = 0;
uint8_t songLength = 0;
std::array<uint8_t, mod_format::kOrders> orderTable{};
uint8_t numPatterns = 0;
uint16_t rowBytes = 0;
uint16_t patternBytes = 0;
uint8_t* patternStore = nullptr;
uint32_t patternStoreBytes = 0;
uint8_t* patternBuffer = nullptr;
std::array<uint16_t, 32> sampleLength{};
std::array<uint8_t, 32> sampleVolume{};
std::array<uint16_t, 32> repeatStart{};
std::array<uint16_t, 32> repeatLength{};
std::array<uint32_t, 32> dramStart{};
std::array<uint32_t, 32> dramLoopStart{};
std::array<uint32_t, 32> dramEnd{};
std::array<uint8_t, 32> voiceMode{};
std::array<uint16_t, kMaxPeriod - kMinPeriod + 1> frequencyTable{};
std::array<uint16_t, 256> tempoDivisors{};
bool moduleLoaded = false;

namespace {

namespace format = mod_format;

runtime::RegisterReset reset{[] {
  numChannels = songLength = numPatterns = 0;
  orderTable = {};
  rowBytes = patternBytes = 0;
  patternStore = patternBuffer = nullptr;
  patternStoreBytes = 0;
  sampleLength = {};
  sampleVolume = {};
  repeatStart = {};
  repeatLength = {};
  dramStart = {};
  dramLoopStart = {};
  dramEnd = {};
  voiceMode = {};
  frequencyTable = {};
  tempoDivisors = {};
  moduleLoaded = false;
}};

// The pans for voices 0 to 7 run 2, 13, 13, 2 and then repeat.
constexpr uint8_t kVoicePans[kMaxChannels] = {2, 13, 13, 2, 2, 13, 13, 2};

// A file error the loader does not expect ends the program, as the run
// time's checked I/O does.
void Check(uint16_t error) {
  if (error != 0) hw::RunError(error);
}

// The blocks and the file of one load; whatever is still held when the load
// gives up is handed back.
struct Load {
  uint16_t handle = 0;
  bool open = false;
  uint8_t* readBuffer = nullptr;

  // Fail also frees the pattern blocks, so a failed load leaves no pattern store. Finish keeps
  // them, which is how a good load passes them to the player.
  uint8_t Fail() {
    if (patternStore) hw::FreeMem(patternStore, patternStoreBytes);
    if (patternBuffer) hw::FreeMem(patternBuffer, kPatternBufferBytes);
    patternStore = patternBuffer = nullptr;
    patternStoreBytes = 0;
    return Finish(1);
  }
  uint8_t Finish(uint8_t result) {
    if (open) hw::DosClose(handle);
    if (readBuffer) hw::FreeMem(readBuffer, kReadBufferBytes);
    open = false;
    readBuffer = nullptr;
    return result;
  }
};

}  // namespace

uint16_t FrequencyOf(uint16_t period) {
  // Slides and tone portamento may carry a period outside the table; the
  // nearest entry is written then.
  return frequencyTable[std::clamp<uint16_t>(period, kMinPeriod, kMaxPeriod) - kMinPeriod];
}

void BuildFrequencyTable() {
  for (uint16_t p = kMinPeriod; p <= kMaxPeriod; ++p) {
    // Truncated, so period 428 gives 191, 110 gives 747 and 880 gives 93.
    frequencyTable[p - kMinPeriod] = static_cast<uint16_t>(82170 / p);
  }
}

void BuildTempoDivisors() {
  for (uint32_t t = 32; t <= 255; ++t) {
    // Adding t before dividing by 2t rounds to the nearest value: tempo 125 gives 5966025 / 250 =
    // 23864. Tempos 32 to 45 come out above 65535 (32 gives 93217) and are held at 65535.
    tempoDivisors[t] = static_cast<uint16_t>(std::min<uint32_t>(65535, (5965900 + t) / (2 * t)));
  }
}

uint8_t LoadModule(std::string_view fileName) {
  // Without a card nothing is read and 0 is returned with moduleLoaded false, so the player's
  // interrupt only counts.
  if (gusBase == 0) return 0;
  if (patternStore) {
    // A second load replaces the first.
    hw::FreeMem(patternStore, patternStoreBytes);
    patternStore = nullptr;
  }
  if (patternBuffer) {
    hw::FreeMem(patternBuffer, kPatternBufferBytes);
    patternBuffer = nullptr;
  }
  moduleLoaded = false;

  Load load;
  load.readBuffer = hw::GetMem(kReadBufferBytes);
  uint8_t* const buffer = load.readBuffer;
  if (hw::DosOpen(fileName, hw::Access::Read, load.handle) != 0) return load.Finish(1);
  load.open = true;

  uint32_t fileSize = 0;
  Check(hw::DosFileSize(load.handle, fileSize));
  uint16_t got = 0;
  // Up to 2000 bytes are read from the start of the file; the header needs 1084 of them.
  Check(hw::DosRead(load.handle, buffer, 2000, got));
  if (got < format::kHeaderBytes) return load.Fail();  // too short to hold the header

  for (int n = 1; n <= format::kSamples; ++n) {
    const uint8_t* record = buffer + format::SampleRecordOffset(n);
    const uint32_t length = format::WordsAsBytes(record + format::kSampleLengthOffset);
    sampleLength[n] = static_cast<uint16_t>(length);
    sampleVolume[n] = record[format::kSampleVolumeOffset];
    repeatStart[n] = static_cast<uint16_t>(format::WordsAsBytes(record + format::kSampleRepeatStartOffset));
    repeatLength[n] = static_cast<uint16_t>(format::WordsAsBytes(record + format::kSampleRepeatLengthOffset));
    // Samples above the read buffer's size do not fit through it.
    if (length > kReadBufferBytes) return load.Fail();
  }

  songLength = buffer[format::kSongLengthOffset];
  std::memcpy(orderTable.data(), buffer + format::kOrderOffset, format::kOrders);
  // The maximum covers all 128 entries, including those past songLength, so every pattern any
  // entry names gets loaded.
  const uint8_t highest = *std::max_element(orderTable.begin(), orderTable.end());
  // 255 would make the 8-bit pattern count wrap to 0.
  if (highest == 255) return load.Fail();
  numPatterns = static_cast<uint8_t>(highest + 1);

  const format::Signature* signature = nullptr;
  // There is no break, so the last match wins; the entries differ, so at most one can match.
  for (const format::Signature& candidate : kModuleSignatures) {
    if (std::memcmp(buffer + format::kSignatureOffset, candidate.text, format::kSignatureBytes) == 0) {
      signature = &candidate;
    }
  }
  if (!signature) return load.Fail();
  numChannels = signature->channels;
  // Stored cells take 5 bytes, so 4 channels give 20 bytes a row and 1280 a pattern, against 1024
  // in the file.
  rowBytes = static_cast<uint16_t>(numChannels * kCellBytes);
  patternBytes = static_cast<uint16_t>(numChannels * kCellBytes * kRows);

  const uint32_t filePatternBytes = format::PatternBytes(numChannels);
  // For example, 4 channels and 10 patterns put the sample data at 1084 + 10 x 1024 = 11324.
  const uint32_t sampleDataStart = format::kHeaderBytes + numPatterns * filePatternBytes;
  if (fileSize < sampleDataStart) return load.Fail();  // the patterns are cut off

  patternBuffer = hw::GetMem(kPatternBufferBytes);
  patternStoreBytes = uint32_t{numPatterns} * patternBytes;
  patternStore = hw::GetMem(patternStoreBytes, true);

  Check(hw::DosSeek(load.handle, format::kHeaderBytes));
  for (uint32_t p = 0; p < numPatterns; ++p) {
    Check(hw::DosRead(load.handle, patternBuffer, static_cast<uint16_t>(filePatternBytes), got));
    if (got < filePatternBytes) return load.Fail();
    uint8_t* pattern = patternStore + p * patternBytes;
    for (int cell = 0; cell < kRows * numChannels; ++cell) {
      const format::Cell in = format::ReadCell(patternBuffer + cell * format::kCellBytes);
      uint8_t* out = pattern + cell * kCellBytes;
      out[0] = in.sample;
      out[1] = static_cast<uint8_t>(in.period);
      out[2] = static_cast<uint8_t>(in.period >> 8);
      out[3] = in.command;
      out[4] = in.param;
    }
  }

  uint32_t filePosition = sampleDataStart;
  uint32_t cardAddress = kFirstSampleAddress;
  // Samples lie in card memory in file order, each kSampleGap bytes after the last. Zero-length
  // samples take no space and get no addresses written.
  for (int n = 1; n <= 31; ++n) {
    const uint16_t length = sampleLength[n];
    if (length == 0) continue;
    if (filePosition > fileSize) return load.Fail();
    Check(hw::DosSeek(load.handle, filePosition));
    Check(hw::DosRead(load.handle, buffer, length, got));
    if (got < length) return load.Fail();
    UploadToDram(buffer, cardAddress, length, 0);
    dramStart[n] = cardAddress;
    // A repeat length of 2 bytes or less counts as no loop.
    const bool loops = repeatLength[n] > 2;
    if (loops) {
      voiceMode[n] = 0x08;
      dramLoopStart[n] = cardAddress + repeatStart[n];
    } else {
      dramLoopStart[n] = 0;
    }
    // With cardAddress 10, length 1000, repeat start 200 and repeat length 400, the loop start
    // becomes 209 and the end 609 after the decrements below. Without the loop the end would be
    // 1009.
    dramEnd[n] = cardAddress + length;
    const auto loopEnd = static_cast<uint16_t>(repeatStart[n] + repeatLength[n]);
    if (loops && loopEnd < length) dramEnd[n] = cardAddress + loopEnd;
    // Both addresses end up on the last byte rather than one past it. A loop start of 0 marks no
    // loop and is left as it is.
    if (dramLoopStart[n] > 0) --dramLoopStart[n];
    --dramEnd[n];
    filePosition += length;
    cardAddress += length + kSampleGap;
  }

  BuildFrequencyTable();
  SetActiveVoices(14);
  for (uint8_t voice = 0; voice < kMaxChannels; ++voice) SetVoicePan(voice, kVoicePans[voice]);
  BuildTempoDivisors();
  // A count of 1 lets PlayerTick play the first row as soon as ticksToRow runs out.
  patternDelayCount = 1;
  load.Finish(0);
  // At 128, RampVolumeTo's (masterVolume x volume) >> 7 leaves the volume unchanged.
  masterVolume = 128;
  // Set last, so the interrupt reads no pattern until every table above is ready.
  moduleLoaded = true;
  return 0;
}

}  // namespace music

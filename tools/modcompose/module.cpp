/*
 * Serialises a Song into the bytes of a 4-channel, 31-sample "M.K." module. WriteModule first
 * checks the order list, the pattern count and every sample slot against the format's limits
 * (CheckSample does the per-sample checks). It then sizes one zeroed buffer for header, patterns
 * and sample data and fills it in file order: title, sample records, song length, order table,
 * signature, pattern cells encoded by EncodeCell, and finally the raw sample bytes. Multi-byte
 * fields are big-endian, and sample lengths and loops are stored in 2-byte words.
 */
#include "module.h"

#include <algorithm>

namespace modcompose {

// Periods fall as pitch rises and halve each octave: C-1 856, C-2 428, C-3 214.
const std::array<uint16_t, kNotes> kNotePeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

namespace {

// Stores the low 16 bits big-endian; callers pass word counts, e.g. a 64000-byte sample is written
// as 32000.
void PutWord(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  out[at] = static_cast<uint8_t>(value >> 8);
  out[at + 1] = static_cast<uint8_t>(value & 0xFF);
}

// Copies at most width characters and adds no terminator; the rest of the field keeps the zeros
// the buffer was created with, and longer text is cut.
void PutText(std::vector<uint8_t>& out, size_t at, const std::string& text,
             size_t width) {
  for (size_t i = 0; i < width && i < text.size(); ++i) {
    out[at + i] = static_cast<uint8_t>(text[i]);
  }
}

// number is the 1-based slot number used only in error messages.
void CheckSample(const Sample& s, int number) {
  const std::string what = "sample " + std::to_string(number) + " (" + s.name + ")";
  // Lengths are stored in words, so an odd byte count could not be represented.
  if (s.data.size() % 2 != 0) throw ModuleError(what + ": odd length");
  if (s.data.size() > kMaxSampleBytes) {
    throw ModuleError(what + ": " + std::to_string(s.data.size()) +
                      " bytes, more than " + std::to_string(kMaxSampleBytes));
  }
  if (s.volume > 64) throw ModuleError(what + ": volume above 64");
  if (s.loopLength > 0) {
    if (s.loopStart % 2 != 0 || s.loopLength % 2 != 0) {
      throw ModuleError(what + ": loop not on a word boundary");
    }
    // A 2-byte loop is the same as the "no loop" marker written below, so a real loop must be
    // longer.
    if (s.loopLength <= 2) throw ModuleError(what + ": loop of 2 bytes or less");
    if (s.loopStart + s.loopLength > s.data.size()) {
      throw ModuleError(what + ": loop runs past the end");
    }
  }
}

}  // namespace

std::array<uint8_t, 4> EncodeCell(const Cell& cell) {
  // Note 0 gives period 0 (no note); note n looks up kNotePeriods[n - 1], e.g. note 13 (C-2) gives
  // 428. WriteModule rejects notes above 36 before calling this.
  const uint16_t period = cell.note == 0 ? 0 : kNotePeriods.at(cell.note - 1u);
  // The sample number is split across the high nibbles of bytes 0 and 2, and the 12-bit period
  // across bytes 0 and 1. Example: sample 1, C-2 (0x1AC), effect D, param 0 gives 01 AC 1D 00.
  return {static_cast<uint8_t>((cell.sample & 0xF0) | (period >> 8)),
          static_cast<uint8_t>(period & 0xFF),
          static_cast<uint8_t>(((cell.sample & 0x0F) << 4) | (cell.effect & 0x0F)),
          cell.param};
}

std::vector<uint8_t> WriteModule(const Song& song) {
  if (song.order.empty() || song.order.size() > kOrderEntries) {
    throw ModuleError("the order list needs 1 to 128 entries");
  }
  if (song.patterns.empty() || song.patterns.size() > kMaxPatterns) {
    throw ModuleError("a module holds 1 to 64 patterns");
  }
  for (uint8_t p : song.order) {
    // Each order entry must name a pattern that is present.
    if (p >= song.patterns.size()) {
      throw ModuleError("the order list names pattern " + std::to_string(p) +
                        " of " + std::to_string(song.patterns.size()));
    }
  }
  // Players size the pattern data from the highest order entry, so every
  // pattern up to it must be present and none beyond it may be stored.
  const size_t numPatterns = *std::max_element(song.order.begin(), song.order.end()) + 1u;
  // The loop above already keeps every entry below the pattern count, so a mismatch only happens
  // when patterns exist past the highest entry; e.g. order {0, 1} with 3 patterns reports pattern
  // 2.
  if (numPatterns != song.patterns.size()) {
    throw ModuleError("pattern " + std::to_string(song.patterns.size() - 1) +
                      " is not in the order list");
  }

  size_t sampleBytes = 0;
  for (int s = 0; s < kSampleSlots; ++s) {
    CheckSample(song.samples[s], s + 1);
    sampleBytes += song.samples[s].data.size();
  }

  // The buffer starts zeroed, so empty sample records and unused order entries need no writing;
  // one pattern and no samples gives 1084 + 1024 = 2108 bytes.
  std::vector<uint8_t> out(kPatternDataOffset + numPatterns * kPatternBytes + sampleBytes, 0);
  PutText(out, 0, song.title, kTitleBytes);
  for (int s = 0; s < kSampleSlots; ++s) {
    const Sample& smp = song.samples[s];
    // Slot s's 30-byte record starts at 20 + 30s; the last slot ends at 950, where the song length
    // goes.
    const size_t rec = kSampleRecordOffset + s * kSampleRecordBytes;
    PutText(out, rec, smp.name, 22);
    PutWord(out, rec + 22, static_cast<uint32_t>(smp.data.size() / 2));
    out[rec + 24] = 0;  // finetune
    out[rec + 25] = smp.volume;
    if (smp.loopLength > 0) {
      PutWord(out, rec + 26, smp.loopStart / 2);
      PutWord(out, rec + 28, smp.loopLength / 2);
    } else {
      PutWord(out, rec + 26, 0);
      PutWord(out, rec + 28, 1);  // the customary "no loop"
    }
  }
  // The song length is the number of order entries, already checked to be 1..128; the other
  // entries of the 128-byte table stay zero.
  out[kSongLengthOffset] = static_cast<uint8_t>(song.order.size());
  out[kRestartOffset] = 0;
  std::copy(song.order.begin(), song.order.end(), out.begin() + kOrderOffset);
  const char signature[4] = {'M', '.', 'K', '.'};
  std::copy(signature, signature + 4, out.begin() + kSignatureOffset);

  // Patterns follow in stored order, each 64 rows of 4 cells of 4 bytes (1024 bytes), row by row.
  size_t at = kPatternDataOffset;
  for (const Pattern& pattern : song.patterns) {
    for (const auto& row : pattern.rows) {
      for (const Cell& cell : row) {
        // Checked before encoding: a sample above 31 would not fit in the two nibbles, and
        // kNotePeriods.at would throw for a note above 36.
        if (cell.sample > kSampleSlots || cell.note > kNotes || cell.effect > 15) {
          throw ModuleError("a cell names a sample, note or command out of range");
        }
        const auto bytes = EncodeCell(cell);
        std::copy(bytes.begin(), bytes.end(), out.begin() + at);
        at += 4;
      }
    }
  }
  // Sample bytes follow with no gaps in slot order, matching the lengths in the records; empty
  // slots add nothing, and the cast keeps each byte's two's-complement bit pattern.
  for (const Sample& smp : song.samples) {
    for (int8_t v : smp.data) out[at++] = static_cast<uint8_t>(v);
  }
  return out;
}

}  // namespace modcompose

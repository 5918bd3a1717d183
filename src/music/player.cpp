/*
 * Plays the loaded module from the timer interrupt. PlayerTick counts down speed ticks per row. On
 * a row tick, RowPass reads the row's cell for each channel, starts voices and sets volumes and
 * frequencies, and RowAdvance moves the position. Every tick then ends with TickPass calling
 * TickStep for each channel. The position variables and the channels array are shared with RowPart
 * and TickStep. StartPlayer needs LoadModule to have run first, for orderTable and tempoDivisors,
 * and StopPlayer undoes it.
 */
#include "music/player.h"

#include <algorithm>
#include <vector>

#include "music/gus.h"
#include "music/module.h"
#include "music/music.h"
#include "pc/hardware.h"
#include "runtime/state.h"

namespace music {

volatile uint32_t tickCounter = 0;
uint8_t speed = 0;
uint8_t tempo = 0;
uint16_t pitDivisor = 0;
uint8_t ticksToRow = 0;
uint8_t patternDelayCount = 0;
uint8_t orderPosition = 0;
uint8_t currentPattern = 0;
uint8_t row = 0;
uint8_t masterVolume = 0;
bool breakDone = false;
std::array<Channel, 8> channels{};
bool positionChanged = false;
uint8_t nextRow = 0;

const std::array<uint16_t, 65> volumeTable = {
    0x4E20, 0x98D0, 0xA1A0, 0xA6A0, 0xABA0, 0xB010, 0xB280, 0xB4A0,
    0xB700, 0xB930, 0xBB50, 0xBD90, 0xBFB0, 0xC0D0, 0xC1E0, 0xC300,
    0xC3F0, 0xC500, 0xC610, 0xC6F0, 0xC7E0, 0xC8E0, 0xC9E0, 0xCAF0,
    0xCBC0, 0xCCE0, 0xCDC0, 0xCEB0, 0xCFA0, 0xD040, 0xD0C0, 0xD150,
    0xD1A0, 0xD230, 0xD2C0, 0xD320, 0xD380, 0xD410, 0xD480, 0xD4E0,
    0xD550, 0xD5C0, 0xD630, 0xD6A0, 0xD720, 0xD790, 0xD810, 0xD890,
    0xD900, 0xD990, 0xD9D0, 0xDA50, 0xDAD0, 0xDB20, 0xDBB0, 0xDBF0,
    0xDC80, 0xDCD0, 0xDD60, 0xDDB0, 0xDE40, 0xDE90, 0xDF30, 0xDF80,
    0xDF80,
};

const std::array<uint16_t, 36> notePeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 169, 160, 151, 142, 134, 127, 120, 113,
};

namespace {

// The boundaries noteIndex counts: a period takes the note of the number of
// them that are at least as long as it.
constexpr std::array<uint16_t, 35> kNoteBounds = {
    808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428,
    404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226, 214,
    202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
};

hw::InterruptHandler savedTimerVector = nullptr;
struct RowObserverEntry {
  RowObserver observer;
  void* context;
  bool operator==(const RowObserverEntry&) const = default;
};
// This vector is left out of the reset below, so observers outlive ResetAllState.
std::vector<RowObserverEntry> rowObservers;

runtime::RegisterReset reset{[] {
  tickCounter = 0;
  speed = tempo = 0;
  pitDivisor = 0;
  ticksToRow = patternDelayCount = 0;
  orderPosition = currentPattern = row = 0;
  masterVolume = 0;
  breakDone = false;
  channels = {};
  positionChanged = false;
  nextRow = 0;
  savedTimerVector = nullptr;
}};

// Programs the PIT's channel 0, low byte first; the chip reads 0 as 65536, its slowest rate.
void WritePitDivisor(uint16_t divisor) {
  hw::Out(0x43, 0x36);
  hw::Out(0x40, static_cast<uint8_t>(divisor));
  hw::Out(0x40, static_cast<uint8_t>(divisor >> 8));
}

void RowPass() {
  breakDone = false;
  positionChanged = false;
  // Observers see the position about to play before any cell is read.
  for (const RowObserverEntry& e : rowObservers) e.observer(e.context, orderPosition, currentPattern, row);
  const uint8_t* rowCells =
      patternStore + uint32_t{currentPattern} * patternBytes + uint32_t{row} * rowBytes;
  for (uint8_t c = 0; c < numChannels; ++c) {
    Channel& ch = channels[c];
    const uint8_t* bytes = rowCells + c * kCellBytes;
    const Cell cell = ReadCell(bytes);
    const uint8_t n = cell.sample;
    const uint16_t p = cell.period;
    const uint8_t k = cell.command;
    ch.activeEffect = Effect::None;
    ch.frequencyPending = false;
    SelectVoice(c);
    // A note delay keeps the cell's address and count, then skips the rest of this channel's row,
    // frequency write included.
    if (k == 0x0E && (cell.param >> 4) == 0x0D) {
      ch.effectCounter = cell.param & 0x0F;
      ch.delayedCell = bytes;
      ch.activeEffect = Effect::NoteDelay;
      continue;
    }
    if (n != 0 || p != 0) {
      const uint8_t sample = n != 0 ? n : ch.lastSample;
      bool sameSample = n != 0 && n == ch.lastSample;
      ch.lastSample = sample;
      if (p != 0) {
        // Looping samples (voice mode 0x08) drop sameSample, so StartVoice always rewrites their
        // loop and end addresses.
        if (voiceMode[SampleSlot(sample)] == 0x08) sameSample = false;
        // Tone portamento records the target period without restarting the voice. A new sample
        // number ramps to that sample's volume. The rest is skipped, including RowPart and the
        // frequency write.
        if (k == 0x03 || k == 0x05) {
          if (n != 0) {
            ch.channelVolume = std::min<uint8_t>(64, sampleVolume[SampleSlot(n)]);
            RampVolumeTo(ch.channelVolume);
          }
          ch.portaTarget = p;
          if (k == 0x03) {
            if (cell.param != 0) ch.portaSpeed = cell.param;
            ch.activeEffect = Effect::TonePortamento;
            ch.effectParam = ch.portaSpeed;
          } else {
            ch.activeEffect = Effect::TonePortamentoVolumeSlide;
            ch.effectParam = cell.param;
          }
          continue;
        }
        StartVoice(ch, sample, cell, sameSample, false);
      }
      if (k != 0x0C) {
        if (n != 0) ch.channelVolume = std::min<uint8_t>(64, sampleVolume[SampleSlot(n)]);
        SetNoteVolume(ch);
      }
    }
    if (p != 0) {
      ch.notePeriod = p;
      // The period is snapped to a table note, so 170 becomes 169.
      ch.currentPeriod = notePeriods[NoteIndex(p)];
      ch.frequencyPending = true;
      ch.pendingFrequency = FrequencyOf(ch.currentPeriod);
    }
    RowPart(c, bytes, cell);
    // This write comes after RowPart, so whatever RowPart leaves in frequencyPending and
    // pendingFrequency is what reaches the voice.
    if (ch.frequencyPending) WriteRegister16(0x01, ch.pendingFrequency);
  }
}

uint8_t NextOrder(uint8_t position) {
  const int next = position + 1;
  // Past songLength, or past the 128 entries, play returns to order 0; a songLength of 0 sends
  // every step to 0.
  return next >= songLength || next >= 128 ? 0 : static_cast<uint8_t>(next);
}

void RowAdvance() {
  if (positionChanged) {
    row = nextRow;
  } else {
    ++row;
  }
  if (row >= kRows) {
    row = 0;
    orderPosition = NextOrder(orderPosition);
    currentPattern = orderTable[orderPosition];
  }
}

void TickPass() {
  for (uint8_t c = 0; c < numChannels; ++c) {
    SelectVoice(c);
    TickStep(c);
  }
}

}  // namespace

void AddRowObserver(RowObserver observer, void* context) {
  rowObservers.push_back({observer, context});
}

void RemoveRowObserver(RowObserver observer, void* context) {
  // std::erase removes every matching entry, so a pair added twice goes in one call.
  std::erase(rowObservers, RowObserverEntry{observer, context});
}

uint8_t NoteIndex(uint16_t period) {
  // Counts the bounds at least as long as the period: 856 gives 0, 428 gives 12, and 113 or less
  // gives 35.
  return static_cast<uint8_t>(
      std::count_if(kNoteBounds.begin(), kNoteBounds.end(), [period](uint16_t b) { return b >= period; }));
}

Cell ReadCell(const uint8_t* cell) {
  return Cell{cell[0], static_cast<uint16_t>(cell[1] | (cell[2] << 8)), cell[3], cell[4]};
}

void WriteFrequency(uint16_t period) { WriteRegister16(0x01, FrequencyOf(period)); }

void RampVolumeTo(uint8_t volume) {
  // Scales by masterVolume / 128 and caps at 64; with master 128, volume 40 picks entry 40.
  const uint16_t target = volumeTable[std::min(64, (masterVolume * volume) >> 7)];
  WriteRegister8(0x0D, 0x03);
  const uint16_t current = ReadRegister16(0x89);
  uint16_t low = current, high = target;
  uint8_t direction = 0x00;
  // The bounds go low first, with direction 0x40 when the target is below the value read from
  // 0x89.
  if (target < current) {
    low = target;
    high = current;
    direction = 0x40;
  }
  WriteRegister16(0x07, low);
  WriteRegister16(0x08, high);
  WriteRegister8(0x0D, direction);
}

void SetNoteVolume(const Channel& channel) {
  WriteRegister8(0x0D, 0x03);
  WriteRegister16(0x07, 0x0000);
  WriteRegister16(0x08, volumeTable[std::min<uint8_t>(64, channel.channelVolume)]);
  WriteRegister8(0x0D, 0x00);
}

void StartVoice(Channel& channel, uint8_t sample, const Cell& cell, bool sameSample, bool delayed) {
  const uint8_t s = SampleSlot(sample);
  if (!delayed) channel.portaTarget = 0;
  WriteRegister16(0x09, 0x0000);
  WriteRegister8(0x00, 0x03);
  GusDelay();
  uint32_t address = dramStart[s];
  // Command 0x09 starts param x 256 bytes into the sample, so 4 gives 1024; a delayed start
  // ignores it.
  if (!delayed && cell.command == 0x09 && cell.param != 0) address += uint32_t{cell.param} * 256;
  // An address splits into the bits above 7 and the low 7 bits moved to the top: 1000 gives 7 and
  // 104 << 9 = 53248.
  WriteRegister16(0x0A, static_cast<uint16_t>(address >> 7));
  WriteRegister16(0x0B, static_cast<uint16_t>((address & 0x7F) << 9));
  if (delayed || !sameSample) {
    WriteRegister16(0x02, static_cast<uint16_t>(dramLoopStart[s] >> 7));
    WriteRegister16(0x03, static_cast<uint16_t>((dramLoopStart[s] & 0x7F) << 9));
    WriteRegister16(0x04, static_cast<uint16_t>(dramEnd[s] >> 7));
    WriteRegister16(0x05, static_cast<uint16_t>((dramEnd[s] & 0x7F) << 9));
  }
  WriteRegister8(0x00, voiceMode[s]);
}

void PlayerTick() {
  tickCounter = tickCounter + 1;
  // Acknowledges the interrupt controller and re-enables interrupts before any card work.
  hw::Out(0x20, 0x20);
  hw::EnableInterrupts();
  // Without a card, or after a load that failed, the interrupt only counts.
  if (gusBase == 0 || !moduleLoaded) return;
  // ticksToRow starts at 6, so with speed 6 the first five interrupts only tick and the sixth
  // plays a row.
  if (--ticksToRow > 0) {
    TickPass();
    return;
  }
  ticksToRow = speed;
  // Counts row-times: a value above 1 holds the row that many times, and it is reset to 1 after
  // each row.
  if (--patternDelayCount != 0) {
    TickPass();
    return;
  }
  patternDelayCount = 1;
  RowPass();
  RowAdvance();
  TickPass();
}

void StartPlayer() {
  hw::DisableInterrupts();
  // Interrupts stay off while timer vector 8 is swapped and the position set, so PlayerTick never
  // sees half-set state. tempoDivisors is filled by LoadModule; before that, entry 125 is 0.
  savedTimerVector = hw::GetVector(8);
  hw::SetVector(8, &PlayerTick);
  pitDivisor = tempoDivisors[125];
  WritePitDivisor(pitDivisor);
  speed = 6;
  tempo = 125;
  ticksToRow = 6;
  orderPosition = 0;
  currentPattern = orderTable[0];
  row = 0;
  hw::EnableInterrupts();
}

void StopPlayer() {
  hw::DisableInterrupts();
  // The timer goes back to its slowest rate before the old handler returns.
  WritePitDivisor(0);
  hw::SetVector(8, savedTimerVector);
  hw::EnableInterrupts();
}

void ShutdownMusic() {
  if (gusBase == 0) return;
  if (patternStore) hw::FreeMem(patternStore, patternStoreBytes);
  if (patternBuffer) hw::FreeMem(patternBuffer, kPatternBufferBytes);
  patternStore = patternBuffer = nullptr;
  patternStoreBytes = 0;
  moduleLoaded = false;
  for (uint8_t voice = 0; voice < 20; ++voice) StopVoice(voice);
}

}  // namespace music

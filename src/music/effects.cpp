// The commands of a pattern cell: the part each runs when its row is read,
// and the part that runs on every tick of the row.
#include <algorithm>

#include "music/gus.h"
#include "music/module.h"
#include "music/music.h"
#include "music/player.h"
#include "pc/hardware.h"

namespace music {

// Indexed by bits 2 to 6 of a 256-step wave position (see WaveOffset); the callers take the sign
// from bit 7, so this one table serves a whole cycle.
const std::array<uint8_t, 32> vibratoSine = {
    0,   25,  50,  74,  98,  120, 142, 162, 180, 197, 212, 225, 236, 244, 250, 254,
    255, 254, 250, 244, 236, 225, 212, 197, 180, 162, 142, 120, 98,  74,  50,  25,
};

namespace {

constexpr int kLowestPeriod = 113;
constexpr int kHighestPeriod = 856;

// Scales the table entry by depth and divides by 128. Example: position 64 gives index 16, entry
// 255; with depth 8 that is 255 * 8 >> 7 = 15.
int WaveOffset(uint8_t position, uint8_t depth) {
  return (vibratoSine[(position >> 2) & 31] * depth) >> 7;
}

// The high nibble raises the volume and the low nibble lowers it, both in one call, and the result
// is held to 0..64. Example: volume 60 with 0x30 gives 63; with 0xF0 it gives 75, held to 64; with
// 0x05 it gives 55.
uint8_t VolumeSlide(uint8_t volume, uint8_t param) {
  return static_cast<uint8_t>(std::clamp(volume + (param >> 4) - (param & 0x0F), 0, 64));
}

// Only the period written for vibrato is held to this range; currentPeriod itself is left as it
// was.
uint16_t HoldPeriod(int period) {
  return static_cast<uint16_t>(std::clamp(period, kLowestPeriod, kHighestPeriod));
}

// Moves currentPeriod toward portaTarget by portaSpeed without passing it, and writes the
// frequency on every tick, even once the target is reached. Example: 400 toward 380 at speed 8
// gives 392, 384, 380, then stays at 380.
void TonePortamentoStep(Channel& ch) {
  if (ch.portaSpeed == 0 || ch.portaTarget == 0) return;
  if (ch.currentPeriod > ch.portaTarget) {
    ch.currentPeriod = static_cast<uint16_t>(
        std::max<int>(ch.portaTarget, ch.currentPeriod - ch.portaSpeed));
  } else if (ch.currentPeriod < ch.portaTarget) {
    ch.currentPeriod = static_cast<uint16_t>(
        std::min<int>(ch.portaTarget, ch.currentPeriod + ch.portaSpeed));
  }
  WriteFrequency(ch.currentPeriod);
}

// Wraps to position 0 at the song's length or at 128. Example: with songLength 10, position 9 goes
// to 0.
uint8_t NextOrderPosition(uint8_t position) {
  const int next = position + 1;
  return next >= songLength || next >= 128 ? 0 : static_cast<uint8_t>(next);
}

}  // namespace

// Runs once when a row is read. It either acts at once (B, C, D, E1, E2, EA, EB, EE, F) or leaves
// activeEffect and effectParam for TickStep to use on the row's later ticks. Commands 8 and 9 do
// nothing here.
void RowPart(uint8_t c, const uint8_t* cellBytes, const Cell& cell) {
  Channel& ch = channels[c];
  const uint8_t xy = cell.param;
  const auto x = static_cast<uint8_t>(xy >> 4);
  const auto y = static_cast<uint8_t>(xy & 0x0F);
  switch (cell.command) {
    case 0x0:
      // A zero parameter means no arpeggio, so the channel's effect state is left as it was.
      if (xy != 0) {
        // TickStep cycles the note through +x semitones, +y semitones (kept in effectParam) and
        // +0.
        ch.arpFirst = x;
        ch.activeEffect = Effect::Arpeggio;
        ch.effectParam = y;
      }
      break;
    case 0x1:
      ch.activeEffect = Effect::PortamentoUp;
      ch.effectParam = xy;
      break;
    case 0x2:
      ch.activeEffect = Effect::PortamentoDown;
      ch.effectParam = xy;
      break;
    case 0x3:
      // With a note the row pass has set it up already; here the cell has none.
      if (cell.sample == 0) {
        // A zero parameter keeps the previous speed.
        if (xy != 0) ch.portaSpeed = xy;
        ch.activeEffect = Effect::TonePortamento;
        ch.effectParam = ch.portaSpeed;
      }
      break;
    case 0x4:
      // Zero nibbles keep the previous depth and speed; effectParam hands the depth to TickStep.
      if (y != 0) ch.vibratoDepth = y;
      if (x != 0) ch.vibratoSpeed = x;
      ch.activeEffect = Effect::Vibrato;
      ch.effectParam = ch.vibratoDepth;
      break;
    case 0x5:
      if (cell.sample == 0) {
        ch.activeEffect = Effect::TonePortamentoVolumeSlide;
        ch.effectParam = xy;
      }
      break;
    case 0x6:
      // The slide needs its own field because effectParam already carries the vibrato depth.
      ch.slideParam = xy;
      ch.activeEffect = Effect::VibratoVolumeSlide;
      ch.effectParam = ch.vibratoDepth;
      break;
    case 0x7:
      if (y != 0) ch.tremoloDepth = y;
      if (x != 0) ch.tremoloSpeed = x;
      ch.activeEffect = Effect::Tremolo;
      ch.effectParam = ch.tremoloDepth;
      break;
    case 0x8:
    case 0x9:
      break;
    case 0xA:
      ch.activeEffect = Effect::VolumeSlide;
      ch.effectParam = xy;
      break;
    case 0xB:
      // Jumps past the order table's end go back to the start of the song.
      orderPosition = xy < 128 ? xy : 0;
      currentPattern = orderTable[orderPosition];
      nextRow = 0;
      positionChanged = true;
      break;
    case 0xC:
      // Values above 64 set the volume to 0.
      ch.channelVolume = xy > 64 ? 0 : xy;
      RampVolumeTo(ch.channelVolume);
      break;
    case 0xD:
      // While breakDone is set, only the first pattern break read in a row takes effect. The
      // parameter is used as the row number as it stands, so D10 starts row 16.
      if (!breakDone) {
        orderPosition = NextOrderPosition(orderPosition);
        currentPattern = orderTable[orderPosition];
        nextRow = xy;
        positionChanged = true;
        breakDone = true;
      }
      break;
    case 0xE:
      switch (x) {
        case 0x1:
          ch.currentPeriod = static_cast<uint16_t>(std::max(kLowestPeriod, ch.currentPeriod - y));
          ch.frequencyPending = false;
          WriteFrequency(ch.currentPeriod);
          break;
        case 0x2:
          ch.currentPeriod = static_cast<uint16_t>(std::min<int>(kHighestPeriod, ch.currentPeriod + y));
          ch.frequencyPending = false;
          WriteFrequency(ch.currentPeriod);
          break;
        case 0x8:
          WriteRegister8(0x0C, y);
          break;
        case 0x9:
          // The cell is saved so that StartFromDelayedCell can play it again every y ticks.
          ch.effectCounter = y;
          ch.effectReload = y;
          ch.delayedCell = cellBytes;
          ch.activeEffect = Effect::Retrigger;
          break;
        case 0xA:
          ch.channelVolume = static_cast<uint8_t>(std::min(64, ch.channelVolume + y));
          RampVolumeTo(ch.channelVolume);
          break;
        case 0xB:
          ch.channelVolume = static_cast<uint8_t>(std::max(0, ch.channelVolume - y));
          RampVolumeTo(ch.channelVolume);
          break;
        case 0xC:
          // The volume drops to 0 on the y-th tick. Example: EC3 cuts the note on the third tick.
          ch.effectCounter = y;
          ch.activeEffect = Effect::NoteCut;
          break;
        case 0xE:
          patternDelayCount = static_cast<uint8_t>(y + 1);
          break;
        default:
          break;  // filter, glissando, waveforms, finetune, pattern loop, invert loop
      }
      break;
    // Parameters 1 to 0x1F set the ticks per row and restart the tick count. Higher parameters set
    // the tempo by reprogramming the PC timer's channel 0, sending the divisor's low byte and then
    // its high byte, as control word 0x36 sets.
    case 0xF:
      if (xy == 0) break;
      if (xy <= 0x1F) {
        speed = xy;
        ticksToRow = xy;
      } else {
        tempo = xy;
        hw::Out(0x43, 0x36);
        pitDivisor = tempoDivisors[xy];
        hw::Out(0x40, static_cast<uint8_t>(pitDivisor));
        hw::Out(0x40, static_cast<uint8_t>(pitDivisor >> 8));
      }
      break;
    default:
      break;
  }
}

// Plays the saved cell again for retrigger and note delay. A cell with no sample and no period
// does nothing. A sample alone resets the volume to that sample's default (at most 64) but starts
// no voice. A missing sample falls back to lastSample.
void StartFromDelayedCell(uint8_t c) {
  Channel& ch = channels[c];
  if (!ch.delayedCell) return;
  const Cell cell = ReadCell(ch.delayedCell);
  if (cell.sample == 0 && cell.period == 0) return;
  const uint8_t sample = cell.sample != 0 ? cell.sample : ch.lastSample;
  ch.lastSample = sample;
  if (cell.period != 0) StartVoice(ch, sample, cell, false, true);
  if (cell.sample != 0) ch.channelVolume = std::min<uint8_t>(64, sampleVolume[SampleSlot(cell.sample)]);
  SetNoteVolume(ch);
  if (cell.period != 0) {
    ch.notePeriod = cell.period;
    // The period comes from notePeriods at the note's index, not from the cell's raw period.
    ch.currentPeriod = notePeriods[NoteIndex(cell.period)];
    WriteFrequency(ch.currentPeriod);
  }
}

// Runs on the ticks of a row and advances whichever effect RowPart left in activeEffect.
void TickStep(uint8_t c) {
  Channel& ch = channels[c];
  switch (ch.activeEffect) {
    case Effect::None:
      break;
    case Effect::Arpeggio: {
      // Example: note index 20 with arpeggio 0x37 plays indexes 23, 27, 20, 23, and so on. Indexes
      // are capped at 35.
      const uint8_t semitones = ch.arpStep == 0 ? ch.arpFirst : ch.arpStep == 1 ? ch.effectParam : 0;
      ch.currentPeriod = notePeriods[std::min(35, NoteIndex(ch.notePeriod) + semitones)];
      WriteFrequency(ch.currentPeriod);
      ch.arpStep = ch.arpStep >= 2 ? 0 : static_cast<uint8_t>(ch.arpStep + 1);
      break;
    }
    case Effect::PortamentoUp:
      ch.currentPeriod = static_cast<uint16_t>(std::max(kLowestPeriod, ch.currentPeriod - ch.effectParam));
      WriteFrequency(ch.currentPeriod);
      break;
    case Effect::PortamentoDown:
      ch.currentPeriod = static_cast<uint16_t>(std::min(kHighestPeriod, ch.currentPeriod + ch.effectParam));
      WriteFrequency(ch.currentPeriod);
      break;
    case Effect::TonePortamento:
      TonePortamentoStep(ch);
      break;
    case Effect::Vibrato: {
      const int o = WaveOffset(ch.vibratoPos, ch.effectParam);
      // When bit 7 of the position is set, the offset is subtracted. Adding 4 * speed moves the
      // table index by speed on each tick. Example: speed 4 adds 16, so one cycle lasts 256 / 16 =
      // 16 ticks.
      WriteFrequency(HoldPeriod(ch.vibratoPos & 0x80 ? ch.currentPeriod - o : ch.currentPeriod + o));
      ch.vibratoPos = static_cast<uint8_t>(ch.vibratoPos + 4 * ch.vibratoSpeed);
      break;
    }
    case Effect::TonePortamentoVolumeSlide:
      ch.channelVolume = VolumeSlide(ch.channelVolume, ch.effectParam);
      TonePortamentoStep(ch);
      RampVolumeTo(ch.channelVolume);
      break;
    case Effect::VibratoVolumeSlide: {
      ch.channelVolume = VolumeSlide(ch.channelVolume, ch.slideParam);
      const int o = WaveOffset(ch.vibratoPos, ch.effectParam);
      WriteFrequency(HoldPeriod(ch.vibratoPos & 0x80 ? ch.currentPeriod + o : ch.currentPeriod - o));
      ch.vibratoPos = static_cast<uint8_t>(ch.vibratoPos + 4 * ch.vibratoSpeed);
      RampVolumeTo(ch.channelVolume);
      break;
    }
    case Effect::Tremolo: {
      const int o = WaveOffset(ch.tremoloPos, ch.effectParam);
      // Only the ramp target moves; channelVolume stays put, so the wave always swings around the
      // same volume.
      const int volume = ch.tremoloPos & 0x80 ? ch.channelVolume + o : ch.channelVolume - o;
      RampVolumeTo(static_cast<uint8_t>(std::clamp(volume, 0, 64)));
      ch.tremoloPos = static_cast<uint8_t>(ch.tremoloPos + 4 * ch.tremoloSpeed);
      break;
    }
    case Effect::VolumeSlide:
      ch.channelVolume = VolumeSlide(ch.channelVolume, ch.effectParam);
      RampVolumeTo(ch.channelVolume);
      break;
    case Effect::Retrigger:
      if (--ch.effectCounter == 0) {
        ch.effectCounter = ch.effectReload;
        StartFromDelayedCell(c);
      }
      break;
    case Effect::NoteCut:
      if (--ch.effectCounter == 0) {
        // channelVolume is zeroed too, so later slides start from silence.
        ch.channelVolume = 0;
        RampVolumeTo(0);
      }
      break;
    case Effect::NoteDelay:
      // Fires once: unlike Retrigger, the counter is not reloaded.
      if (--ch.effectCounter == 0) StartFromDelayedCell(c);
      break;
  }
}

}  // namespace music

// The player's state: the song position, the timing of ticks and rows, and
// what each channel is doing. PlayerTick runs in the timer interrupt.
#pragma once

#include <array>
#include <cstdint>

namespace music {

enum class Effect : uint8_t {
  None,
  Arpeggio,
  PortamentoUp,
  PortamentoDown,
  TonePortamento,
  Vibrato,
  TonePortamentoVolumeSlide,
  VibratoVolumeSlide,
  Tremolo,
  VolumeSlide,
  Retrigger,
  NoteCut,
  NoteDelay,
};

struct Channel {
  uint8_t lastSample = 0;
  uint8_t channelVolume = 0;
  uint16_t currentPeriod = 0;
  uint16_t notePeriod = 0;
  Effect activeEffect = Effect::None;
  uint8_t effectParam = 0;
  // Effect memories.
  uint8_t portaSpeed = 0;
  uint16_t portaTarget = 0;
  uint8_t vibratoPos = 0, vibratoSpeed = 0, vibratoDepth = 0;
  uint8_t tremoloPos = 0, tremoloSpeed = 0, tremoloDepth = 0;
  uint8_t slideParam = 0;
  uint8_t effectCounter = 0, effectReload = 0;
  uint8_t arpStep = 0;
  uint8_t arpFirst = 0;
  const uint8_t* delayedCell = nullptr;
  // Row pass only: the frequency the cell's note asks for, written last.
  bool frequencyPending = false;
  uint16_t pendingFrequency = 0;
};

extern uint8_t speed;
extern uint8_t tempo;
extern uint16_t pitDivisor;
extern uint8_t ticksToRow;
extern uint8_t patternDelayCount;
extern uint8_t orderPosition;
extern uint8_t currentPattern;
extern uint8_t row;
extern uint8_t masterVolume;
extern bool breakDone;
extern std::array<Channel, 8> channels;

extern const std::array<uint16_t, 65> volumeTable;
extern const std::array<uint16_t, 36> notePeriods;
extern const std::array<uint8_t, 32> vibratoSine;

uint8_t NoteIndex(uint16_t period);
void PlayerTick();
void RampVolumeTo(uint8_t volume);

// A debug view of the rows the player reads, like a logic analyser on the
// song position: free, and invisible to the player's behaviour.
using RowObserver = void (*)(void* context, uint8_t order, uint8_t pattern, uint8_t row);
void AddRowObserver(RowObserver observer, void* context);
void RemoveRowObserver(RowObserver observer, void* context);

// ---- Shared by the row pass and the effects ----
// A cell of the pattern store: sample, period, command, parameter.
struct Cell {
  uint8_t sample;
  uint16_t period;
  uint8_t command;
  uint8_t param;
};
Cell ReadCell(const uint8_t* cell);
void WriteFrequency(uint16_t period);
void StartVoice(Channel& channel, uint8_t sample, const Cell& cell, bool sameSample, bool delayed);
void SetNoteVolume(const Channel& channel);
void RowPart(uint8_t c, const uint8_t* cellBytes, const Cell& cell);
void TickStep(uint8_t c);
void StartFromDelayedCell(uint8_t c);
// The pending position change of the row pass (commands B and D).
extern bool positionChanged;
extern uint8_t nextRow;

}  // namespace music

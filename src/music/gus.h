// Access to the Gravis Ultrasound: detection and reset, card memory, and the
// few register-level operations the loader, the player and the shut-down use.
#pragma once

#include <cstdint>

namespace music {

// Port offsets from gusBase.
inline constexpr uint16_t kMixControlPort = 0x000;
inline constexpr uint16_t kIrqStatusPort = 0x006;
inline constexpr uint16_t kVoiceSelectPort = 0x102;
inline constexpr uint16_t kRegisterSelectPort = 0x103;
inline constexpr uint16_t kDataLowPort = 0x104;
inline constexpr uint16_t kDataHighPort = 0x105;
inline constexpr uint16_t kDramDataPort = 0x107;

// Number of active voices last written to the card.
extern uint8_t activeVoices;

void GusDelay();
bool ProbeGus();
void PokeDram(uint32_t address, uint8_t value);
uint8_t PeekDram(uint32_t address);
void SetMixControl(uint8_t value);
void SetActiveVoices(uint8_t count);
void SetVoicePan(uint8_t voice, uint8_t pan);
void StopVoice(uint8_t voice);
void UploadToDram(const uint8_t* source, uint32_t address, uint16_t count, uint8_t xorMask);

// Register access at gusBase: select, then the data port.
void SelectVoice(uint8_t voice);
void WriteRegister8(uint8_t reg, uint8_t value);
void WriteRegister16(uint8_t reg, uint16_t value);
uint8_t ReadRegister8(uint8_t reg);
uint16_t ReadRegister16(uint8_t reg);

}  // namespace music

/*
 * Drives the sound card through I/O ports at gusBase. Each register access writes the register
 * number to the select port, then moves 8 bits through the high data port or 16 bits through the
 * low one. Per-voice registers act on whichever voice SelectVoice last chose. Card memory is
 * reached by writing an address as a 16-bit low part and an 8-bit high part, then one byte through
 * the memory data port. DetectGus must set gusBase before any other call means anything.
 */
#include "music/gus.h"

#include "music/music.h"
#include "pc/hardware.h"
#include "runtime/state.h"

namespace music {

// 0 until DetectGus finds a card, and set back to 0 when none answers; LoadModule and PlayerTick
// take 0 as no card.
uint16_t gusBase = 0;
uint8_t activeVoices = 0;

namespace {

runtime::RegisterReset reset{[] {
  gusBase = 0;
  activeVoices = 0;
}};

uint16_t Port(uint16_t offset) { return static_cast<uint16_t>(gusBase + offset); }

void ClearPendingInterrupts() {
  ReadRegister8(0x41);
  ReadRegister8(0x49);
  ReadRegister8(0x8F);
}

}  // namespace

void SelectVoice(uint8_t voice) { hw::Out(Port(kVoiceSelectPort), voice); }

void WriteRegister8(uint8_t reg, uint8_t value) {
  hw::Out(Port(kRegisterSelectPort), reg);
  hw::Out(Port(kDataHighPort), value);
}

void WriteRegister16(uint8_t reg, uint16_t value) {
  hw::Out(Port(kRegisterSelectPort), reg);
  hw::OutW(Port(kDataLowPort), value);
}

uint8_t ReadRegister8(uint8_t reg) {
  hw::Out(Port(kRegisterSelectPort), reg);
  return hw::In(Port(kDataHighPort));
}

uint16_t ReadRegister16(uint8_t reg) {
  hw::Out(Port(kRegisterSelectPort), reg);
  return hw::InW(Port(kDataLowPort));
}

// Seven reads whose values are dropped; they only let time pass between writes.
void GusDelay() {
  for (int i = 0; i < 7; ++i) hw::In(Port(kDataHighPort));
}

void PokeDram(uint32_t address, uint8_t value) {
  WriteRegister16(0x43, static_cast<uint16_t>(address));
  WriteRegister8(0x44, static_cast<uint8_t>(address >> 16));
  hw::Out(Port(kDramDataPort), value);
}

uint8_t PeekDram(uint32_t address) {
  WriteRegister16(0x43, static_cast<uint16_t>(address));
  WriteRegister8(0x44, static_cast<uint8_t>(address >> 16));
  return hw::In(Port(kDramDataPort));
}

// Writes 0xAA at card address 0 and 0x55 at 0x10000, then reads address 0. The probe passes only
// if 0xAA is still there, so it fails where no card answers or where the second write lands on
// address 0. Address 0 is cleared afterwards.
bool ProbeGus() {
  WriteRegister8(0x4C, 0x00);
  GusDelay();
  GusDelay();
  WriteRegister8(0x4C, 0x01);
  PokeDram(0x000000, 0xAA);
  PokeDram(0x010000, 0x55);
  const uint8_t v = PeekDram(0x000000);
  PokeDram(0x000000, 0x00);
  WriteRegister8(0x4C, 0x00);
  return v == 0xAA;
}

void SetMixControl(uint8_t value) { hw::Out(Port(kMixControlPort), value); }

void SetActiveVoices(uint8_t count) {
  // Counts below 14 are raised to 14. The card gets count - 1 with the top two bits set, so 14
  // gives 0xCD.
  if (count < 14) count = 14;
  activeVoices = count;
  WriteRegister8(0x0E, static_cast<uint8_t>((count - 1) | 0xC0));
}

void SetVoicePan(uint8_t voice, uint8_t pan) {
  SelectVoice(voice);
  WriteRegister8(0x0C, pan);
}

void StopVoice(uint8_t voice) {
  SelectVoice(voice);
  const uint8_t x = ReadRegister8(0x80);
  const auto y = static_cast<uint8_t>((x & 0xDF) | 0x03);
  WriteRegister8(0x00, y);
  GusDelay();
  WriteRegister8(0x00, y);
}

// The high byte is written once up front, then again only when the low 16 bits wrap. For example,
// 0xFFFF rolls to 0x10000 and the high byte becomes 1.
void UploadToDram(const uint8_t* source, uint32_t address, uint16_t count, uint8_t xorMask) {
  WriteRegister8(0x44, static_cast<uint8_t>(address >> 16));
  for (uint32_t i = 0; i < count; ++i) {
    WriteRegister16(0x43, static_cast<uint16_t>(address));
    hw::Out(Port(kDramDataPort), static_cast<uint8_t>(source[i] ^ xorMask));
    ++address;
    if ((address & 0xFFFF) == 0) WriteRegister8(0x44, static_cast<uint8_t>(address >> 16));
  }
}

void DetectGus() {
  static constexpr uint16_t kBases[] = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260};
  bool found = false;
  for (uint16_t base : kBases) {
    // gusBase must be set before ProbeGus because its ports depend on it; the first base that
    // probes wins.
    gusBase = base;
    if (ProbeGus()) {
      found = true;
      break;
    }
  }
  if (!found) {
    gusBase = 0;
    return;
  }
  activeVoices = 32;
  SetMixControl(0x02);
  WriteRegister8(0x4C, 0x01);
  GusDelay();
  WriteRegister8(0x4C, 0x07);
  WriteRegister8(0x0E, 0xDF);
  WriteRegister8(0x41, 0x00);
  WriteRegister8(0x45, 0x00);
  WriteRegister8(0x49, 0x00);
  WriteRegister8(0x0E, static_cast<uint8_t>((activeVoices - 1) | 0xC0));
  hw::In(Port(kIrqStatusPort));
  ClearPendingInterrupts();
  for (int voice = 31; voice >= 0; --voice) {
    SelectVoice(static_cast<uint8_t>(voice));
    WriteRegister8(0x00, 0x03);
    WriteRegister8(0x0D, 0x03);
  }
  ClearPendingInterrupts();
  for (int voice = 0; voice < activeVoices; ++voice) {
    SelectVoice(static_cast<uint8_t>(voice));
    WriteRegister8(0x06, 0x3F);
    WriteRegister16(0x09, 0x0000);
  }
  SetMixControl(0x00);
}

}  // namespace music

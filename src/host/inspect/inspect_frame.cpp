/*
 * Classifies I/O ports into devices and names each device, turns the time since vertical retrace
 * into a beam position, and names the video arrangement and addressing modes, a voice's loop mode
 * and the timer's rate.
 */
#include "host/inspect/inspect_frame.h"

namespace host {

namespace {

struct DeviceName {
  const char* key;
  const char* label;
};
// Indexed by the Device value, so the entries must follow the enum's order, one per device.
constexpr DeviceName kDeviceNames[kDeviceCount] = {
    {"dac", "DAC"},       {"crtc", "CRTC"},     {"seq_gc", "SEQ/GC"}, {"attribute", "ATTR"},
    {"card", "GUS"},      {"timer", "PIT"},     {"pic", "PIC"},       {"keyboard", "KBD"},
    {"other", "OTHER"},
};

}  // namespace

const char* DeviceKey(Device device) { return kDeviceNames[static_cast<size_t>(device)].key; }
const char* DeviceLabel(Device device) { return kDeviceNames[static_cast<size_t>(device)].label; }

// The card takes two 16-port windows, at cardBase and cardBase + 0x100; a base of 0x240 gives
// 0x240–0x24F and 0x340–0x34F, and a zero base means no card, so no port is the card's.
Device DeviceOfPort(uint16_t port, uint16_t cardBase) {
  if (cardBase != 0 && ((port >= cardBase && port <= cardBase + 0x0F) ||
                        (port >= cardBase + 0x100 && port <= cardBase + 0x10F)))
    return Device::kCard;
  switch (port) {
    case 0x3C6: case 0x3C7: case 0x3C8: case 0x3C9: return Device::kDac;
    case 0x3B4: case 0x3B5: case 0x3D4: case 0x3D5: case 0x3BA: case 0x3DA: return Device::kCrtc;
    case 0x3C2: case 0x3C4: case 0x3C5: case 0x3CA: case 0x3CC: case 0x3CE: case 0x3CF: return Device::kSeqGc;
    case 0x3C0: case 0x3C1: return Device::kAttribute;
    case 0x40: case 0x41: case 0x42: case 0x43: return Device::kTimer;
    case 0x20: case 0x21: return Device::kInterrupts;
    case 0x60: case 0x61: case 0x62: case 0x63: case 0x64: return Device::kKeyboard;
    default: return Device::kOther;
  }
}

int64_t DotsSince(pc::Nanos sinceRetrace) {
  // Nanoseconds times the clock in kHz, divided by a million, gives dots.
  return sinceRetrace * (pc::kDotClockHz / 1000) / 1'000'000;
}

Beam BeamAt(pc::Nanos sinceRetrace) {
  const int64_t dots = DotsSince(sinceRetrace);
  const int64_t lines = dots / pc::kDotsPerLine;
  Beam beam;
  // Lines count on from kRetraceLine and wrap at the frame's end.
  beam.line = static_cast<int>((kRetraceLine + lines) % pc::kLinesPerFrame);
  beam.column = static_cast<int>(dots % pc::kDotsPerLine);
  return beam;
}

const char* ArrangementKey(Arrangement arrangement) {
  switch (arrangement) {
    case Arrangement::kText: return "text";
    case Arrangement::kPlanar16: return "planar16";
    case Arrangement::kChain4: return "chain4";
    default: return "unchained";
  }
}

const char* AddressingKey(Addressing addressing) {
  switch (addressing) {
    case Addressing::kByte: return "byte";
    case Addressing::kWord: return "word";
    default: return "doubleword";
  }
}

const char* VoiceState::loop() const {
  // Bit 0x08 switches looping on, and bit 0x10 then makes it bidirectional.
  if (!(registers.control & 0x08)) return "off";
  return (registers.control & 0x10) ? "bidirectional" : "forward";
}

double InspectFrame::timerHz() const {
  // A divisor of zero counts as 65536, the counter's full range, so there is no division by zero.
  return static_cast<double>(pc::kPitHz) / static_cast<double>(timerDivisor == 0 ? 65536 : timerDivisor);
}

}  // namespace host

// What the inspector knows of one displayed frame: the machine's state at
// the retrace that shows it, and what the program did to the hardware from
// the retrace before up to that one. Plain data, read by the panels, the
// JSON lines and the tests alike.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/bus_observer.h"
#include "pc/frame.h"
#include "pc/gf1.h"
#include "pc/timing.h"
#include "pc/vga.h"

namespace host {

// The devices on the bus, as the inspector colours and counts them.
enum class Device : uint8_t {
  kDac,         // 3C6h..3C9h
  kCrtc,        // 3D4h/3D5h and the input status 3DAh
  kSeqGc,       // sequencer 3C4h/3C5h, graphics controller 3CEh/3CFh, misc output
  kAttribute,   // 3C0h/3C1h
  kCard,        // the GF1's two port ranges
  kTimer,       // 40h..43h
  kInterrupts,  // 20h/21h
  kKeyboard,    // 60h..64h
  kOther,
};
inline constexpr int kDeviceCount = 9;

// Key in the JSON lines ("dac", "crtc", ...), and a short label for the panels.
const char* DeviceKey(Device device);
const char* DeviceLabel(Device device);
Device DeviceOfPort(uint16_t port, uint16_t cardBase);

// The beam at a time of the frame: the VGA's 449 lines of 800 dots, the
// frame beginning with the vertical retrace on line 412.
inline constexpr int kRetraceLine = 412;
inline constexpr int kDisplayLines = 400;
inline constexpr int kDisplayDots = 640;
struct Beam {
  int line = 0;    // 0..448, 0..399 the displayed ones
  int column = 0;  // dot along the line, 0..799, 0..639 the displayed ones
};
// `sinceRetrace` nanoseconds after the retrace began.
Beam BeamAt(pc::Nanos sinceRetrace);
// Dots since the retrace began (0 .. 449 x 800 - 1 within the frame).
int64_t DotsSince(pc::Nanos sinceRetrace);

// How the VGA lays out video memory for the display.
enum class Arrangement : uint8_t { kText, kPlanar16, kChain4, kUnchained };
const char* ArrangementKey(Arrangement arrangement);  // "text", "planar16", "chain4", "unchained"
// How the CRT controller counts addresses.
enum class Addressing : uint8_t { kByte, kWord, kDoubleword };
const char* AddressingKey(Addressing addressing);

struct PortEvent {
  pc::Nanos t = 0;
  uint16_t port = 0;
  uint16_t value = 0;
  bool write = false;
  bool word = false;
  Device device = Device::kOther;
};

struct WaitSpan {
  pc::Nanos from = 0, until = 0;  // clipped to the frame
  uint16_t port = 0;              // 0: the calibrated delay
};

// Video-memory stores over the frame, in bins of this many dots of beam
// time (16 bins a line): enough to show where on the line they fell.
inline constexpr int kStoreBinDots = 50;
inline constexpr int kStoreBins = 449 * 800 / kStoreBinDots;

struct VoiceState {
  int voice = 0;
  pc::Gf1::Voice registers;
  double frequencyHz = 0;
  bool active = false;  // running, sounding or ramping
  // Addresses in bytes of card memory (the registers' whole part).
  uint32_t position() const { return registers.position >> 9; }
  uint32_t start() const { return registers.start >> 9; }
  uint32_t end() const { return registers.end >> 9; }
  bool stopped() const { return (registers.control & 0x03) != 0; }
  bool ramping() const { return !(registers.volumeControl & 0x03) && (registers.rampRate & 0x3F); }
  const char* loop() const;  // "off", "forward", "bidirectional"
};

struct InspectFrame {
  // ---- Programme ----
  uint64_t number = 0;        // the displayed frame's number
  double seconds = 0;         // emulated time of the retrace that shows it
  pc::Nanos begin = 0, end = 0;  // the retrace before and this one
  std::string scene;          // the routine's name as in the trace, "" outside scenes
  int sceneIndex = -1;        // its place among the show's scenes, from 0
  uint64_t sceneFrames = 0;   // frames since the scene began
  std::vector<std::string> console;

  // ---- Video ----
  // The whole adapter at the retrace: registers, memory, DAC (shared with
  // copies of the frame; the inspector makes a new one when a copy holds it).
  std::shared_ptr<const pc::Vga> vga;
  Arrangement arrangement = Arrangement::kText;
  Addressing addressing = Addressing::kByte;
  uint16_t startAddress = 0;      // latched at this retrace: shown from now on
  uint16_t previousStart = 0;     // shown while the frame was drawn
  uint8_t offset = 0;
  uint16_t lineCompare = 0;
  uint8_t maxScanLine = 0;
  bool doubleScan = false;
  uint8_t mapMask = 0, readMap = 0, writeMode = 0;
  std::bitset<256> paletteWritten;
  pc::Frame screen;           // the picture the retrace built

  // ---- What the program did during the frame ----
  std::array<uint32_t, kDeviceCount> portCounts{};
  std::vector<PortEvent> events;
  std::vector<WaitSpan> waits;
  std::array<uint32_t, kStoreBins> storeBins{};  // bytes stored in each bin of beam time
  uint64_t vramBytes = 0;
  uint64_t vramBytesInDisplay = 0;  // of those, while the beam drew displayed lines
  // CPU offsets stored to (A000:lo .. A000:hi), when any.
  std::optional<std::pair<uint16_t, uint16_t>> drawRange;

  // ---- Sound card ----
  bool card = false;
  uint16_t cardBase = 0;
  int cardVoices = 0;         // voices the card mixes (its register 0Eh)
  double cardRate = 0;
  std::vector<VoiceState> voices;  // all the card mixes, in order
  // Card memory in use, one bit per KiB (non-zero bytes there).
  std::bitset<1024> cardMemoryUsed;

  // ---- Song ----
  bool rowSeen = false;
  int order = 0, pattern = 0, row = 0;

  // ---- Timer ----
  uint32_t timerDivisor = 65536;
  uint64_t timerTicks = 0;
  double timerHz() const;

  // The palette the frame shows (768 DAC levels).
  const std::array<uint8_t, 768>& palette() const { return screen.palette; }
};

}  // namespace host

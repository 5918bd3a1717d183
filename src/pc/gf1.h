// The Gravis Ultrasound's GF1 synthesizer as the show reaches it: the ports at
// base+000h..00Fh and base+100h..10Fh, the global and per-voice registers,
// 1 MiB of sample DRAM, and the voices mixed in stereo at the card's own
// rate (1,000,000 / (1.619695497 x active voices) Hz), resampled to the host
// rate where the two differ.
//
// The card renders lazily: before every register write it catches up to the
// current emulated time, so a write takes effect on the exact output frame
// the time says; the Machine also calls Sync at each retrace.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "pc/audio_out.h"
#include "pc/io_device.h"
#include "pc/timing.h"

namespace pc {

class Gf1 : public IoDevice {
 public:
  static constexpr uint32_t kDramBytes = 1u << 20;
  static constexpr int kVoices = 32;
  // Output level of one full-scale voice at full volume, relative to the
  // 16-bit range: leaves a four-channel module headroom and is as loud as
  // common module players.
  static constexpr double kLineOutGain = 1.5;

  // Every register write as the register stores it (an 8-bit register
  // written through the 16-bit port holds the high byte).
  using WriteObserver = std::function<void(uint8_t voice, uint8_t reg, uint16_t value)>;

  // The card writes its frames into `out`, at its rate, and reads the time
  // from `now`: the emulated clock where its owner keeps it (on a machine,
  // the machine's own), which the card only reads.
  Gf1(uint16_t base, AudioOut& out, const Nanos& now);
  ~Gf1() override;
  Gf1(const Gf1&) = delete;
  Gf1& operator=(const Gf1&) = delete;

  uint16_t base() const { return base_; }

  // IoDevice: ports base+000h..00Fh and base+100h..10Fh.
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  uint16_t InW(uint16_t port) override;
  void OutW(uint16_t port, uint16_t value) override;

  // Renders everything up to the present emulated time into the output.
  // Most calls come between two frames' times: nothing to do.
  void Sync() {
    if (*now_ >= nextWork_) Render(*now_);
  }

  void SetWriteObserver(WriteObserver observer) { observer_ = std::move(observer); }

  // Until emulated time t the voices move exactly as usual (positions, loops,
  // ramps, flags) but are not mixed: the output is silence. For a
  // fast-forward whose audio nobody hears; output rendered for times at or
  // after t is the same as if the card had mixed all along, provided t is
  // a few milliseconds (the resampler's reach) before the first sample used.
  void SetQuietUntil(Nanos t) { quietUntil_ = t; }

  // ---- Inspection (tests, trace) ----
  int ActiveVoices() const { return activeVoices_; }
  double CardRate() const;
  uint8_t Dram(uint32_t address) const { return dram_[address & (kDramBytes - 1)]; }
  uint8_t MixControl() const { return mixControl_; }
  uint8_t Reset() const { return reset_; }

  struct Voice {
    uint8_t control = 0x03;        // bit 0 stopped, 1 stop, 2 16-bit, 3 loop, 4 bidir, 5 irq, 6 backwards, 7 irq pending
    uint16_t frequency = 0;        // step = (frequency >> 1) / 512 samples per frame
    uint32_t start = 0;            // 20.9 fixed-point addresses (start/end keep 4 fraction bits)
    uint32_t end = 0;
    uint32_t position = 0;
    uint8_t rampRate = 0;
    uint8_t rampStart = 0;         // top 8 bits of the 12-bit level
    uint8_t rampEnd = 0;
    uint16_t level = 0;            // 12-bit logarithmic volume
    uint8_t volumeControl = 0x03;  // bit 0 stopped, 1 stop, 6 decreasing
    uint8_t pan = 7;
    uint16_t rampClock = 0;        // output frames since the last ramp step
  };
  const Voice& voice(int index) const { return voices_[index]; }

  // What one voice alone will put out over the next `frames` card frames
  // from its present state, before panning: its samples at its volume (and
  // ramp), 1.0 a full-scale sample at full volume. A look ahead on a copy of
  // the voice for scopes and meters; the card itself is left as it was.
  void PeekVoice(int index, float* out, size_t frames) const;

  // Linear gain (1.0 full scale) of a 12-bit logarithmic level, as the
  // card's exponent/mantissa converter gives it; 0 is silent.
  static double LevelGain(int level);
  // Logarithmic units a pan position 0..15 takes off the left and the right.
  static int PanAttenuationLeft(int pan);
  static int PanAttenuationRight(int pan);

 private:
  void WriteRegister(uint8_t reg, uint16_t value);
  uint16_t ReadRegister(uint8_t reg) const;
  static bool IsWideRegister(uint8_t reg);
  static bool IsSilentRegister(uint8_t reg);
  void EnterReset();
  void StartSegment(Nanos now);
  // The first emulated time at which a host frame, or a card frame of the
  // segment, is due.
  Nanos TimeOfHostFrame(uint64_t frame) const;
  Nanos TimeOfCardFrame(uint64_t frame) const;
  // Mixes the active voices into `out`; false when none was heard (the
  // frames are silence).
  bool MixFrames(int32_t* out, uint64_t frames, bool quiet);
  void Render(Nanos now);
  // Host frames the card has put out since power-on.
  uint64_t HostFramesOut() const { return out_->framesProduced(); }

  uint16_t base_;
  AudioOut* out_;
  const Nanos* now_;
  int hostRate_;
  WriteObserver observer_;

  // calloc'd: the pages no sample reaches are never touched.
  struct FreeBytes {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<uint8_t[], FreeBytes> dram_;
  std::array<Voice, kVoices> voices_{};
  uint8_t voiceSelect_ = 0;
  uint8_t registerSelect_ = 0;
  uint8_t dataLow_ = 0;  // low byte latched from base+104h until the high byte arrives
  uint32_t dramAddress_ = 0;
  uint8_t mixControl_ = 0x03;
  uint8_t reset_ = 0;
  int activeVoices_ = 14;
  uint8_t activeVoicesRegister_ = 0xCD;
  std::array<uint8_t, 256> globals_{};  // other global registers, stored for read-back

  // Time bookkeeping of the current rate segment.
  Nanos segmentStart_ = 0;
  uint64_t segmentHostStart_ = 0;  // host frames out when the segment began
  uint64_t segmentCardFrames_ = 0; // card frames rendered in the segment
  // Voices stopped at level 0 with no ramp, one bit each: nothing to mix or
  // move until a write to one of their registers.
  uint32_t idle_ = 0;
  bool passThrough_ = true;
  Nanos nextWork_ = 0;  // Sync before this time has nothing to render
  Nanos quietUntil_ = 0;

  struct Resampler;
  std::unique_ptr<Resampler> resampler_;
  std::vector<int32_t> mixBuffer_;
};

}  // namespace pc

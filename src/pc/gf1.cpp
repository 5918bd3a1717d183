#include "pc/gf1.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>

#include "pc/gf1_mix.h"

namespace pc {

namespace {

// One card frame lasts 1.619695497 microseconds per active voice; in
// femtoseconds that is an integer, which keeps the frame count exact.
constexpr int64_t kFramePeriodFsPerVoice = 1'619'695'497;
constexpr uint32_t kAddressMask = Gf1::kDramBytes - 1;
constexpr uint32_t kPositionMask = (Gf1::kDramBytes << 9) - 1;  // 20.9 fixed point

__extension__ typedef __int128 Wide;

// t x numerator / denominator, rounded down: in 64 bits while the product
// fits (at the host rate, some 58 hours of emulated time), else in 128.
inline uint64_t Scale(int64_t t, int64_t numerator, int64_t denominator) {
  if (t <= INT64_MAX / numerator) return static_cast<uint64_t>(t * numerator / denominator);
  return static_cast<uint64_t>(static_cast<Wide>(t) * numerator / denominator);
}

// t x numerator / denominator, rounded up, likewise.
inline uint64_t ScaleUp(uint64_t t, int64_t numerator, int64_t denominator) {
  if (t <= static_cast<uint64_t>((INT64_MAX - denominator) / numerator))
    return (t * static_cast<uint64_t>(numerator) + static_cast<uint64_t>(denominator) - 1) /
           static_cast<uint64_t>(denominator);
  return static_cast<uint64_t>((static_cast<Wide>(t) * numerator + denominator - 1) / denominator);
}

// kLineOutGain as three halves: sample (Q16) x gain (Q24) x 3 >> 26. The sum
// saturates rather than wraps if a module drives it harder.
constexpr int64_t kOutputGain3 = 3;
static_assert(Gf1::kLineOutGain == 1.5);

// 12-bit level to a gain in Q24: 4-bit exponent, 8-bit mantissa, as the
// card's converter reads it (each 256 steps doubles the gain).
struct GainTable {
  std::array<int32_t, 4096> q24{};
  GainTable() {
    q24[0] = 0;
    for (int level = 1; level < 4096; ++level) {
      q24[level] = (256 + (level & 0xFF)) << (level >> 8);
    }
  }
};
const GainTable kGain;

struct PanTable {
  std::array<int, 16> left{};
  PanTable() {
    for (int p = 0; p < 16; ++p) {
      left[p] = p == 15 ? 4096
                        : static_cast<int>(std::lround(128.0 * std::log2(15.0 / (15.0 - p))));
    }
  }
};
const PanTable kPan;

inline int RampInterval(uint8_t rate) {
  static constexpr int kIntervals[4] = {1, 8, 64, 512};
  return kIntervals[rate >> 6];
}

}  // namespace

// Band-limited conversion from the card's rate to the host's: a windowed
// sinc of 2 x kHalfWidth taps, 512 phases, cutoff below the lower Nyquist.
struct Gf1::Resampler {
  static constexpr int kHalfWidth = 16;
  static constexpr int kTaps = 2 * kHalfWidth;
  static constexpr int kPhases = 512;

  double ratio = 1.0;  // card frames per host frame
  double cutoff = 0.5;  // cycles per card frame
  std::vector<float> kernel;  // kPhases x kTaps, made when first needed
  std::vector<float> history; // interleaved stereo card frames, history[0] = card frame `first`
  uint64_t first = 0;         // card frame index of history[0]
  uint64_t produced = 0;      // host frames produced in the segment

  Resampler(double cardRate, int hostRate)
      : ratio(cardRate / hostRate), cutoff(0.5 * std::min(1.0, hostRate / cardRate) * 0.92) {
    // Frames before the segment count as silence.
    history.assign(2 * kHalfWidth * 2, 0.0f);
    first = 0;
  }

  // The filter, once a segment has something to filter: the card's start-up
  // at 32 voices is all silence and never needs it.
  void MakeKernel() {
    kernel.resize(kPhases * kTaps);
    for (int p = 0; p < kPhases; ++p) {
      const double f = static_cast<double>(p) / kPhases;
      double sum = 0;
      for (int j = 0; j < kTaps; ++j) {
        const double d = f + (kHalfWidth - 1) - j;  // distance from the output point
        const double x = 2.0 * cutoff * d;
        const double sinc = d == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        const double w = d / kHalfWidth;
        const double window = std::abs(w) >= 1.0
                                  ? 0.0
                                  : 0.42 + 0.5 * std::cos(std::numbers::pi * w) +
                                        0.08 * std::cos(2 * std::numbers::pi * w);
        const double h = sinc * window;
        kernel[p * kTaps + j] = static_cast<float>(h);
        sum += h;
      }
      for (int j = 0; j < kTaps; ++j) kernel[p * kTaps + j] = static_cast<float>(kernel[p * kTaps + j] / sum);
    }
  }

  uint64_t loudEnd = 0;       // history index from which on every frame is silence

  // Card frame index n of the segment sits at history index n + kHalfWidth.
  // `heard` false: the frames are all silence.
  void Push(const int32_t* frames, uint64_t count, bool heard) {
    history.insert(history.end(), frames, frames + 2 * count);
    if (heard) loudEnd = first + Available();
  }
  uint64_t Available() const { return history.size() / 2; }

  // Produces host frames while their taps are all rendered, up to `limit`
  // (out has room for all of them).
  size_t Produce(int16_t* out, uint64_t limit) {
    size_t made = 0;
    while (produced < limit) {
      const double x = static_cast<double>(produced) * ratio + kHalfWidth;  // history index
      const auto n = static_cast<uint64_t>(x);
      if (n + kHalfWidth >= first + Available()) break;
      if (n - (kHalfWidth - 1) >= loudEnd) {
        // Every tap on silence (the card's start-up, a pause in the song).
        *out++ = 0;
        *out++ = 0;
        ++produced;
        ++made;
        continue;
      }
      if (kernel.empty()) MakeKernel();
      const int phase = static_cast<int>((x - static_cast<double>(n)) * kPhases);
      const float* k = &kernel[phase * kTaps];
      const float* s = &history[2 * (n - first - (kHalfWidth - 1))];
      float l = 0, r = 0;
      for (int j = 0; j < kTaps; ++j) {
        l += k[j] * s[2 * j];
        r += k[j] * s[2 * j + 1];
      }
      *out++ = static_cast<int16_t>(std::clamp(std::lround(l), -32768L, 32767L));
      *out++ = static_cast<int16_t>(std::clamp(std::lround(r), -32768L, 32767L));
      ++produced;
      ++made;
    }
    // Drop frames no future output needs.
    const double next = static_cast<double>(produced) * ratio + kHalfWidth;
    const auto keepFrom = static_cast<uint64_t>(next) - (kHalfWidth - 1);
    if (keepFrom > first + 4096) {
      const uint64_t drop = keepFrom - first;
      history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(2 * drop));
      first += drop;
    }
    return made;
  }
};

Gf1::Gf1(uint16_t base, AudioOut& out, const Nanos& now)
    : base_(base), out_(&out), now_(&now), hostRate_(out.rate()),
      dram_(static_cast<uint8_t*>(std::calloc(kDramBytes + gf1_mix::kDramPadding, 1))) {
  if (!dram_) throw std::bad_alloc();
  EnterReset();
  StartSegment(*now_);
}

Gf1::~Gf1() = default;

double Gf1::CardRate() const {
  return 1e6 / (1.619695497 * activeVoices_);
}

double Gf1::LevelGain(int level) {
  return kGain.q24[std::clamp(level, 0, 4095)] / 16777216.0;
}
int Gf1::PanAttenuationLeft(int pan) { return kPan.left[pan & 15]; }
int Gf1::PanAttenuationRight(int pan) { return kPan.left[15 - (pan & 15)]; }

bool Gf1::IsWideRegister(uint8_t reg) {
  switch (reg & 0x7F) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05:
    case 0x09: case 0x0A: case 0x0B: case 0x42: case 0x43:
      return true;
    default:
      return false;
  }
}

void Gf1::EnterReset() {
  for (Voice& v : voices_) {
    v = Voice{};
  }
  idle_ = 0;
  if (activeVoices_ != 14) {
    activeVoices_ = 14;
    activeVoicesRegister_ = 0xCD;
    StartSegment(*now_);
  }
}

uint8_t Gf1::In(uint16_t port) {
  switch (static_cast<uint16_t>(port - base_)) {
    case 0x006:
      return 0x00;  // no interrupt pending
    case 0x102:
      return voiceSelect_;
    case 0x103:
      return registerSelect_;
    case 0x104:
      Sync();
      return static_cast<uint8_t>(ReadRegister(registerSelect_));
    case 0x105: {
      Sync();
      const uint16_t v = ReadRegister(registerSelect_);
      return IsWideRegister(registerSelect_) ? static_cast<uint8_t>(v >> 8) : static_cast<uint8_t>(v);
    }
    case 0x107:
      return dram_[dramAddress_ & kAddressMask];
    default:
      return 0xFF;
  }
}

uint16_t Gf1::InW(uint16_t port) {
  if (static_cast<uint16_t>(port - base_) == 0x104) {
    Sync();
    const uint16_t v = ReadRegister(registerSelect_);
    return IsWideRegister(registerSelect_) ? v : static_cast<uint16_t>(v << 8);
  }
  return IoDevice::InW(port);
}

void Gf1::Out(uint16_t port, uint8_t value) {
  switch (static_cast<uint16_t>(port - base_)) {
    case 0x000:
      Sync();
      mixControl_ = value;
      break;
    case 0x102:
      voiceSelect_ = value & 0x1F;
      break;
    case 0x103:
      registerSelect_ = value;
      break;
    case 0x104:
      dataLow_ = value;
      break;
    case 0x105:
      if (IsWideRegister(registerSelect_)) {
        WriteRegister(registerSelect_, static_cast<uint16_t>((value << 8) | dataLow_));
      } else {
        WriteRegister(registerSelect_, value);
      }
      break;
    case 0x107:
      Sync();
      dram_[dramAddress_ & kAddressMask] = value;
      break;
    default:
      break;
  }
}

void Gf1::OutW(uint16_t port, uint16_t value) {
  if (static_cast<uint16_t>(port - base_) == 0x104) {
    dataLow_ = static_cast<uint8_t>(value);
    WriteRegister(registerSelect_, IsWideRegister(registerSelect_) ? value : static_cast<uint16_t>(value >> 8));
    return;
  }
  IoDevice::OutW(port, value);
}

// Registers whose writes leave the sound as it was: the DRAM address,
// DMA, timers, sampling and joystick. The sample upload writes the DRAM
// address before every byte.
bool Gf1::IsSilentRegister(uint8_t reg) { return reg >= 0x41 && reg <= 0x4B; }

void Gf1::WriteRegister(uint8_t reg, uint16_t value) {
  if (!IsSilentRegister(reg)) Sync();
  const auto byte = static_cast<uint8_t>(value);
  Voice& v = voices_[voiceSelect_];
  if (reg < 0x0E) idle_ &= ~(uint32_t{1} << voiceSelect_);
  switch (reg) {
    case 0x00: v.control = byte; break;
    case 0x01: v.frequency = value; break;
    case 0x02: v.start = (v.start & 0xFFFF) | (uint32_t{value & 0x1FFFu} << 16); break;
    case 0x03: v.start = (v.start & 0x1FFF0000) | (value & 0xFFE0u); break;
    case 0x04: v.end = (v.end & 0xFFFF) | (uint32_t{value & 0x1FFFu} << 16); break;
    case 0x05: v.end = (v.end & 0x1FFF0000) | (value & 0xFFE0u); break;
    case 0x06: v.rampRate = byte; break;
    case 0x07: v.rampStart = byte; break;
    case 0x08: v.rampEnd = byte; break;
    case 0x09: v.level = static_cast<uint16_t>(value >> 4); break;
    case 0x0A: v.position = (v.position & 0xFFFF) | (uint32_t{value & 0x1FFFu} << 16); break;
    case 0x0B: v.position = (v.position & 0x1FFF0000) | value; break;
    case 0x0C: v.pan = byte & 0x0F; break;
    case 0x0D:
      v.volumeControl = byte;
      v.rampClock = 0;
      break;
    case 0x0E: {
      activeVoicesRegister_ = byte;
      const int voices = std::max(14, (byte & 0x3F) + 1);
      if (voices != activeVoices_) {
        activeVoices_ = voices;
        StartSegment(*now_);
      }
      break;
    }
    case 0x43: dramAddress_ = (dramAddress_ & 0xFF0000) | value; break;
    case 0x44: dramAddress_ = (dramAddress_ & 0x00FFFF) | (uint32_t{byte} << 16); break;
    case 0x4C: {
      const bool wasRunning = reset_ & 1;
      reset_ = byte;
      if (!(byte & 1) && wasRunning) EnterReset();
      break;
    }
    default:
      globals_[reg] = byte;
      break;
  }
  if (observer_) observer_(voiceSelect_, reg, value);
}

uint16_t Gf1::ReadRegister(uint8_t reg) const {
  const Voice& v = voices_[voiceSelect_];
  switch (reg) {
    case 0x80: return v.control;
    case 0x81: return v.frequency;
    case 0x82: return static_cast<uint16_t>(v.start >> 16);
    case 0x83: return static_cast<uint16_t>(v.start & 0xFFFF);
    case 0x84: return static_cast<uint16_t>(v.end >> 16);
    case 0x85: return static_cast<uint16_t>(v.end & 0xFFFF);
    case 0x86: return v.rampRate;
    case 0x87: return v.rampStart;
    case 0x88: return v.rampEnd;
    case 0x89: return static_cast<uint16_t>(v.level << 4);
    case 0x8A: return static_cast<uint16_t>(v.position >> 16);
    case 0x8B: return static_cast<uint16_t>(v.position & 0xFFFF);
    case 0x8C: return v.pan;
    case 0x8D: return v.volumeControl;
    case 0x8E: return activeVoicesRegister_;
    case 0x8F: return 0xE0;  // no voice interrupt pending
    case 0x43: return static_cast<uint16_t>(dramAddress_ & 0xFFFF);
    case 0x44: return static_cast<uint16_t>(dramAddress_ >> 16);
    case 0x4C: return reset_;
    default: return globals_[reg];
  }
}

// ---- Time and output ---------------------------------------------------------

void Gf1::StartSegment(Nanos now) {
  // Finish the old segment: anything the resampler still owes becomes silence.
  const uint64_t hostTarget =
      now <= 0 ? 0 : Scale(now, hostRate_, kSecond);
  const uint64_t framesOut = HostFramesOut();
  if (hostTarget > framesOut) {
    const auto frames = static_cast<size_t>(hostTarget - framesOut);
    std::fill_n(out_->Extend(frames), 2 * frames, int16_t{0});
  }
  segmentStart_ = now;
  segmentHostStart_ = HostFramesOut();
  segmentCardFrames_ = 0;
  nextWork_ = now;
  passThrough_ = std::abs(CardRate() - hostRate_) < 0.01;
  resampler_.reset();
  if (!passThrough_) resampler_ = std::make_unique<Resampler>(CardRate(), hostRate_);
}

void Gf1::Render(Nanos now) {
  const uint64_t hostTarget = Scale(now, hostRate_, kSecond);
  if (passThrough_) {
    const uint64_t framesOut = HostFramesOut();
    if (hostTarget > framesOut) {
      const auto frames = static_cast<size_t>(hostTarget - framesOut);
      if (mixBuffer_.size() < 2 * frames) mixBuffer_.resize(2 * frames);
      MixFrames(mixBuffer_.data(), frames, now < quietUntil_);
      segmentCardFrames_ += frames;
      gf1_mix::ClampToPcm(mixBuffer_.data(), out_->Extend(frames), 2 * frames);
    }
    nextWork_ = TimeOfHostFrame(HostFramesOut() + 1);
    return;
  }
  const uint64_t due = Scale(now - segmentStart_, 1'000'000, kFramePeriodFsPerVoice * activeVoices_);
  if (due > segmentCardFrames_) {
    const uint64_t frames = due - segmentCardFrames_;
    if (mixBuffer_.size() < 2 * frames) mixBuffer_.resize(2 * frames);
    const bool heard = MixFrames(mixBuffer_.data(), frames, now < quietUntil_);
    segmentCardFrames_ = due;
    resampler_->Push(mixBuffer_.data(), frames, heard);
  }
  const uint64_t limit = hostTarget - segmentHostStart_;
  if (limit > resampler_->produced) {
    // Room for all the frames due; the resampler may make fewer, held
    // back by card frames still to come.
    const auto room = static_cast<size_t>(limit - resampler_->produced);
    out_->Trim(room - resampler_->Produce(out_->Extend(room), limit));
  }
  // The next card frame lets the resampler go on; while it is not held
  // back by frames still to mix, so does the next host frame.
  nextWork_ = TimeOfCardFrame(segmentCardFrames_ + 1);
  if (resampler_->produced >= limit) {
    nextWork_ = std::min(nextWork_, TimeOfHostFrame(segmentHostStart_ + resampler_->produced + 1));
  }
}

Nanos Gf1::TimeOfHostFrame(uint64_t frame) const {
  // The first time t with Scale(t, hostRate, kSecond) >= frame.
  return static_cast<Nanos>(ScaleUp(frame, kSecond, hostRate_));
}

Nanos Gf1::TimeOfCardFrame(uint64_t frame) const {
  return segmentStart_ + static_cast<Nanos>(ScaleUp(frame, kFramePeriodFsPerVoice * activeVoices_, 1'000'000));
}

// ---- The voices ---------------------------------------------------------------

namespace {

using gf1_mix::SampleAt;

// Moves a running voice on by one output frame: 20.9 fixed-point addresses,
// a loop wraps by its overshoot, a voice without loop stops at its end.
inline void StepPosition(Gf1::Voice& v, uint32_t step) {
  const bool backwards = v.control & 0x40;
  const int64_t next = int64_t{v.position} + (backwards ? -int64_t{step} : int64_t{step});
  const int64_t limit = backwards ? v.start : v.end;
  if (backwards ? next >= limit : next <= limit) {
    v.position = static_cast<uint32_t>(next) & kPositionMask;
    return;
  }
  const int64_t length = v.end > v.start ? int64_t{v.end} - v.start : 0;
  int64_t over = backwards ? limit - next : next - limit;
  if (v.control & 0x20) v.control |= 0x80;
  if (!(v.control & 0x08)) {
    v.position = static_cast<uint32_t>(limit);
    v.control |= 0x01;
    return;
  }
  if (length) over %= length;
  if (v.control & 0x10) {
    v.position = static_cast<uint32_t>(backwards ? v.start + over : v.end - over);
    v.control ^= 0x40;
  } else if (!length) {
    v.position = backwards ? v.end : v.start;
  } else {
    v.position = static_cast<uint32_t>(backwards ? v.end - over : v.start + over);
  }
}

// How many of the next `wanted` steps a running voice takes from where it
// is before one would pass its end (or, backwards, its start): steps that
// need no loop check. Short stretches (a ramp's) are answered without a
// division.
inline uint64_t StepsWithinLimit(const Gf1::Voice& v, uint32_t step, uint64_t wanted) {
  const bool backwards = v.control & 0x40;
  if (backwards ? v.position < v.start : v.position > v.end) return 0;
  const uint32_t room = backwards ? v.position - v.start : v.end - v.position;
  if (step == 0 || wanted * step <= room) return wanted;
  return std::min<uint64_t>(wanted, room / step);
}

// One step of a running volume ramp; it stops (or loops) at its limit.
inline void StepRamp(Gf1::Voice& v) {
  const int increment = v.rampRate & 0x3F;
  const int low = v.rampStart << 4;
  const int high = v.rampEnd << 4;
  int level = v.level;
  bool atLimit = false;
  if (v.volumeControl & 0x40) {
    level -= increment;
    if (level <= low) { level = low; atLimit = true; }
  } else {
    level += increment;
    if (level >= high) { level = high; atLimit = true; }
  }
  if (atLimit) {
    if (v.volumeControl & 0x08) {
      if (v.volumeControl & 0x10) v.volumeControl ^= 0x40;
      else level = (v.volumeControl & 0x40) ? high : low;
    } else {
      v.volumeControl |= 0x01;
    }
  }
  v.level = static_cast<uint16_t>(std::clamp(level, 0, 4095));
}

}  // namespace

bool Gf1::MixFrames(int32_t* out, uint64_t frames, bool quiet) {
  std::fill(out, out + 2 * frames, 0);
  if (!(reset_ & 1)) return false;  // held in reset: nothing runs
  bool anyHeard = false;
  // A voice not heard moves exactly as a heard one (see the two loops below).
  const bool audible = !quiet && (reset_ & 2) && !(mixControl_ & 2);
  const uint8_t* const dram = dram_.get();
  for (int index = 0; index < activeVoices_; ++index) {
    if (idle_ >> index & 1) continue;
    Voice& v = voices_[index];
    const int attLeft = kPan.left[v.pan];
    const int attRight = kPan.left[15 - v.pan];
    const uint32_t step = v.frequency >> 1;
    uint64_t f = 0;
    while (f < frames) {
      const bool running = !(v.control & 0x03);
      const bool ramping = !(v.volumeControl & 0x03) && (v.rampRate & 0x3F);
      const int64_t gl = kGain.q24[std::max(0, v.level - attLeft)] * kOutputGain3;
      const int64_t gr = kGain.q24[std::max(0, v.level - attRight)] * kOutputGain3;
      const bool heard = audible && (gl | gr);
      anyHeard |= heard;
      // The level holds until the next ramp step: one stretch at one gain.
      // Without a ramp or a running voice nothing moves any more: the rest
      // of the frames is one stretch, and a voice at level 0 is left alone
      // until a register write wakes it.
      uint64_t stretch = frames - f;
      if (ramping) {
        stretch = std::min<uint64_t>(stretch, static_cast<uint64_t>(std::max(1, RampInterval(v.rampRate) - v.rampClock)));
      } else if (!running && v.level == 0) {
        idle_ |= uint32_t{1} << index;
      }
      int32_t* o = out + 2 * f;
      // Runs of steps that reach no limit go straight; the step that does
      // goes through the loop and stop logic.
      if (heard) {
        uint64_t i = 0;
        while (i < stretch) {
          if (v.control & 0x03) {
            // Stopped (before or inside the stretch): the sample it stopped
            // on goes on sounding.
            const int64_t sample = SampleAt(dram, v.position);
            const auto l = static_cast<int32_t>((sample * gl) >> 26);
            const auto r = static_cast<int32_t>((sample * gr) >> 26);
            if (l | r) {
              for (; i < stretch; ++i) {
                o[2 * i] += l;
                o[2 * i + 1] += r;
              }
            }
            break;
          }
          const uint64_t run = StepsWithinLimit(v, step, stretch - i);
          const int32_t delta = (v.control & 0x40) ? -static_cast<int32_t>(step) : static_cast<int32_t>(step);
          v.position = gf1_mix::MixRun(o + 2 * i, dram, v.position, delta, run, gl, gr);
          i += run;
          if (i < stretch) {
            const int64_t sample = SampleAt(dram, v.position);
            o[2 * i] += static_cast<int32_t>((sample * gl) >> 26);
            o[2 * i + 1] += static_cast<int32_t>((sample * gr) >> 26);
            StepPosition(v, step);
            ++i;
          }
        }
      } else if (running) {
        uint64_t i = 0;
        while (i < stretch && !(v.control & 0x03)) {
          const uint64_t run = StepsWithinLimit(v, step, stretch - i);
          const auto distance = static_cast<uint32_t>(run * step);
          v.position = (v.control & 0x40) ? v.position - distance : v.position + distance;
          i += run;
          if (i < stretch) {
            StepPosition(v, step);
            ++i;
          }
        }
      }
      f += stretch;
      if (ramping) {
        v.rampClock = static_cast<uint16_t>(v.rampClock + stretch);
        if (v.rampClock >= RampInterval(v.rampRate)) {
          v.rampClock = 0;
          StepRamp(v);
        }
      }
    }
  }
  return anyHeard;
}

void Gf1::PeekVoice(int index, float* out, size_t frames) const {
  Voice v = voices_[index];
  const bool audible = (reset_ & 1) && (reset_ & 2) && !(mixControl_ & 2);
  const uint32_t step = v.frequency >> 1;
  constexpr float kFullScale = 128.0f * 512.0f * (1 << 24);
  for (size_t i = 0; i < frames; ++i) {
    out[i] = audible ? static_cast<float>(SampleAt(dram_.get(), v.position)) * static_cast<float>(kGain.q24[v.level]) /
                           kFullScale
                     : 0.0f;
    if (!(v.control & 0x03)) StepPosition(v, step);
    if (!(v.volumeControl & 0x03) && (v.rampRate & 0x3F) && ++v.rampClock >= RampInterval(v.rampRate)) {
      v.rampClock = 0;
      StepRamp(v);
    }
  }
}

}  // namespace pc

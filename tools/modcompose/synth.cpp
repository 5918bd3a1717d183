#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>

namespace modcompose {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kPalHalfClock = 3546895.0;
constexpr double kPeak = 120.0;  // headroom below 127 for interpolation overshoot

// Our own generator, so the noise is the same with every standard library.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed ? seed : 1u) {}
  double Next() {  // uniform in [-1, 1)
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  uint32_t state_;
};

class LowPass {
 public:
  LowPass(double cutoff, double rate) : a_(1.0 - std::exp(-2.0 * kPi * cutoff / rate)) {}
  double operator()(double x) { return y_ += a_ * (x - y_); }

 private:
  double a_;
  double y_ = 0;
};

class HighPass {
 public:
  HighPass(double cutoff, double rate) : low_(cutoff, rate) {}
  double operator()(double x) { return x - low_(x); }

 private:
  LowPass low_;
};

size_t EvenLength(double seconds, double rate) {
  return static_cast<size_t>(std::lround(seconds * rate / 2.0)) * 2;
}

// Removes the mean of x in proportion to weight (the sound's envelope), so a
// one-shot keeps its silent tail while its bytes sum to zero.
void RemoveDcAlong(std::vector<double>& x, const std::vector<double>& weight) {
  double sum = 0, wsum = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sum += x[i];
    wsum += weight[i];
  }
  if (wsum <= 0) return;
  for (size_t i = 0; i < x.size(); ++i) x[i] -= sum * weight[i] / wsum;
}

// Raised-cosine fades so a one-shot starts and ends on silence.
void FadeEnds(std::vector<double>& x, size_t in, size_t out) {
  for (size_t i = 0; i < in && i < x.size(); ++i) {
    x[i] *= 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / static_cast<double>(in));
  }
  for (size_t i = 0; i < out && i < x.size(); ++i) {
    const double g = 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / static_cast<double>(out));
    x[x.size() - 1 - i] *= g;
  }
}

std::vector<int8_t> Quantise(const std::vector<double>& x, double scale) {
  std::vector<int8_t> out(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    const long v = std::lround(x[i] * scale);
    out[i] = static_cast<int8_t>(std::clamp(v, -127L, 127L));
  }
  return out;
}

double PeakOf(const std::vector<double>& x) {
  double peak = 0;
  for (double v : x) peak = std::max(peak, std::abs(v));
  return peak;
}

Sample OneShot(std::string name, std::vector<double> x, const std::vector<double>& envelope,
               double rate) {
  RemoveDcAlong(x, envelope);
  FadeEnds(x, 8, x.size() / 8);
  Sample s;
  s.name = std::move(name);
  s.data = Quantise(x, kPeak / PeakOf(x));
  s.data[0] = s.data[1] = 0;  // the customary silent first word
  s.homeRate = rate;
  return s;
}

// A looped sample: one period of the steady sound (whole cycles of every
// partial, zero mean) repeated from the first byte, faded in over attack
// bytes. Because the data is periodic from well before the loop start, the
// loop is seamless whether a player loops from loopStart or a byte earlier.
Sample Looped(std::string name, const std::vector<double>& period, size_t loopStart,
              size_t attack, double rate) {
  const size_t n = period.size();
  std::vector<double> x(loopStart + n);
  for (size_t i = 0; i < x.size(); ++i) {
    double env = 1.0;
    if (i < attack) {
      const double t = static_cast<double>(i) / static_cast<double>(attack);
      env = std::sin(0.5 * kPi * t) * std::sin(0.5 * kPi * t);
    }
    x[i] = env * period[i % n];
  }
  Sample s;
  s.name = std::move(name);
  s.data = Quantise(x, kPeak / PeakOf(period));
  s.loopStart = static_cast<uint32_t>(loopStart);
  s.loopLength = static_cast<uint32_t>(n);
  s.homeRate = rate;
  return s;
}

void RemoveMean(std::vector<double>& x) {
  double sum = 0;
  for (double v : x) sum += v;
  for (double& v : x) v -= sum / static_cast<double>(x.size());
}

// A band-limited sawtooth of `cycles` whole cycles over `period` bytes,
// shaped by a low-pass of the given cutoff (cycles per byte), added to out.
void AddSaw(std::vector<double>& out, int cycles, double gain, double phase, double cutoff) {
  const double n = static_cast<double>(out.size());
  for (int h = 1; static_cast<double>(h * cycles) < 0.45 * n; ++h) {
    const double f = h * cycles / n;
    const double a = gain / h / std::sqrt(1.0 + std::pow(f / cutoff, 4.0));
    if (a < 1e-4 * gain) break;
    for (size_t i = 0; i < out.size(); ++i) {
      out[i] += a * std::sin(2.0 * kPi * (f * static_cast<double>(i) + h * phase));
    }
  }
}

// ---- Drums -----------------------------------------------------------------

Sample Kick() {
  const double rate = RateAtPeriod(214);
  const size_t n = EvenLength(0.40, rate);
  Noise noise(0x1234567u);
  LowPass clickTone(2500, rate);
  std::vector<double> x(n), env(n);
  double phase = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double f = 47.0 + 115.0 * std::exp(-t / 0.035);
    phase += 2.0 * kPi * f / rate;
    env[i] = t < 0.012 ? 1.0 : std::exp(-(t - 0.012) / 0.13);
    const double click = clickTone(noise.Next()) * std::exp(-t / 0.004) * 1.5;
    x[i] = std::tanh(1.8 * (std::sin(phase) * env[i] + click));
  }
  return OneShot("kick", std::move(x), env, rate);
}

Sample Snare() {
  const double rate = RateAtPeriod(214);
  const size_t n = EvenLength(0.30, rate);
  Noise noise(0xBEEF01u);
  HighPass hp(1100, rate);
  LowPass lp(6000, rate);
  std::vector<double> x(n), env(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double tone = 0.6 * std::sin(2 * kPi * 185 * t) * std::exp(-t / 0.055) +
                        0.3 * std::sin(2 * kPi * 330 * t) * std::exp(-t / 0.03);
    env[i] = std::exp(-t / 0.08);
    const double hiss = lp(hp(noise.Next())) * 1.6 * env[i];
    x[i] = std::tanh(1.4 * (tone + hiss));
  }
  return OneShot("snare", std::move(x), env, rate);
}

Sample Hat(const char* name, double seconds, double decay, uint32_t seed) {
  const double rate = RateAtPeriod(127);
  const size_t n = EvenLength(seconds, rate);
  Noise noise(seed);
  HighPass hp1(6500, rate), hp2(6500, rate);
  std::vector<double> x(n), env(n);
  // A few fixed inharmonic partials give the metal its ring.
  const double partials[] = {3390, 4420, 5270, 7480, 8660};
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    env[i] = std::exp(-t / decay);
    double ring = 0;
    for (double f : partials) ring += std::sin(2 * kPi * f * t) > 0 ? 0.12 : -0.12;
    x[i] = hp2(hp1(noise.Next() + ring)) * env[i];
  }
  return OneShot(name, std::move(x), env, rate);
}

Sample Crash() {
  const double rate = RateAtPeriod(127);
  const size_t n = EvenLength(1.10, rate);
  Noise noise(0xC4A5Bu);
  HighPass hp1(2500, rate), hp2(4000, rate);
  std::vector<double> x(n), env(n);
  const double partials[] = {2210, 3070, 3930, 4980, 6120, 7340};
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    env[i] = std::min(1.0, t / 0.002) * std::exp(-t / 0.33);
    double ring = 0;
    for (double f : partials) ring += std::sin(2 * kPi * f * t) > 0 ? 0.09 : -0.09;
    x[i] = hp2(hp1(noise.Next() + ring)) * env[i];
  }
  return OneShot("crash", std::move(x), env, rate);
}

Sample Tom() {
  const double rate = RateAtPeriod(214);
  const size_t n = EvenLength(0.40, rate);
  Noise noise(0x70A1u);
  LowPass lp(3000, rate);
  std::vector<double> x(n), env(n);
  double phase = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    phase += 2 * kPi * (92.0 + 70.0 * std::exp(-t / 0.05)) / rate;
    env[i] = std::exp(-t / 0.15);
    const double thump = lp(noise.Next()) * std::exp(-t / 0.008) * 0.6;
    x[i] = std::tanh(1.3 * (std::sin(phase) * env[i] + thump));
  }
  return OneShot("tom", std::move(x), env, rate);
}

// ---- Tones -----------------------------------------------------------------

// A plucked saw bass: 128-byte cycles (C-2 sounds at about 65 Hz); its
// brightness and level settle over the attack, then one cycle loops.
Sample Bass() {
  constexpr size_t kCycle = 128;
  constexpr size_t kSettle = 24 * kCycle;
  constexpr size_t kLoopStart = kSettle + kCycle;
  auto harmonics = [](double brightness, double level, double phase) {
    double v = 0;
    for (int h = 1; h < 48; ++h) {
      const double a = level / h / std::sqrt(1.0 + std::pow(h / brightness, 4.0));
      v += (h == 1 ? 1.6 : 1.0) * a * std::sin(2 * kPi * h * phase);
    }
    return v;
  };
  std::vector<double> period(kCycle);
  for (size_t i = 0; i < kCycle; ++i) {
    period[i] = harmonics(4.5, 0.8, static_cast<double>(i) / kCycle);
  }
  std::vector<double> x(kLoopStart + kCycle);
  for (size_t i = 0; i < x.size(); ++i) {
    if (i >= kSettle) {
      x[i] = period[i % kCycle];
      continue;
    }
    const double u = static_cast<double>(i) / kSettle;  // 0 .. 1 across the attack
    const double settle = (1.0 - u) * (1.0 - u);
    x[i] = harmonics(4.5 + 13.0 * settle, 0.8 + 0.25 * settle,
                     static_cast<double>(i % kCycle) / kCycle);
  }
  const double peak = PeakOf(x);
  Sample s;
  s.name = "bass";
  FadeEnds(x, 6, 0);
  s.data = Quantise(x, kPeak / peak);
  s.loopStart = kLoopStart;
  s.loopLength = kCycle;
  s.homeRate = RateAtPeriod(428);
  return s;
}

// Pulse lead with a slowly moving width and a detuned saw beside it;
// 32-byte cycles (C-2 sounds at about 259 Hz), 128 of them per loop.
Sample Lead() {
  constexpr size_t kLoop = 32 * 128;
  std::vector<double> period(kLoop, 0.0);
  auto saw = [](double phase) {
    double v = 0;
    for (int h = 1; h < 16; ++h) v += std::sin(2 * kPi * h * phase) / h / (1.0 + h * h / 120.0);
    return v;
  };
  for (size_t i = 0; i < kLoop; ++i) {
    const double u = static_cast<double>(i) / kLoop;
    const double width = 0.5 + 0.3 * std::sin(2 * kPi * u);
    const double phase = 128.0 * u;
    const double pulse = saw(phase) - saw(phase + width);
    period[i] = 0.7 * pulse + 0.45 * saw(129.0 * u + 0.3);
  }
  RemoveMean(period);
  return Looped("lead", period, 64, 24, RateAtPeriod(214));
}

// A single-cycle square (32 bytes), for chip arpeggios.
Sample Square() {
  constexpr size_t kCycle = 32;
  std::vector<double> period(kCycle, 0.0);
  for (size_t i = 0; i < kCycle; ++i) {
    for (int h = 1; h < 16; h += 2) {
      const double sigma = std::sin(kPi * h / 16.0) / (kPi * h / 16.0);  // tames the ringing
      period[i] += sigma * std::sin(2 * kPi * h * static_cast<double>(i) / kCycle) / h;
    }
  }
  return Looped("square", period, 32, 12, RateAtPeriod(214));
}

// A bright pluck whose upper harmonics die first; 32-byte cycles, plays once.
Sample Pluck() {
  const double rate = RateAtPeriod(214);
  const size_t n = EvenLength(0.60, rate);
  std::vector<double> x(n), env(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double phase = static_cast<double>(i) / 32.0;
    double v = 0;
    for (int h = 1; h < 16; ++h) {
      v += std::sin(2 * kPi * h * phase) / h * std::exp(-t * (3.0 + 1.8 * h));
    }
    x[i] = v;
    env[i] = std::exp(-t * 4.8);
  }
  return OneShot("pluck", std::move(x), env, rate);
}

// Chord pads: each chord tone two detuned saws, all whole cycles in a
// 12800-byte loop (root 64-byte cycles, so C-2 is a C chord at ~130 Hz).
Sample Pad(const char* name, int third) {
  constexpr size_t kLoop = 12800;
  std::vector<double> period(kLoop, 0.0);
  Noise phases(static_cast<uint32_t>(third) * 7919u);
  const struct { int cycles; double gain; } tones[] = {
      {200, 1.0}, {third, 0.8}, {300, 0.75}, {400, 0.45}};
  for (const auto& tone : tones) {
    AddSaw(period, tone.cycles - 1, tone.gain, phases.Next(), 0.11);
    AddSaw(period, tone.cycles + 1, tone.gain, phases.Next(), 0.11);
  }
  RemoveMean(period);
  return Looped(name, period, 4096, 4000, RateAtPeriod(214));
}

// A string ensemble on one note: five saws spread by a few cents, soft top.
Sample Strings() {
  constexpr size_t kLoop = 12800;
  std::vector<double> period(kLoop, 0.0);
  Noise phases(0x5761u);
  for (int d = -2; d <= 2; ++d) AddSaw(period, 200 + d, 1.0, phases.Next(), 0.075);
  RemoveMean(period);
  return Looped("strings", period, 6144, 6000, RateAtPeriod(214));
}

// Looped soft noise for sweeps and risers.
Sample NoiseLoop() {
  constexpr size_t kLoop = 8192;
  const double rate = RateAtPeriod(214);
  Noise noise(0xA11CEu);
  std::vector<double> white(kLoop), period(kLoop);
  for (double& v : white) v = noise.Next();
  // Run the filters round the ring until they have forgotten their start,
  // so the filtered loop joins itself.
  LowPass lp1(2200, rate), lp2(2200, rate);
  HighPass hp(150, rate);
  for (int pass = 0; pass < 3; ++pass) {
    for (size_t i = 0; i < kLoop; ++i) period[i] = hp(lp2(lp1(white[i])));
  }
  RemoveMean(period);
  return Looped("noise", period, 256, 200, rate);
}

struct Entry {
  Preset preset;
  std::function<Sample()> make;
};

const std::vector<Entry>& Entries() {
  static const std::vector<Entry> entries = {
      {{"kick", "C-3", "bass drum, 0.4 s"}, Kick},
      {{"snare", "C-3", "snare drum, 0.3 s"}, Snare},
      {{"hihat", "A-3", "closed hi-hat"}, [] { return Hat("hihat", 0.08, 0.018, 0x4A7u); }},
      {{"openhat", "A-3", "open hi-hat"}, [] { return Hat("openhat", 0.40, 0.12, 0x0BE4u); }},
      {{"crash", "A-3", "crash cymbal, 1.1 s"}, Crash},
      {{"tom", "C-3", "tom; lower notes for lower toms"}, Tom},
      {{"bass", "any", "plucked saw bass, looped; C-2 = 65 Hz"}, Bass},
      {{"lead", "any", "pulse-width lead, looped; C-2 = 259 Hz"}, Lead},
      {{"square", "any", "square wave, looped; C-2 = 259 Hz"}, Square},
      {{"pluck", "any", "decaying pluck; C-2 = 259 Hz"}, Pluck},
      {{"padmin", "any", "minor chord pad, looped; C-2 = C minor at 130 Hz"},
       [] { return Pad("padmin", 240); }},
      {{"padmaj", "any", "major chord pad, looped; C-2 = C major at 130 Hz"},
       [] { return Pad("padmaj", 250); }},
      {{"strings", "any", "string ensemble, looped; C-2 = 130 Hz"}, Strings},
      {{"noise", "any", "soft noise, looped"}, NoiseLoop},
  };
  return entries;
}

}  // namespace

double RateAtPeriod(int period) { return kPalHalfClock / period; }

const std::vector<Preset>& Presets() {
  static const std::vector<Preset> presets = [] {
    std::vector<Preset> p;
    for (const Entry& e : Entries()) p.push_back(e.preset);
    return p;
  }();
  return presets;
}

bool IsPreset(std::string_view name) {
  for (const Entry& e : Entries()) {
    if (e.preset.name == name) return true;
  }
  return false;
}

Sample Synthesize(std::string_view preset) {
  for (const Entry& e : Entries()) {
    if (e.preset.name == preset) return e.make();
  }
  throw std::invalid_argument("no instrument preset named '" + std::string(preset) + "'");
}

}  // namespace modcompose

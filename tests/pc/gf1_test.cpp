#include "pc/gf1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr uint16_t kBase = 0x220;

// A card on its own: a hand-driven clock, and every frame it puts out kept
// in `out` as the machine's front end would take it.
struct CardRig {
  pc::Nanos now = 0;
  pc::AudioOut audio{44100};
  pc::Gf1 card{kBase, audio, now};
  std::vector<int16_t> out;

  void Voice(uint8_t v) { card.Out(kBase + 0x102, v); }
  void Write8(uint8_t reg, uint8_t value) {
    card.Out(kBase + 0x103, reg);
    card.Out(kBase + 0x105, value);
  }
  void Write16(uint8_t reg, uint16_t value) {
    card.Out(kBase + 0x103, reg);
    card.OutW(kBase + 0x104, value);
  }
  uint8_t Read8(uint8_t reg) {
    card.Out(kBase + 0x103, reg);
    return card.In(kBase + 0x105);
  }
  uint16_t Read16(uint8_t reg) {
    card.Out(kBase + 0x103, reg);
    return card.InW(kBase + 0x104);
  }
  void Poke(uint32_t address, uint8_t value) {
    Write16(0x43, static_cast<uint16_t>(address));
    Write8(0x44, static_cast<uint8_t>(address >> 16));
    card.Out(kBase + 0x107, value);
  }
  // Address registers take (A >> 7) high and (A & 7Fh) << 9 low, plus a fraction.
  void SetAddress(uint8_t highReg, uint32_t address, uint16_t fraction = 0) {
    Write16(highReg, static_cast<uint16_t>(address >> 7));
    Write16(static_cast<uint8_t>(highReg + 1), static_cast<uint16_t>(((address & 0x7F) << 9) | fraction));
  }
  double Position() {
    const uint32_t hi = Read16(0x8A), lo = Read16(0x8B);
    return static_cast<double>((hi << 16) | lo) / 512.0;
  }
  void Run() {
    Write8(0x4C, 0x03);  // running, output on
    card.Out(kBase, 0x00);
  }
  // Sets the clock and renders up to it.
  void At(pc::Nanos t) {
    now = t;
    card.Sync();
    out.insert(out.end(), audio.pending(), audio.pending() + 2 * audio.pendingFrames());
    audio.ClearPending();
  }
  // Advance emulated time by a number of host frames (44.1 kHz) and render.
  void Frames(int n) { At(now + static_cast<pc::Nanos>(std::ceil(n * 1e9 / 44100.0))); }
  // Voice 0 at full volume playing the bytes at 100.. as a loop.
  void PlayLoop(const std::vector<int8_t>& wave, uint16_t frequency, uint8_t pan = 7) {
    for (size_t i = 0; i < wave.size(); ++i) Poke(100 + static_cast<uint32_t>(i), static_cast<uint8_t>(wave[i]));
    Voice(0);
    Write8(0x0C, pan);
    Write16(0x01, frequency);
    SetAddress(0x02, 100);
    SetAddress(0x04, 100 + static_cast<uint32_t>(wave.size()));
    SetAddress(0x0A, 100);
    Write16(0x09, 0xFFF0);
    Write8(0x00, 0x08);
  }
};

class Gf1Test : public ::testing::Test, public CardRig {
 protected:
  using CardRig::Run;
};


TEST_F(Gf1Test, DramProbeSeesOneMebibyteThatWrapsAtTwentyBits) {
  Poke(0x000000, 0xAA);
  Poke(0x010000, 0x55);
  Write16(0x43, 0);
  Write8(0x44, 0);
  EXPECT_EQ(card.In(kBase + 0x107), 0xAA);
  Poke(0x1FFFFF, 0x12);  // address bit 20 is not wired
  EXPECT_EQ(card.Dram(0x0FFFFF), 0x12);
}

TEST_F(Gf1Test, RegisterWidthsAndReadBack) {
  Voice(3);
  Write16(0x07, 0xD4E0);  // 8-bit register through the 16-bit port keeps the high byte
  EXPECT_EQ(Read8(0x87), 0xD4);
  card.Out(kBase + 0x103, 0x01);  // 16-bit register as two byte writes: takes effect on the high byte
  card.Out(kBase + 0x104, 0x34);
  card.Out(kBase + 0x105, 0x12);
  EXPECT_EQ(Read16(0x81), 0x1234);
  Write16(0x09, 0xABCF);  // level is bits 15..4
  EXPECT_EQ(Read16(0x89), 0xABC0);
  Write8(0x00, 0xDF);
  EXPECT_EQ(Read8(0x80), 0xDF);
  Voice(4);
  EXPECT_EQ(Read8(0x80), 0x03) << "voices are selected independently";
}

TEST_F(Gf1Test, ActiveVoicesSetTheCardRate) {
  const struct {
    uint8_t value;
    int voices;
  } cases[] = {{0xCD, 14}, {0xC0, 14}, {0xC4, 14}, {0xDF, 32}, {0xD3, 20}};
  for (const auto& c : cases) {
    Write8(0x0E, c.value);
    EXPECT_EQ(card.ActiveVoices(), c.voices) << int{c.value};
  }
  Write8(0x0E, 0xCD);
  EXPECT_NEAR(card.CardRate(), 44100.0, 0.01);
  Write8(0x0E, 0xDF);
  EXPECT_NEAR(card.CardRate(), 19293.75, 0.01);
}

TEST_F(Gf1Test, HostFramesFollowEmulatedTimeAtEitherRate) {
  Run();
  At(pc::kSecond / 2);
  EXPECT_EQ(out.size(), 2 * 22050u);
  Write8(0x0E, 0xDF);  // 32 voices: the card runs at 19.3 kHz and is resampled
  At(3 * pc::kSecond / 2);
  EXPECT_NEAR(static_cast<double>(out.size() / 2), 66150.0, 40.0);
  EXPECT_EQ(out.size(), 2 * audio.framesProduced());
}

// The pitch of a frequency value: a loop of L samples advances by
// (value >> 1) / 512 samples per output frame.
double MeasureHz(const std::vector<int16_t>& stereo, size_t from, int rate) {
  // Count rising zero crossings on the left channel, with linear interpolation.
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = from + 2; i + 1 < stereo.size(); i += 2) {
    const double a = stereo[i - 2], b = stereo[i];
    if (a < 0 && b >= 0) {
      const double t = static_cast<double>((i - 2) / 2) + a / (a - b);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  return (crossings - 1) / ((last - first) / rate);
}

std::vector<int8_t> Sine(int length, int amplitude = 100) {
  std::vector<int8_t> w(length);
  for (int i = 0; i < length; ++i) {
    w[i] = static_cast<int8_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * i / length)));
  }
  return w;
}

TEST_F(Gf1Test, PitchOfAKnownFrequencyValue) {
  Run();
  const struct {
    uint16_t frequency;
    int loop;
  } cases[] = {{191, 32}, {727, 64}, {1024, 50}, {95, 16}};
  for (const auto& c : cases) {
    out.clear();
    PlayLoop(Sine(c.loop), c.frequency);
    Frames(44100);
    const double expected = (c.frequency >> 1) / 512.0 * 44100.0 / c.loop;
    EXPECT_NEAR(MeasureHz(out, 2000, 44100), expected, expected * 0.002) << c.frequency;
  }
}

TEST_F(Gf1Test, PitchSurvivesResamplingFromThirtyTwoVoices) {
  Run();
  Write8(0x0E, 0xDF);
  PlayLoop(Sine(40), 512);
  Frames(44100);
  const double expected = 256 / 512.0 * 19293.75 / 40;
  EXPECT_NEAR(MeasureHz(out, 4000, 44100), expected, expected * 0.002);
}

TEST_F(Gf1Test, ForwardLoopWrapsToStartPlusOvershoot) {
  Run();
  PlayLoop(std::vector<int8_t>(100, 10), 2 * 512 * 7);  // 7 samples per frame
  // 100 -> ... after 15 frames: 100 + 105 = 205 is 5 beyond the end (200), so 100 + 5.
  Frames(15);
  EXPECT_DOUBLE_EQ(Position(), 105.0);
  EXPECT_EQ(Read8(0x80) & 0x01, 0);
}

TEST_F(Gf1Test, OvershootLongerThanTheLoopStaysInsideIt) {
  Run();
  PlayLoop(std::vector<int8_t>(8, 10), 2 * 512 * 30);  // 30 samples per frame over a loop of 8
  Frames(3);
  const double p = Position();
  EXPECT_GE(p, 100.0);
  EXPECT_LE(p, 108.0);
  EXPECT_DOUBLE_EQ(p, 100.0 + std::fmod(90.0 - 8.0, 8.0));
}

TEST_F(Gf1Test, NonLoopingVoiceStopsAtItsEnd) {
  Run();
  PlayLoop(std::vector<int8_t>(50, 10), 2 * 512 * 3);
  Write8(0x00, 0x00);  // no loop
  Frames(30);
  EXPECT_DOUBLE_EQ(Position(), 150.0);
  EXPECT_EQ(Read8(0x80) & 0x01, 0x01);
}

TEST_F(Gf1Test, BackwardsAndBidirectionalLoops) {
  Run();
  PlayLoop(std::vector<int8_t>(100, 10), 2 * 512 * 10);
  Write8(0x00, 0x08 | 0x10);  // bidirectional
  Frames(11);                 // 100 + 110 = 210: 10 past the end, turns back to 190
  EXPECT_DOUBLE_EQ(Position(), 190.0);
  EXPECT_EQ(Read8(0x80) & 0x40, 0x40);
  Frames(10);  // 190 - 100 = 90 is 10 before the start: turns forward at 110
  EXPECT_DOUBLE_EQ(Position(), 110.0);
  EXPECT_EQ(Read8(0x80) & 0x40, 0);
}

TEST_F(Gf1Test, LinearInterpolationBetweenNeighbours) {
  Run();
  Poke(100, 0);
  Poke(101, 100);
  Voice(0);
  Write8(0x0C, 0);  // hard left: right side silent
  Write16(0x01, 0);
  SetAddress(0x0A, 100, 256);  // half-way between the two samples
  SetAddress(0x04, 200);
  Write16(0x09, 0xFFF0);
  Write8(0x00, 0x00);
  Frames(10);
  const double gain = pc::Gf1::LevelGain(4095);
  EXPECT_NEAR(out[2 * 5], 50.0 / 128.0 * gain * pc::Gf1::kLineOutGain * 32768.0, 2.0);
  EXPECT_EQ(out[2 * 5 + 1], 0);
}

TEST_F(Gf1Test, LogarithmicVolumeHalvesEvery256Steps) {
  EXPECT_EQ(pc::Gf1::LevelGain(0), 0.0);
  for (int level = 512; level < 4096; level += 256) {
    EXPECT_NEAR(pc::Gf1::LevelGain(level) / pc::Gf1::LevelGain(level - 256), 2.0, 0.02) << level;
  }
  EXPECT_NEAR(pc::Gf1::LevelGain(4095), 1.0, 0.01);
}

TEST_F(Gf1Test, PanLowersOneSideLogarithmically) {
  EXPECT_EQ(pc::Gf1::PanAttenuationLeft(0), 0);
  EXPECT_GE(pc::Gf1::PanAttenuationRight(0), 4095);
  EXPECT_EQ(pc::Gf1::PanAttenuationRight(15), 0);
  EXPECT_GE(pc::Gf1::PanAttenuationLeft(15), 4095);
  EXPECT_EQ(pc::Gf1::PanAttenuationLeft(7), 116);   // 128 x log2(15/8)
  EXPECT_EQ(pc::Gf1::PanAttenuationRight(7), 141);  // 128 x log2(15/7)
  Run();
  const struct {
    uint8_t pan;
    double rightOverLeft;
  } cases[] = {{0, 0.0}, {15, 1e9}, {7, std::pow(2.0, (116 - 141) / 256.0)}, {13, -1}};
  for (const auto& c : cases) {
    out.clear();
    PlayLoop(std::vector<int8_t>(64, 100), 0, c.pan);  // a constant: DC on both sides
    Frames(20);
    const double l = out[20], r = out[21];
    if (c.rightOverLeft == 0.0) {
      EXPECT_EQ(r, 0) << int{c.pan};
      EXPECT_GT(l, 0);
    } else if (c.rightOverLeft > 1e8) {
      EXPECT_EQ(l, 0) << int{c.pan};
      EXPECT_GT(r, 0);
    } else if (c.rightOverLeft > 0) {
      EXPECT_NEAR(r / l, c.rightOverLeft, 0.01) << int{c.pan};
    } else {
      EXPECT_GT(r, l) << "pan 13 leans right";
    }
  }
}

TEST_F(Gf1Test, VolumeRampTimingAndLimits) {
  Run();
  const struct {
    uint8_t rate;
    int framesPerStep;
    int increment;
  } cases[] = {{0x3F, 1, 63}, {0x4A, 8, 10}, {0x81, 64, 1}, {0xC8, 512, 8}};
  for (const auto& c : cases) {
    Voice(1);
    Write8(0x0D, 0x03);
    Write16(0x09, 0x0000);
    Write8(0x06, c.rate);
    Write8(0x07, 0x00);
    Write8(0x08, 0xD0);  // level D00h
    Write8(0x0D, 0x00);  // rising
    Frames(c.framesPerStep * 3);
    EXPECT_EQ(Read16(0x89) >> 4, 3 * c.increment) << int{c.rate};
  }
  // A ramp stops at its limit and says so.
  Write8(0x06, 0x3F);
  Write8(0x0D, 0x00);
  Frames(200);
  EXPECT_EQ(Read16(0x89), 0xD000);
  EXPECT_EQ(Read8(0x8D) & 0x01, 0x01);
  // Falling to the lower limit.
  Write8(0x07, 0x40);
  Write8(0x0D, 0x40);
  Frames(200);
  EXPECT_EQ(Read16(0x89), 0x4000);
}

TEST_F(Gf1Test, RampTakesEffectAtTheFrameTheClockSays) {
  Run();
  Voice(0);
  Write8(0x06, 0x3F);
  Write8(0x08, 0xFF);
  Frames(100);
  Write8(0x0D, 0x00);  // starts now, not at the last sync
  now += static_cast<pc::Nanos>(10 * 1e9 / 44100.0) + 1;
  EXPECT_EQ(Read16(0x89) >> 4, 630);
}

TEST_F(Gf1Test, ResetMixControlAndOutputEnableSilenceTheCard) {
  PlayLoop(std::vector<int8_t>(64, 100), 0);
  const struct {
    uint8_t reset, mix;
    bool sound;
  } cases[] = {{0x03, 0x00, true}, {0x01, 0x00, false}, {0x03, 0x02, false}, {0x07, 0x00, true}};
  for (const auto& c : cases) {
    Write8(0x4C, c.reset);
    card.Out(kBase, c.mix);
    out.clear();
    Frames(10);
    EXPECT_EQ(out[10] != 0, c.sound) << int{c.reset} << " " << int{c.mix};
  }
  Write8(0x4C, 0x00);  // into reset: voices back to stopped and silent
  Voice(0);
  EXPECT_EQ(Read8(0x80) & 0x03, 0x03);
  EXPECT_EQ(Read16(0x89), 0);
}

TEST_F(Gf1Test, WriteObserverSeesStoredValues) {
  std::vector<std::tuple<int, int, int>> seen;
  card.SetWriteObserver([&](uint8_t v, uint8_t r, uint16_t value) { seen.emplace_back(v, r, value); });
  Voice(5);
  Write16(0x08, 0xDF80);
  Write16(0x01, 191);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_tuple(5, 0x08, 0xDF));
  EXPECT_EQ(seen[1], std::make_tuple(5, 0x01, 191));
}

// A fast-forward leaves the card unmixed up to a time: from a little after
// it the output is the very samples of a card that mixed all along, at the
// host rate and through the resampler, with a ramp and a loop running.
TEST(Gf1Quiet, OutputAfterTheQuietSpanIsBitIdentical) {
  for (const uint8_t activeVoices : {uint8_t{0xCD}, uint8_t{0xDF}}) {  // 14 voices (44.1 kHz), 32 (resampled)
    CardRig loud, quiet;
    const pc::Nanos quietUntil = 400 * pc::kMillisecond;
    quiet.card.SetQuietUntil(quietUntil);
    for (CardRig* rig : {&loud, &quiet}) {
      rig->Write8(0x4C, 0x03);
      rig->card.Out(kBase, 0x00);
      rig->Write8(0x0E, activeVoices);
      std::vector<int8_t> wave(37);
      for (int i = 0; i < static_cast<int>(wave.size()); ++i)
        wave[static_cast<size_t>(i)] = static_cast<int8_t>(100 * std::sin(i * 0.17) + i % 5);
      rig->PlayLoop(wave, 700);
      rig->Write8(0x06, 0x4A);  // a slow ramp down over the whole second
      rig->Write8(0x07, 0x40);
      rig->Write8(0x08, 0xF0);
      rig->Write8(0x0D, 0x40);
      for (int step = 0; step < 100; ++step) rig->Frames(441);
    }
    const size_t from = 2 * static_cast<size_t>((quietUntil + 5 * pc::kMillisecond) * 44100 / pc::kSecond);
    ASSERT_EQ(loud.out.size(), quiet.out.size());
    EXPECT_TRUE(std::equal(loud.out.begin() + static_cast<std::ptrdiff_t>(from), loud.out.end(),
                           quiet.out.begin() + static_cast<std::ptrdiff_t>(from)))
        << int{activeVoices};
    // And the quiet part really was not mixed.
    EXPECT_TRUE(std::all_of(quiet.out.begin(), quiet.out.begin() + 2 * 44100 * 3 / 10, [](int16_t v) { return v == 0; }));
    EXPECT_FALSE(std::all_of(loud.out.begin(), loud.out.begin() + 2 * 44100 * 3 / 10, [](int16_t v) { return v == 0; }));
  }
}

}  // namespace

namespace {

// The look ahead for scopes is what the voice then puts out, frame for
// frame, through loops and a running volume ramp; and it moves nothing.
TEST_F(Gf1Test, PeekVoiceForeseesTheVoicesOwnOutput) {
  Run();
  std::vector<int8_t> wave(37);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int8_t>(static_cast<int>(i * 7 % 37) * 6 - 110);
  PlayLoop(wave, 0x0A40, 0);  // 2.5625 bytes a frame, all on the left
  Write8(0x06, 0x4A);         // a ramp from B00h up to F00h, a step every 8 frames
  Write16(0x09, 0xB000);
  Write8(0x07, 0xB0);
  Write8(0x08, 0xF0);
  Write8(0x0D, 0x00);
  Frames(100);
  out.clear();
  constexpr size_t kFrames = 3000;
  std::vector<float> peek(kFrames);
  card.PeekVoice(0, peek.data(), kFrames);
  Frames(static_cast<int>(kFrames));
  ASSERT_GE(out.size(), 2 * kFrames);
  // Full scale at full volume is 1.0 before the line-out gain of 1.5.
  for (size_t i = 0; i < kFrames; ++i) {
    ASSERT_NEAR(out[2 * i], peek[i] * 32768 * pc::Gf1::kLineOutGain, 1.01) << "frame " << i;
    ASSERT_EQ(out[2 * i + 1], 0);
  }
  EXPECT_GT(*std::max_element(peek.begin(), peek.end()), 0.1f);
  // With the output off there is nothing to see.
  card.Out(kBase, 0x02);
  card.PeekVoice(0, peek.data(), kFrames);
  EXPECT_EQ(*std::max_element(peek.begin(), peek.end()), 0.0f);
  EXPECT_EQ(*std::min_element(peek.begin(), peek.end()), 0.0f);
}

}  // namespace

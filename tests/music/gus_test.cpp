/*
 * Tests the card driver against the emulated GF1: how DetectGus probes the candidate bases and the
 * state it leaves, the active-voice setting, DRAM uploads, stopping a voice and setting a pan.
 * PortRecorder is mapped over both port blocks of every base, so the detection's port accesses can
 * be compared with the sequences ProbeSequence builds for each base. The other tests read the
 * card's state through machine->gf1(). Each test powers the machine on, and most run DetectGus
 * before any other driver call.
 */
#include <gtest/gtest.h>

#include "music/gus.h"
#include "music/music.h"
#include "music_fixture.h"

namespace {

using music_test::MusicTest;

// Sits on the card's port range and notes every access, passing it on to
// the card when there is one.
struct Access {
  char kind;  // 'i' in, 'o' out, 'W' 16-bit out
  uint16_t port;
  uint16_t value;
  // Defaulted so that a whole log can be compared to an expected vector with EXPECT_EQ.
  bool operator==(const Access&) const = default;
};

// Logs each access, then passes it on to the wrapped card when that is not null; with no card,
// reads give all ones. Reads are logged with value 0, so an expected sequence need not know what
// the card returned.
class PortRecorder : public pc::IoDevice {
 public:
  explicit PortRecorder(pc::IoDevice* inner) : inner_(inner) {}
  uint8_t In(uint16_t port) override {
    const uint8_t v = inner_ ? inner_->In(port) : 0xFF;
    log.push_back({'i', port, 0});
    return v;
  }
  void Out(uint16_t port, uint8_t value) override {
    log.push_back({'o', port, value});
    if (inner_) inner_->Out(port, value);
  }
  uint16_t InW(uint16_t port) override {
    log.push_back({'I', port, 0});
    return inner_ ? inner_->InW(port) : 0xFFFF;
  }
  void OutW(uint16_t port, uint16_t value) override {
    log.push_back({'W', port, value});
    if (inner_) inner_->OutW(port, value);
  }
  std::vector<Access> log;

 private:
  pc::IoDevice* inner_;
};

// What the probe of one base sends.
std::vector<Access> ProbeSequence(uint16_t b) {
  // reg8 writes a register index to base + 103h and its byte to base + 105h. address selects
  // register 43h, writes the low 16 bits as one word to base + 104h, and writes the bits above
  // through register 44h.
  auto reg8 = [b](std::vector<Access>& s, uint8_t reg, uint8_t v) {
    s.push_back({'o', static_cast<uint16_t>(b + 0x103), reg});
    s.push_back({'o', static_cast<uint16_t>(b + 0x105), v});
  };
  auto address = [&](std::vector<Access>& s, uint32_t a) {
    s.push_back({'o', static_cast<uint16_t>(b + 0x103), 0x43});
    s.push_back({'W', static_cast<uint16_t>(b + 0x104), static_cast<uint16_t>(a)});
    reg8(s, 0x44, static_cast<uint8_t>(a >> 16));
  };
  std::vector<Access> s;
  reg8(s, 0x4C, 0x00);
  // Fourteen reads of base + 105h come between the writes of 0 and 1 to register 4Ch.
  for (int i = 0; i < 14; ++i) s.push_back({'i', static_cast<uint16_t>(b + 0x105), 0});
  reg8(s, 0x4C, 0x01);
  address(s, 0x000000);
  // The probe writes AAh at DRAM address 0 and 55h at 10000h, reads address 0 back, clears it, and
  // writes 0 to register 4Ch again. The clearing is what DetectionLeavesTheCardResetAndRunning
  // checks with Dram(0).
  s.push_back({'o', static_cast<uint16_t>(b + 0x107), 0xAA});
  address(s, 0x010000);
  s.push_back({'o', static_cast<uint16_t>(b + 0x107), 0x55});
  address(s, 0x000000);
  s.push_back({'i', static_cast<uint16_t>(b + 0x107), 0});
  address(s, 0x000000);
  s.push_back({'o', static_cast<uint16_t>(b + 0x107), 0x00});
  reg8(s, 0x4C, 0x00);
  return s;
}

class GusTest : public MusicTest {
 protected:
  // Powers on with the card at base (0: none) and a recorder over 200h..36Fh.
  void PowerOnRecorded(uint16_t base) {
    PowerOn(base);
    recorder = std::make_unique<PortRecorder>(machine->gf1());
    // Covers bases 200h to 260h in steps of 10h. Each gets its low block base..base+0Fh and its
    // high block base+100h..base+10Fh, so a probe of any base shows in the log.
    for (uint16_t b = 0x200; b <= 0x260; b += 0x10) {
      machine->MapPorts(b, static_cast<uint16_t>(b + 0x0F), recorder.get());
      machine->MapPorts(static_cast<uint16_t>(b + 0x100), static_cast<uint16_t>(b + 0x10F), recorder.get());
    }
  }
  std::unique_ptr<PortRecorder> recorder;
};

TEST_F(GusTest, DetectionProbesTheBasesInOrderAndStopsAtTheCard) {
  // With no card, all six bases from 210h are probed and nothing else is logged. A card at 210h
  // ends the probing at the first base, and one at 260h after the last. A found card's base gets
  // later accesses too, so in that case only the first part of the log is compared.
  const struct {
    uint16_t card;
    std::vector<uint16_t> probed;
  } cases[] = {
      {0, {0x210, 0x220, 0x230, 0x240, 0x250, 0x260}},
      {0x210, {0x210}},
      {0x260, {0x210, 0x220, 0x230, 0x240, 0x250, 0x260}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.card);
    PowerOnRecorded(c.card);
    music::DetectGus();
    EXPECT_EQ(music::gusBase, c.card);
    std::vector<Access> expected;
    for (uint16_t b : c.probed) {
      const auto s = ProbeSequence(b);
      expected.insert(expected.end(), s.begin(), s.end());
    }
    if (c.card == 0) {
      EXPECT_EQ(recorder->log, expected) << "nothing but the six probes";
      EXPECT_EQ(music::activeVoices, 0);
    } else {
      ASSERT_GE(recorder->log.size(), expected.size());
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), recorder->log.begin()));
      EXPECT_EQ(music::activeVoices, 32);
    }
  }
}

TEST_F(GusTest, DetectionLeavesTheCardResetAndRunning) {
  PowerOn(0x240);
  music::DetectGus();
  ASSERT_EQ(music::gusBase, 0x240);
  const pc::Gf1& card = *machine->gf1();
  // After detection the Reset register reads 07h, mix control is 0 and 32 voices are active. Every
  // voice has the low two bits of both control registers set, ramp rate 3Fh and level 0.
  EXPECT_EQ(card.Reset(), 0x07);
  EXPECT_EQ(card.MixControl(), 0x00);
  EXPECT_EQ(card.ActiveVoices(), 32);
  for (int v = 0; v < 32; ++v) {
    EXPECT_EQ(card.voice(v).control & 0x03, 0x03) << v;
    EXPECT_EQ(card.voice(v).volumeControl & 0x03, 0x03) << v;
    EXPECT_EQ(card.voice(v).rampRate, 0x3F) << v;
    EXPECT_EQ(card.voice(v).level, 0) << v;
  }
  EXPECT_EQ(card.Dram(0), 0x00) << "the probe clears the byte it tested";
}

TEST_F(GusTest, ActiveVoicesAreAtLeastFourteen) {
  PowerOn();
  music::DetectGus();
  const struct {
    uint8_t count, stored, reg;
  } cases[] = {{5, 14, 0xCD}, {0, 14, 0xCD}, {14, 14, 0xCD}, {20, 20, 0xD3}, {32, 32, 0xDF}};
  for (const auto& c : cases) {
    writes.clear();
    music::SetActiveVoices(c.count);
    EXPECT_EQ(music::activeVoices, c.stored) << int{c.count};
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].reg, 0x0E);
    EXPECT_EQ(writes[0].value, c.reg) << int{c.count};
  }
}

TEST_F(GusTest, UploadCrossesSixtyFourKibibyteBoundaries) {
  PowerOn();
  music::DetectGus();
  const uint8_t bytes[] = {0x11, 0x22, 0x33};
  // Three bytes from FFFFh cross into 10000h. The stored values match an XOR with the last
  // argument: 00h leaves the bytes as they are, and FFh turns 11h into EEh and 22h into DDh.
  music::UploadToDram(bytes, 0x00FFFF, 3, 0x00);
  const pc::Gf1& card = *machine->gf1();
  EXPECT_EQ(card.Dram(0x00FFFF), 0x11);
  EXPECT_EQ(card.Dram(0x010000), 0x22);
  EXPECT_EQ(card.Dram(0x010001), 0x33);
  EXPECT_EQ(card.Dram(0x000000), 0x00) << "nothing wrapped into the same bank";
  music::UploadToDram(bytes, 0x020000, 2, 0xFF);
  EXPECT_EQ(card.Dram(0x020000), 0xEE);
  EXPECT_EQ(card.Dram(0x020001), 0xDD);
  EXPECT_EQ(music::PeekDram(0x010001), 0x33);
}

TEST_F(GusTest, StopVoiceClearsOnlyTheInterruptBitAndStops) {
  PowerOn();
  music::DetectGus();
  const struct {
    uint8_t before, after;
  } cases[] = {{0x00, 0x03}, {0x08, 0x0B}, {0xFC, 0xDF}, {0x20, 0x03}, {0x54, 0x57}};
  for (const auto& c : cases) {
    music::SelectVoice(6);
    music::WriteRegister8(0x00, c.before);
    music::StopVoice(6);
    EXPECT_EQ(machine->gf1()->voice(6).control, c.after) << int{c.before};
  }
}

TEST_F(GusTest, PanGoesToTheSelectedVoice) {
  PowerOn();
  music::DetectGus();
  // Only voice 9 changes; voice 8 keeps the 7 it had after detection.
  music::SetVoicePan(9, 13);
  EXPECT_EQ(machine->gf1()->voice(9).pan, 13);
  EXPECT_EQ(machine->gf1()->voice(8).pan, 7);
}

}  // namespace

// The clock, the timer, the interrupt controller and the keyboard port.
#include <gtest/gtest.h>

#include <limits>

#include "pc/hardware.h"
#include "pc/keyboard.h"
#include "support/test_machine.h"

namespace {

int ticksSeen = 0;
void CountingHandler() {
  ++ticksSeen;
  hw::Out(0x20, 0x20);
}

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { ticksSeen = 0; }
  test::TestMachine t;
  pc::Machine& m = *t.machine;
};

TEST_F(ClockTest, RetracesComeAtTheVgaFrameRate) {
  m.AdvanceTo(pc::kSecond);
  EXPECT_EQ(m.FrameCount(), 70u);  // 70.086 frames a second
  EXPECT_EQ(pc::RetraceStartTime(1), 14'268'123);
}

TEST_F(ClockTest, TimerRateFollowsTheDivisor) {
  hw::SetVector(8, &CountingHandler);
  m.AdvanceTo(pc::kSecond);
  EXPECT_EQ(ticksSeen, 18);  // 65536: 18.2 Hz
  hw::Out(0x43, 0x36);
  hw::Out(0x40, 23864 & 0xFF);
  hw::Out(0x40, 23864 >> 8);
  ticksSeen = 0;
  m.Spend(10 * pc::kSecond);
  EXPECT_EQ(ticksSeen, 499);  // 1193182 / 23864 = 49.9991 a second
}

TEST_F(ClockTest, DisabledInterruptsDeferOneTickUntilEnabled) {
  hw::SetVector(8, &CountingHandler);
  hw::DisableInterrupts();
  m.AdvanceTo(pc::kSecond / 2);
  EXPECT_EQ(ticksSeen, 0);
  hw::EnableInterrupts();
  EXPECT_EQ(ticksSeen, 1);  // the controller holds one request, not a count
}

TEST_F(ClockTest, MaskedTimerIrqIsNotServed) {
  hw::SetVector(8, &CountingHandler);
  hw::Out(0x21, static_cast<uint8_t>(hw::In(0x21) | 1));
  m.Spend(pc::kSecond);
  EXPECT_EQ(ticksSeen, 0);
}

TEST_F(ClockTest, WithoutEndOfInterruptNoFurtherTicksArrive) {
  hw::SetVector(8, [] { ++ticksSeen; });
  m.Spend(pc::kSecond);
  EXPECT_EQ(ticksSeen, 1);
}

TEST_F(ClockTest, BiosTimerAdvancesTheTimeOfDay) {
  const hw::TimeOfDay before = hw::GetTime();
  m.Spend(2 * pc::kSecond);
  const hw::TimeOfDay after = hw::GetTime();
  EXPECT_EQ(before.second, 0);
  EXPECT_EQ(after.second, 1);  // 36 ticks of 54.9 ms
  EXPECT_GT(after.hundredths, 90);
}

TEST_F(ClockTest, DelayWaitsInEmulatedTimeAndIsTraced) {
  hw::Delay(5000);
  EXPECT_EQ(m.Now(), 5 * pc::kSecond);
  ASSERT_FALSE(t.sink.trace.empty());
  EXPECT_EQ(t.sink.trace.back().event, "wait-ms");
  EXPECT_EQ(t.sink.trace.back().value, 5000);
}

TEST_F(ClockTest, KeyboardPortDeliversBytesInOrderAndKeepsTheLast) {
  m.keyboard().Queue(0x1E, 0);
  m.keyboard().Queue(0x9E, 0);
  m.Spend(1000);
  EXPECT_EQ(hw::In(0x60), 0x1E);
  EXPECT_EQ(hw::In(0x60), 0x9E);  // polling waits for the next byte
  EXPECT_EQ(hw::In(0x60), 0x9E);  // nothing new: the last byte stays
}

TEST_F(ClockTest, ScriptedKeysStartCountingAtTheFirstPoll) {
  m.keyboard().ScriptAfterFirstPoll(2 * pc::kSecond, {0x01, 0x81});
  m.Spend(pc::kSecond);
  const pc::Nanos firstPoll = m.Now();
  while (hw::In(0x60) != 0x01) {
  }
  EXPECT_GE(m.Now() - firstPoll, 2 * pc::kSecond);
  EXPECT_LT(m.Now() - firstPoll, 2 * pc::kSecond + 20 * pc::kMillisecond);
}

// A delay that would pass the clock's end saturates: the keys never come,
// where a wrapped sum would have sent them at once.
TEST(Keyboard, ScriptedDelayPastTheClocksEndNeverArrives) {
  pc::Keyboard keyboard;
  keyboard.ScriptAfterFirstPoll(std::numeric_limits<pc::Nanos>::max(), {0x01, 0x81});
  keyboard.SetNow(pc::kSecond);
  keyboard.In(0x60);
  EXPECT_EQ(keyboard.NextArrival(), pc::Keyboard::kNever);
  keyboard.SetNow(2 * pc::kSecond);
  EXPECT_FALSE(keyboard.Deliver());
}

TEST_F(ClockTest, UnmappedPortsFloatHigh) { EXPECT_EQ(hw::In(0x2F0), 0xFF); }

}  // namespace

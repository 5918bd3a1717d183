// Programmable interval timer, channel 0 (ports 40h and 43h): the source of
// interrupt 8. Only what a PC program does with it: mode/command writes and
// a 16-bit divisor written low byte then high byte; 0 counts as 65536.
#pragma once

#include <cstdint>

#include "pc/io_device.h"
#include "pc/timing.h"

namespace pc {

class Pit : public IoDevice {
 public:
  Pit();
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  // The clock tells the timer what time it is when it is reprogrammed.
  void SetNow(Nanos now) { now_ = now; }
  // Time of the next output pulse (a tick of interrupt 8).
  Nanos NextTick() const { return nextTick_; }
  // Called when the tick at NextTick() has been delivered.
  void AdvanceTick();
  uint32_t divisor() const { return divisor_; }
  uint64_t ticks() const { return ticks_; }

 private:
  void Restart();
  Nanos now_ = 0;
  uint32_t divisor_ = 65536;
  uint8_t pendingLow_ = 0;
  bool lowWritten_ = false;
  uint8_t accessMode_ = 3;  // lobyte/hibyte
  Nanos periodStart_ = 0;   // time of the reload the ticks are counted from
  uint64_t periodTicks_ = 0;
  Nanos nextTick_ = 0;
  uint64_t ticks_ = 0;
};

}  // namespace pc

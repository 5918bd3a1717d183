// The keyboard controller's data port 60h, fed with set-1 scan codes (make
// codes, and break codes with bit 7 set) from host key events or a script.
// The controller holds one byte in its output buffer; the keyboard keeps up
// to 16 more and sends the next one shortly after the buffer is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

#include "pc/io_device.h"
#include "pc/timing.h"

namespace pc {

class Keyboard : public IoDevice {
 public:
  static constexpr Nanos kNever = std::numeric_limits<Nanos>::max();
  static constexpr size_t kQueueLimit = 16;
  // Time the keyboard takes to send the next byte after a read.
  static constexpr Nanos kByteGap = 500'000;

  uint8_t In(uint16_t port) override;
  void Out(uint16_t, uint8_t) override {}

  void SetNow(Nanos now) { now_ = now; }
  // A key byte that arrives at the given time (or as soon as possible).
  void Queue(uint8_t scanCode, Nanos at);
  // Scripted keys: sent `delay` after the show first polls port 60h.
  void ScriptAfterFirstPoll(Nanos delay, std::vector<uint8_t> codes);

  // When the next byte reaches the output buffer (kNever when none waits).
  Nanos NextArrival() const;
  // Moves a due byte into the output buffer; true when one arrived (IRQ 1).
  bool Deliver();
  // True when the last read of port 60h found a new byte.
  bool lastReadWasNew() const { return lastReadWasNew_; }
  bool polled() const { return polled_; }

 private:
  struct Pending {
    uint8_t code;
    Nanos at;
  };
  Nanos now_ = 0;
  std::deque<Pending> queue_;
  uint8_t output_ = 0;
  bool full_ = false;
  Nanos readyAt_ = 0;  // the keyboard may send again from this time
  bool lastReadWasNew_ = false;
  bool polled_ = false;
  Nanos scriptDelay_ = 0;
  std::vector<uint8_t> script_;
};

}  // namespace pc

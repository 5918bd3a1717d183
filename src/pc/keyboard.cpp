/*
 * Moves scan codes from a time-ordered queue into the controller's one-byte output buffer. Deliver
 * fills the buffer once the next byte is due and the gap after the last read has passed. In
 * empties the buffer and starts that gap. The first read of port 60h also releases the scripted
 * keys.
 */
#include "pc/keyboard.h"

#include <algorithm>

namespace pc {

namespace {

// A time that would pass the clock's end is never.
Nanos Later(Nanos now, Nanos delay) {
  if (delay <= 0) return now;
  return delay > Keyboard::kNever - now ? Keyboard::kNever : now + delay;
}

}  // namespace

uint8_t Keyboard::In(uint16_t port) {
  if (port != 0x60) return 0x1C;  // status: nothing to report
  if (!polled_) {
    polled_ = true;
    for (uint8_t code : script_) Queue(code, Later(now_, scriptDelay_));
    script_.clear();
  }
  lastReadWasNew_ = full_;
  if (full_) {
    full_ = false;
    readyAt_ = now_ + kByteGap;
  }
  return output_;
}

void Keyboard::Queue(uint8_t scanCode, Nanos at) {
  if (queue_.size() >= kQueueLimit) return;  // the keyboard's buffer overflows
  // Arrival times never fall below the last queued one, so a key for 2 ms queued after one for 5
  // ms arrives at 5 ms.
  queue_.push_back({scanCode, std::max(at, queue_.empty() ? at : queue_.back().at)});
}

void Keyboard::ScriptAfterFirstPoll(Nanos delay, std::vector<uint8_t> codes) {
  scriptDelay_ = delay;
  script_ = std::move(codes);
}

Nanos Keyboard::NextArrival() const {
  if (full_ || queue_.empty()) return kNever;
  return std::max(queue_.front().at, readyAt_);
}

bool Keyboard::Deliver() {
  if (full_ || queue_.empty() || NextArrival() > now_) return false;
  output_ = queue_.front().code;
  queue_.pop_front();
  full_ = true;
  return true;
}

}  // namespace pc

#include "pc/pit.h"

namespace pc {

namespace {
// Time of tick k after a reload, exactly: k * divisor / 1193182 seconds.
Nanos TickOffset(uint64_t k, uint32_t divisor) {
  __extension__ using Wide = unsigned __int128;
  return static_cast<Nanos>(static_cast<Wide>(k) * divisor * kSecond / kPitHz);
}
}  // namespace

Pit::Pit() { Restart(); }

void Pit::Restart() {
  periodStart_ = now_;
  periodTicks_ = 0;
  nextTick_ = periodStart_ + TickOffset(1, divisor_);
}

void Pit::AdvanceTick() {
  ++ticks_;
  ++periodTicks_;
  nextTick_ = periodStart_ + TickOffset(periodTicks_ + 1, divisor_);
}

uint8_t Pit::In(uint16_t port) {
  (void)port;
  return 0;  // the show never reads the counter
}

void Pit::Out(uint16_t port, uint8_t value) {
  if (port == 0x43) {
    if ((value >> 6) != 0) return;  // only channel 0 is modelled
    accessMode_ = (value >> 4) & 3;
    lowWritten_ = false;
    return;
  }
  if (port != 0x40) return;
  if (accessMode_ == 3 && !lowWritten_) {
    pendingLow_ = value;
    lowWritten_ = true;
    return;
  }
  uint32_t count = accessMode_ == 1 ? value : pendingLow_ | (uint32_t{value} << 8);
  if (accessMode_ == 2) count = uint32_t{value} << 8;
  lowWritten_ = false;
  divisor_ = count == 0 ? 65536 : count;
  Restart();
}

}  // namespace pc

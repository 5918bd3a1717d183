// A look at the machine's bus for the host's inspector, like a logic
// analyser clipped onto a real PC: every port access, the waits the machine
// collapses into one jump of its clock (polling a port that keeps its value,
// the calibrated delay) and the stores to the A000h window. It changes
// nothing the machine does, and costs one pointer check where nobody looks.
#pragma once

#include <cstdint>

#include "pc/timing.h"

namespace pc {

struct PortAccess {
  Nanos t = 0;          // when the access was made
  uint16_t port = 0;
  uint16_t value = 0;   // the byte (or word) written or read
  bool write = false;
  bool word = false;    // a 16-bit access (out dx, ax): low byte at port, high at port + 1
};

class BusObserver {
 public:
  virtual ~BusObserver() = default;
  virtual void OnPort(const PortAccess& access) = 0;
  // The program waits from `from` to `until`: it polls `port`, which keeps
  // its value all that time (the clock jumps over the reads), or it sits in
  // the calibrated delay (port 0). Told before the clock moves on.
  virtual void OnWait(uint16_t port, Nanos from, Nanos until) = 0;
  // `bytes` stores through the A000h window from `offset` on (wrapping at
  // 64 KiB), made between `from` and `to`.
  virtual void OnVideoStores(uint16_t offset, uint32_t bytes, Nanos from, Nanos to) = 0;
};

}  // namespace pc

// The master interrupt controller (ports 20h and 21h): request, in-service
// and mask registers for IRQ 0..7, non-specific end of interrupt.
#pragma once

#include <cstdint>

#include "pc/io_device.h"

namespace pc {

class Pic : public IoDevice {
 public:
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  void Raise(int irq) { request_ |= static_cast<uint8_t>(1 << irq); }
  // The highest-priority request that may be served now, or -1.
  int Pending() const;
  // Moves the request to in-service (the CPU took the interrupt).
  void Acknowledge(int irq);
  uint8_t mask() const { return mask_; }
  uint8_t inService() const { return inService_; }

 private:
  // As DOS leaves it: timer, keyboard, cascade and the disk controllers open.
  uint8_t mask_ = 0xB8;
  uint8_t request_ = 0;
  uint8_t inService_ = 0;
};

}  // namespace pc

#include "pc/pic.h"

namespace pc {

uint8_t Pic::In(uint16_t port) {
  return port == 0x21 ? mask_ : request_;
}

void Pic::Out(uint16_t port, uint8_t value) {
  if (port == 0x21) {
    mask_ = value;
  } else if (value == 0x20) {  // non-specific EOI: clear the highest priority in service
    for (int i = 0; i < 8; ++i) {
      if (inService_ & (1 << i)) {
        inService_ = static_cast<uint8_t>(inService_ & ~(1 << i));
        break;
      }
    }
  }
}

int Pic::Pending() const {
  for (int i = 0; i < 8; ++i) {
    if (inService_ & (1 << i)) return -1;  // a higher or equal priority is being served
    if ((request_ & ~mask_) & (1 << i)) return i;
  }
  return -1;
}

void Pic::Acknowledge(int irq) {
  request_ = static_cast<uint8_t>(request_ & ~(1 << irq));
  inService_ = static_cast<uint8_t>(inService_ | (1 << irq));
}

}  // namespace pc

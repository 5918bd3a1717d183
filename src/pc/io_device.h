// A device on the I/O bus. A 16-bit access defaults to two byte accesses
// (low byte at the port, high byte at port + 1); a device whose port is
// really 16 bits wide overrides it.
#pragma once

#include <cstdint>

namespace pc {

class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;
  virtual uint16_t InW(uint16_t port) {
    const uint8_t lo = In(port);
    return static_cast<uint16_t>(lo | (In(static_cast<uint16_t>(port + 1)) << 8));
  }
  virtual void OutW(uint16_t port, uint16_t value) {
    Out(port, static_cast<uint8_t>(value));
    Out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
  }
};

}  // namespace pc

// The real-mode heap left to the program: a fixed budget of bytes, blocks of
// at most 65535 bytes unless a caller asks for a larger one. Running out is
// the run time's heap overflow (error 203); freeing a block with another
// size than it was allocated with is an invalid pointer operation (204).
#pragma once

#include <cstdint>
#include <map>
#include <memory>

namespace pc {

class Heap {
 public:
  explicit Heap(uint32_t budget) : budget_(budget) {}
  ~Heap();
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  // nullptr with error set when the block cannot be had.
  uint8_t* Allocate(uint32_t size, bool large, uint16_t& error);
  uint16_t Free(uint8_t* block, uint32_t size);

  uint32_t used() const { return used_; }
  uint32_t budget() const { return budget_; }
  size_t blocks() const { return blocks_.size(); }

 private:
  // Blocks are rounded up to the allocator's 8-byte granularity.
  static uint32_t Rounded(uint32_t size) { return (size + 7) & ~7u; }
  uint32_t budget_;
  uint32_t used_ = 0;
  std::map<uint8_t*, uint32_t> blocks_;
};

}  // namespace pc

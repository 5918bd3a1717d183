#include "pc/heap.h"

#include <cstring>

namespace pc {

Heap::~Heap() {
  for (auto& [block, size] : blocks_) delete[] block;
}

uint8_t* Heap::Allocate(uint32_t size, bool large, uint16_t& error) {
  error = 0;
  if (size == 0) return nullptr;
  if (size > 65535 && !large) {
    error = 203;
    return nullptr;
  }
  if (Rounded(size) > budget_ - used_) {
    error = 203;
    return nullptr;
  }
  // The program runs first after boot here, so its free memory reads as 0;
  // deterministic either way.
  auto* block = new uint8_t[size];
  std::memset(block, 0, size);
  blocks_[block] = size;
  used_ += Rounded(size);
  return block;
}

uint16_t Heap::Free(uint8_t* block, uint32_t size) {
  auto it = blocks_.find(block);
  if (it == blocks_.end() || it->second != size) return 204;
  used_ -= Rounded(size);
  delete[] block;
  blocks_.erase(it);
  return 0;
}

}  // namespace pc

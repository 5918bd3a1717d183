// Any bytes as a packed file: UnpackStream over memory, and DecrunchFile
// through the emulated DOS. The stored length is capped so that a claim of
// gigabytes does not turn the run into a disk filler.
#include <algorithm>
#include <cstring>
#include <vector>

#include "data/decrunch.h"
#include "fuzz_machine.h"

namespace {
constexpr int32_t kMaxOutput = 1 << 16;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzMachine m;
  int32_t stored = 0;
  if (size >= 4) std::memcpy(&stored, data + size - 4, 4);
  const int32_t expected = stored < 0 ? stored : std::min(stored, kMaxOutput);
  // The capacity varies with the input so that buffer edges move around.
  const auto capacity = static_cast<uint16_t>(size % 3 == 0 ? 256 : size % 3 == 1 ? 8192 : 300 + size % 977);

  size_t pos = 0;
  size_t written = 0;
  const data::ReadBlock read = [&](uint8_t* buffer, uint16_t max) -> uint16_t {
    const size_t n = std::min<size_t>(max, size - pos);
    if (n > 0) std::memcpy(buffer, data + pos, n);
    pos += n;
    return static_cast<uint16_t>(n);
  };
  std::vector<uint8_t> sink;
  const data::WriteBlock write = [&](const uint8_t* buffer, uint16_t count) -> uint16_t {
    if (count > 0) sink.assign(buffer, buffer + count);  // touches every byte handed over
    written += count;
    return count;
  };
  const int32_t produced = data::UnpackStream(expected, read, write, capacity);
  if (produced < 0 || static_cast<size_t>(produced) != written) std::abort();
  if (expected > 0 && produced > 0 && produced < expected) std::abort();
  m.CheckClean();

  // Through the files, when the claimed length is small enough to write.
  if (stored <= kMaxOutput) {
    m.PutFile("in.lzw", data, size);
    data::DecrunchFile("in.lzw", "out.bin");
    m.CheckClean();
  }
  return 0;
}

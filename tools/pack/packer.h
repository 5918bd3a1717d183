// Our LZHUF packer: writes the bit stream that the show's decruncher reads
// back, with the same adaptive tree, and the packed-file framing around it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace pack {

struct PackOptions {
  // Also code the input with one step of lookahead (a literal when the next
  // position starts a longer match) and keep whichever stream is shorter;
  // off gives the plain greedy parse alone.
  bool lazy = true;
  // How many earlier positions with the same three-byte prefix are tried.
  uint32_t chainLimit = 4096;
};

// Writes LZHUF items one by one: the packer's back end, and a way for tests
// to build streams item by item.
class StreamWriter {
 public:
  StreamWriter();
  ~StreamWriter();
  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;

  void Literal(uint8_t byte);
  // length 3..60; distance 0..4095 is the number of bytes back less one.
  void Match(uint32_t length, uint32_t distance);
  // The stream so far, its last byte padded with zero bits.
  std::vector<uint8_t> Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Frames a bit stream as a packed file with the given stored length.
std::vector<uint8_t> FramePacked(std::span<const uint8_t> stream, int32_t storedLength);

// The LZHUF bit stream alone (most significant bit first, zero padded).
std::vector<uint8_t> EncodeStream(std::span<const uint8_t> input, const PackOptions& options = {});

// A whole packed file: signature, bit stream, unpacked length.
std::vector<uint8_t> PackFile(std::span<const uint8_t> input, const PackOptions& options = {});

}  // namespace pack

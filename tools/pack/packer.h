// Our LZHUF packer: writes the bit stream that the show's decruncher reads
// back, with the same adaptive tree, and the packed-file framing around it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pack {

struct PackOptions {
  // Emit a literal when the next position starts a longer match (one step
  // of lookahead); off gives the plain greedy parse.
  bool lazy = true;
  // How many earlier positions with the same three-byte prefix are tried.
  uint32_t chainLimit = 4096;
};

// The LZHUF bit stream alone (most significant bit first, zero padded).
std::vector<uint8_t> EncodeStream(std::span<const uint8_t> input, const PackOptions& options = {});

// A whole packed file: signature, bit stream, unpacked length.
std::vector<uint8_t> PackFile(std::span<const uint8_t> input, const PackOptions& options = {});

}  // namespace pack

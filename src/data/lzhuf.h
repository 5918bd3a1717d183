// The LZHUF coding scheme shared by the decruncher and our packer: window
// and match parameters, the adaptive Huffman tree over literals and match
// lengths, and the fixed prefix code of a match distance's upper six bits.
// Pure computation; the callers own the memory of the tables.
#pragma once

#include <array>
#include <cstdint>

namespace data::lzhuf {

inline constexpr uint32_t kWindowSize = 4096;
inline constexpr uint32_t kWindowMask = kWindowSize - 1;
inline constexpr uint32_t kLongestMatch = 60;
inline constexpr uint32_t kShortestMatch = 3;
// Positions 0..kStartPosition-1 hold spaces at the start; writing begins there.
inline constexpr uint32_t kStartPosition = kWindowSize - kLongestMatch;  // 4036
inline constexpr uint8_t kWindowFill = 0x20;

inline constexpr uint16_t kSymbols = 256 + kLongestMatch - kShortestMatch + 1;  // 314
inline constexpr uint16_t kNodes = 2 * kSymbols - 1;                           // 627
inline constexpr uint16_t kRoot = kNodes - 1;                                  // 626
inline constexpr uint16_t kRebuildCount = 0x8000;

// Table sizes in 16-bit entries.
inline constexpr uint32_t kFreqEntries = kNodes + 1;               // sentinel at the end
inline constexpr uint32_t kChildEntries = kNodes;
inline constexpr uint32_t kParentEntries = kNodes + kSymbols;      // 941

inline constexpr uint8_t kSignature[5] = {0x4C, 0x5A, 0x57, 0x01, 0x00};

constexpr uint32_t MatchLength(uint16_t symbol) { return symbol - 253u; }
constexpr uint16_t MatchSymbol(uint32_t length) { return static_cast<uint16_t>(length + 253); }

// Runs of equal counts in the sorted count table, for finding the end of a
// run without walking it: each node's run number and each run's last node.
struct CountRuns {
  std::array<uint16_t, kNodes> runOf;
  std::array<uint16_t, kNodes> lastNode;
  std::array<uint16_t, kNodes> freeRuns;
  uint32_t freeCount;
};

// The tree's three tables; the owner allocates them with the sizes above.
struct HuffmanTree {
  uint16_t* nodeFreq;    // kFreqEntries
  uint16_t* nodeChild;   // kChildEntries: >= kNodes is a leaf (symbol + kNodes)
  uint16_t* nodeParent;  // kParentEntries: parent of a node, then leaf of a symbol
  // Optional index of the runs of equal counts. It saves walking the runs;
  // the tree comes out the same with or without it.
  CountRuns* runs = nullptr;
};

void InitHuffmanTree(HuffmanTree& tree);
// Counts one more occurrence of symbol and restores the sibling order.
void UpdateHuffmanTree(HuffmanTree& tree, uint16_t symbol);
// Halves every count and rebuilds the tree from the leaves.
void RebuildHuffmanTree(HuffmanTree& tree);

// The distance prefix code: the upper six bits u of a distance have a code
// of codeLength[u] bits with value code[u] (canonical, increasing in u).
struct DistanceCode {
  std::array<uint8_t, 64> code;
  std::array<uint8_t, 64> codeLength;
};
const DistanceCode& DistanceCodes();

// Decoding tables indexed by the next 8 bits of the stream.
struct DistanceDecodeTables {
  std::array<uint8_t, 256> distanceHigh;
  std::array<uint8_t, 256> distanceCodeLength;
};
const DistanceDecodeTables& DistanceTables();

}  // namespace data::lzhuf

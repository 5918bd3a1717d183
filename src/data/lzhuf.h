// The LZHUF coding scheme shared by the decruncher and our packer: window
// and match parameters, the adaptive Huffman tree over literals and match
// lengths, and the fixed prefix code of a match distance's upper six bits.
// Pure computation; the callers own the memory of the tables.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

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

// The tree's three tables; the owner allocates them with the sizes above.
struct HuffmanTree {
  uint16_t* nodeFreq;    // kFreqEntries
  uint16_t* nodeChild;   // kChildEntries: >= kNodes is a leaf (symbol + kNodes)
  uint16_t* nodeParent;  // kParentEntries: parent of a node, then leaf of a symbol
};

void InitHuffmanTree(HuffmanTree& tree);
// Counts one more occurrence of symbol and restores the sibling order.
void UpdateHuffmanTree(HuffmanTree& tree, uint16_t symbol);
// Halves every count and rebuilds the tree from the leaves.
void RebuildHuffmanTree(HuffmanTree& tree);

// The update's walk from node c (a symbol's leaf) to the root: each node
// counts one more, and a node whose count passes the next node's trades
// places with the last node of its run of equal counts. Inline so that the
// decoder's loop keeps the tables in registers.
[[gnu::always_inline]] inline void UpdateFromLeaf(HuffmanTree& tree, uint16_t c) {
  uint16_t* const freq = tree.nodeFreq;
  uint16_t* const child = tree.nodeChild;
  uint16_t* const parent = tree.nodeParent;
  do {
    const auto k = static_cast<uint16_t>(freq[c] + 1);
    freq[c] = k;
    if (k > freq[c + 1]) {
      // Find l, the highest node with a count below k: the end of the run
      // of k - 1 that follows c. Four counts at a time while they all
      // match (the sentinel FFFFh ends every run).
      auto l = static_cast<uint16_t>(c + 1);
      const uint64_t run = 0x0001000100010001ull * static_cast<uint16_t>(k - 1);
      while (uint32_t{l} + 4 < kFreqEntries) {
        uint64_t next4;
        std::memcpy(&next4, &freq[l + 1], sizeof next4);
        if (next4 != run) break;
        l = static_cast<uint16_t>(l + 4);
      }
      while (freq[l + 1] < k) ++l;
      freq[c] = freq[l];
      freq[l] = k;

      const uint16_t i = child[c];
      parent[i] = l;
      if (i < kNodes) parent[i + 1] = l;
      const uint16_t j = child[l];
      child[l] = i;
      parent[j] = c;
      if (j < kNodes) parent[j + 1] = c;
      child[c] = j;
      c = l;
    }
    c = parent[c];
  } while (c != 0);
}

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

/*
 * Builds and updates the adaptive Huffman tree of the LZHUF decoder, and the fixed prefix code for
 * the high six bits of a match distance. The tree is held in three parallel arrays: a child value
 * of kNodes or more marks a leaf whose symbol is that value minus kNodes; any other value names
 * the first of two adjacent child nodes. Once the root's count reaches kRebuildCount, the tree is
 * rebuilt from halved leaf counts before the next update. The distance code and its 256-entry
 * lookup table are both computed at compile time.
 */
#include "data/lzhuf.h"

#include <cstring>

namespace data::lzhuf {


void InitHuffmanTree(HuffmanTree& tree) {
  uint16_t* freq = tree.nodeFreq;
  uint16_t* child = tree.nodeChild;
  uint16_t* parent = tree.nodeParent;
  for (uint16_t s = 0; s < kSymbols; ++s) {
    freq[s] = 1;
    // A leaf is marked by a value of kNodes or more, so symbol s is stored as s + kNodes.
    child[s] = static_cast<uint16_t>(s + kNodes);
    parent[s + kNodes] = s;
  }
  uint16_t i = 0;
  for (uint16_t j = kSymbols; j < kNodes; ++j, i = static_cast<uint16_t>(i + 2)) {
    freq[j] = static_cast<uint16_t>(freq[i] + freq[i + 1]);
    child[j] = i;
    parent[i] = parent[i + 1] = j;
  }
  // 0xFFFF lies above any real count and sits in the slot just past the last node.
  freq[kNodes] = 0xFFFF;
  parent[kRoot] = 0;
}

void RebuildHuffmanTree(HuffmanTree& tree) {
  uint16_t* freq = tree.nodeFreq;
  uint16_t* child = tree.nodeChild;
  uint16_t* parent = tree.nodeParent;

  // Leaves to the front, in node order, counts halved (rounded up).
  uint32_t j = 0;
  for (uint32_t i = 0; i < kNodes; ++i) {
    if (child[i] >= kNodes) {
      // Rounding up keeps every count at 1 or more, for example 5 becomes 3 and 1 stays 1.
      freq[j] = static_cast<uint16_t>((freq[i] + 1u) / 2u);
      child[j] = child[i];
      ++j;
    }
  }
  // Join pairs from the bottom; each new node goes after all nodes of equal count.
  uint32_t i = 0;
  for (j = kSymbols; j < kNodes; ++j, i += 2) {
    const uint16_t f = static_cast<uint16_t>(freq[i] + freq[i + 1]);
    // Scanning down from the end keeps counts in ascending order; a new node lands after any node
    // with an equal count.
    uint32_t k = j - 1;
    while (freq[k] > f) --k;
    ++k;
    const size_t moved = (j - k) * sizeof(uint16_t);
    std::memmove(&freq[k + 1], &freq[k], moved);
    std::memmove(&child[k + 1], &child[k], moved);
    freq[k] = f;
    child[k] = static_cast<uint16_t>(i);
  }
  // Parents are set only after all moves are done, because the memmoves shift nodes to new
  // positions.
  for (uint16_t n = 0; n < kNodes; ++n) {
    const uint16_t k = child[n];
    if (k >= kNodes) {
      parent[k] = n;
    } else {
      parent[k] = parent[k + 1] = n;
    }
  }
}

void UpdateHuffmanTree(HuffmanTree& tree, uint16_t symbol) {
  if (tree.nodeFreq[kRoot] == kRebuildCount) RebuildHuffmanTree(tree);
  UpdateFromLeaf(tree, tree.nodeParent[symbol + kNodes]);
}

namespace {

constexpr uint8_t CodeLengthOf(uint32_t u) {
  return u < 1 ? 3 : u < 4 ? 4 : u < 12 ? 5 : u < 24 ? 6 : u < 48 ? 7 : 8;
}

constexpr DistanceCode MakeDistanceCode() {
  DistanceCode table{};
  uint32_t code = 0;
  for (uint32_t u = 0; u < 64; ++u) {
    const uint8_t length = CodeLengthOf(u);
    // Canonical code: add one, then shift left when the length grows. For example, u=3 has code
    // 0100, and u=4 gets (4+1)<<1 = 01010.
    if (u > 0) code = (code + 1) << (length - CodeLengthOf(u - 1));
    table.code[u] = static_cast<uint8_t>(code);
    table.codeLength[u] = length;
  }
  return table;
}

constexpr DistanceDecodeTables MakeDecodeTables(const DistanceCode& codes) {
  DistanceDecodeTables tables{};
  for (uint32_t u = 0; u < 64; ++u) {
    const uint32_t spare = 8u - codes.codeLength[u];
    const uint32_t first = uint32_t{codes.code[u]} << spare;
    // Each code covers every byte that starts with it. The ranges 32+48+64+48+48+16 fill all 256
    // entries exactly once.
    for (uint32_t i = first; i < first + (1u << spare); ++i) {
      tables.distanceHigh[i] = static_cast<uint8_t>(u);
      tables.distanceCodeLength[i] = codes.codeLength[u];
    }
  }
  return tables;
}

constexpr DistanceCode kDistanceCode = MakeDistanceCode();
constexpr DistanceDecodeTables kDecodeTables = MakeDecodeTables(kDistanceCode);
static_assert(kDistanceCode.code[1] == 0b0010 && kDistanceCode.code[4] == 0b01010);
static_assert(kDistanceCode.code[63] == 0xFF);

}  // namespace

const DistanceCode& DistanceCodes() { return kDistanceCode; }
const DistanceDecodeTables& DistanceTables() { return kDecodeTables; }

}  // namespace data::lzhuf

/*
 * Packs bytes into the show's packed format. MatchFinder looks for earlier repeats in the text the
 * decoder rebuilds, and EncodeParse picks a literal or a match at each position, either greedily
 * or with a one-position lookahead. StreamWriter turns each choice into adaptive-code symbols and
 * distance bits through SymbolCoder and BitWriter. FramePacked then puts the signature in front
 * and a little-endian length at the end. One coder's tree changes with every symbol, so symbols
 * must go in exactly the order the decoder reads them.
 */
#include "pack/packer.h"

#include <algorithm>
#include <array>

#include "data/lzhuf.h"

namespace pack {

using namespace data::lzhuf;

namespace {

// Collects bits into bytes, first bit in the top position; between calls, acc_ holds bits_ pending
// bits, 0 to 7.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Put(uint32_t value, uint32_t count) {  // the low count bits, high first
    for (uint32_t i = count; i-- > 0;) {
      acc_ = static_cast<uint8_t>((acc_ << 1) | ((value >> i) & 1u));
      if (++bits_ == 8) {
        out_.push_back(acc_);
        acc_ = 0;
        bits_ = 0;
      }
    }
  }
  void Flush() {
    // Pads the last byte with zero bits: pending bits 101 become 10100000.
    if (bits_ > 0) out_.push_back(static_cast<uint8_t>(acc_ << (8 - bits_)));
    acc_ = 0;
    bits_ = 0;
  }

 private:
  std::vector<uint8_t>& out_;
  uint8_t acc_ = 0;
  uint32_t bits_ = 0;
};

// The adaptive code, driven exactly as the decoder drives it.
class SymbolCoder {
 public:
  SymbolCoder()
      : freq_(kFreqEntries), child_(kChildEntries), parent_(kParentEntries) {
    tree_ = {freq_.data(), child_.data(), parent_.data()};
    InitHuffmanTree(tree_);
  }
  void Encode(BitWriter& writer, uint16_t symbol) {
    // The path from the leaf up gives the code backwards.
    uint32_t depth = 0;
    // Climbs from the symbol's leaf to the root, recording at each node its offset from its
    // parent's child entry, which is the bit the decoder follows there.
    uint32_t node = parent_[symbol + kNodes];
    while (node != kRoot) {
      const uint32_t up = parent_[node];
      path_[depth++] = static_cast<uint8_t>(node - child_[up]);
      node = up;
    }
    while (depth > 0) writer.Put(path_[--depth], 1);
    // The tree adapts only after the code is written, as the decoder adapts after reading it;
    // swapping these steps would make the two trees differ.
    UpdateHuffmanTree(tree_, symbol);
  }

 private:
  std::vector<uint16_t> freq_, child_, parent_;
  HuffmanTree tree_{};
  std::array<uint8_t, kNodes> path_{};
};

void EncodeDistance(BitWriter& writer, uint32_t distance) {
  const DistanceCode& codes = DistanceCodes();
  // The upper bits go through the table's variable-length code and the low 6 bits go raw: distance
  // 200 gives u = 3, then 8 in six bits.
  const uint32_t u = distance >> 6;
  writer.Put(codes.code[u], codes.codeLength[u]);
  writer.Put(distance & 63u, 6);
}

// Hash chains over the text as the decoder sees it: the initial spaces of
// the window, then the input. Only spaces the decoder has set are reachable.
class MatchFinder {
 public:
  static constexpr uint32_t kHashBits = 15;

  MatchFinder(std::span<const uint8_t> input, uint32_t chainLimit)
      : chainLimit_(std::max<uint32_t>(chainLimit, 1)),
        head_(1u << kHashBits, kNone) {
    // Input byte k sits at text index kStartPosition + k, after the fill the decoder's window
    // starts with, so early matches can reach back into that fill.
    text_.assign(kStartPosition, kWindowFill);
    text_.insert(text_.end(), input.begin(), input.end());
    prev_.assign(text_.size(), kNone);
  }

  size_t size() const { return text_.size(); }

  // Adds every position before `upTo` to the chains.
  void InsertUpTo(size_t upTo) {
    // A hash reads three bytes, so the last two positions never join a chain; they are still
    // counted as inserted.
    const size_t limit = std::min(upTo, text_.size() >= 3 ? text_.size() - 2 : 0);
    for (; inserted_ < limit; ++inserted_) {
      const uint32_t h = Hash(inserted_);
      prev_[inserted_] = head_[h];
      head_[h] = static_cast<int32_t>(inserted_);
    }
    if (inserted_ < upTo) inserted_ = upTo;
  }

  struct Match {
    uint32_t length = 0;
    uint32_t back = 0;  // bytes back from the position, 1..4096
  };

  // The longest (then nearest) earlier match at position i.
  Match Find(size_t i) {
    Match best;
    // Near the end the match is capped by the bytes left: with 2 bytes left and kShortestMatch
    // above that, nothing is searched.
    const size_t maxLength = std::min<size_t>(kLongestMatch, text_.size() - i);
    if (maxLength < kShortestMatch) return best;
    InsertUpTo(i);
    const uint8_t* here = &text_[i];
    uint32_t tries = chainLimit_;
    for (int32_t j = head_[Hash(i)]; j != kNone && tries-- > 0; j = prev_[j]) {
      const size_t back = i - static_cast<size_t>(j);
      // Chains run from newer to older positions, so once one entry is out of the window, every
      // later entry is too.
      if (back > kWindowSize) break;
      const uint8_t* there = &text_[static_cast<size_t>(j)];
      // A candidate can only beat best if it also agrees at index best.length, so that byte is
      // tested before a full compare.
      if (there[best.length] != here[best.length] || there[0] != here[0]) continue;
      size_t n = 0;
      while (n < maxLength && there[n] == here[n]) ++n;
      if (n > best.length) {
        best = {static_cast<uint32_t>(n), static_cast<uint32_t>(back)};
        if (n == maxLength) break;
      }
    }
    if (best.length < kShortestMatch) best = {};
    return best;
  }

 private:
  static constexpr int32_t kNone = -1;
  uint32_t Hash(size_t i) const {
    const uint32_t v = uint32_t{text_[i]} << 16 | uint32_t{text_[i + 1]} << 8 | text_[i + 2];
    // Multiplicative hash keeping the top 15 bits of the product.
    return (v * 2654435761u) >> (32 - kHashBits);
  }

  uint32_t chainLimit_;
  std::vector<uint8_t> text_;
  std::vector<int32_t> head_;
  std::vector<int32_t> prev_;
  size_t inserted_ = 0;
};

}  // namespace

struct StreamWriter::State {
  std::vector<uint8_t> out;
  BitWriter writer{out};
  SymbolCoder coder;
};

StreamWriter::StreamWriter() : state_(std::make_unique<State>()) {}
StreamWriter::~StreamWriter() = default;

void StreamWriter::Literal(uint8_t byte) { state_->coder.Encode(state_->writer, byte); }

void StreamWriter::Match(uint32_t length, uint32_t distance) {
  state_->coder.Encode(state_->writer, MatchSymbol(length));
  EncodeDistance(state_->writer, distance);
}

std::vector<uint8_t> StreamWriter::Finish() {
  state_->writer.Flush();
  return state_->out;
}

std::vector<uint8_t> FramePacked(std::span<const uint8_t> stream, int32_t storedLength) {
  std::vector<uint8_t> out(std::begin(kSignature), std::end(kSignature));
  out.insert(out.end(), stream.begin(), stream.end());
  const auto length = static_cast<uint32_t>(storedLength);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(length >> shift));
  return out;
}

namespace {

std::vector<uint8_t> EncodeParse(std::span<const uint8_t> input, const PackOptions& options) {
  StreamWriter stream;
  MatchFinder finder(input, options.chainLimit);

  size_t i = kStartPosition;
  MatchFinder::Match match = finder.Find(i);
  while (i < finder.size()) {
    // Lazy step: if the match at i + 1 is longer, emit this byte as a literal and take that match
    // instead; this is pointless when the match already has the longest length.
    if (match.length >= kShortestMatch && options.lazy && match.length < kLongestMatch) {
      const MatchFinder::Match next = finder.Find(i + 1);
      if (next.length > match.length) {
        stream.Literal(input[i - kStartPosition]);
        ++i;
        match = next;
        continue;
      }
    }
    if (match.length >= kShortestMatch) {
      // Stored as back - 1, so distances 1 to 4096 are coded as 0 to 4095.
      stream.Match(match.length, match.back - 1);
      i += match.length;
    } else {
      stream.Literal(input[i - kStartPosition]);
      ++i;
    }
    match = i < finder.size() ? finder.Find(i) : MatchFinder::Match{};
  }
  return stream.Finish();
}

}  // namespace

std::vector<uint8_t> EncodeStream(std::span<const uint8_t> input, const PackOptions& options) {
  std::vector<uint8_t> greedy = EncodeParse(input, {.lazy = false, .chainLimit = options.chainLimit});
  if (!options.lazy) return greedy;
  // The lookahead usually wins, but not on every input: the adaptive code
  // can favour the greedy parse's symbols.
  std::vector<uint8_t> lazy = EncodeParse(input, options);
  // On a tie the lazy stream is kept.
  return lazy.size() <= greedy.size() ? lazy : greedy;
}

std::vector<uint8_t> PackFile(std::span<const uint8_t> input, const PackOptions& options) {
  // The cast relies on the caller; the tool's Pack refuses inputs over 0x7FFFFFFF bytes before it
  // gets here.
  return FramePacked(EncodeStream(input, options), static_cast<int32_t>(input.size()));
}

}  // namespace pack

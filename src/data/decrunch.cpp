#include "data/decrunch.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "data/lzhuf.h"
#include "pc/hardware.h"

namespace data {

using namespace lzhuf;

namespace {

constexpr uint16_t kMinCapacity = 256;
constexpr uint16_t kMaxCapacity = 65520;
constexpr uint16_t kDecrunchCapacity = 8192;

// Any DOS error on the files of an unpack ends the program.
void Check(uint16_t error) {
  if (error != 0) hw::RunError(error);
}

// One call of UnpackStream: the buffers, the window, the tree and the bit
// reader, all on the heap for the duration of the call.
class Unpacker {
 public:
  Unpacker(const ReadBlock& readBlock, const WriteBlock& writeBlock, uint16_t capacity)
      : readBlock_(readBlock), writeBlock_(writeBlock), capacity_(capacity) {
    in_ = hw::GetMem(capacity_);
    out_ = hw::GetMem(capacity_);
  }

  void ReleaseBuffers() {
    hw::FreeMem(out_, capacity_);
    hw::FreeMem(in_, capacity_);
  }

  bool SignatureMatches() {
    for (uint8_t expected : kSignature) {
      int b = NextInputByte();
      if (b < 0 || static_cast<uint8_t>(b) != expected) return false;
    }
    return true;
  }

  int64_t Decode(int32_t expectedLength) {
    window_ = hw::GetMem(kWindowSize);
    freq_ = hw::GetMem(kFreqEntries * 2);
    child_ = hw::GetMem(kChildEntries * 2);
    parent_ = hw::GetMem(kParentEntries * 2);
    HuffmanTree tree{reinterpret_cast<uint16_t*>(freq_), reinterpret_cast<uint16_t*>(child_),
                     reinterpret_cast<uint16_t*>(parent_)};
    InitHuffmanTree(tree);
    // Positions past the initial fill are spaces too, so a stream that reads
    // them before writing them still decodes the same every time.
    std::memset(window_, kWindowFill, kWindowSize);

    // The hot state lives in locals: byte stores through the window and the
    // output buffer would otherwise force the members to be reloaded.
    uint8_t* const window = window_;
    uint8_t* const out = out_;
    const uint16_t* const child = tree.nodeChild;
    const DistanceDecodeTables& tables = DistanceTables();
    const uint32_t capacity = capacity_;
    uint32_t fill = 0;
    uint32_t r = kStartPosition;
    int64_t produced = 0;
    BitReader bits;

    while (produced < expectedLength) {
      // DecodeSymbol: walk from the root, one bit per level.
      bits.Refill(*this);
      uint32_t node = kRoot;
      uint32_t c = child[kRoot];
      while (c < kNodes) {
        if (bits.count == 0) bits.Refill(*this);
        node = c + bits.NextBit();
        c = child[node];
      }
      const auto s = static_cast<uint16_t>(c - kNodes);
      // UpdateHuffmanTree, starting from the leaf the walk ended on.
      if (tree.nodeFreq[kRoot] == kRebuildCount) {
        RebuildHuffmanTree(tree);
        node = tree.nodeParent[s + kNodes];
      }
      UpdateFromLeaf(tree, static_cast<uint16_t>(node));

      if (s < 256) {
        if (fill == capacity) {
          if (!WriteOut(capacity_)) break;
          fill = 0;
        }
        out[fill++] = static_cast<uint8_t>(s);
        window[r] = static_cast<uint8_t>(s);
        r = (r + 1) & kWindowMask;
        ++produced;
        continue;
      }

      // DecodeDistance: eight bits look up the high part and its code length;
      // the code's remaining bits and the low six bits follow.
      bits.Refill(*this);
      uint32_t i = bits.NextByte();
      const uint32_t u = tables.distanceHigh[i];
      const uint32_t n = tables.distanceCodeLength[i] - 2u;
      i = (i << n) | bits.Take(n);
      const uint32_t d = u * 64 + (i & 63);

      uint32_t from = (r - d - 1) & kWindowMask;
      const uint32_t length = MatchLength(s);
      for (uint32_t k = 0; k < length; ++k) {
        if (fill == capacity) {
          if (!WriteOut(capacity_)) break;
          fill = 0;
        }
        const uint8_t b = window[from];
        out[fill++] = b;
        window[r] = b;
        from = (from + 1) & kWindowMask;
        r = (r + 1) & kWindowMask;
      }
      if (writeFailed_) break;
      produced += length;
    }

    // Every byte the reader took past the end was zero; those whose bits
    // were used are the ones the stream needed.
    const int64_t zeroBits = int64_t{8} * bytesPastEnd_ - bits.count;
    bytesReadAsZeros_ = zeroBits > 0 ? static_cast<uint64_t>((zeroBits + 7) / 8) : 0;

    hw::FreeMem(parent_, kParentEntries * 2);
    hw::FreeMem(child_, kChildEntries * 2);
    hw::FreeMem(freq_, kFreqEntries * 2);
    hw::FreeMem(window_, kWindowSize);
    if (!writeFailed_) WriteOut(static_cast<uint16_t>(fill));
    return produced;
  }

  bool writeFailed() const { return writeFailed_; }
  int64_t written() const { return written_; }
  uint64_t bytesReadAsZeros() const { return bytesReadAsZeros_; }

  // The next input byte, or -1 at the end of the input.
  int NextInputByte() {
    if (inPos_ == inEnd_) {
      if (!inputEnded_) {
        const uint16_t got = readBlock_(in_, capacity_);
        inputEnded_ = got == 0;
        inPos_ = 0;
        inEnd_ = std::min(got, capacity_);
      }
      if (inputEnded_) {
        ++bytesPastEnd_;
        return -1;
      }
    }
    return in_[inPos_++];
  }

 private:
  // The stream's bits, most significant first, held left-aligned in a
  // 64-bit word; bits past the end of the input are 0. It delivers the same
  // bits as a 16-bit buffer refilled a byte at a time, only in fewer steps.
  struct BitReader {
    uint64_t buffer = 0;
    uint32_t count = 0;

    void Refill(Unpacker& source) {
      while (count <= 56) {
        const int b = source.NextInputByte();
        buffer |= uint64_t{b < 0 ? 0u : static_cast<uint32_t>(b)} << (56 - count);
        count += 8;
      }
    }
    uint32_t NextBit() {
      const auto bit = static_cast<uint32_t>(buffer >> 63);
      buffer <<= 1;
      --count;
      return bit;
    }
    uint32_t NextByte() { return Take(8); }
    uint32_t Take(uint32_t n) {  // n <= 8, after a refill
      if (n == 0) return 0;
      const auto value = static_cast<uint32_t>(buffer >> (64 - n));
      buffer <<= n;
      count -= n;
      return value;
    }
  };

  // A write that takes fewer bytes than offered (a full disk) stops the
  // unpack: what follows could not reach the file anyway.
  bool WriteOut(uint16_t count) {
    const uint16_t done = std::min(writeBlock_(out_, count), count);
    written_ += done;
    if (done < count) writeFailed_ = true;
    return !writeFailed_;
  }

  const ReadBlock& readBlock_;
  const WriteBlock& writeBlock_;
  const uint16_t capacity_;
  uint8_t* in_ = nullptr;
  uint8_t* out_ = nullptr;
  uint16_t inPos_ = 0;
  uint16_t inEnd_ = 0;
  bool inputEnded_ = false;
  int64_t bytesPastEnd_ = 0;
  uint64_t bytesReadAsZeros_ = 0;
  int64_t written_ = 0;
  bool writeFailed_ = false;

  uint8_t* window_ = nullptr;
  uint8_t* freq_ = nullptr;
  uint8_t* child_ = nullptr;
  uint8_t* parent_ = nullptr;
};

int32_t ToResult(int64_t count) {
  // A count past the 32-bit range cannot be a stored length; -1 never matches one
  // that was decoded.
  return count > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(count);
}

}  // namespace

int32_t UnpackStream(int32_t expectedLength, const ReadBlock& readBlock,
                     const WriteBlock& writeBlock, uint16_t bufferCapacity, UnpackReport* report) {
  const uint16_t capacity = std::clamp(bufferCapacity, kMinCapacity, kMaxCapacity);
  Unpacker unpacker(readBlock, writeBlock, capacity);
  if (!unpacker.SignatureMatches()) {
    unpacker.ReleaseBuffers();
    if (report) report->signatureMatches = false;
    return 0;
  }
  const int64_t produced = unpacker.Decode(expectedLength);
  unpacker.ReleaseBuffers();
  if (report) {
    report->signatureMatches = true;
    report->produced = produced;
    report->writeFailed = unpacker.writeFailed();
    report->bytesReadAsZeros = unpacker.bytesReadAsZeros();
  }
  return ToResult(unpacker.writeFailed() ? unpacker.written() : produced);
}

bool DecrunchFile(std::string_view packedName, std::string_view workName, UnpackReport* report) {
  uint16_t packed = 0;
  if (hw::DosOpen(packedName, hw::Access::Read, packed) != 0) return false;
  uint16_t work = 0;
  if (hw::DosCreate(workName, work) != 0) {
    Check(hw::DosClose(packed));
    return false;
  }

  uint32_t size = 0;
  Check(hw::DosFileSize(packed, size));
  // A file too short for the length field counts as a bad signature.
  const bool hasLength = size >= 4;
  int32_t storedLength = 0;
  int32_t produced = 0;
  if (hasLength) {
    uint8_t field[4];
    uint16_t done = 0;
    Check(hw::DosSeek(packed, size - 4));
    Check(hw::DosRead(packed, field, 4, done));
    if (done != 4) hw::RunError(100);
    Check(hw::DosSeek(packed, 0));
    storedLength = static_cast<int32_t>(uint32_t{field[0]} | uint32_t{field[1]} << 8 |
                                        uint32_t{field[2]} << 16 | uint32_t{field[3]} << 24);

    const ReadBlock readBlock = [packed](uint8_t* buffer, uint16_t capacity) -> uint16_t {
      uint16_t got = 0;
      Check(hw::DosRead(packed, buffer, capacity, got));
      return got;
    };
    const WriteBlock writeBlock = [work](const uint8_t* buffer, uint16_t count) -> uint16_t {
      uint16_t put = 0;
      Check(hw::DosWrite(work, buffer, count, put));
      return put;
    };
    produced = UnpackStream(storedLength, readBlock, writeBlock, kDecrunchCapacity, report);
  }
  if (report) {
    report->hasLength = hasLength;
    report->storedLength = storedLength;
  }

  Check(hw::DosClose(packed));
  Check(hw::DosClose(work));
  if (!hasLength || produced != storedLength) Check(hw::DosDelete(workName));
  return true;
}

}  // namespace data

// Packed data files: signature, LZHUF bit stream, unpacked length.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace data {

// Reads up to capacity bytes into buffer; returns how many arrived (0 at the end).
using ReadBlock = std::function<uint16_t(uint8_t* buffer, uint16_t capacity)>;
// Writes count bytes; returns how many were written.
using WriteBlock = std::function<uint16_t(const uint8_t* buffer, uint16_t count)>;

// What one unpack found, for a caller that explains the outcome (the show
// does not ask).
struct UnpackReport {
  bool hasLength = false;          // the file holds a length field (DecrunchFile)
  int32_t storedLength = 0;        // its value
  bool signatureMatches = false;
  int64_t produced = 0;            // bytes decoded, a last match counted whole
  bool writeFailed = false;        // a write came up short (a full disk)
  // Bytes past the end of the input that the stream used, read as zeros
  // (the last one perhaps only in part); 0 for a stream that ends in time.
  uint64_t bytesReadAsZeros = 0;
};

// Unpacks packedName into workName in the current folder; true on success.
bool DecrunchFile(std::string_view packedName, std::string_view workName,
                  UnpackReport* report = nullptr);

// Decodes one packed stream (signature and bit stream) through the caller's
// block reader and writer, with in and out buffers of bufferCapacity bytes
// (clamped to 256..65520). Returns the bytes produced: 0 for a bad
// signature; fewer than expectedLength when a write came up short.
int32_t UnpackStream(int32_t expectedLength, const ReadBlock& readBlock,
                     const WriteBlock& writeBlock, uint16_t bufferCapacity,
                     UnpackReport* report = nullptr);

}  // namespace data

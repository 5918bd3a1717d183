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

// Unpacks packedName into workName in the current folder; true on success.
bool DecrunchFile(std::string_view packedName, std::string_view workName);

// Decodes one packed stream (signature and bit stream) through the caller's
// block reader and writer, with in and out buffers of bufferCapacity bytes
// (clamped to 256..65520). Returns the bytes produced: 0 for a bad
// signature; fewer than expectedLength when a write came up short.
int32_t UnpackStream(int32_t expectedLength, const ReadBlock& readBlock,
                     const WriteBlock& writeBlock, uint16_t bufferCapacity);

}  // namespace data

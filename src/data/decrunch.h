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

}  // namespace data

/*
 * Reads a module file step by step in the loader's order and returns a sentence for the first
 * check that fails, or "" when every check passes. The checks run in this order: the header's
 * length, the signature, each sample's length against the read buffer, and the highest pattern the
 * order table names. Then come the heap that pattern store and buffers need, and whether each
 * sample's data fits in the file. Helpers give other tracker formats their own name, quote the
 * signature bytes readably and word how many bytes are missing.
 */
#include "host/mod/module_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "music/module.h"

namespace host {

namespace {

namespace format = music::mod_format;

// True only when the file is long enough for the whole text at offset, so a short file is never
// compared past its end.
bool Has(std::span<const uint8_t> file, size_t offset, std::string_view text) {
  return file.size() >= offset + text.size() && std::memcmp(file.data() + offset, text.data(), text.size()) == 0;
}

// The four signature bytes as the user would see them in a hex viewer.
std::string Quoted(const uint8_t* bytes) {
  std::string out = "\"";
  for (int i = 0; i < format::kSignatureBytes; ++i) {
    // Printable ASCII is kept except the quote and backslash, which would blur the quoting; any
    // other byte becomes a four-character escape such as "\x1A", which fits hex[8] with its
    // terminator.
    if (bytes[i] >= 0x20 && bytes[i] < 0x7F && bytes[i] != '"' && bytes[i] != '\\') {
      out += static_cast<char>(bytes[i]);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", bytes[i]);
      out += hex;
    }
  }
  return out + "\"";
}

std::string SignatureReason(std::span<const uint8_t> file) {
  // Other tracker formats get their own name: a user may not know the difference.
  std::string other;
  // These names only change the wording; the module is refused either way.
  if (Has(file, 0, "Extended Module:")) other = "an XM module";
  else if (Has(file, 44, "SCRM")) other = "an S3M module";
  else if (Has(file, 0, "IMPM")) other = "an IT module";
  std::string known;
  // Every signature the player accepts, comma separated, so the user sees what was expected.
  for (const format::Signature& s : music::kModuleSignatures) {
    known += (known.empty() ? "" : ", ") + Quoted(reinterpret_cast<const uint8_t*>(s.text));
  }
  const std::string found = Quoted(file.data() + format::kSignatureOffset);
  if (!other.empty()) return other + ", not a 31-sample module (signature " + found + ")";
  return "not a 31-sample module (signature " + found + " at offset " + std::to_string(format::kSignatureOffset) +
         "; the player knows " + known + ")";
}

// Singular only for exactly one: 1 gives "(needs 1 more byte)", 300 gives "(needs 300 more
// bytes)".
std::string MoreBytes(uint64_t needed) {
  return "(needs " + std::to_string(needed) + " more byte" + (needed == 1 ? "" : "s") + ")";
}

}  // namespace

std::string ExplainModuleRefusal(std::span<const uint8_t> file, uint32_t heapBytes) {
  using namespace music;
  const uint64_t size = file.size();
  // Nothing else in the header can be read below this size, so this check comes first.
  if (size < format::kHeaderBytes) {
    return "the file is " + std::to_string(size) + " bytes long, too short for a 31-sample module (its header alone takes " +
           std::to_string(format::kHeaderBytes) + ")";
  }
  const uint8_t* header = file.data();
  const format::Signature* signature = nullptr;
  // No break: if several signatures matched, the last one would win. The match's channel count
  // sizes every pattern below.
  for (const format::Signature& s : kModuleSignatures) {
    if (std::memcmp(header + format::kSignatureOffset, s.text, format::kSignatureBytes) == 0) signature = &s;
  }
  if (!signature) return SignatureReason(file);

  // Indexed by sample number with slot 0 unused, so n matches the numbers the messages give.
  uint32_t length[format::kSamples + 1] = {};
  for (int n = 1; n <= format::kSamples; ++n) {
    length[n] = format::SampleLengthBytes(header, n);
    if (length[n] > kReadBufferBytes) {
      return "sample " + std::to_string(n) + " is " + std::to_string(length[n]) +
             " bytes long; the player takes samples of at most " + std::to_string(kReadBufferBytes) + " bytes";
    }
  }

  const uint8_t* order = header + format::kOrderOffset;
  // The highest entry over all kOrders entries counts, not only the songLength that are played;
  // max_element gives the first position holding that value, which the message names.
  const uint8_t* highest = std::max_element(order, order + format::kOrders);
  const std::string pointsAt = "the order table points at pattern " + std::to_string(*highest) +
                               " (order position " + std::to_string(highest - order) + ")";
  // 255 would mean 256 patterns, which the message says the player does not take.
  if (*highest == 255) return pointsAt + "; the player takes patterns 0 to 254";
  const uint32_t patterns = *highest + 1u;
  // For example a highest entry of 12 gives 13 patterns, so sample data starts at kHeaderBytes
  // plus 13 patterns; 64-bit so the product cannot wrap.
  const uint64_t sampleData = format::kHeaderBytes + uint64_t{patterns} * format::PatternBytes(signature->channels);
  if (size < sampleData) {
    return pointsAt + ", but the file ends inside the pattern data " + MoreBytes(sampleData - size);
  }

  // The loader holds a read buffer and a pattern buffer while it takes the pattern store.
  const uint64_t buffers = uint64_t{kReadBufferBytes} + kPatternBufferBytes;
  const uint64_t store = uint64_t{patterns} * signature->channels * kCellBytes * kRows;
  // The message reports the heap left after the two buffers, or 0 when the buffers alone exceed
  // it, so the unsigned subtraction never wraps.
  if (buffers + store > heapBytes) {
    return "its " + std::to_string(patterns) + " patterns of " + std::to_string(signature->channels) +
           " channels need " + std::to_string(store) + " bytes of pattern memory; the player has " +
           std::to_string(heapBytes > buffers ? heapBytes - buffers : 0) + " bytes";
  }

  // The first sample the file cannot hold, and how short the file is of all of them.
  uint64_t end = sampleData;
  // end is where all sample data would stop, so the shortfall covers every sample, not only the
  // first one cut off.
  for (int n = 1; n <= format::kSamples; ++n) end += length[n];
  uint64_t position = sampleData;
  for (int n = 1; n <= format::kSamples; ++n) {
    // Empty samples take no bytes and can never be the one reported.
    if (length[n] == 0) continue;
    if (position + length[n] > size) {
      // "before" when the sample's data would start at or past the end of the file, "inside" when
      // part of it is present.
      return std::string("the file ends ") + (position >= size ? "before" : "inside") + " sample " +
             std::to_string(n) + "'s data " + MoreBytes(end - size);
    }
    position += length[n];
  }
  return "";
}

}  // namespace host

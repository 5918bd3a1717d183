/*
 * Writes 16-bit PCM as a WAV stream through an OutputFile. The constructor writes the 44-byte
 * header at once, and each Write appends samples and counts frames. Complete then rewrites that
 * header at offset 0 with the real data size, but only when the file is seekable, and Commit
 * completes before handing over to the file's own Commit. After Complete, any further Write is
 * dropped.
 */
#include "host/outputs/wav_writer.h"

#include <bit>
#include <cstring>
#include <limits>
#include <vector>

namespace host {

namespace {

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

constexpr uint32_t kUnknownSize = 0xFFFFFFFF;

}  // namespace

WavWriter::WavWriter(OutputFile file, int rate, int channels)
    : file_(std::move(file)), rate_(rate), channels_(channels) {
  WriteHeader(file_.seekable() ? 0 : kUnknownSize, false);
}

void WavWriter::WriteHeader(uint32_t dataBytes, bool atStart) {
  uint8_t h[44];
  const uint32_t blockAlign = static_cast<uint32_t>(channels_) * 2;
  std::memcpy(h, "RIFF", 4);
  // The RIFF size counts everything after its own field: 44 header bytes minus 8, plus the data.
  // An unknown size stays unknown.
  Put32(h + 4, dataBytes == kUnknownSize ? kUnknownSize : 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, static_cast<uint32_t>(channels_));
  Put32(h + 24, static_cast<uint32_t>(rate_));
  // Bytes per second. For example, 44100 Hz stereo gives 44100 * 4 = 176400.
  Put32(h + 28, static_cast<uint32_t>(rate_) * blockAlign);
  Put16(h + 32, blockAlign);
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, dataBytes);
  if (atStart) {
    file_.WriteAt(0, h, sizeof h);
  } else {
    file_.Write(h, sizeof h);
  }
}

void WavWriter::Write(const int16_t* samples, size_t frames) {
  if (completed_ || frames == 0) return;
  const size_t count = frames * static_cast<size_t>(channels_);
  // On a little-endian host the samples in memory are already in the file's byte order. Otherwise
  // Put16 stores each one low byte first.
  if constexpr (std::endian::native == std::endian::little) {
    file_.Write(samples, count * sizeof(int16_t));
  } else {
    std::vector<uint8_t> bytes(count * 2);
    for (size_t i = 0; i < count; ++i) Put16(&bytes[i * 2], static_cast<uint16_t>(samples[i]));
    file_.Write(bytes.data(), bytes.size());
  }
  frames_ += frames;
}

void WavWriter::Complete() {
  if (!completed_ && file_.seekable()) {
    const uint64_t bytes = frames_ * static_cast<uint64_t>(channels_) * 2;
    // The cap keeps 36 + dataBytes in the RIFF field from wrapping past 2^32 - 1 when a long run
    // overflows 32 bits.
    constexpr uint64_t kLargest = std::numeric_limits<uint32_t>::max() - 36;
    WriteHeader(static_cast<uint32_t>(bytes > kLargest ? kLargest : bytes), true);
  }
  // This is set even for a pipe, so that later Write calls drop their samples.
  completed_ = true;
  file_.Complete();
}

void WavWriter::Commit() {
  Complete();
  file_.Commit();
}

}  // namespace host

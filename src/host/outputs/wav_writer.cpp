#include "host/outputs/wav_writer.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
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

}  // namespace

WavWriter::WavWriter(const std::filesystem::path& path, int rate, int channels)
    : path_(path), rate_(rate), channels_(channels) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_)
    throw std::runtime_error("cannot create WAV file " + path.string() + ": " +
                             std::strerror(errno));
  // A minute of music is 10 MB: large writes keep the system calls few.
  // (With no buffer of its own given, glibc keeps its 4 KiB one.)
  constexpr size_t kBufferBytes = 1 << 20;
  buffer_ = std::make_unique_for_overwrite<char[]>(kBufferBytes);
  std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferBytes);
  WriteHeader(0);
}

WavWriter::~WavWriter() {
  try {
    Close();
  } catch (...) {
  }
}

void WavWriter::WriteHeader(uint32_t dataBytes) {
  uint8_t h[44];
  const uint32_t blockAlign = static_cast<uint32_t>(channels_) * 2;
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, static_cast<uint32_t>(channels_));
  Put32(h + 24, static_cast<uint32_t>(rate_));
  Put32(h + 28, static_cast<uint32_t>(rate_) * blockAlign);
  Put16(h + 32, blockAlign);
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, dataBytes);
  std::fwrite(h, 1, sizeof h, file_);
}

void WavWriter::Write(const int16_t* samples, size_t frames) {
  if (!file_ || frames == 0) return;
  const size_t count = frames * static_cast<size_t>(channels_);
  if constexpr (std::endian::native == std::endian::little) {
    std::fwrite(samples, sizeof(int16_t), count, file_);
  } else {
    std::vector<uint8_t> bytes(count * 2);
    for (size_t i = 0; i < count; ++i) Put16(&bytes[i * 2], static_cast<uint16_t>(samples[i]));
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
  }
  frames_ += frames;
}

void WavWriter::Close() {
  if (!file_) return;
  const uint64_t bytes = frames_ * static_cast<uint64_t>(channels_) * 2;
  const uint32_t dataBytes = bytes > std::numeric_limits<uint32_t>::max() - 36
                                 ? std::numeric_limits<uint32_t>::max() - 36
                                 : static_cast<uint32_t>(bytes);
  bool failed = std::fseek(file_, 0, SEEK_SET) != 0;
  if (!failed) WriteHeader(dataBytes);
  failed = failed || std::ferror(file_) != 0;
  failed = (std::fclose(file_) != 0) || failed;
  file_ = nullptr;
  if (failed) throw std::runtime_error("error writing WAV file " + path_.string());
}

}  // namespace host

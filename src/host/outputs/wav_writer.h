// 16-bit PCM WAV files of the run's audio. The header is written with zero
// sizes first and completed on Close, so the file is the same bit for bit
// whenever the same samples go in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace host {

class WavWriter {
 public:
  // Throws std::runtime_error when the file cannot be created.
  WavWriter(const std::filesystem::path& path, int rate, int channels);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Interleaved samples, `frames` per channel.
  void Write(const int16_t* samples, size_t frames);
  // Completes the header and closes; throws when the data did not reach the file.
  void Close();
  uint64_t frames() const { return frames_; }

 private:
  void WriteHeader(uint32_t dataBytes);
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  // stdio's buffer, ours so that it has the size we ask for; it outlives file_.
  std::unique_ptr<char[]> buffer_;
  int rate_, channels_;
  uint64_t frames_ = 0;
};

}  // namespace host

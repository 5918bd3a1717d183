// 16-bit PCM WAV files of the run's audio. Into a file the header goes with
// zero sizes first and is completed at the end, so the file is the same bit
// for bit whenever the same samples go in. Into a pipe (or a device) the
// header says the sizes are unknown (0xFFFFFFFF), as sox and ffmpeg write
// and read a stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/outputs/output_file.h"

namespace host {

class WavWriter {
 public:
  WavWriter(OutputFile file, int rate, int channels);
  // A file not committed is dropped.
  ~WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Interleaved samples, `frames` per channel.
  void Write(const int16_t* samples, size_t frames);
  // Completes the header; throws when the data did not reach the file.
  void Complete();
  // Gives the file its name (completing it first); throws.
  void Commit();
  void Discard() noexcept { file_.Discard(); }
  // The first write error, empty when none.
  const std::string& error() const { return file_.error(); }
  uint64_t frames() const { return frames_; }

 private:
  void WriteHeader(uint32_t dataBytes, bool atStart);
  OutputFile file_;
  int rate_, channels_;
  uint64_t frames_ = 0;
  bool completed_ = false;
};

}  // namespace host

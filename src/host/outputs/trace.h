// The trace as JSON lines: one object per event, each with the emulated time
// "t", the displayed frames so far "frame" and the "event" with its fields.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "pc/sink.h"

namespace host {

// A JSON string literal (with its quotes). Bytes 80h..FFh are taken as
// Latin-1 code points, so any byte string gives valid JSON.
std::string JsonString(std::string_view text);

// One trace line, without the line end.
std::string TraceLine(const pc::TraceEvent& event);

class TraceWriter {
 public:
  // Throws std::runtime_error when the file cannot be created.
  explicit TraceWriter(const std::filesystem::path& path);
  ~TraceWriter();
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;

  void Write(const pc::TraceEvent& event);
  // Flushes and closes; throws when the data did not reach the file.
  void Close();

 private:
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
};

}  // namespace host

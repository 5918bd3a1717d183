// The trace as JSON lines: one object per event, each with the emulated time
// "t", the displayed frames so far "frame" and the "event" with its fields.
#pragma once

#include <string>
#include <string_view>

#include "host/outputs/output_file.h"
#include "host/run/json_string.h"
#include "pc/sink.h"

namespace host {

// One trace line, without the line end.
std::string TraceLine(const pc::TraceEvent& event);

class TraceWriter {
 public:
  explicit TraceWriter(OutputFile file) : file_(std::move(file)) {}

  void Write(const pc::TraceEvent& event);
  // Everything reached the file; throws otherwise.
  void Complete() { file_.Complete(); }
  // Gives the file its name (completing it first); throws.
  void Commit() { file_.Commit(); }
  void Discard() noexcept { file_.Discard(); }
  // The first write error, empty when none.
  const std::string& error() const { return file_.error(); }

 private:
  OutputFile file_;
};

}  // namespace host

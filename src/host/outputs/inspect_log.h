// --inspect and --inspect-events: the inspector's frames, one JSON object a
// line (only the --frame numbers when any are named), and every port access
// of the frames shown, one a line. A frame's lines are written when its
// retrace completes it. Both are OutputFiles: named only when the run
// completes.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "host/inspect/inspector.h"
#include "host/outputs/output_file.h"

namespace host {

class InspectLog : public InspectListener {
 public:
  // Either file may be left closed (not asked for).
  InspectLog(OutputFile frames, OutputFile events, std::set<uint64_t> onlyFrames)
      : frames_(std::move(frames)), events_(std::move(events)), onlyFrames_(std::move(onlyFrames)) {}
  InspectLog(const InspectLog&) = delete;
  InspectLog& operator=(const InspectLog&) = delete;

  void OnInspectedFrame(const InspectFrame& frame, const ModFile* module) override;

  // Everything reached the files; throws otherwise.
  void Complete();
  // Gives the files their names; throws.
  void Commit();
  void Discard() noexcept;
  // The first write error, empty when none.
  const std::string& error() const;

 private:
  OutputFile frames_, events_;
  std::set<uint64_t> onlyFrames_;
  std::string line_;
};

}  // namespace host

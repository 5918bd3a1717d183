/*
 * Routes each inspected frame to two optional JSON-lines files. The frame's own line is written
 * when its number was named, or for every frame when none were. Every port event of the frame gets
 * a line of its own. Complete and Commit act only on open files, and line_ is reused as the buffer
 * for every line.
 */
#include "host/outputs/inspect_log.h"

#include "host/inspect/inspect_json.h"

namespace host {

void InspectLog::OnInspectedFrame(const InspectFrame& frame, const ModFile* module) {
  if (frames_.isOpen() && (onlyFrames_.empty() || onlyFrames_.count(frame.number))) {
    line_ = FrameJson(frame, module);
    line_ += '\n';
    frames_.Write(line_);
  }
  if (events_.isOpen()) {
    for (const PortEvent& e : frame.events) {
      line_ = PortEventJson(e, frame);
      line_ += '\n';
      events_.Write(line_);
    }
  }
}

void InspectLog::Complete() {
  if (frames_.isOpen()) frames_.Complete();
  if (events_.isOpen()) events_.Complete();
}

void InspectLog::Commit() {
  if (frames_.isOpen()) frames_.Commit();
  if (events_.isOpen()) events_.Commit();
}

void InspectLog::Discard() noexcept {
  frames_.Discard();
  events_.Discard();
}

const std::string& InspectLog::error() const { return frames_.error().empty() ? events_.error() : frames_.error(); }

}  // namespace host

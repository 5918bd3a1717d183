#include "host/outputs/inspect_log.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "host/inspect/inspect_json.h"

namespace host {

InspectLog::InspectLog(const std::filesystem::path& frames, const std::filesystem::path& events,
                       std::set<uint64_t> onlyFrames)
    : onlyFrames_(std::move(onlyFrames)) {
  Open(frames_, frames);
  Open(events_, events);
}

InspectLog::~InspectLog() { Close(); }

void InspectLog::Open(File& file, const std::filesystem::path& path) {
  if (path.empty()) return;
  file.path = path;
  file.file = std::fopen(path.c_str(), "wb");
  if (!file.file) throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
  // Large writes: a whole run's events are some hundred megabytes.
  file.buffer.resize(1 << 20);
  std::setvbuf(file.file, file.buffer.data(), _IOFBF, file.buffer.size());
}

void InspectLog::WriteLine(File& file, const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), file.file);
  std::fputc('\n', file.file);
}

void InspectLog::OnInspectedFrame(const InspectFrame& frame, const ModFile* module) {
  if (frames_.file && (onlyFrames_.empty() || onlyFrames_.count(frame.number)))
    WriteLine(frames_, FrameJson(frame, module));
  if (events_.file)
    for (const PortEvent& e : frame.events) WriteLine(events_, PortEventJson(e, frame));
}

std::vector<std::string> InspectLog::Close() {
  std::vector<std::string> errors;
  for (File* f : {&frames_, &events_}) {
    if (!f->file) continue;
    const bool failed = std::ferror(f->file) != 0;
    const bool closeFailed = std::fclose(f->file) != 0;
    f->file = nullptr;
    if (failed || closeFailed) errors.push_back("cannot write " + f->path.string());
  }
  return errors;
}

}  // namespace host

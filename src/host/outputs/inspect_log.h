// --inspect and --inspect-events: the inspector's frames, one JSON object a
// line (only the --frame numbers when any are named), and every port access
// of the frames shown, one a line. A frame's lines are written when its
// retrace completes it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/inspect/inspector.h"

namespace host {

class InspectLog : public InspectListener {
 public:
  // Opens the files asked for (an empty path: none); throws
  // std::runtime_error with a message for the user.
  InspectLog(const std::filesystem::path& frames, const std::filesystem::path& events,
             std::set<uint64_t> onlyFrames);
  ~InspectLog() override;
  InspectLog(const InspectLog&) = delete;
  InspectLog& operator=(const InspectLog&) = delete;

  void OnInspectedFrame(const InspectFrame& frame, const ModFile* module) override;
  // Completes the files; the errors met, one line each.
  std::vector<std::string> Close();

 private:
  struct File {
    std::filesystem::path path;
    std::FILE* file = nullptr;
    std::vector<char> buffer;
  };
  static void Open(File& file, const std::filesystem::path& path);
  static void WriteLine(File& file, const std::string& line);
  File frames_, events_;
  std::set<uint64_t> onlyFrames_;
};

}  // namespace host

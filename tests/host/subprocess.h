// Runs the built vexor binary as a user would and collects what it did.
#pragma once

#include <filesystem>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace host_test {

struct ProcessResult {
  int exitCode = -1;    // -1 when it did not exit normally
  int signal = 0;       // the signal that ended it, if any
  std::string out, err;
};

struct ProcessOptions {
  std::filesystem::path workingDir;
  // Variables to set (a nullopt value removes the variable).
  std::map<std::string, std::optional<std::string>> env;
  double timeoutSeconds = 120;
  // Sends this signal once the standard output has shown `signalAfter`.
  int signalNumber = 0;
  std::string signalAfter;
  // How many times to send it, one millisecond apart (a second SIGTERM as
  // from GNU timeout or a double Ctrl+C).
  int signalCount = 1;
  // The largest file the program may write, in bytes (RLIMIT_FSIZE; 0: no
  // limit set): a disk that fills up.
  uint64_t fileSizeLimit = 0;
};

ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = {});

}  // namespace host_test

#include "host/run_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace host {

namespace {
// The live run directory, for the last resort below. A plain buffer: it must
// outlive every destructor that runs at exit.
char liveDirectory[4096];

// A library that ends the process with exit() (Xlib does when the display
// goes away) unwinds nothing; the run directory still goes.
void RemoveAtExit() {
  if (liveDirectory[0] == '\0') return;
  std::error_code ec;
  std::filesystem::remove_all(liveDirectory, ec);
  liveDirectory[0] = '\0';
}
}  // namespace

std::filesystem::path RunDirectory::DefaultBase() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::path("/tmp");
}

RunDirectory::RunDirectory() : RunDirectory(DefaultBase()) {}

RunDirectory::RunDirectory(const std::filesystem::path& base) {
  std::string pattern = (base / "vexor-run-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data()))
    throw std::runtime_error("cannot create a run directory in " + base.string() + ": " +
                             std::strerror(errno));
  path_ = buf.data();
  if (path_.string().size() < sizeof liveDirectory) {
    static const bool registered = std::atexit(RemoveAtExit) == 0;
    (void)registered;
    std::strcpy(liveDirectory, path_.c_str());
  }
}

RunDirectory::~RunDirectory() { Remove(); }

void RunDirectory::Remove() noexcept {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  if (path_ == liveDirectory) liveDirectory[0] = '\0';
  path_.clear();
}

}  // namespace host

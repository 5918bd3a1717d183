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
}

RunDirectory::~RunDirectory() { Remove(); }

void RunDirectory::Remove() noexcept {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  path_.clear();
}

}  // namespace host

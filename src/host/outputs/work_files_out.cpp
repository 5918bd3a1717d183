#include "host/outputs/work_files_out.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace host {

std::string SaveWorkFiles(const pc::WorkFiles& files, const std::filesystem::path& dir) {
  const std::string where = "cannot keep the working files in " + dir.string() + ": ";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return where + ec.message();
  for (const auto& [name, bytes] : files.Snapshot()) {
    // Names are bare 8.3 names (the DOS layer refuses anything else), so
    // they stay inside the folder.
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return where + name + ": " + std::strerror(errno);
  }
  return {};
}

}  // namespace host

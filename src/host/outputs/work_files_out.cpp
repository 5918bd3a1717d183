#include "host/outputs/work_files_out.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "pc/machine.h"

namespace host {

std::string SaveWorkFiles(const std::map<std::string, std::vector<uint8_t>>& files,
                          const std::filesystem::path& dir) {
  const std::string where = "cannot keep the working files in " + dir.string() + ": ";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return where + ec.message();
  for (const auto& [name, bytes] : files) {
    // Names are bare 8.3 names (the DOS layer refuses anything else), so
    // they stay inside the folder.
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return where + name + ": " + std::strerror(errno);
  }
  return {};
}

void WorkFilesKeeper::Attach(pc::Machine* machine) {
  if (machine) machine->dos().workFiles().KeepDeleted(true);
}

std::string WorkFilesKeeper::OnRunEnd(pc::Machine& machine) {
  files_ = machine.dos().workFiles().Snapshot();
  return {};
}

void WorkFilesKeeper::Save() const {
  const std::string error = SaveWorkFiles(files_, dir_);
  if (!error.empty()) throw std::runtime_error(error);
}

}  // namespace host

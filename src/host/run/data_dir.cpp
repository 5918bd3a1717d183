/*
 * Locates the folder holding the packed data files and reports which of them are missing.
 * ExecutableDir reads the /proc/self/exe link. DefaultDataDirs turns that folder into candidates,
 * and ChooseDataDir picks either the user's folder or the first candidate holding any packed file.
 * MissingPackedFiles then lists the absent files in table order, and MissingFilesWarning turns
 * that list into one line.
 */
#include "host/run/data_dir.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace host {

namespace fs = std::filesystem;

fs::path ExecutableDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // If the link cannot be read, the result is an empty path, and DefaultDataDirs then leaves out
  // both executable-based folders.
  return ec ? fs::path() : exe.parent_path();
}

namespace {

// A directory of that name, or a file that cannot be opened, counts as missing.
bool Readable(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  std::ifstream in(file, std::ios::binary);
  return in.good();
}

bool HasAnyPackedFile(const fs::path& dir) {
  for (const char* name : kPackedFiles)
    if (Readable(dir / name)) return true;
  return false;
}

}  // namespace

std::vector<fs::path> DefaultDataDirs(const fs::path& exeDir, const fs::path& installedFromExe,
                                      const fs::path& installDir) {
  std::vector<fs::path> dirs;
  // For example, /opt/v/bin with ../share/vexor normalises to /opt/v/share/vexor.
  if (!exeDir.empty()) dirs = {exeDir, (exeDir / installedFromExe).lexically_normal()};
  dirs.push_back(installDir);
  return dirs;
}

DataDirChoice ChooseDataDir(const std::optional<fs::path>& given, const std::vector<fs::path>& defaults) {
  DataDirChoice choice;
  if (given) {
    choice.dir = *given;
    // A given folder only has to open as a directory. It is chosen even when it holds no packed
    // file.
    DIR* d = opendir(given->c_str());
    if (!d) {
      choice.error = "cannot read the data folder " + given->string() + ": " + std::strerror(errno);
      return choice;
    }
    closedir(d);
    return choice;
  }
  for (const fs::path& dir : defaults) {
    if (HasAnyPackedFile(dir)) {
      choice.dir = dir;
      return choice;
    }
  }
  // When no candidate has any file, the first one is chosen so the warning can name it. An empty
  // list leaves dir empty.
  if (!defaults.empty()) choice.dir = defaults.front();
  return choice;
}

std::vector<std::string> MissingPackedFiles(const fs::path& dir) {
  std::vector<std::string> missing;
  for (const char* name : kPackedFiles)
    if (!Readable(dir / name)) missing.emplace_back(name);
  return missing;
}

std::string MissingFilesWarning(const fs::path& dir, const std::vector<std::string>& missing) {
  if (missing.empty()) return {};
  std::string line = "vexor: warning: packed data file";
  line += missing.size() == 1 ? " " : "s ";
  // For example, two missing files give "packed data files vexor1.lzw, vexor3.lzw are missing in
  // ... without them".
  for (size_t i = 0; i < missing.size(); ++i) line += (i ? ", " : "") + missing[i];
  line += missing.size() == 1 ? " is" : " are";
  line += " missing in " + dir.string() + "; the show goes on without ";
  line += missing.size() == 1 ? "it" : "them";
  return line;
}

}  // namespace host

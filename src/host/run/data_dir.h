// Where the shipped packed files are read from: --data, else the folder of
// the executable (a build tree), else the data folder of an installation
// found from the executable (bin/../share/vexor, wherever the tree was put),
// else the data folder of the configured installation prefix.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace host {

// The seven packed files the show unpacks at start-up.
inline constexpr std::array<const char*, 7> kPackedFiles = {
    "vexor.lzw",  "vexor1.lzw", "vexor2.lzw", "vexor3.lzw",
    "vexor4.lzw", "vexor5.lzw", "vexor6.lzw"};

// The folder the running executable is in (empty when it cannot be told).
std::filesystem::path ExecutableDir();

struct DataDirChoice {
  std::filesystem::path dir;
  std::string error;  // set when a folder given by the user cannot be read
};

// The default folders in the order they are tried, for an executable in
// exeDir: exeDir, exeDir / installedFromExe, installDir.
std::vector<std::filesystem::path> DefaultDataDirs(const std::filesystem::path& exeDir,
                                                   const std::filesystem::path& installedFromExe,
                                                   const std::filesystem::path& installDir);

// given: --data; else the first default folder with any packed file, or the
// first one when none has any (the warning then names it).
DataDirChoice ChooseDataDir(const std::optional<std::filesystem::path>& given,
                            const std::vector<std::filesystem::path>& defaults);

// The packed files that are missing or unreadable in dir, in table order.
std::vector<std::string> MissingPackedFiles(const std::filesystem::path& dir);

// The one warning line for them (empty when none is missing).
std::string MissingFilesWarning(const std::filesystem::path& dir,
                                const std::vector<std::string>& missing);

}  // namespace host

// Where the shipped packed files are read from: --data, else the folder of
// the executable (a build tree), else the installed data folder.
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

// given: --data; exeDir and installDir: the two defaults, in that order.
DataDirChoice ChooseDataDir(const std::optional<std::filesystem::path>& given,
                            const std::filesystem::path& exeDir,
                            const std::filesystem::path& installDir);

// The packed files that are missing or unreadable in dir, in table order.
std::vector<std::string> MissingPackedFiles(const std::filesystem::path& dir);

// The one warning line for them (empty when none is missing).
std::string MissingFilesWarning(const std::filesystem::path& dir,
                                const std::vector<std::string>& missing);

}  // namespace host

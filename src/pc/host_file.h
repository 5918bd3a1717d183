// Whole files from the host's disk, read in a few large reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace pc {

enum class HostFileRead { kRead, kCannotOpen, kCannotRead };

// Reads the whole file into bytes; on failure errno says why.
HostFileRead ReadHostFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes);

}  // namespace pc

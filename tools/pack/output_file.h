// A tool's output file that appears whole under its name or not at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace pack {

// Writes bytes as path: into an unnamed file in the same folder (O_TMPFILE)
// that gets its name only when complete, or where the file system has no
// unnamed files, into a hidden temporary name that is renamed at the end.
// A failure leaves no file, and an earlier file of that name as it was.
// Returns the reason it failed (strerror's words), empty on success.
std::string WriteWholeFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace pack

// --keep-work: the emulated PC keeps its working files in memory; a user who
// wants to look at them gets a copy written into a folder of their choice.
#pragma once

#include <filesystem>
#include <string>

#include "pc/work_files.h"

namespace host {

// Writes every file of the store (see WorkFiles::Snapshot) into `dir`,
// creating the folder when needed. Only files of those names are written
// over; nothing else in the folder is touched. Returns an error message, or
// an empty string on success.
std::string SaveWorkFiles(const pc::WorkFiles& files, const std::filesystem::path& dir);

}  // namespace host

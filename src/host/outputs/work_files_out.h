// --keep-work: the emulated PC keeps its working files in memory; a user who
// wants to look at them gets a copy written into a folder of their choice.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/run/run_watcher.h"
#include "pc/work_files.h"

namespace host {

// Writes every file of the store (see WorkFiles::Snapshot) into `dir`,
// creating the folder when needed. Only files of those names are written
// over; nothing else in the folder is touched. Returns an error message, or
// an empty string on success.
std::string SaveWorkFiles(const std::map<std::string, std::vector<uint8_t>>& files,
                          const std::filesystem::path& dir);

// Follows a run for --keep-work: the machine's store keeps the last contents
// of the files the show deletes, the run's end takes a copy, Save writes it.
class WorkFilesKeeper : public RunWatcher {
 public:
  explicit WorkFilesKeeper(std::filesystem::path dir) : dir_(std::move(dir)) {}
  void Attach(pc::Machine* machine) override;
  std::string OnRunEnd(pc::Machine& machine) override;
  // Writes the copy; throws std::runtime_error with a message for the user.
  void Save() const;

 private:
  std::filesystem::path dir_;
  std::map<std::string, std::vector<uint8_t>> files_;
};

}  // namespace host

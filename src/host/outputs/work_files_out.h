// --keep-work: the emulated PC keeps its working files in memory; a user who
// wants to look at them gets a copy written into a folder of their choice
// at the end of a run that completed.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/outputs/output_file.h"
#include "host/run/run_watcher.h"
#include "pc/work_files.h"

namespace host {

// Follows a run for --keep-work: the machine's store keeps the last contents
// of the files the show deletes, the run's end takes a copy, and the copy is
// written when the run's outputs are completed.
class WorkFilesOut : public RunWatcher {
 public:
  // Checks, touching nothing, that the folder is there or can be made (its
  // last component only) and takes new files; throws std::runtime_error.
  explicit WorkFilesOut(std::filesystem::path dir);
  ~WorkFilesOut() override { Discard(); }
  WorkFilesOut(const WorkFilesOut&) = delete;
  WorkFilesOut& operator=(const WorkFilesOut&) = delete;

  void Attach(pc::Machine* machine) override;
  // Takes the files at the end of the run (see WorkFiles::Snapshot).
  std::string OnRunEnd(pc::Machine& machine) override;
  // Writes every file whole, still unnamed, into the folder (made now when
  // missing); throws.
  void Complete();
  // Names them. Only files of those names are written over; nothing else in
  // the folder is touched. Throws.
  void Commit();
  // Drops them, and the folder when it was made for them.
  void Discard() noexcept;

 private:
  std::filesystem::path dir_;
  std::map<std::string, pc::WorkFiles::Bytes> files_;
  std::vector<OutputFile> written_;
  bool madeDir_ = false;
};

}  // namespace host

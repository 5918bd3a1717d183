/*
 * Copies the emulated PC's working files into a folder on the host. Attach makes the machine's
 * store keep deleted files, OnRunEnd snapshots the store into files_, Complete writes each file
 * unnamed, and Commit names them. Complete must follow OnRunEnd and come before Commit. Discard,
 * which the destructor also calls, drops whatever is still unnamed.
 */
#include "host/outputs/work_files_out.h"

#include <stdexcept>
#include <system_error>

#include "pc/machine.h"

namespace host {

namespace {

std::runtime_error CannotKeep(const std::filesystem::path& dir, const std::exception& e) {
  return std::runtime_error("cannot keep the working files in " + dir.string() + ": " + e.what());
}

}  // namespace

WorkFilesOut::WorkFilesOut(std::filesystem::path dir) : dir_(std::move(dir)) {
  try {
    CheckFolderWritable(dir_);
  } catch (const std::exception& e) {
    throw CannotKeep(dir_, e);
  }
}

void WorkFilesOut::Complete() {
  try {
    // Once an earlier call has marked the folder as made here, it stays marked, so Discard can
    // still remove it.
    madeDir_ = MakeLastFolder(dir_) || madeDir_;
    // Files from an earlier Complete are dropped before the new copies are written.
    written_.clear();
    for (const auto& [name, bytes] : files_) {
      // Names are bare 8.3 names (the DOS layer refuses anything else), so
      // they stay inside the folder.
      OutputFile file = OutputFile::Open(dir_ / name);
      file.Write(bytes.data(), bytes.size());
      file.Complete();
      written_.push_back(std::move(file));
    }
  } catch (const std::exception& e) {
    // Drops the files written so far, and the folder if it was made here, before the error is
    // thrown.
    Discard();
    throw CannotKeep(dir_, e);
  }
}

void WorkFilesOut::Commit() {
  try {
    for (OutputFile& file : written_) file.Commit();
  } catch (const std::exception& e) {
    throw CannotKeep(dir_, e);
  }
  written_.clear();
  // Cleared so that the destructor's Discard leaves the committed files and their folder in place.
  madeDir_ = false;
}

void WorkFilesOut::Discard() noexcept {
  written_.clear();
  if (madeDir_) {
    std::error_code ec;
    // The error is ignored, so a folder that still holds anything is simply left.
    std::filesystem::remove(dir_, ec);  // only while empty
    madeDir_ = false;
  }
}

void WorkFilesOut::Attach(pc::Machine* machine) {
  if (machine) machine->dos().workFiles().KeepDeleted(true);
}

std::string WorkFilesOut::OnRunEnd(pc::Machine& machine) {
  files_ = machine.dos().workFiles().Snapshot();
  return {};
}

}  // namespace host

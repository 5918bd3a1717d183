// The working files of the DOS layer: the files the program creates, writes,
// reads back and deletes in its current folder. They live in the emulated
// PC's memory like everything else it owns, so no way out of a run (a signal,
// a kill, a power cut) can leave them behind on the host. The store has a
// size budget like a small disk; writes past it come up short.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pc {

class WorkFiles {
 public:
  using Bytes = std::vector<uint8_t>;
  // Shared with the open handles, so a file deleted while open keeps its
  // contents for those handles (they are no longer on the "disk").
  using Contents = std::shared_ptr<Bytes>;

  static constexpr uint64_t kDefaultBudget = 4u << 20;

  explicit WorkFiles(uint64_t budget = kDefaultBudget) : budget_(budget) {}

  // The file of this (normalised) name, or null.
  Contents Find(const std::string& name) const;
  // Creates the file, or empties it when it exists.
  Contents Create(const std::string& name);
  // False when there was no such file.
  bool Remove(const std::string& name);

  // The names of the files there now, in order.
  std::vector<std::string> Names() const;

  // Bytes held by the named files, and how many more the budget allows.
  uint64_t used() const;
  uint64_t budget() const { return budget_; }
  uint64_t free() const;
  void SetBudget(uint64_t bytes) { budget_ = bytes; }

  // Grows or overwrites `file` so that it holds `count` bytes of `data` at
  // `position` (a gap up to it is zero filled). Returns how many bytes fit
  // in the budget: fewer than asked on a full disk, never more.
  size_t WriteAt(const Contents& file, uint32_t position, const uint8_t* data, size_t count);

  // With keeping on, a deleted file's last contents are remembered, so a
  // user who asks for the working files gets them even after the program
  // has cleaned up. Kept files do not count against the budget.
  void KeepDeleted(bool keep) { keepDeleted_ = keep; }
  // Every file by name: the live ones, and with keeping on the deleted ones
  // that were not created again.
  std::map<std::string, Bytes> Snapshot() const;

 private:
  bool IsLive(const Contents& file) const;

  std::map<std::string, Contents> files_;
  std::map<std::string, Bytes> deleted_;
  uint64_t budget_;
  bool keepDeleted_ = false;
};

}  // namespace pc

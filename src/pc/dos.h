// DOS file services for the program's bare 8.3 names in its "current
// folder", which has two halves: the shipped files, read only from a host
// folder (the packed data files), and the working files the program writes,
// kept in memory (WorkFiles). Opening looks at the working files first;
// creating and deleting happen only there, so the shipped files are never
// changed and nothing the program writes ever reaches the host's disk. Names
// that are not a bare 8.3 name are refused as DOS refuses a path that does
// not exist.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pc/work_files.h"

namespace pc {

class Dos {
 public:
  // DOS error codes.
  static constexpr uint16_t kFileNotFound = 2;
  static constexpr uint16_t kPathNotFound = 3;
  static constexpr uint16_t kTooManyOpenFiles = 4;
  static constexpr uint16_t kAccessDenied = 5;
  static constexpr uint16_t kInvalidHandle = 6;
  static constexpr uint16_t kInvalidAccess = 12;
  static constexpr uint16_t kWriteFault = 29;
  static constexpr uint16_t kReadFault = 30;
  static constexpr int kMaxHandles = 15;  // FILES= less the five standard ones

  // An empty data folder means no shipped files at all.
  explicit Dos(std::filesystem::path dataDir, uint64_t workBudget = WorkFiles::kDefaultBudget);

  // access: 0 read, 1 write, 2 read/write.
  uint16_t Open(std::string_view name, uint8_t access, uint16_t& handle);
  uint16_t Create(std::string_view name, uint16_t& handle);
  uint16_t Read(uint16_t handle, void* buffer, uint16_t count, uint16_t& done);
  uint16_t Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done);
  uint16_t Seek(uint16_t handle, uint32_t position);
  uint16_t Tell(uint16_t handle, uint32_t& position);
  uint16_t FileSize(uint16_t handle, uint32_t& size);
  uint16_t Close(uint16_t handle);
  uint16_t Delete(std::string_view name);

  // A bare 8.3 name: 1..8 name characters, optionally a dot and 1..3 more,
  // no path separators, no device or wildcard characters.
  static bool IsPlainName(std::string_view name);
  static std::string Normalise(std::string_view name);  // lower case

  WorkFiles& workFiles() { return work_; }
  const WorkFiles& workFiles() const { return work_; }
  size_t openFiles() const;
  // Leaves exactly this many bytes of room on the "disk" (tests of a full disk).
  void SetDiskSpace(uint64_t bytes) { work_.SetBudget(work_.used() + bytes); }

 private:
  struct OpenFile {
    WorkFiles::Contents data;  // null when the handle is free
    uint32_t position = 0;
    bool canRead = false;
    bool canWrite = false;
  };
  OpenFile* Lookup(uint16_t handle);
  // A free handle slot, or null when all are taken.
  OpenFile* FreeSlot();
  uint16_t HandleOf(const OpenFile* slot) const;
  // The whole shipped file of this normalised name, or null when missing.
  WorkFiles::Contents ReadShipped(const std::string& name, uint16_t& error) const;

  std::filesystem::path dataDir_;
  WorkFiles work_;
  std::vector<OpenFile> files_;
};

}  // namespace pc

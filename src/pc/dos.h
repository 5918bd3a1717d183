// DOS file services for the show's bare 8.3 names in its "current folder",
// which is two host folders: the shipped data folder (read only: the packed
// files) and a private run folder (the working files the show writes).
// Opening looks in the run folder first; creating and deleting happen only
// there, so the shipped files are never changed. Names that are not a bare
// 8.3 name are refused as DOS would refuse a path that does not exist.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

class Dos {
 public:
  // DOS error codes.
  static constexpr uint16_t kFileNotFound = 2;
  static constexpr uint16_t kPathNotFound = 3;
  static constexpr uint16_t kTooManyOpenFiles = 4;
  static constexpr uint16_t kAccessDenied = 5;
  static constexpr uint16_t kInvalidHandle = 6;
  static constexpr uint16_t kWriteFault = 29;
  static constexpr uint16_t kReadFault = 30;
  static constexpr int kMaxHandles = 15;  // FILES= less the five standard ones

  Dos(std::filesystem::path dataDir, std::filesystem::path runDir);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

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

  const std::filesystem::path& runDir() const { return runDir_; }
  size_t openFiles() const;
  // Limits how many bytes writes may still put on the "disk" (tests of a full disk).
  void SetDiskSpace(uint64_t bytes) { diskSpace_ = bytes; }

 private:
  struct OpenFile {
    std::FILE* file = nullptr;
    bool canRead = false;
    bool canWrite = false;
  };
  OpenFile* Lookup(uint16_t handle);
  std::filesystem::path dataDir_;
  std::filesystem::path runDir_;
  std::vector<OpenFile> files_;
  uint64_t diskSpace_ = UINT64_MAX;
};

}  // namespace pc

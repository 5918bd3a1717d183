/*
 * Reads a whole host file into a byte vector. The buffer starts at the file's current size plus
 * one spare byte. A file that has not grown therefore ends in a single short read. A file that
 * grows meanwhile doubles the buffer until a read comes up short.
 */
#include "pc/host_file.h"

#include <cstdio>
#include <memory>

#include <sys/stat.h>

namespace pc {

HostFileRead ReadHostFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  const std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
  if (!file) return HostFileRead::kCannotOpen;
  // The size it has now, and on to the end whatever it turns out to be.
  struct stat info {};
  const size_t expected = fstat(fileno(file.get()), &info) == 0 && info.st_size > 0
                              ? static_cast<size_t>(info.st_size)
                              : 0;
  bytes.resize(expected + 1);
  size_t size = 0;
  for (;;) {
    size += std::fread(bytes.data() + size, 1, bytes.size() - size, file.get());
    // A short read means end of file or an error, and the ferror check below tells which.
    if (size < bytes.size()) break;
    bytes.resize(2 * bytes.size());
  }
  bytes.resize(size);
  return std::ferror(file.get()) ? HostFileRead::kCannotRead : HostFileRead::kRead;
}

}  // namespace pc

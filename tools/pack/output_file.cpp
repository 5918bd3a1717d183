#include "pack/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace fs = std::filesystem;

namespace pack {

namespace {

std::string Reason(int error) { return std::strerror(error); }

// Writes everything and flushes it to the disk, so that the name never
// points at a file a power cut could leave short. 0 or errno.
int WriteAndSync(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    done += static_cast<size_t>(n);
  }
  return fsync(fd) == 0 ? 0 : errno;
}

// A name beside the target for a file that is not finished yet.
fs::path TemporaryName(const fs::path& path, unsigned attempt) {
  return path.parent_path() / ("." + path.filename().string() + "." + std::to_string(getpid()) + "." +
                               std::to_string(attempt) + ".tmp");
}

// The unnamed file gets a temporary name, then takes the target's in one
// step (link alone cannot replace an existing file).
int NameUnnamedFile(int fd, const fs::path& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const fs::path temp = TemporaryName(path, attempt);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
      const int error = errno;
      unlink(temp.c_str());
      return error;
    }
    return 0;
  }
  return EEXIST;
}

int WriteThroughTemporaryName(const fs::path& path, std::span<const uint8_t> bytes) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const fs::path temp = TemporaryName(path, attempt);
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return errno;
    int error = WriteAndSync(fd, bytes);
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) unlink(temp.c_str());
    return error;
  }
  return EEXIST;
}

}  // namespace

std::string WriteWholeFile(const fs::path& target, std::span<const uint8_t> bytes) {
  const fs::path path = target.has_parent_path() ? target : fs::path(".") / target;
  if (!path.has_filename()) return Reason(EISDIR);
  // Mode 0666 less the umask, as for any file a program creates.
  const int fd = open(path.parent_path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    // File systems without unnamed files say so in one of these ways.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
      const int error = WriteThroughTemporaryName(path, bytes);
      return error == 0 ? std::string() : Reason(error);
    }
    return Reason(errno);
  }
  int error = WriteAndSync(fd, bytes);
  if (error == 0) error = NameUnnamedFile(fd, path);
  close(fd);
  return error == 0 ? std::string() : Reason(error);
}

}  // namespace pack

#include "host/outputs/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "host/run/signals.h"

namespace host {

namespace fs = std::filesystem;

namespace {

std::atomic<bool> unnamedFiles{true};
std::atomic<unsigned> temporaries{0};

// The path as the user knows it.
std::string Shown(const fs::path& path) { return path == "-" ? "standard output" : path.string(); }

std::runtime_error CannotWrite(const fs::path& path, const std::string& why) {
  return std::runtime_error("cannot write " + Shown(path) + ": " + why);
}

std::string Errno() { return std::strerror(errno); }

fs::path FolderOf(const fs::path& path) {
  const fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// A hidden name beside `target` that no one else uses.
fs::path TemporaryName(const fs::path& target) {
  return FolderOf(target) / ("." + target.filename().string() + ".vexor-" + std::to_string(getpid()) + "-" +
                             std::to_string(temporaries.fetch_add(1)) + ".part");
}

// The folder must be there: an output never makes one (the frames' folder
// aside, see MakeLastFolder).
void CheckFolder(const fs::path& file) {
  const fs::path dir = FolderOf(file);
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) {
    if (errno == ENOENT) throw CannotWrite(file, "there is no folder " + dir.string());
    throw CannotWrite(file, Errno());
  }
  if (!S_ISDIR(st.st_mode)) throw CannotWrite(file, dir.string() + " is not a folder");
}

// Standard output, which the first taker keeps: from then on what the
// program prints there goes to standard error instead.
int TakeStandardOutput() {
  static int taken = -1;
  if (taken < 0) {
    std::fflush(stdout);
    taken = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (taken < 0) return -1;
    dup2(STDERR_FILENO, STDOUT_FILENO);
  }
  return fcntl(taken, F_DUPFD_CLOEXEC, 3);
}

// Paths that name a file the process already has open: that file itself.
int AlreadyOpen(const std::string& path) {
  if (path == "-" || path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const size_t length = std::strlen(prefix);
    if (path.compare(0, length, prefix) != 0) continue;
    const std::string number = path.substr(length);
    if (number.empty() || number.size() > 6 || number.find_first_not_of("0123456789") != std::string::npos)
      return -1;
    return std::stoi(number);
  }
  return -1;
}

// Whether the kernel can name an unnamed file (linkat through /proc).
bool CanLinkUnnamed() {
  static const bool can = access("/proc/self/fd", X_OK) == 0;
  return can;
}

}  // namespace

void OutputFile::UseUnnamedFiles(bool use) { unnamedFiles = use; }

int OutputFile::OpenInFolder() {
  const fs::path dir = FolderOf(target_);
#ifdef O_TMPFILE
  if (unnamedFiles && CanLinkUnnamed()) {
    fd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    // File systems without unnamed files say so in several ways.
    if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  }
#endif
  for (int attempt = 0; fd_ < 0; ++attempt) {
    temporary_ = TemporaryName(target_).string();
    fd_ = ::open(temporary_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ < 0 && (errno != EEXIST || attempt > 100)) {
      const int error = errno;
      temporary_.clear();
      return error;
    }
  }
  if (!temporary_.empty()) forcedExitTicket_ = SignalGuard::RemoveOnForcedExit(temporary_.c_str());
  seekable_ = true;
  return 0;
}

OutputFile OutputFile::Open(const fs::path& path, size_t bufferBytes) {
  OutputFile file;
  file.path_ = path;
  file.target_ = path;
  file.bufferBytes_ = bufferBytes;
  const std::string name = path.string();
  if (name.empty()) throw std::runtime_error("cannot write a file without a name");

  if (const int open = AlreadyOpen(name); open >= 0) {
    file.fd_ = open == STDOUT_FILENO ? TakeStandardOutput() : fcntl(open, F_DUPFD_CLOEXEC, 3);
    if (file.fd_ < 0) throw CannotWrite(path, Errno());
    file.direct_ = true;
  } else {
    struct stat st {};
    if (stat(name.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) throw CannotWrite(path, "it is a folder");
      if (!S_ISREG(st.st_mode) || name.rfind("/dev/", 0) == 0 || name.rfind("/proc/", 0) == 0) {
        // A pipe or a device: no stand-in can take its place. (A FIFO waits
        // here for its reader, as for any writer.)
        file.fd_ = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (file.fd_ < 0) throw CannotWrite(path, Errno());
        file.direct_ = true;
      } else {
        // A link to a file replaces the file it names, not the link.
        std::error_code ec;
        if (fs::is_symlink(path, ec)) {
          const fs::path real = fs::canonical(path, ec);
          if (!ec) file.target_ = real;
        }
        if (access(file.target_.c_str(), W_OK) != 0) throw CannotWrite(path, Errno());
      }
    } else if (errno != ENOENT && errno != ENOTDIR) {
      throw CannotWrite(path, Errno());
    } else {
      CheckFolder(path);
    }
  }

  if (!file.direct_) {
    if (const int error = file.OpenInFolder()) throw CannotWrite(path, std::strerror(error));
  } else {
    struct stat st {};
    // (pwrite on a file opened for appending appends: no going back there.)
    file.seekable_ = fstat(file.fd_, &st) == 0 && S_ISREG(st.st_mode) &&
                     (fcntl(file.fd_, F_GETFL) & O_APPEND) == 0;
    if (file.seekable_) {
      const off_t at = lseek(file.fd_, 0, SEEK_CUR);
      file.start_ = at > 0 ? static_cast<uint64_t>(at) : 0;
    }
  }
  file.buffer_.reserve(bufferBytes);
  return file;
}

OutputFile OutputFile::OpenNew(const fs::path& name) {
  OutputFile file;
  file.path_ = name;
  file.target_ = name;
  file.bufferBytes_ = 1 << 16;
  CheckFolder(name);
  if (const int error = file.OpenInFolder()) throw CannotWrite(name, std::strerror(error));
  return file;
}

OutputFile::~OutputFile() { Discard(); }

OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this == &other) return *this;
  Discard();
  path_ = std::move(other.path_);
  target_ = std::move(other.target_);
  temporary_ = std::move(other.temporary_);
  forcedExitTicket_ = other.forcedExitTicket_;
  fd_ = other.fd_;
  direct_ = other.direct_;
  seekable_ = other.seekable_;
  start_ = other.start_;
  buffer_ = std::move(other.buffer_);
  bufferBytes_ = other.bufferBytes_;
  error_ = std::move(other.error_);
  other.temporary_.clear();
  other.forcedExitTicket_ = -1;
  other.fd_ = -1;
  return *this;
}

void OutputFile::Fail(const std::string& why) {
  if (error_.empty()) error_ = why;
}

void OutputFile::WriteOut(const uint8_t* data, size_t bytes) {
  while (bytes > 0 && error_.empty()) {
    // A pipe takes at most PIPE_BUF bytes without blocking once it polls
    // writable; waiting in poll lets a signal end the run even when the
    // reader has stopped reading.
    size_t chunk = bytes;
    if (!seekable_) {
      pollfd p{fd_, POLLOUT, 0};
      const int ready = poll(&p, 1, 100);
      if (SignalGuard::Pending()) {
        Fail(CannotWrite(path_, "interrupted").what());
        return;
      }
      if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
      if (chunk > PIPE_BUF) chunk = PIPE_BUF;
    }
    const ssize_t n = ::write(fd_, data, chunk);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      Fail(CannotWrite(path_, Errno()).what());
      return;
    }
    data += n;
    bytes -= static_cast<size_t>(n);
  }
}

void OutputFile::Write(const void* data, size_t bytes) {
  if (fd_ < 0 || !error_.empty()) return;
  const auto* p = static_cast<const uint8_t*>(data);
  if (buffer_.size() + bytes > bufferBytes_) {
    Flush();
    if (bytes >= bufferBytes_) {
      WriteOut(p, bytes);
      return;
    }
  }
  buffer_.insert(buffer_.end(), p, p + bytes);
}

bool OutputFile::Flush() {
  if (fd_ >= 0 && !buffer_.empty()) WriteOut(buffer_.data(), buffer_.size());
  buffer_.clear();
  return error_.empty();
}

void OutputFile::WriteAt(uint64_t offset, const void* data, size_t bytes) {
  if (fd_ < 0 || !seekable_ || !Flush()) return;
  const auto* p = static_cast<const uint8_t*>(data);
  off_t at = static_cast<off_t>(start_ + offset);
  while (bytes > 0) {
    const ssize_t n = pwrite(fd_, p, bytes, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(CannotWrite(path_, Errno()).what());
      return;
    }
    p += n;
    at += n;
    bytes -= static_cast<size_t>(n);
  }
}

void OutputFile::Complete() {
  if (fd_ < 0) throw CannotWrite(path_, "not open");
  if (!Flush()) throw std::runtime_error(error_);
}

void OutputFile::Commit() {
  try {
    Complete();
    if (!direct_ && !temporary_.empty()) {
      if (rename(temporary_.c_str(), target_.c_str()) != 0) throw CannotWrite(path_, Errno());
      SignalGuard::ForgetForcedExitFile(forcedExitTicket_);
      forcedExitTicket_ = -1;
      temporary_.clear();
    } else if (!direct_) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd_);
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        if (errno != EEXIST) throw CannotWrite(path_, Errno());
        // A name cannot be linked over: link under a hidden name, then
        // replace the earlier file in one step.
        std::string hidden;
        for (int attempt = 0;; ++attempt) {
          hidden = TemporaryName(target_).string();
          if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
          if (errno != EEXIST || attempt > 100) throw CannotWrite(path_, Errno());
        }
        const int ticket = SignalGuard::RemoveOnForcedExit(hidden.c_str());
        const bool renamed = rename(hidden.c_str(), target_.c_str()) == 0;
        const std::string why = renamed ? std::string() : Errno();
        if (!renamed) unlink(hidden.c_str());
        SignalGuard::ForgetForcedExitFile(ticket);
        if (!renamed) throw CannotWrite(path_, why);
      }
    }
  } catch (...) {
    Discard();
    throw;
  }
  Close();
}

bool OutputFile::CommitNew(const fs::path& path) {
  Complete();
  if (direct_) throw CannotWrite(path, "not a file that can be named");
  if (!temporary_.empty()) {
    // link() refuses an existing name, unlike rename().
    if (link(temporary_.c_str(), path.c_str()) != 0) {
      if (errno == EEXIST) return false;
      throw CannotWrite(path, Errno());
    }
    Discard();  // removes the stand-in's name; the file keeps its new one
    return true;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    if (errno == EEXIST) return false;
    throw CannotWrite(path, Errno());
  }
  Close();
  return true;
}

void OutputFile::Close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
}

void OutputFile::Discard() noexcept {
  Close();
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    temporary_.clear();
  }
  SignalGuard::ForgetForcedExitFile(forcedExitTicket_);
  forcedExitTicket_ = -1;
}

bool MakeLastFolder(const fs::path& dir) {
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) throw std::runtime_error(dir.string() + " is not a folder");
    return false;
  }
  if (mkdir(dir.c_str(), 0777) == 0) return true;
  if (errno == ENOENT) throw std::runtime_error("there is no folder " + FolderOf(dir.has_filename() ? dir : dir.parent_path()).string());
  throw std::runtime_error(Errno());
}

void CheckFolderWritable(const fs::path& dir) {
  struct stat st {};
  fs::path where = dir;
  if (stat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT) throw std::runtime_error(Errno());
    // To be made: its parent must be there and take new entries.
    where = FolderOf(dir.has_filename() ? dir : dir.parent_path());
    if (stat(where.c_str(), &st) != 0)
      throw std::runtime_error(errno == ENOENT ? "there is no folder " + where.string() : Errno());
  }
  if (!S_ISDIR(st.st_mode)) throw std::runtime_error(where.string() + " is not a folder");
  // An unnamed file there proves the folder takes files, and leaves nothing.
  OutputFile probe;
  probe.path_ = dir;
  probe.target_ = where / ".vexor-probe";
  if (const int error = probe.OpenInFolder()) throw std::runtime_error(std::strerror(error));
}

}  // namespace host

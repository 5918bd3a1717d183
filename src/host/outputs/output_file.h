// Every file a run writes goes through here, so that none is ever seen half
// written. The file is made without a name in its destination's folder
// (O_TMPFILE), written, and given its name by Commit, which replaces an
// earlier file of that name in one step. Until then nothing on the disk has
// changed: a refused, failed or interrupted run, SIGKILL included, leaves
// the earlier file as it was and no other behind.
//
// Where the file system cannot make unnamed files, a hidden name in the same
// folder stands in (".NAME.vexor-PID-N.part"), removed on every way out but
// SIGKILL (a second signal, SIGHUP and SIGQUIT included, see signals.h).
//
// A destination that is no regular file (a pipe, a FIFO, a terminal,
// /dev/null, /dev/stdout...) cannot be replaced: it is written directly as
// the run goes. "-" is standard output; whoever takes it has it alone, and
// what the program prints there from then on goes to standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class OutputFile {
 public:
  OutputFile() = default;
  // Opens a file that takes `path`'s name at Commit; touches nothing on the
  // disk. Throws std::runtime_error("cannot write PATH: why") when it could
  // never be written there: a missing folder, no permission, a folder of
  // that name. bufferBytes: the size of the writes to the system.
  static OutputFile Open(const std::filesystem::path& path, size_t bufferBytes = 1 << 16);
  // A file for CommitNew in `name`'s folder, whatever is there already.
  static OutputFile OpenNew(const std::filesystem::path& name);
  ~OutputFile();  // drops a file not committed
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  const std::filesystem::path& path() const { return path_; }
  // True when the file is written straight to its destination (a pipe or a
  // device) instead of being named at Commit.
  bool direct() const { return direct_; }
  // True when WriteAt can go back (a regular file).
  bool seekable() const { return seekable_; }
  // The descriptor, for a program that writes the file itself (ffmpeg
  // through /proc/self/fd/N). Flush first when mixing with Write.
  int fd() const { return fd_; }

  // Buffered; the first error is kept and reported by Complete.
  void Write(const void* data, size_t bytes);
  void Write(std::string_view text) { Write(text.data(), text.size()); }
  // Overwrites bytes already written (counted from the file's start); for a
  // header completed at the end. Regular files only.
  void WriteAt(uint64_t offset, const void* data, size_t bytes);
  // Sends the buffer on; false when something failed.
  bool Flush();
  // The first error met, empty when none.
  const std::string& error() const { return error_; }
  // Notes a failure found by someone else (ffmpeg's), keeping the first.
  void Fail(const std::string& why);

  // Everything written is in the file; throws with the first error.
  void Complete();
  // Completes and gives the file its name, replacing an earlier one; throws
  // (and drops the file) when it cannot. For a direct file: completes.
  void Commit();
  // Like Commit, but never over an existing file: false when the name is
  // taken (the file stays open for another try).
  bool CommitNew(const std::filesystem::path& path);
  // Drops the file: nothing of it stays. (A direct file is just closed.)
  void Discard() noexcept;

  // Tests: whether unnamed files are used where the file system has them
  // (true), or the hidden names always.
  static void UseUnnamedFiles(bool use);

 private:
  friend void CheckFolderWritable(const std::filesystem::path& dir);
  // Makes the file that takes target_'s name at Commit; 0 or the errno.
  int OpenInFolder();
  void WriteOut(const uint8_t* data, size_t bytes);
  void Close() noexcept;

  std::filesystem::path path_;  // as the user gave it, for messages
  std::filesystem::path target_;  // where the name goes (a link followed)
  std::string temporary_;       // the hidden stand-in's name, when one is used
  int forcedExitTicket_ = -1;
  int fd_ = -1;
  bool direct_ = false;
  bool seekable_ = false;
  uint64_t start_ = 0;  // a direct file's offset at opening
  std::vector<uint8_t> buffer_;
  size_t bufferBytes_ = 0;
  std::string error_;
};

// Makes `dir` when missing; only its last component may be missing. Throws
// std::runtime_error naming it otherwise. Returns whether it was made.
bool MakeLastFolder(const std::filesystem::path& dir);

// Checks that files can be made in `dir` (or, when it is missing, that it
// can be made as the last component): throws std::runtime_error otherwise.
// Touches nothing.
void CheckFolderWritable(const std::filesystem::path& dir);

}  // namespace host

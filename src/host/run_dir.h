// The private folder the show writes its working files into. It is made with
// mkdtemp under $TMPDIR (or /tmp) and removed with everything in it when the
// owner goes, on every way out of a run.
#pragma once

#include <filesystem>

namespace host {

class RunDirectory {
 public:
  // Throws std::runtime_error naming the place when it cannot be made.
  RunDirectory();
  explicit RunDirectory(const std::filesystem::path& base);
  ~RunDirectory();
  RunDirectory(const RunDirectory&) = delete;
  RunDirectory& operator=(const RunDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Removes the folder now (also done by the destructor).
  void Remove() noexcept;

  // $TMPDIR when it is set and not empty, else /tmp.
  static std::filesystem::path DefaultBase();

 private:
  std::filesystem::path path_;
};

}  // namespace host

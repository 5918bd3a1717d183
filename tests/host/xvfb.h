// A private X server (Xvfb) for tests of the window, started on a free
// display number and stopped again by its process id.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace host_test {

class Xvfb {
 public:
  // Starts Xvfb when it is installed; ok() tells whether it runs.
  Xvfb(int width = 1024, int height = 768);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool ok() const { return pid_ > 0 && !display_.empty(); }
  const std::string& display() const { return display_; }  // ":N"
  // Grabs the whole screen, without the pointer, into a PNG with ffmpeg's
  // X11 capture.
  bool Screenshot(const std::filesystem::path& png) const;

 private:
  pid_t pid_ = -1;
  int width_, height_;
  std::string display_;
};

}  // namespace host_test

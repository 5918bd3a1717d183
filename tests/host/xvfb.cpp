/*
 * Starts an Xvfb child in the constructor and learns its display number through a pipe duplicated
 * onto the child's fd 3. The destructor stops and reaps the child by its pid. Screenshot then
 * captures that display with ffmpeg at the stored size. If Xvfb is missing, the pipe or spawn
 * fails, or no number arrives, display_ stays empty.
 */
#include "host/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "host/subprocess.h"

extern char** environ;

namespace host_test {

Xvfb::Xvfb(int width, int height) : width_(width), height_(height) {
  if (access("/usr/bin/Xvfb", X_OK) != 0) return;
  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of the child; only the dup2 copy on fd 3 survives exec.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::vector<std::string> args = {"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", screen,
                                   "-nolisten", "tcp", "-noreset"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Closing the parent's write end lets read report EOF if Xvfb exits without writing.
  close(fds[1]);
  if (error != 0) {
    pid_ = -1;
    close(fds[0]);
    return;
  }
  // Xvfb writes its display number when it is ready for clients.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // Each byte may take up to 10 s; a timeout, EOF or newline ends the loop, so "99\n" becomes
  // ":99".
  while (poll(&p, 1, 10000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

Xvfb::~Xvfb() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  // Reaping the child keeps it from lingering as a zombie.
  waitpid(pid_, &status, 0);
}

bool Xvfb::Screenshot(const std::filesystem::path& png) const {
  const auto r = RunProcess("/usr/bin/ffmpeg",
                            {"-hide_banner", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                             std::to_string(width_) + "x" + std::to_string(height_), "-i", display_,
                             "-frames:v", "1", png.string()},
                            {});
  return r.exitCode == 0;
}

}  // namespace host_test

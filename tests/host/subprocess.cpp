/*
 * Starts a program through posix_spawn and collects everything it does. The child's environment is
 * the current one with `options.env` applied on top. Its standard output and error go into two
 * close-on-exec pipes, and it can be given a working folder and a file size limit. The parent
 * reads both pipes until they close or the deadline passes, killing the child at the deadline. It
 * can send a chosen signal once the output shows `signalAfter`. Last, it reaps the child for its
 * exit code or terminating signal.
 */
#include "host/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace host_test {

ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  // Entries without '=' are skipped, and the sorted map lets a later override replace an inherited
  // variable by name.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // A nullopt value erases the variable, so setting DISPLAY to nullopt removes it from the child's
  // environment.
  for (const auto& [name, value] : options.env) {
    if (value) env[name] = *value;
    else env.erase(name);
  }
  std::vector<std::string> envStrings;
  for (const auto& [name, value] : env) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp;
  // envp points into envStrings, so those strings must outlive posix_spawn; the trailing nullptr
  // ends the list.
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);

  // argv[0] is the program path itself, followed by the caller's arguments.
  std::vector<std::string> argStrings{program.string()};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int outPipe[2], errPipe[2];
  // Close-on-exec keeps the pipe ends out of the child; the dup2 copies on 1 and 2 do not carry
  // the flag, so only those survive exec.
  if (pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC)) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  if (!options.workingDir.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.workingDir.c_str());
  pid_t pid = -1;
  // The child inherits the limit; ours is put back at once.
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  // Zero leaves the limit untouched.
  if (options.fileSizeLimit) {
    rlimit limited = previous;
    limited.rlim_cur = options.fileSizeLimit;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  if (options.fileSizeLimit) setrlimit(RLIMIT_FSIZE, &previous);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write ends so that reads return 0 once every writer in the child has
  // closed.
  close(outPipe[1]);
  close(errPipe[1]);
  if (error) {
    close(outPipe[0]);
    close(errPipe[0]);
    throw std::runtime_error(std::string("spawn: ") + std::strerror(error));
  }

  ProcessResult result;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int64_t>(options.timeoutSeconds * 1000));
  bool signalled = false;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
    // Polling times out every 200 ms so the deadline is checked even when the child is silent; a
    // failed poll, such as one interrupted by a signal, is retried.
    if (poll(fds, 2, 200) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP is also read, so that a hung-up pipe yields its 0-byte read and leaves the loop.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
        continue;
      }
      (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
    }
    // The signal goes out at most once, on the first pass where the gathered standard output
    // contains `signalAfter`.
    if (options.signalNumber && !signalled && !options.signalAfter.empty() &&
        result.out.find(options.signalAfter) != std::string::npos) {
      for (int i = 0; i < options.signalCount; ++i) {
        // With signalCount 2 this sends, waits 1 ms, then sends again.
        if (i > 0) usleep(1000);
        kill(pid, options.signalNumber);
      }
      signalled = true;
    }
  }
  for (auto& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  int status = 0;
  // This blocks until the child ends; after a signal death, exitCode stays -1.
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace host_test

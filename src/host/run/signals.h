// SIGINT and SIGTERM end a run cleanly: the handler only notes the signal;
// the front end sees it at the next retrace and unwinds the show, and the
// outputs of the unfinished run are dropped as on any other way out (a
// file being written to a pipe gives up at once, see outputs/output_file.h).
// A second signal while the first is still pending ends the process at once;
// so do SIGHUP and SIGQUIT while a run goes on. Ending at once, the process
// first kills ffmpeg and removes the hidden stand-ins of output files (used
// only where the file system has no unnamed files).
#pragma once

#include <sys/types.h>

namespace host {

class SignalGuard {
 public:
  SignalGuard();   // installs the handlers
  ~SignalGuard();  // puts the previous ones back
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  // The signal number caught, 0 when none.
  static int Pending();

  // A child to kill, with its process group, should a signal end the
  // process at once (a pid below 1 forgets it). One at a time.
  static void KillOnForcedExit(pid_t child);
  // A file to remove should a signal end the process at once. Returns a
  // ticket for ForgetForcedExitFile, -1 when too many are noted already.
  static int RemoveOnForcedExit(const char* path);
  static void ForgetForcedExitFile(int ticket);
};

}  // namespace host

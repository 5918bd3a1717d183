// SIGINT and SIGTERM end a run cleanly: the handler only notes the signal;
// the front end sees it at the next retrace and unwinds the show, so the
// output files are finished as on any other way out. A second signal while
// the first is still pending ends the process at once; so do SIGHUP and
// SIGQUIT. The working files live in memory, so no way out leaves litter.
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

  // A child to kill and a file of its to remove should a second signal end
  // the process at once (a pid below 1 forgets them). One at a time.
  static void KillOnForcedExit(pid_t child, const char* file);
};

}  // namespace host

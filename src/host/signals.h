// SIGINT and SIGTERM end a run cleanly: the handler only notes the signal;
// the front end sees it at the next retrace and unwinds the show, so the
// output files are finished as on any other way out. A second signal while
// the first is still pending ends the process at once; so do SIGHUP and
// SIGQUIT. The working files live in memory, so no way out leaves litter.
#pragma once

namespace host {

class SignalGuard {
 public:
  SignalGuard();   // installs the handlers
  ~SignalGuard();  // puts the previous ones back
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  // The signal number caught, 0 when none.
  static int Pending();
};

}  // namespace host

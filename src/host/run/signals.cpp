#include "host/run/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace host {

namespace {

volatile std::sig_atomic_t pendingSignal = 0;
struct sigaction previousInt, previousTerm;

// Read by the handler: plain storage that needs no locking there.
std::atomic<pid_t> forcedExitChild{0};
char forcedExitFile[4096];

void OnSignal(int number) {
  if (pendingSignal != 0) {
    // Asked twice: stop waiting for the show, and take a child's partial
    // output along.
    if (const pid_t child = forcedExitChild.load(); child > 0) {
      kill(child, SIGKILL);
      if (forcedExitFile[0] != 0) unlink(forcedExitFile);
    }
    signal(number, SIG_DFL);
    raise(number);
    return;
  }
  pendingSignal = number;
}

}  // namespace

SignalGuard::SignalGuard() {
  pendingSignal = 0;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &previousInt);
  sigaction(SIGTERM, &action, &previousTerm);
}

SignalGuard::~SignalGuard() {
  sigaction(SIGINT, &previousInt, nullptr);
  sigaction(SIGTERM, &previousTerm, nullptr);
}

int SignalGuard::Pending() { return pendingSignal; }

void SignalGuard::KillOnForcedExit(pid_t child, const char* file) {
  // The handler looks at the file only while a child is set.
  forcedExitChild.store(0);
  if (child <= 0) return;
  forcedExitFile[0] = 0;
  if (file && std::strlen(file) < sizeof forcedExitFile) std::strcpy(forcedExitFile, file);
  forcedExitChild.store(child);
}

}  // namespace host

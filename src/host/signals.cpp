/*
 * Notes SIGINT or SIGTERM in a flag that Pending returns. A second signal before the next guard
 * clears the flag restores the default action and raises it again, which ends the process.
 */
#include "host/signals.h"

#include <signal.h>

#include <csignal>

namespace host {

namespace {

volatile std::sig_atomic_t pendingSignal = 0;
struct sigaction previousInt, previousTerm;

void OnSignal(int number) {
  if (pendingSignal != 0) {
    // Asked twice: stop waiting for the show.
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
  // Interrupted system calls restart rather than fail with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &previousInt);
  sigaction(SIGTERM, &action, &previousTerm);
}

SignalGuard::~SignalGuard() {
  sigaction(SIGINT, &previousInt, nullptr);
  sigaction(SIGTERM, &previousTerm, nullptr);
}

int SignalGuard::Pending() { return pendingSignal; }

}  // namespace host

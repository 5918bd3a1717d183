/*
 * Installs one handler for SIGINT, SIGTERM, SIGHUP and SIGQUIT that either records the signal for
 * the run to poll through Pending, or ends the process at once. Before ending, it kills a
 * registered child's process group and unlinks registered files. Those files sit in fixed slots
 * whose atomic state the handler reads without locks. The destructor restores the handlers saved
 * at construction.
 */
#include "host/run/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <iterator>

namespace host {

namespace {

// 0 means no signal caught: the handler writes it, Pending reads it, and the constructor resets
// it.
volatile std::sig_atomic_t pendingSignal = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previous[std::size(kSignals)];

// Read by the handler: plain storage that needs no locking there.
std::atomic<pid_t> forcedExitChild{0};
constexpr int kFiles = 64;
// A slot goes from free to claimed while RemoveOnForcedExit copies the path, then to noted. The
// handler unlinks only noted slots, so it never reads a half-copied path.
constexpr int kFree = 0, kClaimed = 1, kNoted = 2;
std::atomic<int> fileState[kFiles];
char filePath[kFiles][4096];

[[noreturn]] void EndNow(int number) {
  // The negative pid sends SIGKILL to the whole process group whose id is the child's.
  if (const pid_t child = forcedExitChild.load(); child > 0) kill(-child, SIGKILL);
  for (int i = 0; i < kFiles; ++i)
    if (fileState[i].load() == kNoted) unlink(filePath[i]);
  // Ended by the signal itself, as the caller expects to see.
  signal(number, SIG_DFL);
  // The signal stays blocked while its own handler runs, so it is unblocked after the default
  // action is restored. Raising it then ends the process by that signal; _exit with 128 plus the
  // number runs only if raise returns.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(number);
  _exit(128 + number);
}

void OnSignal(int number) {
  // Asked twice, or hung up on: stop waiting for the show.
  if (pendingSignal != 0 || number == SIGHUP || number == SIGQUIT) EndNow(number);
  pendingSignal = number;
}

}  // namespace

SignalGuard::SignalGuard() {
  pendingSignal = 0;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART resumes interrupted system calls instead of failing them with EINTR.
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &previous[i]);
}

SignalGuard::~SignalGuard() {
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous[i], nullptr);
}

int SignalGuard::Pending() { return pendingSignal; }

void SignalGuard::KillOnForcedExit(pid_t child) { forcedExitChild.store(child > 0 ? child : 0); }

int SignalGuard::RemoveOnForcedExit(const char* path) {
  // A null path is refused, and so is a path that with its terminator would not fit the 4096-byte
  // slot.
  if (!path || std::strlen(path) >= sizeof filePath[0]) return -1;
  for (int i = 0; i < kFiles; ++i) {
    int expected = kFree;
    // The compare-exchange claims a free slot atomically, so two callers never get the same one.
    if (!fileState[i].compare_exchange_strong(expected, kClaimed)) continue;
    std::strcpy(filePath[i], path);
    fileState[i].store(kNoted);
    return i;
  }
  return -1;
}

void SignalGuard::ForgetForcedExitFile(int ticket) {
  // Out-of-range tickets, including the -1 that RemoveOnForcedExit returns on failure, are
  // ignored.
  if (ticket >= 0 && ticket < kFiles) fileState[ticket].store(kFree);
}

}  // namespace host

/*
 * Shows a headless run's progress on standard error. Present records each picture's emulated
 * seconds and rewrites one carriage-return line, and EndProgress ends that line.
 */
#include "host/headless/headless.h"

#include <cstdio>

namespace host {

HeadlessFrontEnd::HeadlessFrontEnd(RunOutputs& outputs) : FrontEnd(outputs) {}

HeadlessFrontEnd::~HeadlessFrontEnd() { EndProgress(); }

void HeadlessFrontEnd::Present(const Picture& picture) {
  seconds_ = RunSeconds(picture.seconds());
  // Prints only on every 16th picture, after the first wall-clock second, and at least 250 ms
  // after the last line.
  if (picture.number() % 16 != 0) return;
  const auto now = Clock::now();
  if (now - start_ < std::chrono::seconds(1)) return;
  if (shown_ && now - lastShown_ < std::chrono::milliseconds(250)) return;
  lastShown_ = now;
  shown_ = true;
  const double wall = std::chrono::duration<double>(now - start_).count();
  std::fprintf(stderr, "\rvexor: %6.1f s of about %.0f s emulated (%.1fx real time) ", seconds_,
               expected_, picture.seconds() / wall);
  std::fflush(stderr);
}

void HeadlessFrontEnd::EndProgress() {
  if (!shown_) return;
  // The 25 padding spaces cover what is left of the longer progress line.
  std::fprintf(stderr, "\rvexor: %6.1f s emulated in %.1f s%25s\n", seconds_,
               std::chrono::duration<double>(Clock::now() - start_).count(), "");
  shown_ = false;
}

}  // namespace host

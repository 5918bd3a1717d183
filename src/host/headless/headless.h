// The headless front end: runs in emulated time as fast as the machine
// allows and shows a progress line on standard error for longer runs.
#pragma once

#include <chrono>

#include "host/run/front_end.h"

namespace host {

// About how long the whole programme lasts, for the progress line.
inline constexpr double kExpectedSeconds = 133.0;

class HeadlessFrontEnd : public FrontEnd {
 public:
  explicit HeadlessFrontEnd(RunOutputs& outputs);
  ~HeadlessFrontEnd() override;
  // How long the run will about last, for the progress line (a module's
  // length, or the span asked for).
  void SetExpectedSeconds(double seconds) { expected_ = seconds; }
  // Ends the progress line (also done by the destructor).
  void EndProgress();

 protected:
  void Present(const Picture& picture) override;

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastShown_{};
  bool shown_ = false;
  double seconds_ = 0;
  double expected_ = kExpectedSeconds;
};

}  // namespace host

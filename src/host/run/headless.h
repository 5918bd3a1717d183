// The headless front end: runs in emulated time as fast as the machine
// allows and shows a progress line on standard error for longer runs.
#pragma once

#include <chrono>

#include "host/run/front_end.h"
#include "host/outputs/outputs.h"

namespace host {

// About how long the whole programme lasts, for the progress line.
inline constexpr double kExpectedSeconds = 133.0;

class HeadlessFrontEnd : public FrontEnd {
 public:
  explicit HeadlessFrontEnd(Outputs& outputs);
  ~HeadlessFrontEnd() override;
  void OnRetrace(const pc::Frame& frame, uint64_t frameNumber, double seconds) override;
  // Ends the progress line (also done by the destructor).
  void EndProgress();

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastShown_{};
  bool shown_ = false;
  double seconds_ = 0;
};

}  // namespace host

// The machine's audio output: interleaved stereo 16-bit frames at the host
// rate, produced in emulated-time order and drained by the machine into the
// front end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/timing.h"

namespace pc {

class AudioOut {
 public:
  explicit AudioOut(int rate) : rate_(rate) {}
  int rate() const { return rate_; }
  // Frames produced so far, since power-on.
  uint64_t framesProduced() const { return produced_; }
  // The number of frames that cover emulated time up to t.
  uint64_t FramesDueAt(Nanos t) const {
    return static_cast<uint64_t>(t) * static_cast<uint64_t>(rate_) / kSecond;
  }
  void Append(const int16_t* stereo, size_t frames) {
    pending_.insert(pending_.end(), stereo, stereo + frames * 2);
    produced_ += frames;
  }
  void AppendSilenceUntil(Nanos t) {
    const uint64_t due = FramesDueAt(t);
    if (due > produced_) {
      pending_.resize(pending_.size() + (due - produced_) * 2, 0);
      produced_ = due;
    }
  }
  const std::vector<int16_t>& pending() const { return pending_; }
  void ClearPending() { pending_.clear(); }

 private:
  int rate_;
  uint64_t produced_ = 0;
  std::vector<int16_t> pending_;
};

}  // namespace pc

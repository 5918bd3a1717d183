// The machine's audio output: interleaved stereo 16-bit frames at the host
// rate, produced in emulated-time order and drained by the machine into the
// front end. The card writes its frames straight in here (Extend), and the
// front end reads them from here: the one copy of the stream on the host's
// side of the card.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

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
  // Room for `frames` more frames at the end, for the producer to fill
  // before anything else touches the output.
  int16_t* Extend(size_t frames) {
    const size_t used = size_;
    Reserve(size_ + 2 * frames);
    size_ += 2 * frames;
    produced_ += frames;
    return buffer_.get() + used;
  }
  // Gives back the last frames of an Extend that the producer did not fill.
  void Trim(size_t frames) {
    size_ -= 2 * frames;
    produced_ -= frames;
  }
  void AppendSilenceUntil(Nanos t) {
    const uint64_t due = FramesDueAt(t);
    if (due > produced_) {
      const auto frames = static_cast<size_t>(due - produced_);
      std::fill_n(Extend(frames), 2 * frames, int16_t{0});
    }
  }
  // Interleaved samples waiting for the front end, and their count.
  const int16_t* pending() const { return buffer_.get(); }
  size_t pendingFrames() const { return size_ / 2; }
  void ClearPending() { size_ = 0; }

 private:
  void Reserve(size_t samples) {
    if (samples <= capacity_) return;
    const size_t capacity = std::max(samples, 2 * capacity_);
    std::unique_ptr<int16_t[]> bigger(new int16_t[capacity]);  // left uninitialised: Extend's caller fills it
    if (size_) std::memcpy(bigger.get(), buffer_.get(), size_ * sizeof(int16_t));
    buffer_ = std::move(bigger);
    capacity_ = capacity;
  }

  int rate_;
  uint64_t produced_ = 0;
  std::unique_ptr<int16_t[]> buffer_;
  size_t size_ = 0;  // samples (two a frame)
  size_t capacity_ = 0;
};

}  // namespace pc

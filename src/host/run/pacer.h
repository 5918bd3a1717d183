// Holds a front end's run to real time: at each retrace it says how long to
// wait, whether to leave the frame out and what to do with the sound queue.
// Emulated time follows the audio clock (the sound queued ahead of it) and,
// with no sound, the host's clock. The pacer reads no clock and waits for
// nothing itself: the window sleeps, the page yields to the browser.
#pragma once

#include <optional>

#include "pc/timing.h"

namespace host {

// What to do at one retrace.
struct PaceDecision {
  double wait = 0;          // seconds to wait before going on
  bool leaveOut = false;    // the frame is late: go on without drawing it
  bool dropAudio = false;   // the audio clock has stalled: throw the queue away
  bool startAudio = false;  // enough is queued: start the sound device

  bool operator==(const PaceDecision&) const = default;
};

class Pacer {
 public:
  // Sound kept queued ahead of the audio clock: enough to ride out a slow
  // frame, little enough that picture and sound stay together.
  static constexpr double kAudioAhead = 0.05;
  // More than this queued means the clock has stalled.
  static constexpr double kAudioStalled = 1.0;
  // Frames are left out when presenting cannot keep up, so that time and
  // sound stay right; but never so many in a row that the picture stops.
  static constexpr int kMaxSkippedFrames = 4;
  // Further behind the host's clock than this (a stopped or dragged window,
  // a hidden page), the run goes on from where it is instead of catching up.
  static constexpr double kFarBehind = 0.25;
  static constexpr double kFrameSeconds = 1 / pc::kFramesPerSecond;

  // heldBackSound: seconds of sound the front end may hold back before it
  // reaches the queue it reports (the page posts two retraces at a time);
  // that much more is kept ahead so that the clock has what a device has.
  explicit Pacer(double heldBackSound = 0) : audioAhead_(kAudioAhead + heldBackSound) {}

  // One retrace at `emulated` seconds of the run. queued: seconds of sound
  // queued ahead of the audio clock, none when there is no sound (the host's
  // clock paces then). now: the host's clock in seconds.
  PaceDecision OnRetrace(double emulated, std::optional<double> queued, double now);

  // The clocks start again at the next retrace, as at the first one: after
  // a seek, a pause or a hidden page, so that the run neither catches up
  // nor waits for the time it was away.
  void Restart();

  double audioAhead() const { return audioAhead_; }

 private:
  // True when the frame is late.
  bool AudioPace(double queued, PaceDecision& decision);
  bool WallPace(double emulated, double now, PaceDecision& decision);

  double audioAhead_;
  bool audioStarted_ = false;
  bool wallStarted_ = false;
  double wallBase_ = 0;
  double emulatedBase_ = 0;
  int skipped_ = 0;
};

}  // namespace host

#include "host/run/pacer.h"

namespace host {

PaceDecision Pacer::OnRetrace(double emulated, std::optional<double> queued, double now) {
  PaceDecision decision;
  // Whichever clock does not pace now starts again when it next does (the
  // page's sound comes and goes with the browser's leave to play).
  const bool late = queued ? AudioPace(*queued, decision) : WallPace(emulated, now, decision);
  if (queued) {
    wallStarted_ = false;
  } else {
    audioStarted_ = false;
  }
  decision.leaveOut = late && skipped_ < kMaxSkippedFrames;
  skipped_ = decision.leaveOut ? skipped_ + 1 : 0;
  return decision;
}

bool Pacer::AudioPace(double queued, PaceDecision& decision) {
  if (!audioStarted_) {
    // Fill the queue, then start the sound; until then there is no clock to be late for.
    if (queued < audioAhead_) return false;
    decision.startAudio = true;
    audioStarted_ = true;
  }
  if (queued > kAudioStalled) {
    decision.dropAudio = true;
  } else if (queued > audioAhead_) {
    decision.wait = queued - audioAhead_;
  }
  return queued < audioAhead_ / 2;
}

bool Pacer::WallPace(double emulated, double now, PaceDecision& decision) {
  if (!wallStarted_) {
    wallStarted_ = true;
    wallBase_ = now;
    emulatedBase_ = emulated;
    return false;
  }
  const double due = wallBase_ + (emulated - emulatedBase_);
  if (now < due) {
    decision.wait = due - now;
    return false;
  }
  if (now - due > kFarBehind) {
    wallBase_ = now;
    emulatedBase_ = emulated;
  }
  return now - due > kFrameSeconds;
}

void Pacer::Restart() {
  audioStarted_ = false;
  wallStarted_ = false;
}

}  // namespace host

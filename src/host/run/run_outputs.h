// Where a run's pictures, audio and trace go besides the display. Outputs
// (host/outputs) writes the files asked for; a host that writes none (the
// web page, a hashing run) passes this base, which lets them go.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/run/stage.h"
#include "pc/sink.h"

namespace host {

class RunOutputs {
 public:
  virtual ~RunOutputs() = default;
  virtual void OnPicture(const Picture& picture) { (void)picture; }
  virtual void OnAudio(const int16_t* samples, size_t frames) { (void)samples, (void)frames; }
  virtual void OnTrace(const pc::TraceEvent& event) { (void)event; }
  // The audio frame (counted from power-on) of the first sample OnAudio
  // hands over: a run that starts part-way counts from there.
  virtual void AudioStartsAt(uint64_t audioFrame) { (void)audioFrame; }
  // A module's files begin at its first row, as other players' renders do:
  // HoldBack leaves audio and video out until Begin names the audio frame
  // (counted from power-on) and the emulated time where they start.
  virtual void HoldBack() {}
  virtual void Begin(uint64_t audioFrame, double seconds) { (void)audioFrame, (void)seconds; }
};

}  // namespace host

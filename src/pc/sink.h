// What a front end receives from the emulated PC while the show runs.
// Calls arrive on the show's own thread, inside whatever the show was doing;
// a front end may throw HostQuit from them to end the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/frame.h"

namespace pc {

// One line of the trace: scene markers, mode sets, fixed waits, console
// lines and the exit. Times are emulated seconds; frame counts retraces.
struct TraceEvent {
  double t = 0;
  uint64_t frame = 0;
  std::string event;  // "console", "mode", "scene-start", "scene-end", "wait-ms", "exit"
  std::string text;   // console text or scene name
  int64_t value = 0;  // mode number, milliseconds or exit code
  uint64_t retraces = 0;  // scene-end: WaitRetrace calls during the scene
  uint64_t ms = 0;        // scene-end: fixed millisecond waits during the scene
};

class HostSink {
 public:
  virtual ~HostSink() = default;
  // A retrace has begun: the frame the display shows from now on.
  virtual void OnRetrace(const Frame& frame, uint64_t frameNumber, double seconds) {
    (void)frame, (void)frameNumber, (void)seconds;
  }
  // Interleaved stereo 16-bit samples at the machine's audio rate, in order.
  virtual void OnAudio(const int16_t* samples, size_t frames) { (void)samples, (void)frames; }
  virtual void OnTrace(const TraceEvent& event) { (void)event; }
  // A console line the show wrote (without the line end).
  virtual void OnConsoleLine(std::string_view line) { (void)line; }
  // The show polls the keyboard controller and nothing is waiting there;
  // interactive front ends pump their events here too.
  virtual void OnKeyboardIdle() {}
};

// Thrown by a front end (window closed, signal) to end the run at once.
struct HostQuit {};

}  // namespace pc

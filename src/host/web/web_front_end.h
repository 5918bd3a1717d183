// The browser front end: the show on the page's canvas, its sound through
// Web Audio, the page's keys on the emulated keyboard. The show is a straight
// program that waits for retraces; here every retrace is also where the
// program yields to the browser (Asyncify unwinds and rewinds the stack), so
// the page never blocks. Emulated time is held to the audio clock by the
// window's pacer (the page's clock when there is no sound), and frames are
// left out, never the show slowed, when presenting falls behind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/run/front_end.h"
#include "host/run/pacer.h"
#include "host/run/run_hashes.h"

namespace host {

// Asks the run in progress to end at its next retrace.
void RequestStop();

class WebFrontEnd : public FrontEnd {
 public:
  WebFrontEnd();
  ~WebFrontEnd() override;
  void OnAudio(const int16_t* samples, size_t frames) override;
  void OnTrace(const pc::TraceEvent& event) override;
  // A page key (KeyboardEvent.code) on the emulated keyboard; false for keys it has not.
  bool Press(std::string_view code, bool down);

 protected:
  void Present(const Picture& picture) override;

 private:
  // Does what the pacer decides for this retrace (drops the sound, yields to
  // the browser, longer while emulated time is ahead); true when the frame
  // is to be left out.
  bool Pace(double seconds);
  void Draw(const pc::Frame& frame);

  RunOutputs noFiles_;
  std::unique_ptr<pc::Frame> shown_ = std::make_unique<pc::Frame>();
  std::unique_ptr<uint32_t[]> rgba_;
  Pacer pacer_;
  std::string scene_;
  double lastStatus_ = -1;
};

// The deterministic run of the page's test hook: hashes as natively, yielding
// to the browser now and then so that the page stays alive.
class WebHashingFrontEnd : public HashingFrontEnd {
 public:
  using HashingFrontEnd::HashingFrontEnd;

 protected:
  void Present(const Picture& picture) override;

 private:
  double lastYield_ = 0;
};

}  // namespace host

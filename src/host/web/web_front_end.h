// The browser front end: the show on the page's canvas, its sound through
// Web Audio, the page's keys on the emulated keyboard and the player's
// controls (host/run/controls.h) from the page's keys and bar. The show is
// a straight program that waits for retraces; here every retrace is also
// where the program yields to the browser (Asyncify unwinds and rewinds the
// stack), so the page never blocks. Emulated time is held to the audio clock
// by the window's pacer (the page's clock when there is no sound), and frames
// are left out, never the show slowed, when presenting falls behind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/inspect/inspector.h"
#include "host/mod/player_view.h"
#include "host/run/controls.h"
#include "host/run/front_end.h"
#include "host/run/pacer.h"
#include "host/run/run_hashes.h"

namespace host {

// Asks the run in progress to end at its next retrace.
void RequestStop();

// A picture the page drew, for its checks: the displayed frame it shows and
// the hash of what went to the canvas (FrameHash of the screen, ImageHash of
// a host drawing).
struct ShownPicture {
  uint64_t frame = 0;
  uint64_t hash = 0;
  int width = 0;
  int height = 0;
};

class WebFrontEnd : public FrontEnd {
 public:
  WebFrontEnd();
  ~WebFrontEnd() override;
  void Attach(pc::Machine* machine) override;
  void OnAudio(const int16_t* samples, size_t frames) override;
  void OnTrace(const pc::TraceEvent& event) override;

  // The run's map (scene starts or a module's order positions, its end),
  // for the controls, the bar and links; handed to the page as JSON.
  void SetRunMap(const RunMap* map);
  // The run holds on its first frame until the page plays it.
  void StartPaused(bool paused) { transport_.SetPaused(paused); }
  // How far Back and Forward move.
  void SetSeekStep(double seconds) { transport_.SetSeekStep(static_cast<pc::Nanos>(seconds * 1e9)); }
  // A module's player view, drawn in place of the screen (it shows the pause).
  void SetView(PlayerView* view) { view_ = view; }
  // Whether the run plays on while the page is hidden (a module, as music
  // players do) or holds until it is shown again (the show).
  void SetPlayWhileHidden(bool playOn) { playWhileHidden_ = playOn; }
  // The inspector the inspector control shows beside the canvas (shown
  // from the start or not).
  void SetInspector(Inspector* inspector, bool shown);
  bool inspectorShown() { return stage().beside() != nullptr; }
  // Pixels the panels have on the screen, top to bottom (0: not seen, as on
  // a portrait screen): they are drawn for that height.
  void SetPanelsHeight(int pixels);
  // The pointer over the screen, in its 320 x 200 pixels (nullopt: elsewhere).
  void PointAt(std::optional<PointerAt> at);

  // A page key (KeyboardEvent.code) on the emulated keyboard; false for keys it has not.
  bool Press(std::string_view code, bool down);
  // A control from the page's keys or bar; the line for the user when it
  // can do nothing. The run takes it at its next retrace, or at once while held.
  std::string Do(Control control);
  // A seek to this many seconds of the run's clock (the position bar).
  void SeekToSeconds(double seconds);
  void SetHidden(bool hidden);
  // Pixels the canvas has on the screen, top to bottom: the scale of a host drawing.
  void SetDisplayHeight(int pixels) { displayHeight_ = pixels; }

  bool paused() const { return transport_.paused(); }
  // The displayed frame the run is at.
  uint64_t shownFrame() const { return shownFrame_; }
  // The point a link takes to show the frame on display ("cubes", "1:27.53").
  std::string Moment() const;
  // The first picture shown after the run's start and after every seek.
  const ShownPicture& firstShown() const { return firstShown_; }
  // Keeps the next `count` pictures drawn (for the page's checks).
  void RecordPictures(int count) {
    recordLeft_ = count;
    recorded_.clear();
  }
  const std::vector<ShownPicture>& recorded() const { return recorded_; }
  // Seeks taken so far, and the page's milliseconds from the last one to
  // its first frame (the replay from power-on), for measurements.
  int seeks() const { return seeks_; }
  double lastSeekMilliseconds() const { return lastSeekMs_; }

 protected:
  void Present(const Picture& picture) override;

 private:
  // Does what the pacer decides for this retrace (drops the sound, yields to
  // the browser, longer while emulated time is ahead); true when the frame
  // is to be left out.
  bool Pace(double seconds);
  void Draw(const Picture& picture);
  void DrawScreen(const pc::Frame& frame);
  void DrawView(const Picture& picture);
  // The panels beside the canvas, drawn anew when due (or at once: `now`).
  void DrawSide(bool now);
  void ShowInspector(bool shown);
  // Keeps what was drawn when the page asked for it.
  void Keep(const ShownPicture& shown);
  // Takes a seek the controls asked for (a replay from power-on: see RunShow).
  void Seek();
  // Paused, or hidden for a run that holds then: the picture stays, the sound
  // holds, the page's controls are served.
  bool Held() const { return transport_.paused() || (hidden_ && !playWhileHidden_); }
  void HoldWhileHeld(const Picture& picture);
  void Status(const Picture& picture, bool now);
  // How many displayed frames the sound heard now is behind the machine.
  int SoundLagFrames() const;

  RunOutputs noFiles_;
  Transport transport_;
  PlayerView* view_ = nullptr;
  std::unique_ptr<pc::Frame> shown_ = std::make_unique<pc::Frame>();
  bool screenShown_ = false;  // the canvas holds shown_ at 320 x 200
  std::vector<uint32_t> rgba_;
  Inspector* inspector_ = nullptr;
  int panelsHeight_ = 0;
  bool sideDirty_ = false;
  double sideDrawnAt_ = -1e9;
  std::vector<uint32_t> sideRgba_;
  Pacer pacer_;
  std::string scene_;
  double lastStatus_ = -1;
  int lastState_ = -1;
  bool playWhileHidden_ = false;
  bool hidden_ = false;
  bool stepping_ = false;  // a frame step: the next retrace is shown at once, then held
  int displayHeight_ = 0;
  uint64_t shownFrame_ = 0;
  bool firstPending_ = false;
  ShownPicture firstShown_;
  int recordLeft_ = 0;
  std::vector<ShownPicture> recorded_;
  double seekStartedAt_ = -1;
  double lastSeekMs_ = 0;
  int seeks_ = 0;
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

// The player's controls, the same in the window and on the page: which key
// does what, and what a control does to the run's position. Keys are named
// as the DOM's KeyboardEvent.code names them ("Space", "ArrowLeft", "KeyM");
// the window turns its scan codes into those names.
//
// Seeks asked for in a burst add up to one replay (each replays the run from
// power-on, see seek.h); a step forward while paused runs one retrace, a
// step back is a seek of one retrace.
#pragma once

#include <cstdint>
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "host/run/seek.h"
#include "pc/timing.h"

namespace host {

enum class Control {
  kNone,          // not a player key: it belongs to the show (or to nobody)
  kPlayPause,     // Space
  kBack,          // Left: the seek step back
  kForward,       // Right: the seek step forward
  kPreviousMark,  // PageUp: the scene's start, or the one before when near it
  kNextMark,      // PageDown: the next scene's start
  kRestart,       // Home: the very start
  kStepBack,      // ',' while paused: one retrace back
  kStepForward,   // '.' while paused: one retrace on
  kInspector,     // Tab: the inspector beside the picture
  kMute,          // M
  kFullscreen,    // F11, Alt+Enter
  kKeys,          // '?': the list of keys
};

struct KeyModifiers {
  bool shift = false;
  bool alt = false;
  bool control = false;  // Ctrl or the command key: the host's own shortcuts
};

// The control of a key press; kNone for keys the show reads (Escape) and
// for the host's shortcuts (anything with Ctrl). The frame steps are keys of
// the show unless the run is paused.
Control KeyControl(std::string_view code, KeyModifiers modifiers, bool paused);

// A run's position under the controls: pause, seeks and frame steps.
class Transport {
 public:
  // The run's scene starts (or a module's order positions) and its end; the
  // mark keys and the end's check need it.
  void SetMap(const RunMap* map) { map_ = map; }
  const RunMap* map() const { return map_; }
  // How far Back and Forward move.
  void SetSeekStep(pc::Nanos step) { seekStep_ = step; }

  bool paused() const { return paused_; }
  void SetPaused(bool paused) { paused_ = paused; }

  // Does a control at emulated time `now` with displayed frame `frame` on
  // the screen. A frame step pauses the run. Returns a line for the user when there is nothing to do
  // (the last scene). Controls that do not move the run (mute,
  // fullscreen...) do nothing here.
  std::string Do(Control control, pc::Nanos now, uint64_t frame);
  // A seek to emulated time t (the page's position bar), adding up with
  // the others of the burst.
  void SeekTo(pc::Nanos t) {
    target_ = std::max<pc::Nanos>(0, t);
    stepFrame_.reset();
  }

  // The seek asked for since the last call; nullopt when none, or when it
  // is at or past the run's end (then `note` says so).
  std::optional<pc::Nanos> TakeSeek(std::string& note);
  // True once after a step forward: run one retrace, then hold again.
  bool TakeStep();
  // Whether something waits to be taken (a seek or a step).
  bool pending() const { return target_.has_value() || step_; }

 private:
  const RunMap* map_ = nullptr;
  pc::Nanos seekStep_ = 5 * pc::kSecond;
  bool paused_ = false;
  bool step_ = false;
  std::optional<pc::Nanos> target_;
  std::optional<uint64_t> stepFrame_;  // the frame a pending step back shows
};

}  // namespace host

#include "host/run/controls.h"

#include <algorithm>

namespace host {

namespace {

struct KeyName {
  std::string_view code;
  Control control;
};

// Keys that are controls whatever the state, without modifiers (Shift aside).
constexpr KeyName kKeys[] = {
    {"Space", Control::kPlayPause},      {"ArrowLeft", Control::kBack},
    {"ArrowRight", Control::kForward},   {"PageUp", Control::kPreviousMark},
    {"PageDown", Control::kNextMark},    {"Home", Control::kRestart},
    {"KeyM", Control::kMute},            {"F11", Control::kFullscreen},
};

}  // namespace

Control KeyControl(std::string_view code, KeyModifiers modifiers, bool paused) {
  // Ctrl and the command key make the host's own shortcuts; Alt with an
  // arrow goes back in a browser's history.
  if (modifiers.control) return Control::kNone;
  if (modifiers.alt) return code == "Enter" || code == "NumpadEnter" ? Control::kFullscreen : Control::kNone;
  for (const KeyName& key : kKeys)
    if (key.code == code) return key.control;
  // Shift+Tab moves the page's focus back, as everywhere.
  if (code == "Tab") return modifiers.shift ? Control::kNone : Control::kInspector;
  if (code == "Slash" && modifiers.shift) return Control::kKeys;
  if (paused && !modifiers.shift) {
    if (code == "Period") return Control::kStepForward;
    if (code == "Comma") return Control::kStepBack;
  }
  return Control::kNone;
}

std::string Transport::Do(Control control, pc::Nanos now, uint64_t frame) {
  // Seeks add up until they are taken: one replay for a burst of keys.
  const pc::Nanos from = target_.value_or(now);
  switch (control) {
    case Control::kPlayPause:
      paused_ = !paused_;
      break;
    case Control::kBack:
      target_ = std::max<pc::Nanos>(0, from - seekStep_);
      break;
    case Control::kForward:
      target_ = from + seekStep_;
      break;
    case Control::kNextMark:
      if (!map_) break;
      if (const auto next = map_->NextMark(from)) {
        target_ = *next;
      } else {
        return map_->scenes.empty() ? "This is the last order position" : "This is the last scene";
      }
      break;
    case Control::kPreviousMark:
      if (map_) target_ = map_->PreviousMark(from).value_or(0);
      break;
    case Control::kRestart:
      target_ = 0;
      break;
    case Control::kStepBack: {
      paused_ = true;
      // Displayed frame n is the retrace that starts at RetraceStartTime(n + 1):
      // a run shown from RetraceStartTime(n) on begins with frame n - 1.
      const uint64_t shown = stepFrame_.value_or(frame);
      if (shown == 0) return "This is the first frame";
      target_ = pc::RetraceStartTime(shown);
      stepFrame_ = shown - 1;
      return {};
    }
    case Control::kStepForward:
      paused_ = true;
      step_ = true;
      break;
    default:  // controls of the display, not of the run's position
      break;
  }
  stepFrame_.reset();
  return {};
}

std::optional<pc::Nanos> Transport::TakeSeek(std::string& note) {
  std::optional<pc::Nanos> target = target_;
  target_.reset();
  stepFrame_.reset();
  if (target && map_ && *target >= map_->end) {
    const double end = static_cast<double>(map_->end - map_->origin()) / 1e9;
    note = "The " + std::string(map_->scenes.empty() ? "song" : "show") + " ends at " + FormatTime(end) +
           ": nothing to skip to";
    return std::nullopt;
  }
  return target;
}

bool Transport::TakeStep() {
  const bool step = step_;
  step_ = false;
  return step;
}

}  // namespace host

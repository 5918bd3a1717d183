// The player's controls shared by the window and the page: which key does
// what, and where the seeks, marks and frame steps land.
#include "host/run/controls.h"

#include <gtest/gtest.h>

namespace {

using host::Control;
using host::KeyControl;
using host::KeyModifiers;
using host::Transport;

constexpr pc::Nanos kS = pc::kSecond;

TEST(Controls, KeysAsTheWindowAndThePageTakeThem) {
  const KeyModifiers none, shift{.shift = true}, alt{.alt = true}, ctrl{.control = true};
  const struct {
    const char* code;
    KeyModifiers modifiers;
    bool paused;
    Control expected;
  } cases[] = {
      {"Space", none, false, Control::kPlayPause},
      {"Space", none, true, Control::kPlayPause},
      {"ArrowLeft", none, false, Control::kBack},
      {"ArrowRight", none, false, Control::kForward},
      {"PageUp", none, false, Control::kPreviousMark},
      {"PageDown", none, false, Control::kNextMark},
      {"Home", none, false, Control::kRestart},
      {"Tab", none, false, Control::kInspector},
      {"KeyM", none, false, Control::kMute},
      {"F11", none, false, Control::kFullscreen},
      {"Enter", alt, false, Control::kFullscreen},
      {"NumpadEnter", alt, true, Control::kFullscreen},
      {"Slash", shift, false, Control::kKeys},
      // Frame steps only while paused; playing, those keys are the show's.
      {"Period", none, true, Control::kStepForward},
      {"Comma", none, true, Control::kStepBack},
      {"Period", none, false, Control::kNone},
      {"Comma", none, false, Control::kNone},
      // The keys the show reads, and others nobody takes.
      {"Escape", none, false, Control::kNone},
      {"Enter", none, false, Control::kNone},
      {"Slash", none, false, Control::kNone},
      {"KeyA", none, false, Control::kNone},
      {"", none, false, Control::kNone},
      // Shift+Tab moves focus back; Ctrl and Alt make the host's shortcuts
      // (Alt+Left goes back in a browser's history).
      {"Tab", shift, false, Control::kNone},
      {"Space", ctrl, false, Control::kNone},
      {"KeyM", ctrl, false, Control::kNone},
      {"ArrowLeft", alt, false, Control::kNone},
      {"F11", ctrl, false, Control::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyControl(c.code, c.modifiers, c.paused), c.expected)
        << c.code << (c.modifiers.shift ? " +shift" : "") << (c.modifiers.alt ? " +alt" : "")
        << (c.modifiers.control ? " +ctrl" : "") << (c.paused ? " paused" : "");
  }
}

host::RunMap SmallMap() {
  host::RunMap map;
  map.scenes = {{"A", 10 * kS}, {"B", 20 * kS}, {"C", 30 * kS}};
  map.end = 40 * kS;
  return map;
}

TEST(Controls, SeeksOfABurstAddUpToOneAndStopAtTheEnds) {
  const host::RunMap map = SmallMap();
  Transport t;
  t.SetMap(&map);
  std::string note;
  // Nothing asked: nothing to take.
  EXPECT_FALSE(t.TakeSeek(note));
  EXPECT_FALSE(t.pending());

  // Forward twice from 12 s: one seek to 22 s.
  EXPECT_EQ(t.Do(Control::kForward, 12 * kS, 0), "");
  t.Do(Control::kForward, 12 * kS, 0);
  EXPECT_TRUE(t.pending());
  EXPECT_EQ(t.TakeSeek(note), 22 * kS);
  EXPECT_FALSE(t.pending());

  // Back never goes before power-on.
  t.Do(Control::kBack, 3 * kS, 0);
  EXPECT_EQ(t.TakeSeek(note), 0);

  // Marks step from the burst's target: PageDown twice from 12 s is C.
  t.Do(Control::kNextMark, 12 * kS, 0);
  t.Do(Control::kNextMark, 12 * kS, 0);
  EXPECT_EQ(t.TakeSeek(note), 30 * kS);
  // Well into a scene PageUp goes to its start; near it, to the one before.
  t.Do(Control::kPreviousMark, 25 * kS, 0);
  EXPECT_EQ(t.TakeSeek(note), 20 * kS);
  t.Do(Control::kPreviousMark, 20 * kS + kS / 2, 0);
  EXPECT_EQ(t.TakeSeek(note), 10 * kS);
  t.Do(Control::kPreviousMark, 5 * kS, 0);
  EXPECT_EQ(t.TakeSeek(note), 0);
  t.Do(Control::kRestart, 35 * kS, 0);
  EXPECT_EQ(t.TakeSeek(note), 0);
  EXPECT_EQ(note, "");

  // PageDown in the last scene, and a seek past the end, say why not.
  EXPECT_EQ(t.Do(Control::kNextMark, 33 * kS, 0), "This is the last scene");
  EXPECT_FALSE(t.pending());
  t.Do(Control::kForward, 38 * kS, 0);
  EXPECT_FALSE(t.TakeSeek(note));
  EXPECT_EQ(note, "The show ends at 0:40.0: nothing to skip to");

  // The position bar's seek, in emulated time.
  t.SeekTo(17 * kS);
  EXPECT_EQ(t.TakeSeek(note), 17 * kS);
}

TEST(Controls, AModuleStepsThroughItsOrderPositions) {
  host::RunMap map;
  map.orders = {{"order 0", 2 * kS}, {"order 1", 9 * kS}};
  map.end = 20 * kS;
  Transport t;
  t.SetMap(&map);
  t.SetSeekStep(10 * kS);
  std::string note;
  t.Do(Control::kNextMark, 3 * kS, 0);
  EXPECT_EQ(t.TakeSeek(note), 9 * kS);
  EXPECT_EQ(t.Do(Control::kNextMark, 10 * kS, 0), "This is the last order position");
  t.Do(Control::kForward, 12 * kS, 0);
  EXPECT_FALSE(t.TakeSeek(note));
  EXPECT_EQ(note, "The song ends at 0:18.0: nothing to skip to");
}

TEST(Controls, PauseAndFrameSteps) {
  Transport t;
  std::string note;
  EXPECT_FALSE(t.paused());
  t.Do(Control::kPlayPause, 0, 0);
  EXPECT_TRUE(t.paused());
  t.Do(Control::kPlayPause, 0, 0);
  EXPECT_FALSE(t.paused());

  // A step forward pauses and is taken once.
  t.Do(Control::kStepForward, 5 * kS, 350);
  EXPECT_TRUE(t.paused());
  EXPECT_TRUE(t.TakeStep());
  EXPECT_FALSE(t.TakeStep());
  EXPECT_FALSE(t.TakeSeek(note));

  // A step back from frame 350 shows frame 349: the run is shown from the
  // start of frame 349's retrace (see FirstFrameAt); steps in a burst add up.
  t.Do(Control::kStepBack, 5 * kS, 350);
  EXPECT_EQ(host::FirstFrameAt(*t.TakeSeek(note)), 349u);
  t.Do(Control::kStepBack, 5 * kS, 350);
  t.Do(Control::kStepBack, 5 * kS, 350);
  EXPECT_EQ(host::FirstFrameAt(*t.TakeSeek(note)), 348u);
  // Taken, the next step counts from the frame on display again.
  t.Do(Control::kStepBack, 5 * kS, 10);
  EXPECT_EQ(host::FirstFrameAt(*t.TakeSeek(note)), 9u);
  EXPECT_EQ(t.Do(Control::kStepBack, 0, 0), "This is the first frame");
  EXPECT_FALSE(t.pending());
  // Pausing does not undo a step's seek.
  EXPECT_TRUE(t.paused());
}

}  // namespace

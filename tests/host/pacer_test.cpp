// The pacer as a table: runs of retraces (emulated time, sound queued, host
// clock) and the decision expected at each.
#include "host/run/pacer.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using host::PaceDecision;
using host::Pacer;

constexpr double kFrame = Pacer::kFrameSeconds;
constexpr std::optional<double> kNoSound;

// The decisions, by name.
constexpr PaceDecision kDraw{};
constexpr PaceDecision kLeaveOut{.leaveOut = true};
constexpr PaceDecision kStart{.startAudio = true};
constexpr PaceDecision kDrop{.dropAudio = true};
constexpr PaceDecision Wait(double seconds) { return {.wait = seconds}; }
constexpr PaceDecision StartAndWait(double seconds) { return {.wait = seconds, .startAudio = true}; }

struct Step {
  double emulated;
  std::optional<double> queued;
  double now;
  PaceDecision expected;
  bool restartFirst = false;  // a seek or a pause just before this retrace
};

struct Case {
  std::string name;
  double heldBackSound;
  std::vector<Step> steps;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Sound steps: emulated time and the host's clock do not matter to them.
Step Sound(double queued, PaceDecision expected) { return {0, queued, 0, expected}; }
Step Restarted(Step step) {
  step.restartFirst = true;
  return step;
}

const std::vector<Case> kCases = {
    {"FillsTheQueueBeforeStartingTheSound", 0,
     {Sound(0.0, kDraw), Sound(0.02, kDraw), Sound(0.049, kDraw),  // never late while filling
      Sound(0.05, kStart), Sound(0.05, kDraw)}},
    {"StartsAndWaitsWhenTheFirstFillOvershoots", 0,
     {Sound(0.08, StartAndWait(0.03)), Sound(0.07, Wait(0.02))}},
    {"WaitsOutWhatIsQueuedBeyondTheMargin", 0,
     {Sound(0.05, kStart), Sound(0.09, Wait(0.04)), Sound(0.051, Wait(0.001)),
      Sound(0.03, kDraw),  // short, but not late yet
      Sound(1.0, Wait(0.95))}},
    {"LateFramesAreLeftOutUpToTheLimitThenOneIsDrawn", 0,
     {Sound(0.05, kStart), Sound(0.02, kLeaveOut), Sound(0.02, kLeaveOut), Sound(0.0, kLeaveOut),
      Sound(0.024, kLeaveOut), Sound(0.02, kDraw), Sound(0.02, kLeaveOut)}},
    {"AFrameOnTimeStartsTheCountAgain", 0,
     {Sound(0.05, kStart), Sound(0.02, kLeaveOut), Sound(0.02, kLeaveOut), Sound(0.02, kLeaveOut),
      Sound(0.04, kDraw), Sound(0.02, kLeaveOut), Sound(0.02, kLeaveOut), Sound(0.02, kLeaveOut),
      Sound(0.02, kLeaveOut), Sound(0.02, kDraw)}},
    {"AStalledQueueIsDroppedAndTheSoundGoesOn", 0,
     {Sound(0.05, kStart), Sound(1.2, kDrop), Sound(0.0, kLeaveOut), Sound(0.06, Wait(0.01))}},
    {"AStalledQueueAtTheStartStartsAndDrops", 0,
     {Sound(1.5, {.dropAudio = true, .startAudio = true})}},
    // The page holds back a retrace of sound: that much more is kept queued.
    {"HeldBackSoundRaisesTheMargin", kFrame,
     {Sound(0.06, kDraw), Sound(0.05 + kFrame, kStart), Sound(0.08, Wait(0.03 - kFrame)),
      Sound(0.03, kLeaveOut),  // under half of 0.0643
      Sound(0.033, kDraw)}},
    {"WithoutSoundTheHostClockPaces", 0,
     {{10, kNoSound, 100, kDraw},  // the first retrace sets the clocks side by side
      {10 + kFrame, kNoSound, 100, Wait(kFrame)},
      {10 + 2 * kFrame, kNoSound, 100 + 1.5 * kFrame, Wait(0.5 * kFrame)},
      {10 + 3 * kFrame, kNoSound, 100 + 3 * kFrame + 0.01, kDraw},  // behind, under a frame
      {10 + 4 * kFrame, kNoSound, 100 + 4 * kFrame + 0.02, kLeaveOut},
      {10 + 5 * kFrame, kNoSound, 100 + 5 * kFrame, kDraw}}},
    {"FarBehindTheHostClockGoesOnFromThere", 0,
     {{0, kNoSound, 0, kDraw},
      {kFrame, kNoSound, 0.2, kLeaveOut},  // behind, but catches up
      {2 * kFrame, kNoSound, 0.2, kLeaveOut},
      {3 * kFrame, kNoSound, 0.5, kLeaveOut},  // over a quarter second: from here on
      {4 * kFrame, kNoSound, 0.5, Wait(kFrame)},
      {5 * kFrame, kNoSound, 0.5 + 2 * kFrame, kDraw}}},
    {"RestartAfterASeekFillsTheQueueAgain", 0,
     {Sound(0.05, kStart), Sound(0.02, kLeaveOut), Sound(0.02, kLeaveOut),
      Restarted(Sound(0.02, kDraw)), Sound(0.04, kDraw), Sound(0.06, StartAndWait(0.01))}},
    {"RestartAfterASeekStartsTheHostClockThere", 0,
     {{0, kNoSound, 0, kDraw},
      {kFrame, kNoSound, 0, Wait(kFrame)},
      Restarted({60, kNoSound, 0.02, kDraw}),  // sixty seconds on, no wait for them
      {60 + kFrame, kNoSound, 0.02, Wait(kFrame)}}},
    {"APauseResumesWithoutCatchingUp", 0,
     {{0, kNoSound, 0, kDraw},
      {kFrame, kNoSound, kFrame, kDraw},
      Restarted({2 * kFrame, kNoSound, 0.2, kDraw}),  // paused 0.2 s: not late
      {3 * kFrame, kNoSound, 0.2 + kFrame, kDraw}}},
    {"APauseWithoutRestartLeavesFramesOut", 0,
     {{0, kNoSound, 0, kDraw},
      {kFrame, kNoSound, kFrame, kDraw},
      {2 * kFrame, kNoSound, 0.2, kLeaveOut},
      {3 * kFrame, kNoSound, 0.2 + kFrame, kLeaveOut}}},
    // The page's sound comes and goes: each clock starts again when it paces.
    {"SoundComingAndGoingStartsEachClockAgain", 0,
     {{0, kNoSound, 0, kDraw},
      {kFrame, kNoSound, kFrame, kDraw},
      {2 * kFrame, 0.0, 9, kDraw},  // filling
      {3 * kFrame, 0.05, 9, kStart},
      {4 * kFrame, kNoSound, 5, kDraw},  // the host clock anew, not far behind
      {5 * kFrame, kNoSound, 5, Wait(kFrame)},
      {6 * kFrame, 0.03, 9, kDraw},  // filling again
      {7 * kFrame, 0.05, 9, kStart}}},
};

class PacerTable : public testing::TestWithParam<Case> {};

TEST_P(PacerTable, DecidesEachRetrace) {
  const Case& c = GetParam();
  Pacer pacer(c.heldBackSound);
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    SCOPED_TRACE("retrace " + std::to_string(i));
    if (step.restartFirst) pacer.Restart();
    const PaceDecision got = pacer.OnRetrace(step.emulated, step.queued, step.now);
    EXPECT_NEAR(got.wait, step.expected.wait, 1e-9);
    EXPECT_EQ(got.leaveOut, step.expected.leaveOut);
    EXPECT_EQ(got.dropAudio, step.expected.dropAudio);
    EXPECT_EQ(got.startAudio, step.expected.startAudio);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, PacerTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& run) { return run.param.name; });

}  // namespace

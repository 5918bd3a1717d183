#include "music/module_player.h"

#include <algorithm>
#include <cmath>

#include "music/music.h"
#include "music/player.h"
#include "pc/hardware.h"
#include "pc/machine.h"
#include "pc/timing.h"
#include "runtime/state.h"
#include "vga/vga.h"

namespace music {

namespace {

struct SongWatch {
  SongEnd end;
  bool looped = false;

  static void OnRow(void* self, uint8_t order, uint8_t, uint8_t row) {
    auto& watch = *static_cast<SongWatch*>(self);
    if (watch.end.GoesBack(order, row)) watch.looped = true;
  }
};

}  // namespace

uint32_t FramesToPlay(double seconds) {
  // Written so that NaN, too, takes the longest song.
  const bool asked = seconds > 0 && std::isfinite(seconds);
  const double limit = asked ? std::min(seconds, kLongestRequestSeconds) : kLongestSongSeconds;
  return static_cast<uint32_t>(limit * pc::kFramesPerSecond);
}

int PlayModule(std::string_view dosName, double seconds) {
  runtime::ResetAllState();
  DetectGus();
  if (gusBase == 0) return 1;
  try {
    if (LoadModule(dosName) != 0) return 1;
  } catch (const pc::ProgramExit&) {
    return 1;  // a pattern store larger than the heap: the run time's error 203
  }
  SongWatch watch;
  // The front end may end the run from inside a wait; the observer goes with it.
  struct Observing {
    SongWatch& watch;
    explicit Observing(SongWatch& w) : watch(w) { AddRowObserver(&SongWatch::OnRow, &watch); }
    ~Observing() { RemoveRowObserver(&SongWatch::OnRow, &watch); }
  } observing{watch};
  StartPlayer();
  // A frame at a time: about 70 looks a second at the song's position.
  const uint32_t frames = FramesToPlay(seconds);
  const bool untilItGoesBack = !(seconds > 0);
  for (uint32_t frame = 0; frame < frames; ++frame) {
    vga::WaitRetrace();
    if (untilItGoesBack && watch.looped) break;
  }
  StopPlayer();
  ShutdownMusic();
  return 0;
}

}  // namespace music

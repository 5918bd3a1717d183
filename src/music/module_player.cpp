#include "music/module_player.h"

#include "music/music.h"
#include "music/player.h"
#include "pc/hardware.h"
#include "pc/machine.h"
#include "runtime/state.h"
#include "vga/vga.h"

namespace music {

namespace {

// Without an end of its own a song that never goes back still stops.
constexpr double kLongestSong = 30 * 60;

struct SongEnd {
  bool started = false;
  bool looped = false;
  uint8_t order = 0, row = 0;

  static void OnRow(void* self, uint8_t order, uint8_t, uint8_t row) {
    auto& end = *static_cast<SongEnd*>(self);
    if (end.started && (order < end.order || (order == end.order && row <= end.row))) end.looped = true;
    end.started = true;
    end.order = order;
    end.row = row;
  }
};

}  // namespace

int PlayModule(std::string_view dosName, double seconds) {
  runtime::ResetAllState();
  DetectGus();
  if (gusBase == 0) return 1;
  try {
    if (LoadModule(dosName) != 0) return 1;
  } catch (const pc::ProgramExit&) {
    return 1;  // a pattern store larger than the heap: the run time's error 203
  }
  SongEnd end;
  // The front end may end the run from inside a wait; the observer goes with it.
  struct Observing {
    SongEnd& end;
    explicit Observing(SongEnd& e) : end(e) { AddRowObserver(&SongEnd::OnRow, &end); }
    ~Observing() { RemoveRowObserver(&SongEnd::OnRow, &end); }
  } observing{end};
  StartPlayer();
  // A frame at a time: about 70 looks a second at the song's position.
  const double limit = seconds > 0 ? seconds : kLongestSong;
  const uint32_t frames = static_cast<uint32_t>(limit * 70.086);
  for (uint32_t frame = 0; frame < frames; ++frame) {
    vga::WaitRetrace();
    if (seconds <= 0 && end.looped) break;
  }
  StopPlayer();
  ShutdownMusic();
  return 0;
}

}  // namespace music

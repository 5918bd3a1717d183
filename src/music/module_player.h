// Playing one module on its own, through the same card and player as the
// show: the program a front end runs instead of the show to play a file.
// Also the rules of where a song ends, which the player view follows too.
#pragma once

#include <cstdint>
#include <string_view>

namespace music {

// A song that never goes back to an earlier position is cut after this
// long, and no play of a module lasts longer.
inline constexpr double kLongestSongSeconds = 30 * 60;

// Watches the rows a song reads, in order; the song is over at the first
// row that goes back to an earlier position than the row read before it
// (an earlier order, or the same order at the same or an earlier row): a
// wrap to the start, or a backward jump.
class SongEnd {
 public:
  // Notes the next row read; true when it goes back.
  bool GoesBack(int order, int row) {
    const bool back = started_ && (order < order_ || (order == order_ && row <= row_));
    started_ = true;
    order_ = order;
    row_ = row;
    return back;
  }

 private:
  bool started_ = false;
  int order_ = 0, row_ = 0;
};

// A play asked for a time of its own lasts at most a day.
inline constexpr double kLongestRequestSeconds = 24 * 3600;

// The displayed frames (retraces) a play of `seconds` waits: that long, up
// to kLongestRequestSeconds; any other value (0, negative, not a number,
// infinite) means "until the song goes back", which is cut at the longest
// song.
uint32_t FramesToPlay(double seconds);

// Runs on the machine bound to this thread: detects the card, loads the
// module (a DOS name in the current folder), plays it for `seconds` of
// emulated time, or, when seconds is not above 0, until the song goes back
// to an earlier position for the first time (SongEnd), then stops the player;
// either way for at most kLongestSongSeconds. Returns 0, or 1 when there
// is no card or the module does not load (a module too large for the heap
// included).
int PlayModule(std::string_view dosName, double seconds);

}  // namespace music

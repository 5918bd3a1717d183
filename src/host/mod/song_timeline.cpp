/*
 * Steps through the song row by row without playing it. Each row adds its duration from speed,
 * tempo and pattern delay. Breaks, jumps and the end of a pattern lead to the next order.
 * music::SongEnd tells when an order and row go back to an earlier position, which ends the count,
 * and kLongestSongSeconds caps songs that never go back.
 */
#include "host/mod/song_timeline.h"

#include "music/module_player.h"

namespace host {

namespace {

int NextOrder(const ModFile& mod, int order) {
  const int next = order + 1;
  // Past the song length, or the table, play wraps to order 0.
  return next >= mod.songLength || next >= static_cast<int>(mod.orders.size()) ? 0 : next;
}

}  // namespace

double SongSeconds(const ModFile& mod) {
  int order = 0, row = 0, pattern = mod.orders[0];
  int speed = 6, tempo = 125;
  music::SongEnd end;
  double seconds = 0;
  while (seconds < music::kLongestSongSeconds) {
    if (end.GoesBack(order, row)) return seconds;
    int delay = 1, nextRow = 0;
    bool jumped = false, broke = false;
    for (int c = 0; c < mod.channels; ++c) {
      const ModCell& cell = mod.Cell(pattern, row, c);
      const int x = cell.param >> 4, y = cell.param & 15;
      switch (cell.command) {
        case 0xB:
          // A jump to order 128 or above goes to order 0.
          order = cell.param < 128 ? cell.param : 0;
          pattern = mod.orders[order];
          nextRow = 0;
          jumped = true;
          break;
        case 0xD:
          // Only the first break of a row counts. A jump in a later channel still overrides the
          // order and the row.
          if (broke) break;
          order = NextOrder(mod, order);
          pattern = mod.orders[order];
          // The parameter is taken as the row itself; a row of 64 or more goes on to the next
          // order at row 0 below.
          nextRow = cell.param;
          jumped = broke = true;
          break;
        case 0xE:
          if (x == 0xE) delay = y + 1;
          break;
        case 0xF:
          if (cell.param == 0) break;
          if (cell.param <= 0x1F) speed = cell.param;
          else tempo = cell.param;
          break;
        default:
          break;
      }
    }
    // A tick lasts 2.5 s / tempo (the timer's divisor is made for it).
    seconds += speed * delay * 2.5 / tempo;
    row = jumped ? nextRow : row + 1;
    if (row >= ModFile::kRows) {
      row = 0;
      order = NextOrder(mod, order);
      pattern = mod.orders[order];
    }
  }
  return music::kLongestSongSeconds;
}

}  // namespace host

// The time base of the emulated PC. Everything is counted in nanoseconds of
// emulated time from power-on.
#pragma once

#include <cstdint>

namespace pc {

using Nanos = int64_t;

inline constexpr Nanos kSecond = 1'000'000'000;
inline constexpr Nanos kMillisecond = 1'000'000;

// VGA 400-line timing, the same in every mode the show uses: 25.175 MHz dot
// clock, 800 dots per line, 449 lines per frame (about 70.086 frames per
// second), vertical retrace on lines 412 and 413.
inline constexpr int64_t kDotClockHz = 25'175'000;
inline constexpr int64_t kDotsPerLine = 800;
inline constexpr int64_t kLinesPerFrame = 449;
inline constexpr int64_t kRetraceLines = 2;
// Start of retrace n, exactly: n * 359200 / 25175000 seconds.
constexpr Nanos RetraceStartTime(uint64_t n) {
  return static_cast<Nanos>(n * static_cast<uint64_t>(kDotsPerLine * kLinesPerFrame) *
                            1'000'000ull / static_cast<uint64_t>(kDotClockHz / 1000));
}
inline constexpr Nanos kRetraceDuration = kRetraceLines * kDotsPerLine * kSecond / kDotClockHz;
inline constexpr double kFramesPerSecond =
    static_cast<double>(kDotClockHz) / static_cast<double>(kDotsPerLine * kLinesPerFrame);

// The programmable interval timer's input clock.
inline constexpr int64_t kPitHz = 1'193'182;
// The BIOS counts the time of day in timer ticks and starts again at this
// count (midnight).
inline constexpr uint32_t kBiosTicksPerDay = 0x1800B0;

// Default machine speed (a fast 486 on a VESA local bus): cost of one byte
// stored to or read from video memory and of one port access.
// The twin cube scene never waits for the retrace; each of its frames stores
// one 240x199 window (47760 bytes) and nothing else that costs time, so
// 47760 x 299 ns = 14.28 ms, one displayed frame (14.268 ms): about one cube
// frame per retrace. The scenes that do wait stay well inside their frame.
inline constexpr Nanos kDefaultVideoByteCost = 299;
inline constexpr Nanos kDefaultPortCost = 1000;

}  // namespace pc

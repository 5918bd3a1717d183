// Points of a run to start or stop at (--start-at, --stop-at, the window's
// seek keys) and the map that turns them into emulated times.
//
// The show is a straight program, so where a scene starts is only known by
// running it: MapRun replays the whole run muted (no frames built, no audio
// handed out) and notes every scene's start, every order position a module
// reaches, and the run's end. The same machine configuration replays the
// same way, so a later run started muted and going live at one of those
// times is exactly there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/run/front_end.h"
#include "host/run/where.h"
#include "pc/machine.h"

namespace host {

// A named point of the run: a scene's start (by its routine's name) or the
// first row of an order position ("order 3").
struct Mark {
  std::string name;
  pc::Nanos time = 0;
};

struct RunMap {
  std::vector<Mark> scenes;  // the show's scene starts, in order
  std::vector<Mark> orders;  // each order position as the song first reaches it
  pc::Nanos end = 0;

  // What the seek keys step through: the scenes, or a module's order
  // positions when the run has no scenes.
  const std::vector<Mark>& marks() const { return scenes.empty() ? orders : scenes; }
  // Where the run's clock starts: power-on for the show, the first row for
  // a module (its files, title and times count from there).
  pc::Nanos origin() const;

  // The mark the run is at at time t (empty before the first).
  std::string_view MarkAt(pc::Nanos t) const;
  // The first mark after t, and the one before the mark at t (the mark at t
  // itself when t is well past it); nullopt when there is none.
  std::optional<pc::Nanos> NextMark(pc::Nanos t) const;
  std::optional<pc::Nanos> PreviousMark(pc::Nanos t) const;
  // The time of a point (a time counts on the run's clock), or nullopt and a
  // reason (no such scene, past the end).
  std::optional<pc::Nanos> Resolve(const Where& where, std::string& why) const;
  // The point that Resolve turns back into this displayed frame: the
  // scene's short name at the first frame of a scene ("cubes"), else a time
  // on the run's clock to the hundredth ("1:27.53").
  std::string LinkTo(uint64_t frame) const;
};

// The first displayed frame of a run shown from emulated time t on (frame n
// is the retrace that starts at pc::RetraceStartTime(n + 1)).
uint64_t FirstFrameAt(pc::Nanos t);

// Replays the program muted from power-on to its end (with Escape scripted
// as in a headless run) and maps it.
RunMap MapRun(const pc::MachineConfig& config, double escapeAfter, const Program& program = {});

// The span of a run for --start-at / --stop-at: [from, until) in emulated
// time, or nullopt and one line for the user.
struct Span {
  pc::Nanos from = 0;
  pc::Nanos until = pc::Machine::kNever;
};
std::optional<Span> ResolveSpan(const RunMap& map, const std::optional<Where>& start,
                                const std::optional<Where>& stop, std::string& why);

}  // namespace host

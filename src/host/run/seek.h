// Points of the show to start or stop at (--start-at, --stop-at, the
// window's seek keys) and the map that turns them into emulated times.
//
// The show is a straight program, so where a scene starts is only known by
// running it: MapRun replays the whole run muted (no frames built, no audio
// handed out) and notes every scene's start and the run's end. The same
// machine configuration replays the same way, so a later run started muted
// and going live at one of those times is exactly at that scene's start.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/run/front_end.h"
#include "host/run/where.h"
#include "pc/machine.h"

namespace host {

struct SceneStart {
  std::string name;
  pc::Nanos time = 0;
};

// Every scene start of a run and where the run ends.
struct RunMap {
  std::vector<SceneStart> scenes;
  pc::Nanos end = 0;

  // The scene running at time t (empty before the first).
  std::string_view SceneAt(pc::Nanos t) const;
  // The start of the first scene after t, and of the scene before the one at t
  // (the one at t when t is well past its start); nullopt when there is none.
  std::optional<pc::Nanos> NextSceneStart(pc::Nanos t) const;
  std::optional<pc::Nanos> PreviousSceneStart(pc::Nanos t) const;
  // The time of a point, or nullopt and a reason (no such scene, past the end).
  std::optional<pc::Nanos> Resolve(const Where& where, std::string& why) const;
};

// Replays the program muted from power-on to its end (with Escape scripted
// as in a headless run) and maps it.
RunMap MapRun(const pc::MachineConfig& config, double escapeAfter, Program program = nullptr);

// The span of a run for --start-at / --stop-at: [from, until) in emulated
// time, or nullopt and one line for the user.
struct Span {
  pc::Nanos from = 0;
  pc::Nanos until = pc::Machine::kNever;
};
std::optional<Span> ResolveSpan(const RunMap& map, const std::optional<Where>& start,
                                const std::optional<Where>& stop, std::string& why);

}  // namespace host

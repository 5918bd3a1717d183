#include "host/run/seek.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "show/main_program.h"

namespace host {

namespace {

pc::Nanos ToNanos(double seconds) { return static_cast<pc::Nanos>(std::llround(seconds * 1e9)); }

// A sink that keeps the scene starts of a muted run.
class MapSink : public pc::HostSink {
 public:
  void OnTrace(const pc::TraceEvent& event) override {
    if (event.event == "scene-start") map.scenes.push_back({event.text, machine->Now()});
  }
  const pc::Machine* machine = nullptr;
  RunMap map;
};

}  // namespace

std::string_view RunMap::SceneAt(pc::Nanos t) const {
  std::string_view name;
  for (const SceneStart& scene : scenes)
    if (scene.time <= t) name = scene.name;
  return name;
}

std::optional<pc::Nanos> RunMap::NextSceneStart(pc::Nanos t) const {
  for (const SceneStart& scene : scenes)
    if (scene.time > t) return scene.time;
  return std::nullopt;
}

std::optional<pc::Nanos> RunMap::PreviousSceneStart(pc::Nanos t) const {
  // Well into a scene, back goes to its start; near its start, to the one before.
  constexpr pc::Nanos kNearStart = 1500 * pc::kMillisecond;
  std::optional<pc::Nanos> found;
  for (const SceneStart& scene : scenes)
    if (scene.time + kNearStart <= t) found = scene.time;
  return found;
}

std::optional<pc::Nanos> RunMap::Resolve(const Where& where, std::string& why) const {
  if (!where.scene.empty()) {
    for (const SceneStart& scene : scenes)
      if (scene.name == where.scene) return scene.time;
    why = scenes.empty() ? "this run has no scenes" : "the run never reaches " + where.scene;
    return std::nullopt;
  }
  const pc::Nanos t = ToNanos(where.seconds);
  if (t >= end) {
    why = "past the end of the run (" + FormatTime(static_cast<double>(end) / 1e9) + ")";
    return std::nullopt;
  }
  return t;
}

RunMap MapRun(const pc::MachineConfig& config, double escapeAfter, Program program) {
  MapSink sink;
  pc::Machine machine(config, &sink);
  sink.machine = &machine;
  machine.SetOutputSpan(pc::Machine::kNever);
  ScriptEscape(machine, escapeAfter);
  pc::Machine::Bind bind(machine);
  program ? program() : show::RunProgram();
  sink.map.end = machine.Now();
  return std::move(sink.map);
}

std::optional<Span> ResolveSpan(const RunMap& map, const std::optional<Where>& start,
                                const std::optional<Where>& stop, std::string& why) {
  Span span;
  std::string reason;
  if (start) {
    const auto t = map.Resolve(*start, reason);
    if (!t) {
      why = "--start-at " + start->text + ": " + reason;
      return std::nullopt;
    }
    span.from = *t;
  }
  if (stop) {
    const auto t = map.Resolve(*stop, reason);
    if (!t) {
      why = "--stop-at " + stop->text + ": " + reason;
      return std::nullopt;
    }
    span.until = *t;
  }
  if (span.until <= span.from) {
    why = "--stop-at " + stop->text + (start ? " is not after --start-at " + start->text : " is the very start");
    return std::nullopt;
  }
  return span;
}

}  // namespace host

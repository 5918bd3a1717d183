/*
 * Maps a run by replaying it muted to its end, then turns user-given points into emulated times
 * and back. During MapRun, MapSink collects scene-start trace events and, as a music row observer,
 * order-position changes, each stamped with the machine's clock, plus the end time. The RunMap
 * queries walk those marks in the order recorded, which is time order. ResolveSpan turns the start
 * and stop points into a span. LinkTo goes the other way, from a frame to a name or time that
 * Resolve accepts.
 */
#include "host/run/seek.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "music/player.h"
#include "show/main_program.h"

namespace host {

namespace {

// Seconds are rounded to the nearest nanosecond.
pc::Nanos ToNanos(double seconds) { return static_cast<pc::Nanos>(std::llround(seconds * 1e9)); }

// A sink that keeps the scene starts of a muted run, and a row observer
// that keeps where each order position begins.
class MapSink : public pc::HostSink {
 public:
  void OnTrace(const pc::TraceEvent& event) override {
    // The mark's time is the machine's clock when the event is traced.
    if (event.event == "scene-start") map.scenes.push_back({event.text, machine->Now()});
  }
  static void OnRow(void* self, uint8_t order, uint8_t, uint8_t) {
    auto& sink = *static_cast<MapSink*>(self);
    // A mark is added on every change of order from the previous row. A song that leaves an order
    // and later returns to it gets a second mark; rows within one order add none.
    if (sink.map.orders.empty() || order != sink.lastOrder)
      sink.map.orders.push_back({"order " + std::to_string(order), sink.machine->Now()});
    sink.lastOrder = order;
  }
  const pc::Machine* machine = nullptr;
  RunMap map;
  uint8_t lastOrder = 0;
};

}  // namespace

// The show has an origin of 0. A module, having no scenes, starts at its first order mark; with no
// marks at all the origin is 0.
pc::Nanos RunMap::origin() const { return scenes.empty() && !orders.empty() ? orders.front().time : 0; }

std::string_view RunMap::MarkAt(pc::Nanos t) const {
  std::string_view name;
  // The last mark at or before t wins; before the first mark the view stays empty.
  for (const Mark& mark : marks())
    if (mark.time <= t) name = mark.name;
  return name;
}

std::optional<pc::Nanos> RunMap::NextMark(pc::Nanos t) const {
  for (const Mark& mark : marks())
    if (mark.time > t) return mark.time;
  return std::nullopt;
}

std::optional<pc::Nanos> RunMap::PreviousMark(pc::Nanos t) const {
  // Well into a scene, back goes to its start; near its start, to the one before.
  constexpr pc::Nanos kNearStart = 1500 * pc::kMillisecond;
  std::optional<pc::Nanos> found;
  for (const Mark& mark : marks())
    if (mark.time + kNearStart <= t) found = mark.time;
  return found;
}

std::optional<pc::Nanos> RunMap::Resolve(const Where& where, std::string& why) const {
  if (!where.scene.empty()) {
    // A scene name takes precedence over seconds, and the first scene with that name wins.
    for (const Mark& scene : scenes)
      if (scene.name == where.scene) return scene.time;
    why = scenes.empty() ? "this run has no scenes" : "the run never reaches " + where.scene;
    return std::nullopt;
  }
  // Example: a module whose first row is at 2 s, asked for 5 s, resolves to 7 s.
  const pc::Nanos t = origin() + ToNanos(where.seconds);
  // The end itself is excluded, since nothing is shown from there.
  if (t >= end) {
    why = "past the end of the run (" + FormatTime(static_cast<double>(end - origin()) / 1e9) + ")";
    return std::nullopt;
  }
  return t;
}

uint64_t FirstFrameAt(pc::Nanos t) {
  // Times at or before power-on give frame 0.
  if (t <= 0) return 0;
  // Retraces are evenly spaced: estimate, then settle on the exact one.
  auto n = static_cast<uint64_t>(static_cast<double>(t) / 1e9 * pc::kFramesPerSecond);
  while (n > 0 && pc::RetraceStartTime(n) >= t) --n;
  while (pc::RetraceStartTime(n + 1) < t) ++n;
  // The loops leave RetraceStartTime(n) < t <= RetraceStartTime(n + 1), with n = 0 as the floor,
  // which is the frame whose retrace starts at or after t.
  return n;
}

std::string RunMap::LinkTo(uint64_t frame) const {
  for (const Mark& scene : scenes) {
    // A short name is used only when the frame is exactly a scene's first.
    if (FirstFrameAt(scene.time) != frame) continue;
    for (const SceneAlias& alias : kSceneAliases)
      if (scene.name == alias.name) return alias.alias;
  }
  // Retraces are 14.3 ms apart, so the time of this one cut down to the
  // hundredth still falls after the one before.
  const pc::Nanos at = std::max<pc::Nanos>(0, pc::RetraceStartTime(frame + 1) - origin());
  // Hundredths are truncated, not rounded.
  const long long hundredths = at / (10 * pc::kMillisecond);
  char text[32];
  // Example: 87.53 s is 8753 hundredths, giving "1:27.53".
  std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
  std::string link = text;
  while (link.back() == '0') link.pop_back();
  // Trailing zeros go first, then a bare point: "1:27.50" becomes "1:27.5" and "1:20.00" becomes
  // "1:20".
  if (link.back() == '.') link.pop_back();
  return link;
}

RunMap MapRun(const pc::MachineConfig& config, double escapeAfter, const Program& program) {
  MapSink sink;
  pc::Machine machine(config, &sink);
  sink.machine = &machine;
  // An output span starting at kNever keeps the whole replay muted.
  machine.SetOutputSpan(pc::Machine::kNever);
  // Escape is scripted as in a headless run, so the replay ends the same way.
  ScriptEscape(machine, escapeAfter);
  pc::Machine::Bind bind(machine);
  music::AddRowObserver(&MapSink::OnRow, &sink);
  struct Unobserve {
    MapSink& sink;
    // The destructor removes the observer even when the program throws, so the music player never
    // calls into a destroyed sink.
    ~Unobserve() { music::RemoveRowObserver(&MapSink::OnRow, &sink); }
  } unobserve{sink};
  program ? program() : show::RunProgram();
  // The end is the clock when the program returns.
  sink.map.end = machine.Now();
  return std::move(sink.map);
}

std::optional<Span> ResolveSpan(const RunMap& map, const std::optional<Where>& start,
                                const std::optional<Where>& stop, std::string& why) {
  Span span;
  // Each bound, when given, resolved into `into`; false with the reason.
  const auto resolve = [&](const std::optional<Where>& where, const char* option, auto& into) {
    // An absent bound keeps the Span default, 0 or kNever.
    if (!where) return true;
    std::string reason;
    const auto t = map.Resolve(*where, reason);
    if (!t) {
      why = std::string(option) + " " + where->text + ": " + reason;
      return false;
    }
    into = *t;
    return true;
  };
  // The first failing bound stops the check; `why` already holds its line.
  if (!resolve(start, "--start-at", span.from) || !resolve(stop, "--stop-at", span.until)) return std::nullopt;
  // Example: start and stop at the same scene resolve to equal times and are rejected.
  if (span.until <= span.from) {
    why = "--stop-at " + stop->text + (start ? " is not after --start-at " + start->text : " is the very start");
    return std::nullopt;
  }
  return span;
}

}  // namespace host

// vexor in a web page: the entries the page's script calls (web/page.js).
// The packed files are in /data of emscripten's in-memory file system; the
// working files, and a module to play among them, live in the emulated PC.
// The page's bar and keys reach the run through the same controls as the
// window's keys (host/run/controls.h), its links through the same points as
// --start-at (host/run/where.h) and the same map (host/run/seek.h).
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/inspect/inspector.h"
#include "host/mod/module_check.h"
#include "host/mod/module_run.h"
#include "host/mod/player_view.h"
#include "host/run/controls.h"
#include "host/run/data_dir.h"
#include "host/run/front_end.h"
#include "host/run/run_hashes.h"
#include "host/run/seek.h"
#include "host/web/browser.h"
#include "host/web/web_front_end.h"

namespace {

constexpr const char* kDataDir = "/data";
constexpr int kFailed = 1;
// How far Left and Right move, as in the window.
constexpr double kShowSeekStep = 5;
constexpr double kModuleSeekStep = 10;

// The control names the page uses, in the order of host::Control.
constexpr const char* kControlNames[] = {
    "none", "playPause", "back",      "forward", "previousMark", "nextMark",   "restart",
    "stepBack", "stepForward", "inspector", "mute", "fullscreen", "keys",
};
static_assert(std::size(kControlNames) == static_cast<size_t>(host::Control::kKeys) + 1);

// The page's show: the machine every run of it starts (the time of day when
// the page loaded seeds it, as the window's start does) and its map.
struct Show {
  pc::MachineConfig config;
  std::optional<host::RunMap> map;
};
std::optional<Show> show;

host::WebFrontEnd* playing = nullptr;
bool pageHidden = false;
int displayHeight = 0;
// The inspector stays as the viewer left it from one run to the next.
bool inspectorShown = false;
int panelsHeight = 0;
// Strings handed to the page, valid until the next call that answers one.
std::string answer;

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

// The map as the bar takes it: the marks (scenes with their names for people
// and their short names, or a song's order positions) and the end, in
// seconds of the run's clock.
std::string MapJson(const host::RunMap& map) {
  const auto seconds = [&](pc::Nanos t) { return static_cast<double>(t - map.origin()) / 1e9; };
  std::string json = "{\"kind\":";
  json += map.scenes.empty() ? "\"orders\"" : "\"scenes\"";
  json += ",\"end\":" + Number(seconds(map.end)) + ",\"marks\":[";
  bool first = true;
  for (const host::Mark& mark : map.marks()) {
    std::string alias;
    for (const host::SceneAlias& scene : host::kSceneAliases)
      if (mark.name == scene.name) alias = scene.alias;
    json += first ? "{" : ",{";
    json += "\"name\":" + Quoted(mark.name) + ",\"title\":" + Quoted(host::SceneTitle(mark.name)) +
            ",\"alias\":" + Quoted(alias) + ",\"at\":" + Number(seconds(mark.time)) + "}";
    first = false;
  }
  return json + "]}";
}

// Runs the show, or the module when one is given, on a fresh machine;
// returns the exit code.
int Run(host::FrontEnd& frontEnd, const pc::MachineConfig& config, std::optional<double> escapeAfter,
        const host::Program& program = {}) {
  try {
    return host::RunShow(config, frontEnd, escapeAfter, program);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vexor: %s\n", e.what());
    return kFailed;
  }
}

int Play(const pc::MachineConfig& config, const host::RunMap* map, pc::Nanos from, bool paused,
         host::ModuleRun* module) {
  host::WebFrontEnd frontEnd;
  frontEnd.SetRunMap(map);
  frontEnd.StartPaused(paused);
  frontEnd.SetSpan(from);
  frontEnd.SetHidden(pageHidden);
  frontEnd.SetDisplayHeight(displayHeight);
  frontEnd.SetPanelsHeight(panelsHeight);
  // Followed from power-on, as in the window, so that Tab shows it at once.
  host::Inspector inspector;
  inspector.SetModuleOnly(module != nullptr);
  frontEnd.Watch(inspector);
  frontEnd.SetInspector(&inspector, inspectorShown);
  host::Program program;
  std::unique_ptr<host::PlayerView> view;
  if (module) {
    module->Follow(frontEnd);
    program = module->program();
    if (module->file()) {
      view = std::make_unique<host::PlayerView>(*module->file(), module->PlayingSeconds());
      frontEnd.Watch(*view);
      frontEnd.stage().ShowInstead(view.get());
      frontEnd.SetView(view.get());
    }
    // Music plays on in a tab in the background, as music players do.
    frontEnd.SetPlayWhileHidden(true);
  }
  frontEnd.SetSeekStep(module ? kModuleSeekStep : kShowSeekStep);
  playing = &frontEnd;
  const int code = Run(frontEnd, config, std::nullopt, program);
  inspectorShown = frontEnd.inspectorShown();
  playing = nullptr;
  return code;
}

}  // namespace

extern "C" {

// The packed files the page fetches into /data, by index; null after the last.
EMSCRIPTEN_KEEPALIVE const char* vexor_packed_file(int index) {
  return index >= 0 && static_cast<size_t>(index) < host::kPackedFiles.size() ? host::kPackedFiles[index]
                                                                              : nullptr;
}

// Once the packed files are in /data: the show's machine, seeded with this
// time of day in BIOS ticks (negative: the time now, as the window does),
// and its map as JSON ("{}" when the show cannot be mapped).
EMSCRIPTEN_KEEPALIVE const char* vexor_prepare(int seed) {
  show.emplace();
  show->config = host::MakeMachineConfig(kDataDir, 0x220, seed >= 0 ? static_cast<uint32_t>(seed) : host::TicksNow());
  try {
    show->map = host::MapRun(show->config, host::kDefaultEscapeAfter);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vexor: %s\n", e.what());
  }
  answer = show->map ? MapJson(*show->map) : "{}";
  return answer.c_str();
}

// A point of the show as a link names it ("cubes", "87.5", "1:27.5"), as
// JSON: {"at": emulated nanoseconds} or {"why": the reason it is none}.
EMSCRIPTEN_KEEPALIVE const char* vexor_resolve(const char* text) {
  std::string why;
  std::optional<pc::Nanos> at;
  if (const auto where = host::ParseWhere(text, why)) {
    if (show && show->map) {
      at = show->map->Resolve(*where, why);
    } else {
      why = "the show has no map";
    }
  }
  answer = at ? "{\"at\":" + std::to_string(*at) + "}" : "{\"why\":" + Quoted(why) + "}";
  return answer.c_str();
}

// The show from emulated time `from` (nanoseconds; 0 for the start), paced
// and with sound, until it ends or vexor_stop; paused on its first frame
// when asked (the page ready to play from a link).
EMSCRIPTEN_KEEPALIVE int vexor_play_show(double from, int paused) {
  if (!show) return kFailed;
  return Play(show->config, show->map ? &*show->map : nullptr, static_cast<pc::Nanos>(from), paused != 0,
              nullptr);
}

// Why the player would refuse this module file; empty when it loads it.
// The answer is valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* vexor_check_module(const uint8_t* bytes, size_t size) {
  answer = host::ExplainModuleRefusal({bytes, size}, pc::MachineConfig{}.heapBytes);
  return answer.c_str();
}

// The module, until it goes back to an earlier position or vexor_stop, as
// `vexor --mod` plays it in the window: its map first (web_map), then the
// song with the player view.
EMSCRIPTEN_KEEPALIVE int vexor_play_module(const uint8_t* bytes, size_t size) {
  std::string why;
  const auto module = host::ModuleRun::FromBytes({bytes, bytes + size}, "module", why);
  if (!module || !show) {
    std::fprintf(stderr, "vexor: %s\n", module ? "the page is not ready" : why.c_str());
    return kFailed;
  }
  pc::MachineConfig config = show->config;
  module->AddTo(config);
  std::optional<host::RunMap> map;
  try {
    map = host::MapRun(config, host::kDefaultEscapeAfter, module->program());
    web_map(MapJson(*map).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vexor: %s\n", e.what());
  }
  return Play(config, map ? &*map : nullptr, 0, false, module.get());
}

// Ends the run in progress at its next retrace (at once when it is held).
EMSCRIPTEN_KEEPALIVE void vexor_stop() { host::RequestStop(); }

// The control names by number (host::Control); null after the last.
EMSCRIPTEN_KEEPALIVE const char* vexor_control_name(int index) {
  return index >= 0 && static_cast<size_t>(index) < std::size(kControlNames) ? kControlNames[index] : nullptr;
}

// The control of a page key (KeyboardEvent.code; modifiers: 1 Shift, 2 Alt,
// 4 Ctrl or Meta), as in the window.
EMSCRIPTEN_KEEPALIVE int vexor_key_control(const char* code, int modifiers, int paused) {
  const host::KeyModifiers mods{(modifiers & 1) != 0, (modifiers & 2) != 0, (modifiers & 4) != 0};
  return static_cast<int>(host::KeyControl(code, mods, paused != 0));
}

// A control for the run in progress; the line for the user when it can do
// nothing ("" otherwise).
EMSCRIPTEN_KEEPALIVE const char* vexor_control(int control) {
  answer = playing ? playing->Do(static_cast<host::Control>(control)) : "";
  return answer.c_str();
}

// A seek of the run in progress to this many seconds of its clock.
EMSCRIPTEN_KEEPALIVE void vexor_seek(double seconds) {
  if (playing) playing->SeekToSeconds(seconds);
}

// A page key on the emulated keyboard; 0 for keys the PC keyboard has not.
EMSCRIPTEN_KEEPALIVE int vexor_press(const char* code, int down) {
  return playing && playing->Press(code, down != 0) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void vexor_set_hidden(int hidden) {
  pageHidden = hidden != 0;
  if (playing) playing->SetHidden(pageHidden);
}

EMSCRIPTEN_KEEPALIVE void vexor_set_display_height(int pixels) {
  displayHeight = pixels;
  if (playing) playing->SetDisplayHeight(pixels);
}

// The point a link takes to the frame on display ("cubes", "1:27.53"); empty
// without a run.
EMSCRIPTEN_KEEPALIVE const char* vexor_moment() {
  answer = playing ? playing->Moment() : "";
  return answer.c_str();
}

// The inspector beside the picture is in this build.
EMSCRIPTEN_KEEPALIVE int vexor_has_inspector() { return 1; }

// Pixels the inspector's panels have on the screen, top to bottom (0 while
// they are not seen).
EMSCRIPTEN_KEEPALIVE void vexor_set_panels_height(int pixels) {
  panelsHeight = pixels;
  if (playing) playing->SetPanelsHeight(pixels);
}

// The pointer over the picture, in the screen's 320 x 200 pixels (negative:
// off the picture), for the panels' pixel under it.
EMSCRIPTEN_KEEPALIVE void vexor_point_at(int x, int y) {
  if (!playing) return;
  const bool on = x >= 0 && y >= 0 && x < pc::kFrameWidth && y < pc::kFrameHeight;
  playing->PointAt(on ? std::optional(host::PointerAt{x, y}) : std::nullopt);
}

// For the page's checks: keeps the next `count` pictures drawn.
EMSCRIPTEN_KEEPALIVE void vexor_record_pictures(int count) {
  if (playing) playing->RecordPictures(count);
}

// For the page's checks and measurements, as JSON: the frame the run is
// at, the first picture after the last start or seek, the pictures kept,
// whether the run is paused, the seeks taken and the last one's time.
EMSCRIPTEN_KEEPALIVE const char* vexor_shown() {
  const auto json = [](const host::ShownPicture& p) {
    char hash[24];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(p.hash));
    return "{\"frame\":" + std::to_string(p.frame) + ",\"hash\":\"" + hash + "\",\"width\":" +
           std::to_string(p.width) + ",\"height\":" + std::to_string(p.height) + "}";
  };
  if (!playing) {
    answer = "{}";
    return answer.c_str();
  }
  answer = "{\"frame\":" + std::to_string(playing->shownFrame()) + ",\"first\":" + json(playing->firstShown()) +
           ",\"paused\":" + (playing->paused() ? "true" : "false") +
           ",\"inspector\":" + (playing->inspectorShown() ? "true" : "false") + ",\"seeks\":" + std::to_string(playing->seeks()) +
           ",\"seekMs\":" + Number(playing->lastSeekMilliseconds()) + ",\"recorded\":[";
  bool first = true;
  for (const host::ShownPicture& p : playing->recorded()) {
    answer += (first ? "" : ",") + json(p);
    first = false;
  }
  answer += "]}";
  return answer.c_str();
}

// The test hook: the whole show in deterministic mode as fast as it goes;
// the hashes of the chosen frames, of all frames and of the audio before
// audioSeconds, as JSON (valid until the next call). With `inspector`, the
// chosen frames are the picture with the panels beside it, as frame files
// of --inspector take it.
EMSCRIPTEN_KEEPALIVE const char* vexor_hash_run(const uint32_t* frames, int count, double audioSeconds,
                                                int inspector) {
  static std::string json;
  host::WebHashingFrontEnd frontEnd(std::vector<uint64_t>(frames, frames + count), audioSeconds);
  host::Inspector panels;
  if (inspector) {
    frontEnd.Watch(panels);
    frontEnd.stage().ShowBeside(&panels);
    // Up to the last frame asked for: composing the panels is for those.
    if (count > 0) frontEnd.SetSpan(0, pc::RetraceStartTime(*std::max_element(frames, frames + count) + 2));
  }
  frontEnd.hashes().exitCode =
      Run(frontEnd, host::DeterministicConfig(kDataDir), host::kDeterministicEscapeAfter);
  json = host::ToJson(frontEnd.hashes());
  return json.c_str();
}

}  // extern "C"

int main() { return 0; }

// vexor in a web page: the entries the page's script calls (web/page.js).
// The packed files are in /data and a dropped module in /drop of the
// in-memory file system; the working files go to a private run folder there.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/data_dir.h"
#include "host/front_end.h"
#include "host/run_dir.h"
#include "host/run_hashes.h"
#include "host/web/dom_keys.h"
#include "host/web/web_front_end.h"
#include "music/module_player.h"

namespace {

constexpr const char* kDataDir = "/data";
constexpr const char* kModuleName = "play.mod";  // the module's DOS name in the run folder
constexpr int kFailed = 1;

double moduleSeconds = 0;
int PlayModuleProgram() { return music::PlayModule(kModuleName, moduleSeconds); }

// Runs a program on a fresh machine with a fresh run folder (holding the
// module, when one is given); returns its exit code.
int Run(host::FrontEnd& frontEnd, const pc::MachineConfig& base, std::optional<double> escapeAfter,
        const char* module = nullptr) {
  try {
    host::RunDirectory runDir;
    if (module) std::filesystem::copy_file(module, runDir.path() / kModuleName);
    pc::MachineConfig config = base;
    config.runDir = runDir.path();
    return host::RunShow(config, frontEnd, escapeAfter, module ? &PlayModuleProgram : nullptr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vexor: %s\n", e.what());
    return kFailed;
  }
}

pc::MachineConfig PlayConfig() {
  pc::MachineConfig config = host::DeterministicConfig(kDataDir, {});
  config.startTicks = host::TicksNow() % 0x1800B0;
  return config;
}

host::WebFrontEnd* playing = nullptr;

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void*) {
  if (!playing || e->repeat) return EM_FALSE;
  return playing->Press(e->code, type == EMSCRIPTEN_EVENT_KEYDOWN) ? EM_TRUE : EM_FALSE;
}

int Play(const char* module) {
  host::WebFrontEnd frontEnd;
  playing = &frontEnd;
  const int code = Run(frontEnd, PlayConfig(), std::nullopt, module);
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

// The show, paced and with sound, until it ends or vexor_stop.
EMSCRIPTEN_KEEPALIVE int vexor_play_show() { return Play(nullptr); }

// The module at this path, until it goes back to an earlier position or vexor_stop.
EMSCRIPTEN_KEEPALIVE int vexor_play_module(const char* path) {
  moduleSeconds = 0;
  return Play(path);
}

// 0 when the player loads the module at this path, 1 when it refuses it. Runs
// without pause in emulated time; call it on an instance that plays nothing.
EMSCRIPTEN_KEEPALIVE int vexor_check_module(const char* path) {
  host::HashingFrontEnd frontEnd({}, 0);
  moduleSeconds = 0.05;
  return Run(frontEnd, host::DeterministicConfig(kDataDir, {}), std::nullopt, path);
}

// Ends the run in progress at its next retrace.
EMSCRIPTEN_KEEPALIVE void vexor_stop() { host::RequestStop(); }

// The test hook: the whole show in deterministic mode as fast as it goes;
// the hashes of the chosen frames, of all frames and of the audio before
// audioSeconds, as JSON (valid until the next call).
EMSCRIPTEN_KEEPALIVE const char* vexor_hash_run(const uint32_t* frames, int count, double audioSeconds) {
  static std::string json;
  host::WebHashingFrontEnd frontEnd(std::vector<uint64_t>(frames, frames + count), audioSeconds);
  frontEnd.hashes().exitCode =
      Run(frontEnd, host::DeterministicConfig(kDataDir, {}), host::kDeterministicEscapeAfter);
  json = host::ToJson(frontEnd.hashes());
  return json.c_str();
}

}  // extern "C"

int main() {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnKey);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnKey);
  return 0;
}

// vexor in a web page: the entries the page's script calls (web/page.js).
// The packed files are in /data of emscripten's in-memory file system; the
// working files, and a module to play among them, live in the emulated PC.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/mod/module_check.h"
#include "host/mod/module_run.h"
#include "host/run/data_dir.h"
#include "host/run/front_end.h"
#include "host/run/run_hashes.h"
#include "host/web/web_front_end.h"

namespace {

constexpr const char* kDataDir = "/data";
constexpr int kFailed = 1;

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

host::WebFrontEnd* playing = nullptr;

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void*) {
  if (!playing || e->repeat) return EM_FALSE;
  return playing->Press(e->code, type == EMSCRIPTEN_EVENT_KEYDOWN) ? EM_TRUE : EM_FALSE;
}

int Play(host::ModuleRun* module) {
  // As the window: the time of day seeds the show.
  pc::MachineConfig config = host::MakeMachineConfig(kDataDir, 0x220, host::TicksNow());
  host::WebFrontEnd frontEnd;
  host::Program program;
  if (module) {
    module->AddTo(config);
    module->Follow(frontEnd);
    program = module->program();
  }
  playing = &frontEnd;
  const int code = Run(frontEnd, config, std::nullopt, program);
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

// Why the player would refuse this module file; empty when it loads it.
// The answer is valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* vexor_check_module(const uint8_t* bytes, size_t size) {
  static std::string why;
  why = host::ExplainModuleRefusal({bytes, size}, pc::MachineConfig{}.heapBytes);
  return why.c_str();
}

// The module, until it goes back to an earlier position or vexor_stop, as
// `vexor --mod` plays it.
EMSCRIPTEN_KEEPALIVE int vexor_play_module(const uint8_t* bytes, size_t size) {
  std::string why;
  const auto module = host::ModuleRun::FromBytes({bytes, bytes + size}, "module", why);
  if (!module) {
    std::fprintf(stderr, "vexor: %s\n", why.c_str());
    return kFailed;
  }
  return Play(module.get());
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
      Run(frontEnd, host::DeterministicConfig(kDataDir), host::kDeterministicEscapeAfter);
  json = host::ToJson(frontEnd.hashes());
  return json.c_str();
}

}  // extern "C"

int main() {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnKey);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnKey);
  return 0;
}

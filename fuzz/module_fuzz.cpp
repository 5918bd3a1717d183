// Any bytes as a module file: loaded through the emulated DOS onto the
// emulated card, and when it loads, a few hundred player ticks with the card
// mixing between them. The host's explanation of a refusal must agree with
// the loader on every input: a reason exactly when the loader says no.
#include <cstdlib>
#include <span>
#include <string>

#include "fuzz_machine.h"
#include "host/mod/module_check.h"
#include "music/music.h"
#include "music/player.h"
#include "pc/hardware.h"
#include "runtime/state.h"

namespace {

constexpr uint16_t kCardBase = 0x220;
// About six seconds of song at the default speed, whatever jumps it makes.
constexpr int kTicks = 300;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzMachine m(kCardBase);
  m.PutFile("m.mod", data, size);
  runtime::ResetAllState();
  music::DetectGus();
  if (music::gusBase != kCardBase) std::abort();

  const std::string why = host::ExplainModuleRefusal({data, size}, m.machine->config().heapBytes);
  bool loaded = false;
  try {
    loaded = music::LoadModule("m.mod") == 0;
  } catch (const pc::ProgramExit& exit) {
    // A pattern store larger than the heap is the run time's heap overflow.
    if (exit.code != 203 || why.find("pattern memory") == std::string::npos) std::abort();
    return 0;
  }
  if (loaded != why.empty()) std::abort();

  // The show starts the player after a failed load too; it must then only count.
  music::StartPlayer();
  hw::SetVector(8, [] { hw::Out(0x20, 0x20); });  // the ticks below are the fuzzer's
  for (int tick = 0; tick < kTicks; ++tick) {
    music::PlayerTick();
    hw::Delay(1);  // the card mixes a millisecond of every voice
  }
  music::StopPlayer();
  music::ShutdownMusic();
  m.machine->FlushAudio();
  m.CheckClean();
  return 0;
}

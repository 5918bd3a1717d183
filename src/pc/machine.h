// The emulated PC under the show: one clock, the devices on its bus, and the
// DOS and run-time services. Time advances only where a real machine would
// spend it (port accesses, video-memory stores, polling, waits); whenever it
// passes an event (retrace start or end, timer tick, key arrival) the event
// fires, and a timer tick runs the installed interrupt 8 handler when
// interrupts are enabled.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pc/audio_out.h"
#include "pc/bus_observer.h"
#include "pc/dos.h"
#include "pc/frame.h"
#include "pc/hardware.h"
#include "pc/heap.h"
#include "pc/io_device.h"
#include "pc/keyboard.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/sink.h"
#include "pc/timing.h"
#include "pc/vga.h"

namespace pc {

class Gf1;

struct MachineConfig {
  // I/O base of the emulated Gravis Ultrasound; 0 for no card.
  uint16_t gusBase = 0x220;
  // Where the shipped packed files are read from (never written).
  std::filesystem::path dataDir;
  // Working files already in the current folder at power-on (name -> bytes),
  // and the room the working files may take in all, like a small disk.
  std::map<std::string, std::vector<uint8_t>> workFiles;
  uint64_t workBudget = WorkFiles::kDefaultBudget;
  // Time of day at power-on, in BIOS ticks since midnight (18.2 per second).
  uint32_t startTicks = 0;
  // Machine speed: emulated cost of one video-memory byte stored or read and
  // of one I/O port access. Chosen so that a scene that never waits for the
  // retrace draws about one frame per displayed frame.
  Nanos videoByteCost = kDefaultVideoByteCost;
  Nanos portCost = kDefaultPortCost;
  // Real-mode heap left to the program after DOS, drivers and its own code.
  uint32_t heapBytes = 480 * 1024;
  // Host audio rate of the samples handed to the sink.
  int audioRate = 44100;
};

// Thrown through the show's call stack to end the program (Halt, RunError).
struct ProgramExit {
  int code = 0;
};

class Machine {
 public:
  explicit Machine(MachineConfig config, HostSink* sink = nullptr);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The machine the hw:: functions reach on this thread.
  static Machine& Current() { return *current_; }
  static Machine* CurrentOrNull() { return current_; }
  class Bind {
   public:
    explicit Bind(Machine& machine);
    ~Bind();
    Bind(const Bind&) = delete;
    Bind& operator=(const Bind&) = delete;
   private:
    Machine* previous_;
  };

  const MachineConfig& config() const { return config_; }
  HostSink* sink() const { return sink_; }

  // ---- Clock ----
  Nanos Now() const { return now_; }
  double Seconds() const { return static_cast<double>(now_) / 1e9; }
  uint64_t FrameCount() const { return frameCount_; }
  // Spend time: fires every event up to now + duration on the way. Most
  // spends (video-memory bytes) fall short of the next event: no event to look at.
  void Spend(Nanos duration) {
    const Nanos target = now_ + duration;
    if (target < nextEvent_) {
      now_ = target;
      return;
    }
    AdvanceTo(target);
  }
  void AdvanceTo(Nanos target);
  // The time of the next event of any kind.
  Nanos NextEventTime() const;

  // ---- Bus ----
  void MapPorts(uint16_t first, uint16_t last, IoDevice* device);
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);
  uint16_t InW(uint16_t port);
  void OutW(uint16_t port, uint16_t value);

  // ---- Interrupts ----
  bool InterruptsEnabled() const { return interruptsEnabled_; }
  void SetInterruptsEnabled(bool enabled);
  hw::InterruptHandler Vector(uint8_t number) const { return vectors_[number]; }
  void SetVector(uint8_t number, hw::InterruptHandler handler) { vectors_[number] = handler; }
  // Serves a pending interrupt request if the CPU and the PIC allow it.
  void ServeInterrupts();
  // BIOS ticks since midnight (advanced by the BIOS timer handler only).
  uint32_t BiosTicks() const { return biosTicks_; }

  // ---- Run-time services ----
  void Delay(uint32_t milliseconds);
  void ConsoleClear();
  void ConsoleWrite(std::string_view text);
  void ConsoleNewLine();
  const std::vector<std::string>& ConsoleLines() const { return consoleLines_; }
  uint16_t Random(uint16_t n);
  void Randomize();
  [[noreturn]] void Exit(int code);

  // ---- Trace ----
  void Trace(TraceEvent event);
  void SceneStart(const char* name);
  void SceneEnd(const char* name);
  void NoteRetraceWait() { ++sceneRetraces_; }
  // The scene the program marked as started last ("" before the first and
  // after its end), and the frame count at that mark.
  const std::string& SceneName() const { return sceneName_; }
  uint64_t SceneStartFrame() const { return sceneStartFrame_; }

  // ---- Observation (the host's inspector) ----
  // Told of every port access, collapsed wait and video-memory store;
  // nullptr for none. Accesses and stores made before `from` go untold (a
  // seek's replay, far from what will be shown); waits are always told.
  void SetBusObserver(BusObserver* observer, Nanos from = 0) {
    busObserver_ = observer;
    observeFrom_ = from;
  }
  // The observer of an access or a store made now, if any.
  BusObserver* busObserver() const { return busObserver_ && now_ >= observeFrom_ ? busObserver_ : nullptr; }
  // The frame the last retrace built (only within the output span).
  const Frame& displayedFrame() const { return frame_; }

  // ---- Devices ----
  Vga& vga() { return *vga_; }
  // Whoever reaches the timer or the keyboard may move the next event.
  Pit& pit() { nextEvent_ = 0; return pit_; }
  Pic& pic() { return pic_; }
  Keyboard& keyboard() { nextEvent_ = 0; return keyboard_; }
  Dos& dos() { return dos_; }
  Heap& heap() { return heap_; }
  Gf1* gf1() { return gf1_.get(); }
  // For a look that changes nothing.
  const Vga& vga() const { return *vga_; }
  const Pit& pit() const { return pit_; }
  const Pic& pic() const { return pic_; }
  const Dos& dos() const { return dos_; }
  const Gf1* gf1() const { return gf1_.get(); }
  AudioOut& audio() { return audio_; }

  // Hands the audio produced up to now to the sink (also done at every retrace).
  void FlushAudio();

  // ---- Output span (seeking) ----
  // Only part of the run reaches the sink: displayed frames of retraces at or
  // after `from`, and exactly the audio samples due from `from` up to `until`,
  // whatever the card's latency. Before `from` the machine fast-forwards: the
  // same emulation, no displayed frames built, no audio handed out. Trace
  // events always reach the sink (they are few).
  void SetOutputSpan(Nanos from, Nanos until = kNever);
  bool Muted() const { return now_ < spanFrom_; }
  Nanos spanFrom() const { return spanFrom_; }
  static constexpr Nanos kNever = INT64_MAX;

 private:
  void FireDueEvents();
  uint8_t RetraceStatus() const;
  void OnRetraceStart();
  static void BiosTimerHandler();

  static inline thread_local Machine* current_ = nullptr;

  MachineConfig config_;
  HostSink* sink_;
  Nanos now_ = 0;
  // No event falls due before this time (0: look again). Set from
  // NextEventTime after every advance and port access.
  Nanos nextEvent_ = 0;
  uint64_t frameCount_ = 0;
  Nanos nextRetraceStart_;

  std::unique_ptr<Vga> vga_;
  Pit pit_;
  Pic pic_;
  Keyboard keyboard_;
  Dos dos_;
  Heap heap_;
  AudioOut audio_;
  std::unique_ptr<Gf1> gf1_;
  Frame frame_;

  std::array<IoDevice*, 65536> ports_{};
  std::array<hw::InterruptHandler, 256> vectors_{};
  bool interruptsEnabled_ = true;
  bool inInterrupt_ = false;
  uint8_t lastStatus_ = 0xFF;  // last value read from the input status port
  uint32_t biosTicks_ = 0;
  uint32_t randSeed_ = 0;

  std::vector<std::string> consoleLines_;
  std::string consoleLine_;

  uint64_t sceneRetraces_ = 0;
  uint64_t sceneMs_ = 0;
  std::string sceneName_;
  uint64_t sceneStartFrame_ = 0;
  BusObserver* busObserver_ = nullptr;
  Nanos observeFrom_ = 0;

  Nanos spanFrom_ = 0;
  uint64_t audioFrom_ = 0;             // first sample index handed out
  uint64_t audioUntil_ = UINT64_MAX;   // first sample index held back
};

}  // namespace pc

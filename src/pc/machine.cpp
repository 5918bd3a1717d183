/*
 * Runs the emulated PC. Every port access is charged config's portCost, then routed to the device
 * mapped at that port. AdvanceTo moves the clock through retrace starts, timer ticks and keyboard
 * arrivals in time order, firing each as it falls due. IRQs raised on the PIC are served at once
 * through the vector table, one handler at a time. Retrace starts latch the display start, flush
 * audio, and pass frames and sound inside the output span to the sink. Bind makes a machine
 * current so the hw functions and BIOS handlers reach it through Current.
 */
#include "pc/machine.h"

#include <algorithm>
#include <cstdio>

#include "pc/gf1.h"

namespace pc {

namespace {

// BIOS handler for IRQ 1: reading port 60h empties the controller's buffer so the next key can
// follow. It then sends end of interrupt (20h) to the PIC.
void BiosKeyboardHandler() {
  Machine& m = Machine::Current();
  m.In(0x60);
  m.Out(0x20, 0x20);
}
}  // namespace

Machine::Machine(MachineConfig config, HostSink* sink)
    : config_(std::move(config)),
      sink_(sink),
      nextRetraceStart_(RetraceStartTime(1)),
      vga_(std::make_unique<Vga>()),
      dos_(config_.dataDir, config_.workBudget),
      heap_(config_.heapBytes),
      audio_(config_.audioRate),
      biosTicks_(config_.startTicks) {
  MapPorts(0x20, 0x21, &pic_);
  MapPorts(0x40, 0x43, &pit_);
  MapPorts(0x60, 0x64, &keyboard_);
  MapPorts(0x3C0, 0x3DF, vga_.get());
  // A gusBase of 0 means no card; FlushAudio then appends silence instead of syncing a mixer.
  if (config_.gusBase != 0) {
    gf1_ = std::make_unique<Gf1>(config_.gusBase, audio_, now_);
    MapPorts(config_.gusBase, static_cast<uint16_t>(config_.gusBase + 0x0F), gf1_.get());
    MapPorts(static_cast<uint16_t>(config_.gusBase + 0x100),
             static_cast<uint16_t>(config_.gusBase + 0x10F), gf1_.get());
  }
  for (const auto& [name, bytes] : config_.workFiles) {
    *dos_.workFiles().Create(Dos::Normalise(name)) = bytes;
  }
  // Vectors 8 and 9 serve IRQ 0 (PIT) and IRQ 1 (keyboard), since ServeInterrupts calls vector 8 +
  // irq.
  vectors_[8] = &Machine::BiosTimerHandler;
  vectors_[9] = &BiosKeyboardHandler;
}

Machine::~Machine() {
  // Clears the current pointer only when it is this machine, so Current no longer returns a
  // destroyed machine.
  if (current_ == this) current_ = nullptr;
}

// Binds nest: each one restores, when destroyed, whatever machine was current before it.
Machine::Bind::Bind(Machine& machine) : previous_(current_) { current_ = &machine; }
Machine::Bind::~Bind() { current_ = previous_; }

// ---- Clock -------------------------------------------------------------------

Nanos Machine::NextEventTime() const {
  return std::min({nextRetraceStart_, pit_.NextTick(), keyboard_.NextArrival()});
}

// Fires every event due at or before target, earliest first, one per pass, then sets the clock to
// target. now_ only takes maxima, so it never moves backward.
void Machine::AdvanceTo(Nanos target) {
  for (;;) {
    const Nanos next = NextEventTime();
    if (next > target) break;
    now_ = std::max(now_, next);
    FireDueEvents();
  }
  now_ = std::max(now_, target);
  nextEvent_ = NextEventTime();
}

// Within one instant the retrace comes first, then the PIT tick with IRQ 0, then a keyboard byte
// with IRQ 1. Handlers run before the next check.
void Machine::FireDueEvents() {
  if (now_ >= nextRetraceStart_) OnRetraceStart();
  if (now_ >= pit_.NextTick()) {
    pit_.AdvanceTick();
    pic_.Raise(0);
    ServeInterrupts();
  }
  keyboard_.SetNow(now_);
  if (keyboard_.Deliver()) {
    pic_.Raise(1);
    ServeInterrupts();
  }
}

void Machine::OnRetraceStart() {
  ++frameCount_;
  // Frame n's retrace starts at RetraceStartTime(n), and frameCount_ counts the retraces already
  // begun.
  nextRetraceStart_ = RetraceStartTime(frameCount_ + 1);
  vga_->LatchStartAddress();
  FlushAudio();
  // Frames before spanFrom_ are neither built nor sent. The index passed is zero-based, so the
  // first retrace reports frame 0.
  if (sink_ && now_ >= spanFrom_) {
    vga_->BuildFrame(frame_);
    sink_->OnRetrace(frame_, frameCount_ - 1, Seconds());
  }
}

void Machine::FlushAudio() {
  if (gf1_) {
    gf1_->Sync();
  } else {
    audio_.AppendSilenceUntil(now_);
  }
  // Worked example: 1000 frames produced, 300 pending, audioFrom_ 800. Then first is 700 and from
  // is 800. The sink gets the pending buffer from sample 2 × 100 (stereo), for until − 800 frames.
  if (sink_ && audio_.pendingFrames() != 0) {
    // Frames [first, end) are pending; hand out the part inside the span.
    const uint64_t end = audio_.framesProduced();
    const uint64_t first = end - audio_.pendingFrames();
    const uint64_t from = std::max(first, audioFrom_);
    const uint64_t until = std::min(end, audioUntil_);
    if (from < until) sink_->OnAudio(audio_.pending() + 2 * (from - first), until - from);
  }
  // Pending audio is dropped whether sent or not, so sound outside the span is discarded.
  audio_.ClearPending();
}

void Machine::SetOutputSpan(Nanos from, Nanos until) {
  spanFrom_ = from;
  // kNever at either end maps to UINT64_MAX. No start means no audio ever goes out; no end means
  // none is cut off.
  audioFrom_ = from == kNever ? UINT64_MAX : audio_.FramesDueAt(from);
  audioUntil_ = until == kNever ? UINT64_MAX : audio_.FramesDueAt(until);
  // The card mixes again a little before the span, so that its resampler
  // holds the right history when the first sample is due.
  constexpr Nanos kResamplerReach = 5 * kMillisecond;
  if (gf1_) gf1_->SetQuietUntil(from == kNever ? kNever : from - kResamplerReach);
}

// ---- Bus -----------------------------------------------------------------------

void Machine::MapPorts(uint16_t first, uint16_t last, IoDevice* device) {
  // p is 32 bits wide so that a range ending at FFFFh stops instead of wrapping to 0 and looping
  // forever.
  for (uint32_t p = first; p <= last; ++p) ports_[p] = device;
}

uint8_t Machine::In(uint16_t port) {
  Spend(config_.portCost);
  if (port == 0x3DA) {
    // Input status 1: bit 3 vertical retrace, bit 0 display disabled. A
    // program that reads the same value again is polling, so time moves on
    // to the next edge instead of spinning through thousands of reads.
    vga_->ResetAttributeFlipFlop();
    uint8_t status = RetraceStatus();
    // Worked trace: reading 00h twice jumps to nextRetraceStart_. Reading 09h twice jumps to
    // lastStart + kRetraceDuration, the end of the current retrace. Either way the fresh status is
    // returned.
    if (status == lastStatus_) {
      const Nanos lastStart = RetraceStartTime(frameCount_);
      const Nanos edge = status ? lastStart + kRetraceDuration : nextRetraceStart_;
      if (busObserver_) busObserver_->OnWait(port, now_, edge);
      AdvanceTo(edge);
      status = RetraceStatus();
    }
    lastStatus_ = status;
    if (BusObserver* observer = busObserver()) observer->OnPort({now_, port, status, false, false});
    return status;
  }
  IoDevice* device = ports_[port];
  if (!device) {
    if (BusObserver* observer = busObserver()) observer->OnPort({now_, port, 0xFF, false, false});
    return 0xFF;  // nothing answers: the bus floats high
  }
  // The keyboard bypasses device->In so that it learns the time first, and so that an empty poll
  // can skip ahead.
  if (port == 0x60) {
    keyboard_.SetNow(now_);
    const uint8_t value = keyboard_.In(port);
    nextEvent_ = 0;  // the first poll may start the keyboard script
    if (BusObserver* observer = busObserver()) observer->OnPort({now_, port, value, false, false});
    if (!keyboard_.lastReadWasNew()) {
      // Polling an empty controller: let time run to the next event.
      if (sink_) sink_->OnKeyboardIdle();
      const Nanos next = NextEventTime();
      if (busObserver_) busObserver_->OnWait(port, now_, next);
      AdvanceTo(next);
    }
    return value;
  }
  const uint8_t value = device->In(port);
  nextEvent_ = NextEventTime();
  if (BusObserver* observer = busObserver()) observer->OnPort({now_, port, value, false, false});
  return value;
}

uint8_t Machine::RetraceStatus() const {
  const bool inRetrace =
      frameCount_ > 0 && now_ - RetraceStartTime(frameCount_) < kRetraceDuration;
  return inRetrace ? 0x09 : 0x00;
}

void Machine::Out(uint16_t port, uint8_t value) {
  Spend(config_.portCost);
  if (BusObserver* observer = busObserver()) observer->OnPort({now_, port, value, true, false});
  IoDevice* device = ports_[port];
  if (!device) return;
  // The PIT is told the time before a write to its counter or control port, so the write takes
  // effect at the present time.
  if (port == 0x40 || port == 0x43) pit_.SetNow(now_);
  device->Out(port, value);
  // A write to the PIC (an end of interrupt or a new mask) may release a waiting IRQ, so pending
  // IRQs are served at once.
  if (port == 0x20 || port == 0x21) ServeInterrupts();
  // The card keeps no timed events: the sample upload's many writes need
  // no new look at them.
  if (device != gf1_.get()) nextEvent_ = NextEventTime();
}

uint16_t Machine::InW(uint16_t port) {
  Spend(config_.portCost);
  IoDevice* device = ports_[port];
  // An unmapped port reads FFFFh, with both bytes floating high.
  const uint16_t value = device ? device->InW(port) : 0xFFFF;
  if (device) nextEvent_ = NextEventTime();
  if (BusObserver* observer = busObserver()) observer->OnPort({now_, port, value, false, true});
  return value;
}

void Machine::OutW(uint16_t port, uint16_t value) {
  Spend(config_.portCost);
  if (BusObserver* observer = busObserver()) observer->OnPort({now_, port, value, true, true});
  IoDevice* device = ports_[port];
  if (!device) return;
  device->OutW(port, value);
  if (device != gf1_.get()) nextEvent_ = NextEventTime();
}

// ---- Interrupts -------------------------------------------------------------------

void Machine::SetInterruptsEnabled(bool enabled) {
  interruptsEnabled_ = enabled;
  if (enabled) ServeInterrupts();
}

void Machine::ServeInterrupts() {
  while (interruptsEnabled_ && !inInterrupt_) {
    const int irq = pic_.Pending();
    if (irq < 0) return;
    pic_.Acknowledge(irq);
    // IRQ n is dispatched through vector 8 + n.
    hw::InterruptHandler handler = vectors_[8 + irq];
    // The handler runs with interrupts disabled until it enables them; it
    // is never re-entered (a tick that falls due meanwhile waits).
    inInterrupt_ = true;
    interruptsEnabled_ = false;
    // Restore runs on every exit from the handler, including the ProgramExit that Exit throws, so
    // the flags never stay stuck.
    struct Restore {
      Machine& m;
      ~Restore() {
        m.inInterrupt_ = false;
        m.interruptsEnabled_ = true;  // iret restores the flags of the interrupted code
      }
    } restore{*this};
    if (handler) handler();
  }
}

void Machine::BiosTimerHandler() {
  Machine& m = Current();
  ++m.biosTicks_;
  // After counting the tick, the handler acknowledges the PIC with end of interrupt 20h.
  if (m.biosTicks_ >= kBiosTicksPerDay) m.biosTicks_ = 0;  // midnight
  m.Out(0x20, 0x20);
}

// ---- Run-time services ----------------------------------------------------------------

void Machine::Delay(uint32_t milliseconds) {
  sceneMs_ += milliseconds;
  TraceEvent e;
  e.event = "wait-ms";
  e.value = milliseconds;
  Trace(std::move(e));
  // The wait is exact in emulated time. Ticks, retraces and keys that fall due inside it fire as
  // AdvanceTo passes them.
  const Nanos until = now_ + static_cast<Nanos>(milliseconds) * kMillisecond;
  if (busObserver_) busObserver_->OnWait(0, now_, until);
  AdvanceTo(until);
}

void Machine::ConsoleClear() {
  consoleLine_.clear();
}

void Machine::ConsoleWrite(std::string_view text) { consoleLine_ += text; }

void Machine::ConsoleNewLine() {
  // The finished line is kept, handed to the sink and traced before the buffer empties.
  // ConsoleClear drops only the unfinished line.
  consoleLines_.push_back(consoleLine_);
  if (sink_) sink_->OnConsoleLine(consoleLine_);
  TraceEvent e;
  e.event = "console";
  e.text = consoleLine_;
  Trace(std::move(e));
  consoleLine_.clear();
}

void Machine::Randomize() {
  const hw::TimeOfDay t = hw::GetTime();
  // The seed packs the time of day, one byte each for hour, minute, second and hundredths.
  randSeed_ = (uint32_t{t.hour} << 24) | (uint32_t{t.minute} << 16) | (uint32_t{t.second} << 8) |
              t.hundredths;
}

uint16_t Machine::Random(uint16_t n) {
  // A linear congruential step mod 2^32. The top 32 bits of seed × n give 0..n−1 without a modulo;
  // for example seed 2^31 and n 10 give 5, and n 0 gives 0.
  randSeed_ = randSeed_ * 134775813u + 1u;
  return static_cast<uint16_t>((uint64_t{randSeed_} * n) >> 32);
}

void Machine::Exit(int code) {
  TraceEvent e;
  e.event = "exit";
  e.value = code;
  Trace(std::move(e));
  // Audio up to the exit is flushed before the throw, so the sink gets the sound played so far.
  FlushAudio();
  throw ProgramExit{code};
}

// ---- Trace -------------------------------------------------------------------------

void Machine::Trace(TraceEvent event) {
  if (!sink_) return;
  event.t = Seconds();
  event.frame = frameCount_;
  sink_->OnTrace(event);
}

void Machine::SceneStart(const char* name) {
  // sceneMs_ sums the milliseconds of every Delay from here until SceneEnd reports them with
  // sceneRetraces_.
  sceneRetraces_ = 0;
  sceneMs_ = 0;
  sceneName_ = name;
  sceneStartFrame_ = frameCount_;
  TraceEvent e;
  e.event = "scene-start";
  e.text = name;
  Trace(std::move(e));
}

void Machine::SceneEnd(const char* name) {
  sceneName_.clear();
  TraceEvent e;
  e.event = "scene-end";
  e.text = name;
  e.retraces = sceneRetraces_;
  e.ms = sceneMs_;
  Trace(std::move(e));
}

}  // namespace pc

// The hardware-access interface, forwarded to the machine bound to this
// thread. Video-memory stores are charged in small batches so that a long
// block move lets retraces and timer ticks happen in its middle, as on the
// real bus.
#include "pc/hardware.h"

#include <cstdio>
#include <string>

#include "pc/machine.h"

namespace hw {

namespace {
pc::Machine& M() { return pc::Machine::Current(); }

constexpr uint32_t kBatch = 64;  // bytes charged at a time in block moves

// Tells an observer of the bus of `bytes` stores at `offset` that took up
// to now.
inline void NoteStores(pc::Machine& m, uint16_t offset, uint32_t bytes) {
  if (pc::BusObserver* observer = m.busObserver()) {
    const pc::Nanos to = m.Now();
    observer->OnVideoStores(offset, bytes, to - m.config().videoByteCost * bytes, to);
  }
}

template <typename Store>
void ChargedLoop(uint16_t offset, uint32_t count, Store store) {
  pc::Machine& m = M();
  const pc::Nanos cost = m.config().videoByteCost;
  uint32_t done = 0;
  while (done < count) {
    const uint32_t n = std::min(kBatch, count - done);
    m.Spend(cost * n);
    for (uint32_t i = 0; i < n; ++i) store(done + i);
    NoteStores(m, static_cast<uint16_t>(offset + done), n);
    done += n;
  }
}
}  // namespace

uint8_t In(uint16_t port) { return M().In(port); }
void Out(uint16_t port, uint8_t value) { M().Out(port, value); }
uint16_t InW(uint16_t port) { return M().InW(port); }
void OutW(uint16_t port, uint16_t value) { M().OutW(port, value); }

void VideoWrite(uint16_t offset, uint8_t value) {
  pc::Machine& m = M();
  m.Spend(m.config().videoByteCost);
  m.vga().Write(offset, value);
  NoteStores(m, offset, 1);
}

uint8_t VideoRead(uint16_t offset) {
  pc::Machine& m = M();
  m.Spend(m.config().videoByteCost);
  return m.vga().Read(offset);
}

void VideoWrite16(uint16_t offset, uint16_t value) {
  pc::Machine& m = M();
  m.Spend(2 * m.config().videoByteCost);
  m.vga().Write(offset, static_cast<uint8_t>(value));
  m.vga().Write(static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
  NoteStores(m, offset, 2);
}

void VideoWrite32(uint16_t offset, uint32_t value) {
  pc::Machine& m = M();
  m.Spend(4 * m.config().videoByteCost);
  m.vga().Write32(offset, value);
  NoteStores(m, offset, 4);
}

void VideoFill(uint16_t offset, uint8_t value, uint32_t count) {
  pc::Vga& vga = M().vga();
  ChargedLoop(offset, count, [&](uint32_t i) { vga.Write(static_cast<uint16_t>(offset + i), value); });
}

void VideoCopyIn(uint16_t offset, const uint8_t* source, uint32_t count) {
  pc::Vga& vga = M().vga();
  ChargedLoop(offset, count, [&](uint32_t i) { vga.Write(static_cast<uint16_t>(offset + i), source[i]); });
}

void DisableInterrupts() { M().SetInterruptsEnabled(false); }
void EnableInterrupts() { M().SetInterruptsEnabled(true); }
InterruptHandler GetVector(uint8_t number) { return M().Vector(number); }
void SetVector(uint8_t number, InterruptHandler handler) { M().SetVector(number, handler); }

void BiosSetMode(uint16_t ax) {
  pc::Machine& m = M();
  m.vga().SetMode(static_cast<uint8_t>(ax));
  // A mode set reprograms some sixty registers and clears the screen.
  m.Spend(m.config().portCost * 64);
  pc::TraceEvent e;
  e.event = "mode";
  e.value = m.vga().mode();
  m.Trace(std::move(e));
}

void Delay(uint32_t milliseconds) { M().Delay(milliseconds); }

TimeOfDay GetTime() {
  // DOS derives the time from the BIOS tick count: 1193182 / 65536 ticks a second.
  const uint64_t ticks = M().BiosTicks();
  const uint64_t hundredths = ticks * 65536 * 100 / 1193182;
  TimeOfDay t;
  t.hour = static_cast<uint8_t>(hundredths / 360000 % 24);
  t.minute = static_cast<uint8_t>(hundredths / 6000 % 60);
  t.second = static_cast<uint8_t>(hundredths / 100 % 60);
  t.hundredths = static_cast<uint8_t>(hundredths % 100);
  return t;
}

void Randomize() { M().Randomize(); }
uint16_t Random(uint16_t n) { return M().Random(n); }

uint8_t* GetMem(uint32_t size, bool large) {
  uint16_t error = 0;
  uint8_t* block = M().heap().Allocate(size, large, error);
  if (error) RunError(error);
  return block;
}

void FreeMem(uint8_t* block, uint32_t size) {
  if (!block) return;
  if (const uint16_t error = M().heap().Free(block, size)) RunError(error);
}

void ConsoleClear() { M().ConsoleClear(); }
void ConsoleWrite(std::string_view text) { M().ConsoleWrite(text); }
void ConsoleWriteLine(std::string_view text) {
  M().ConsoleWrite(text);
  M().ConsoleNewLine();
}

void RunError(uint16_t code, std::source_location where) {
  // The address of the failing call, as segment:offset: a stable number made
  // from the source file and line, so the same fault always reads the same.
  uint32_t hash = 2166136261u;
  for (const char* p = where.file_name(); *p; ++p) hash = (hash ^ static_cast<uint8_t>(*p)) * 16777619u;
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %u at %04X:%04X.", code,
                static_cast<unsigned>(hash & 0x0FFF), static_cast<unsigned>(where.line() & 0xFFFF));
  pc::Machine& m = M();
  m.ConsoleWrite(text);
  m.ConsoleNewLine();
  m.Exit(code);
}

void Halt(uint8_t code) { M().Exit(code); }

uint16_t DosOpen(std::string_view name, Access access, uint16_t& handle) {
  return M().dos().Open(name, static_cast<uint8_t>(access), handle);
}
uint16_t DosCreate(std::string_view name, uint16_t& handle) { return M().dos().Create(name, handle); }
uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& done) {
  return M().dos().Read(handle, buffer, count, done);
}
uint16_t DosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
  return M().dos().Write(handle, buffer, count, done);
}
uint16_t DosSeek(uint16_t handle, uint32_t position) { return M().dos().Seek(handle, position); }
uint16_t DosTell(uint16_t handle, uint32_t& position) { return M().dos().Tell(handle, position); }
uint16_t DosFileSize(uint16_t handle, uint32_t& size) { return M().dos().FileSize(handle, size); }
uint16_t DosClose(uint16_t handle) { return M().dos().Close(handle); }
uint16_t DosDelete(std::string_view name) { return M().dos().Delete(name); }

void MarkSceneStart(const char* name) { M().SceneStart(name); }
void MarkSceneEnd(const char* name) { M().SceneEnd(name); }
void MarkRetraceWait() { M().NoteRetraceWait(); }

}  // namespace hw

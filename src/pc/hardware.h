// The hardware-access interface: the only door the show's own code has to
// the machine. It mirrors what a real-mode DOS program reaches: I/O ports,
// the video memory window at A000h, the interrupt flag and vectors, the BIOS
// mode set, DOS file services, the heap and the run time's services.
//
// Every call is forwarded to the emulated PC that is current on this thread
// (see Machine::Bind). Port accesses and video-memory stores cost emulated
// time; so does waiting. Everything else the show computes is free.
#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>

namespace hw {

// ---- I/O ports -------------------------------------------------------------
uint8_t In(uint16_t port);
void Out(uint16_t port, uint8_t value);
// A 16-bit access: the low byte goes to (or comes from) port, the high byte
// port + 1, as the x86 `out dx, ax` does.
uint16_t InW(uint16_t port);
void OutW(uint16_t port, uint16_t value);

// ---- Video memory, segment A000h, offsets 0..FFFFh ----------------------------
// Stores go through the VGA's write logic (map mask, chain-4, odd/even);
// reads through its read map select. Offsets wrap at 64 KiB as a segment does.
void VideoWrite(uint16_t offset, uint8_t value);
uint8_t VideoRead(uint16_t offset);
void VideoWrite16(uint16_t offset, uint16_t value);  // little-endian, as a word store
void VideoWrite32(uint16_t offset, uint32_t value);  // as a doubleword store
// A run of byte stores of the same value (rep stos) and of bytes from memory
// (rep movs); both wrap inside the segment.
void VideoFill(uint16_t offset, uint8_t value, uint32_t count);
void VideoCopyIn(uint16_t offset, const uint8_t* source, uint32_t count);

// ---- Interrupts --------------------------------------------------------------
void DisableInterrupts();  // cli
void EnableInterrupts();   // sti
using InterruptHandler = void (*)();
InterruptHandler GetVector(uint8_t number);
void SetVector(uint8_t number, InterruptHandler handler);

// ---- BIOS --------------------------------------------------------------------
// Interrupt 10h, AH = 0: set video mode AL (03h, 0Dh, 13h).
void BiosSetMode(uint16_t ax);

// ---- Run time ----------------------------------------------------------------
// A calibrated wait of the given number of milliseconds.
void Delay(uint32_t milliseconds);

struct TimeOfDay {
  uint8_t hour, minute, second, hundredths;
};
TimeOfDay GetTime();

// Seeds the pseudo-random generator from the time of day; Random(n) gives
// 0..n-1 (0 when n is 0).
void Randomize();
uint16_t Random(uint16_t n);

// Heap blocks of at most 65535 bytes (a larger request is allowed only where
// a caller says so with `large`). Failure ends the program with run-time
// error 203. Freeing takes the size, as the run time's FreeMem does.
uint8_t* GetMem(uint32_t size, bool large = false);
void FreeMem(uint8_t* block, uint32_t size);

// The console of the current text mode.
void ConsoleClear();
void ConsoleWrite(std::string_view text);
void ConsoleWriteLine(std::string_view text = {});

// The run-time error exit: "Runtime error N at SSSS:OOOO." on the console and
// exit code N. Nothing of the show is restored on this path.
[[noreturn]] void RunError(uint16_t code,
                           std::source_location where = std::source_location::current());

// Ends the program with the given exit code.
[[noreturn]] void Halt(uint8_t code);

// ---- DOS file services --------------------------------------------------------
// Results are DOS error codes, 0 for success: 2 file not found, 3 path not
// found, 4 too many open files, 5 access denied, 6 invalid handle.
enum class Access : uint8_t { Read = 0, Write = 1, ReadWrite = 2 };
uint16_t DosOpen(std::string_view name, Access access, uint16_t& handle);
uint16_t DosCreate(std::string_view name, uint16_t& handle);  // create or truncate
uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& done);
uint16_t DosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done);
uint16_t DosSeek(uint16_t handle, uint32_t position);  // from the start of the file
uint16_t DosTell(uint16_t handle, uint32_t& position);
uint16_t DosFileSize(uint16_t handle, uint32_t& size);
uint16_t DosClose(uint16_t handle);
uint16_t DosDelete(std::string_view name);

// ---- Debug markers --------------------------------------------------------------
// Like a debug port on an emulator: free in emulated time, invisible to the
// show's behaviour; they feed the host's trace.
void MarkSceneStart(const char* name);
void MarkSceneEnd(const char* name);
void MarkRetraceWait();

}  // namespace hw

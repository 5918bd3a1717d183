#include "show/main_program.h"

#include "pc/hardware.h"
#include "pc/machine.h"
#include "show/format_hex.h"
#include "show/programme.h"
#include "show/shared.h"
#include "show/state.h"
#include "vga/vga.h"

namespace show {

namespace {

void StartUp() {
  hw::ConsoleClear();
  vga::MaskKeyboardIrq();
  hw::ConsoleWriteLine("Gravis Ultrasound Not Detected - Running in Silent Mode.");
  hw::ConsoleWriteLine();
  hw::ConsoleWriteLine("Decrunching Data Files.....");
  pictureBuffer = hw::GetMem(kPictureBytes);
  vga::SetVideoMode(0x13);
}

void ShutDown() {
  hw::FreeMem(pictureBuffer, kPictureBytes);
  pictureBuffer = nullptr;
  vga::UnmaskKeyboardIrq();
}

}  // namespace

int RunProgram() {
  ResetAllState();
  try {
    StartUp();
    RunProgramme();
    ShutDown();
    hw::Halt(0);
  } catch (const pc::ProgramExit& exit) {
    return exit.code;
  }
}

}  // namespace show

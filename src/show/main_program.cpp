#include "show/main_program.h"

#include "music/music.h"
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
  music::DetectGus();
  if (music::gusBase == 0) {
    hw::ConsoleWriteLine("Gravis Ultrasound Not Detected - Running in Silent Mode.");
  } else {
    hw::ConsoleWrite("Gravis Ultrasound Detected at ");
    hw::ConsoleWrite(FormatHex(music::gusBase));
    hw::ConsoleWriteLine("h - Music Enabled.");
  }
  hw::ConsoleWriteLine();
  hw::ConsoleWriteLine("Decrunching Data Files.....");
  pictureBuffer = hw::GetMem(kPictureBytes);
  music::LoadModule("vexor.mod");
  music::StartPlayer();
  vga::SetVideoMode(0x13);
}

void ShutDown() {
  music::StopPlayer();
  music::ShutdownMusic();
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

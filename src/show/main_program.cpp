/*
 * StartUp reports the sound card, unpacks every data file, allocates the shared picture buffer,
 * loads and starts the music and sets mode 13h. RunProgramme then plays the scenes. ShutDown stops
 * and closes the music, frees the buffer, deletes the unpacked files and unmasks the keyboard
 * interrupt. Each exit path leaves RunProgram through pc::ProgramExit, whose code is returned.
 */
#include "show/main_program.h"

#include "data/decrunch.h"
#include "data/pictures.h"
#include "music/music.h"
#include "pc/hardware.h"
#include "pc/machine.h"
#include "show/format_hex.h"
#include "show/programme.h"
#include "scenes/shared.h"
#include "runtime/state.h"
#include "vga/vga.h"

namespace show {

namespace {

struct DataFile {
  const char* packed;
  const char* work;
};

// In the order they are unpacked.
constexpr DataFile kDataFiles[] = {
    {"vexor.lzw", "vexor.mod"},   {"vexor1.lzw", "vexor1.qim"}, {"vexor2.lzw", "vexor2.qim"},
    {"vexor3.lzw", "vexor3.qim"}, {"vexor4.lzw", "vexor.qim"},  {"vexor5.lzw", "ba.img"},
    {"vexor6.lzw", "vonno.img"},
};

// In the order they are deleted at shut-down.
constexpr const char* kWorkFiles[] = {"vexor.mod",  "vexor.qim", "vexor1.qim", "vexor2.qim",
                                      "vexor3.qim", "ba.img",    "vonno.img"};

void StartUp() {
  hw::ConsoleClear();
  vga::MaskKeyboardIrq();
  music::DetectGus();
  // A gusBase of 0 means no card was found.
  if (music::gusBase == 0) {
    hw::ConsoleWriteLine("Gravis Ultrasound Not Detected - Running in Silent Mode.");
  } else {
    hw::ConsoleWrite("Gravis Ultrasound Detected at ");
    hw::ConsoleWrite(FormatHex(music::gusBase));
    hw::ConsoleWriteLine("h - Music Enabled.");
  }
  hw::ConsoleWriteLine();
  hw::ConsoleWriteLine("Decrunching Data Files.....");
  for (const DataFile& file : kDataFiles) data::DecrunchFile(file.packed, file.work);
  scenes::pictureBuffer = hw::GetMem(scenes::kPictureBytes);
  music::LoadModule("vexor.mod");
  music::StartPlayer();
  vga::SetVideoMode(0x13);
}

void ShutDown() {
  music::StopPlayer();
  music::ShutdownMusic();
  hw::FreeMem(scenes::pictureBuffer, scenes::kPictureBytes);
  scenes::pictureBuffer = nullptr;
  for (const char* name : kWorkFiles) data::DeleteWorkFile(name);
  vga::UnmaskKeyboardIrq();
}

}  // namespace

int RunProgram() {
  // Every registered reset runs first, so a second run on the same thread starts from cleared
  // tables.
  runtime::ResetAllState();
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

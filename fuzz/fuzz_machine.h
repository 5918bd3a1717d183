// A fresh emulated PC for every fuzz input, with a private run folder.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "pc/machine.h"

namespace fuzz {

inline const std::filesystem::path& RunDir() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vexor-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return std::filesystem::path(pattern);
  }();
  return dir;
}

struct FuzzMachine {
  // No sound card unless a target asks for one at its base.
  explicit FuzzMachine(uint16_t gusBase = 0) {
    pc::MachineConfig config;
    config.gusBase = gusBase;
    config.runDir = RunDir();
    machine = std::make_unique<pc::Machine>(config);
    bind = std::make_unique<pc::Machine::Bind>(*machine);
  }
  void PutFile(const std::string& name, const uint8_t* data, size_t size) {
    std::ofstream out(RunDir() / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // Leaks across inputs would hide here: every block must be back.
  void CheckClean() const {
    if (machine->heap().blocks() != 0 || machine->dos().openFiles() != 0) std::abort();
  }
  std::unique_ptr<pc::Machine> machine;
  std::unique_ptr<pc::Machine::Bind> bind;
};

}  // namespace fuzz

// A fresh emulated PC for every fuzz input; its files live in its memory.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace fuzz {

struct FuzzMachine {
  // No sound card unless a target asks for one at its base.
  explicit FuzzMachine(uint16_t gusBase = 0) {
    pc::MachineConfig config;
    config.gusBase = gusBase;
    machine = std::make_unique<pc::Machine>(config);
    bind = std::make_unique<pc::Machine::Bind>(*machine);
  }
  void PutFile(const std::string& name, const uint8_t* data, size_t size) {
    *machine->dos().workFiles().Create(name) = std::vector<uint8_t>(data, data + size);
  }
  // Leaks across inputs would hide here: every block must be back.
  void CheckClean() const {
    if (machine->heap().blocks() != 0 || machine->dos().openFiles() != 0) std::abort();
  }
  std::unique_ptr<pc::Machine> machine;
  std::unique_ptr<pc::Machine::Bind> bind;
};

}  // namespace fuzz

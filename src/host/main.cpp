// Minimal entry until the front ends land: runs the show headless with no
// output and returns its exit code.
#include <cstdio>
#include <filesystem>

#include "pc/machine.h"
#include "show/main_program.h"

int main() {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/vexor-XXXXXX";
  if (!mkdtemp(pattern)) return 2;
  pc::MachineConfig config;
  config.runDir = pattern;
  int code = 0;
  {
    pc::Machine machine(config);
    pc::Machine::Bind bind(machine);
    code = show::RunProgram();
    for (const auto& line : machine.ConsoleLines()) std::printf("%s\n", line.c_str());
  }
  fs::remove_all(pattern);
  return code;
}

// vexor-pack: packs any file into the show's packed format, and unpacks a
// packed file with the show's own decruncher running on an emulated PC.
//
//   vexor-pack pack IN OUT        write OUT, the packed form of IN
//   vexor-pack unpack PACKED WORK run DecrunchFile; exit 0 when WORK exists
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/decrunch.h"
#include "pack/packer.h"
#include "pc/machine.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
  std::fputs("usage: vexor-pack pack IN OUT\n       vexor-pack unpack PACKED WORK\n", stderr);
  return 2;
}

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int Pack(const fs::path& in, const fs::path& out) {
  const std::vector<uint8_t> input = ReadAll(in);
  if (input.size() > 0x7FFFFFFFu) throw std::runtime_error("input too large");
  const std::vector<uint8_t> packed = pack::PackFile(input);
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(packed.data()),
             static_cast<std::streamsize>(packed.size()));
  if (!file.flush()) throw std::runtime_error("cannot write " + out.string());
  return 0;
}

fs::path FolderOf(const fs::path& file) {
  const fs::path parent = fs::absolute(file).parent_path();
  return parent.empty() ? fs::current_path() : parent;
}

int Unpack(const fs::path& packed, const fs::path& work) {
  pc::MachineConfig config;
  config.gusBase = 0;
  config.dataDir = FolderOf(packed);
  pc::Machine machine(config);
  pc::Machine::Bind bind(machine);
  try {
    data::DecrunchFile(packed.filename().string(), work.filename().string());
  } catch (const pc::ProgramExit& exit) {
    std::fprintf(stderr, "vexor-pack: the unpack ended with run-time error %d\n", exit.code);
  }
  // The unpacked file is a working file in the machine's memory.
  const auto unpacked = machine.dos().workFiles().Find(pc::Dos::Normalise(work.filename().string()));
  if (!unpacked) return 1;
  std::ofstream file(work, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(unpacked->data()), static_cast<std::streamsize>(unpacked->size()));
  if (!file.flush()) throw std::runtime_error("cannot write " + work.string());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  const std::string command = argv[1];
  try {
    if (command == "pack") return Pack(argv[2], argv[3]);
    if (command == "unpack") return Unpack(argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vexor-pack: %s\n", e.what());
    return 2;
  }
  return Usage();
}

// vexor_run_hashes DATA_DIR AUDIO_SECONDS FRAME...: the deterministic run's
// hashes as the web page's test hook gives them, from the native build, as
// one line of JSON on standard output.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/run/run_hashes.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: vexor_run_hashes DATA_DIR AUDIO_SECONDS FRAME...\n");
    return 2;
  }
  std::vector<uint64_t> frames;
  for (int i = 3; i < argc; ++i) frames.push_back(std::strtoull(argv[i], nullptr, 10));
  host::HashingFrontEnd frontEnd(frames, std::strtod(argv[2], nullptr));
  frontEnd.hashes().exitCode = host::RunShow(host::DeterministicConfig(argv[1]), frontEnd,
                                             host::kDeterministicEscapeAfter);
  std::printf("%s\n", host::ToJson(frontEnd.hashes()).c_str());
  return 0;
}

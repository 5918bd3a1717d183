// vexor-modcompose: compiles the text score into the show's music module.
//
//   vexor-modcompose [--samples DIR] <score> <module>
//   vexor-modcompose --presets
//
// --samples also writes every instrument as a WAV file at its home rate,
// for listening to and measuring the sounds on their own; --presets lists
// the instruments a score can ask for.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "module.h"
#include "score.h"
#include "synth.h"

namespace {

void PutLe(std::ofstream& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void WriteWav(const std::string& path, const modcompose::Sample& s) {
  std::ofstream out(path, std::ios::binary);
  const auto rate = static_cast<uint32_t>(s.homeRate + 0.5);
  const auto size = static_cast<uint32_t>(s.data.size());
  out.write("RIFF", 4);
  PutLe(out, 36 + size, 4);
  out.write("WAVEfmt ", 8);
  PutLe(out, 16, 4);
  PutLe(out, 1, 2);  // PCM
  PutLe(out, 1, 2);  // mono
  PutLe(out, rate, 4);
  PutLe(out, rate, 4);
  PutLe(out, 1, 2);
  PutLe(out, 8, 2);
  out.write("data", 4);
  PutLe(out, size, 4);
  for (int8_t v : s.data) out.put(static_cast<char>(static_cast<uint8_t>(v) ^ 0x80));  // WAV 8-bit is unsigned
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  std::string samplesDir, scorePath, modulePath;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--presets") {
      for (const modcompose::Preset& p : modcompose::Presets()) {
        std::cout << p.name << std::string(10 - std::min<size_t>(9, p.name.size()), ' ') << "home "
                  << p.home << std::string(5 - std::min<size_t>(4, p.home.size()), ' ') << p.about
                  << "\n";
      }
      return 0;
    }
    if (arg == "--samples" && i + 1 < argc) {
      samplesDir = argv[++i];
    } else if (scorePath.empty()) {
      scorePath = arg;
    } else if (modulePath.empty()) {
      modulePath = arg;
    } else {
      modulePath.clear();
      break;
    }
  }
  if (scorePath.empty() || modulePath.empty()) {
    std::cerr << "usage: vexor-modcompose [--samples DIR] <score> <module> | --presets\n";
    return 2;
  }
  std::ifstream in(scorePath, std::ios::binary);
  if (!in) {
    std::cerr << scorePath << ": cannot open\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  try {
    const modcompose::Score score = modcompose::ParseScore(text.str());
    for (const std::string& w : score.warnings) std::cerr << scorePath << ": warning: " << w << "\n";
    const modcompose::Song song = modcompose::Compose(score);
    const std::vector<uint8_t> bytes = modcompose::WriteModule(song);
    std::ofstream out(modulePath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::cerr << modulePath << ": cannot write\n";
      return 1;
    }
    if (!samplesDir.empty()) {
      for (int s = 0; s < modcompose::kSampleSlots; ++s) {
        const modcompose::Sample& smp = song.samples[s];
        if (smp.data.empty()) continue;
        char number[8];
        std::snprintf(number, sizeof number, "%02d", s + 1);
        WriteWav(samplesDir + "/" + number + "-" + smp.name + ".wav", smp);
      }
    }
  } catch (const modcompose::ScoreError& e) {
    std::cerr << scorePath << ":" << e.line() << ": "
              << std::string(e.what()).substr(std::string(e.what()).find(": ") + 2) << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << scorePath << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}

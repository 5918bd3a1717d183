// Writes the seed corpus of fuzz_module into a folder: small modules made
// with the module composer's writer, one for every command and extended
// command, songs that jump and break around their order list, and damaged
// copies (cut short, other signatures, wild order tables and sample lengths).
//
//   fuzz_module_seeds FOLDER
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "module.h"

namespace {

using modcompose::Cell;
using modcompose::Pattern;
using modcompose::Song;

using Bytes = std::vector<uint8_t>;

// Two short samples: a looped square and a one-shot ramp.
Song TwoSampleSong(int patterns) {
  Song song;
  song.title = "seed";
  auto& loop = song.samples[0];
  loop.name = "loop";
  for (int i = 0; i < 64; ++i) loop.data.push_back(static_cast<int8_t>(i < 32 ? 90 : -90));
  loop.volume = 50;
  loop.loopStart = 16;
  loop.loopLength = 48;
  auto& shot = song.samples[1];
  shot.name = "shot";
  for (int i = 0; i < 96; ++i) shot.data.push_back(static_cast<int8_t>(120 - 2 * i));
  shot.volume = 64;
  song.patterns.resize(static_cast<size_t>(patterns));
  for (int p = 0; p < patterns; ++p) song.order.push_back(static_cast<uint8_t>(p));
  return song;
}

Cell Note(int sample, int note, int effect, int param) {
  return Cell{static_cast<uint8_t>(sample), static_cast<uint8_t>(note), static_cast<uint8_t>(effect),
              static_cast<uint8_t>(param)};
}

// Command `effect` with a spread of parameters on notes, on bare cells and
// next to other channels' notes.
Song EffectSong(int effect, int extended) {
  Song song = TwoSampleSong(1);
  static constexpr int kParams[] = {0x00, 0x01, 0x11, 0x37, 0x4F, 0x80, 0xF0, 0xFF};
  Pattern& p = song.patterns[0];
  for (int row = 0; row < 64; row += 2) {
    int param = kParams[(row / 2) % 8];
    if (extended >= 0) param = extended << 4 | (param & 0x0F);
    const int channel = (row / 2) % 4;
    p.rows[row][channel] = Note(1 + (row / 4) % 2, 1 + (row * 7) % 36, effect, param);
    p.rows[row + 1][channel] = Note(0, 0, effect, param);
    p.rows[row + 1][(channel + 1) % 4] = Note(row % 3 == 0 ? 2 : 0, row % 5 == 0 ? 0 : 13, 0, 0);
  }
  return song;
}

// Jumps and breaks across a four-pattern order list that repeats patterns.
Song JumpingSong() {
  Song song = TwoSampleSong(3);
  song.order = {0, 1, 2, 1, 0};
  song.patterns[0].rows[0][0] = Note(1, 10, 0xF, 0x03);
  song.patterns[0].rows[8][1] = Note(2, 20, 0xD, 0x10);
  song.patterns[1].rows[4][0] = Note(1, 5, 0xB, 0x04);
  song.patterns[1].rows[4][1] = Note(0, 0, 0xD, 0x3F);
  song.patterns[2].rows[2][2] = Note(0, 0, 0xE, 0xE3);
  song.patterns[2].rows[3][3] = Note(2, 30, 0xF, 0xFF);
  song.patterns[2].rows[5][0] = Note(0, 0, 0xD, 0x50);
  return song;
}

void Put(const std::string& folder, const std::string& name, const Bytes& bytes) {
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_module_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  for (int effect = 0; effect < 16; ++effect) {
    if (effect == 0xE) {
      for (int x = 0; x < 16; ++x) Put(folder, "e" + std::to_string(x) + ".mod", modcompose::WriteModule(EffectSong(0xE, x)));
    } else {
      Put(folder, "cmd" + std::to_string(effect) + ".mod", modcompose::WriteModule(EffectSong(effect, -1)));
    }
  }
  const Bytes jumping = modcompose::WriteModule(JumpingSong());
  Put(folder, "jumping.mod", jumping);

  // Damaged copies of the jumping song.
  auto damaged = [&](const std::string& name, auto&& change) {
    Bytes bytes = jumping;
    change(bytes);
    Put(folder, name, bytes);
  };
  for (size_t cut : {size_t{600}, size_t{1084}, size_t{1500}, jumping.size() - 40, jumping.size() - 1}) {
    damaged("cut" + std::to_string(cut) + ".mod", [cut](Bytes& b) { b.resize(cut); });
  }
  for (const char* signature : {"6CHN", "8CHN", "FLT4", "OCTA", "m.k.", "M!K!"}) {
    damaged(std::string("sig-") + (signature[1] == '!' ? "bad" : signature[1] == '.' ? "lower" : signature) + ".mod",
            [signature](Bytes& b) { std::copy(signature, signature + 4, b.begin() + 1080); });
  }
  damaged("order200.mod", [](Bytes& b) { b[952 + 3] = 200; });
  damaged("order254-tail.mod", [](Bytes& b) { b[952 + 127] = 254; });
  damaged("songlength0.mod", [](Bytes& b) { b[950] = 0; });
  damaged("songlength200.mod", [](Bytes& b) { b[950] = 200; });
  damaged("sample-huge.mod", [](Bytes& b) { b[20 + 22] = 0xFF, b[20 + 23] = 0xFF; });
  damaged("sample-loop-wild.mod", [](Bytes& b) {
    b[20 + 26] = 0x7F, b[20 + 27] = 0xFF, b[20 + 28] = 0x80, b[20 + 29] = 0x01;
  });
  damaged("sample-number-high.mod", [](Bytes& b) { b[1084] = 0xF0; });
  return 0;
}

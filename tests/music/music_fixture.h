// A small emulated PC for the music tests, and a builder of module files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "music/gus.h"
#include "music/module.h"
#include "music/music.h"
#include "music/player.h"
#include "pc/gf1.h"
#include "pc/machine.h"
#include "runtime/state.h"

namespace music_test {

// A 31-sample module built in memory: samples, order list and patterns.
struct ModuleBuilder {
  struct Sample {
    std::vector<int8_t> data;
    uint8_t volume = 64;
    uint16_t repeatStart = 0;   // bytes (even)
    uint16_t repeatLength = 2;  // bytes (even)
    uint8_t finetune = 0;
    uint16_t lengthWords = 0xFFFF;  // 0xFFFF: from the data
  };
  std::string signature = "M.K.";
  int channels = 4;
  uint8_t songLength = 1;
  std::vector<uint8_t> orders = {0};
  std::vector<Sample> samples = std::vector<Sample>(31);
  // pattern -> row -> channel -> 4 file bytes
  std::vector<std::vector<uint8_t>> patterns;

  void Cell(int pattern, int row, int channel, int sample, int period, int command, int param) {
    const int count = std::max<int>(pattern + 1, static_cast<int>(patterns.size()));
    patterns.resize(count, std::vector<uint8_t>(64 * channels * 4, 0));
    uint8_t* c = &patterns[pattern][(row * channels + channel) * 4];
    c[0] = static_cast<uint8_t>((sample & 0xF0) | ((period >> 8) & 0x0F));
    c[1] = static_cast<uint8_t>(period);
    c[2] = static_cast<uint8_t>(((sample & 0x0F) << 4) | (command & 0x0F));
    c[3] = static_cast<uint8_t>(param);
  }

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> f(1084, 0);
    for (int s = 0; s < 31; ++s) {
      const Sample& smp = samples[s];
      uint8_t* r = &f[20 + 30 * s];
      const uint16_t words = smp.lengthWords != 0xFFFF ? smp.lengthWords : static_cast<uint16_t>(smp.data.size() / 2);
      r[22] = static_cast<uint8_t>(words >> 8);
      r[23] = static_cast<uint8_t>(words);
      r[24] = smp.finetune;
      r[25] = smp.volume;
      r[26] = static_cast<uint8_t>((smp.repeatStart / 2) >> 8);
      r[27] = static_cast<uint8_t>(smp.repeatStart / 2);
      r[28] = static_cast<uint8_t>((smp.repeatLength / 2) >> 8);
      r[29] = static_cast<uint8_t>(smp.repeatLength / 2);
    }
    f[950] = songLength;
    for (size_t i = 0; i < orders.size() && i < 128; ++i) f[952 + i] = orders[i];
    for (int i = 0; i < 4; ++i) f[1080 + i] = static_cast<uint8_t>(signature[i]);
    int highest = 0;
    for (int i = 0; i < 128; ++i) highest = std::max<int>(highest, f[952 + i]);
    for (int p = 0; p <= highest; ++p) {
      if (p < static_cast<int>(patterns.size())) {
        f.insert(f.end(), patterns[p].begin(), patterns[p].end());
      } else {
        f.insert(f.end(), static_cast<size_t>(64 * channels * 4), 0);
      }
    }
    for (const Sample& smp : samples) {
      for (int8_t b : smp.data) f.push_back(static_cast<uint8_t>(b));
    }
    return f;
  }

  // A short non-looping sample 1 and a looped sample 2, enough to play notes.
  static ModuleBuilder WithTwoSamples() {
    ModuleBuilder m;
    m.samples[0].data.assign(1000, 20);
    m.samples[0].volume = 48;
    m.samples[1].data.assign(512, -20);
    m.samples[1].volume = 64;
    m.samples[1].repeatStart = 100;
    m.samples[1].repeatLength = 400;
    m.Cell(0, 0, 0, 0, 0, 0, 0);
    return m;
  }
};

// One register write the card saw, with the player's tick count at the time.
struct Write {
  uint32_t tick;
  uint8_t voice, reg;
  uint16_t value;
};

class MusicTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;

  void SetUp() override {
    char pattern[] = "/tmp/vexor-music-test-XXXXXX";
    dir = mkdtemp(pattern);
    std::filesystem::create_directories(dir / "data");
  }
  void TearDown() override {
    bind.reset();
    machine.reset();
    std::filesystem::remove_all(dir);
  }

  // Powers on a machine with the card at base (0: none) and resets the show's globals.
  void PowerOn(uint16_t base = 0x220) {
    pc::MachineConfig config;
    config.gusBase = base;
    config.dataDir = dir / "data";
    bind.reset();
    machine = std::make_unique<pc::Machine>(config);
    bind = std::make_unique<pc::Machine::Bind>(*machine);
    runtime::ResetAllState();
    if (machine->gf1()) {
      machine->gf1()->SetWriteObserver([this](uint8_t v, uint8_t r, uint16_t value) {
        writes.push_back({music::tickCounter, v, r, value});
      });
    }
  }

  void WriteModule(const ModuleBuilder& m, const std::string& name = "test.mod") {
    WriteBytes(m.Bytes(), name);
  }
  void WriteBytes(const std::vector<uint8_t>& bytes, const std::string& name = "test.mod") {
    std::ofstream(dir / "data" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Detects the card, loads the module and starts the player with the
  // timer's own interrupt silenced, so that the test drives the ticks.
  void LoadAndStart(const ModuleBuilder& m) {
    PowerOn();
    music::DetectGus();
    WriteModule(m);
    ASSERT_EQ(music::LoadModule("test.mod"), 0);
    music::StartPlayer();
    hw::SetVector(8, [] { hw::Out(0x20, 0x20); });
    writes.clear();
  }

  // Runs n player ticks by hand.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) music::PlayerTick();
  }

  // Values written to a register of a voice during one tick.
  std::vector<uint16_t> WritesAt(uint32_t tick, uint8_t voice, uint8_t reg) const {
    std::vector<uint16_t> v;
    for (const Write& w : writes) {
      if (w.tick == tick && w.voice == voice && w.reg == reg) v.push_back(w.value);
    }
    return v;
  }

  std::unique_ptr<pc::Machine> machine;
  std::unique_ptr<pc::Machine::Bind> bind;
  std::vector<Write> writes;
};

}  // namespace music_test

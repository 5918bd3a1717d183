// A machine for tests: a sink that keeps every frame's hash (and optionally the frames), the trace
// and the audio, and the machine bound to the test's thread.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "support/temp_dir.h"

namespace test {

class RecordingSink : public pc::HostSink {
 public:
  void OnRetrace(const pc::Frame& frame, uint64_t, double) override {
    hashes.push_back(Hash(frame));
    if (keepFrames) frames.push_back(frame);
  }
  void OnAudio(const int16_t* samples, size_t count) override {
    audio.insert(audio.end(), samples, samples + count * 2);
  }
  void OnTrace(const pc::TraceEvent& event) override { trace.push_back(event); }

  static uint64_t Hash(const pc::Frame& frame) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : frame.pixels) h = (h ^ b) * 1099511628211ull;
    for (uint8_t b : frame.palette) h = (h ^ b) * 1099511628211ull;
    return h;
  }

  bool keepFrames = false;
  std::vector<pc::Frame> frames;
  std::vector<uint64_t> hashes;
  std::vector<int16_t> audio;
  std::vector<pc::TraceEvent> trace;
};

// Writes a frame as a binary PPM when VEXOR_TEST_FRAMES names a folder (for
// looking at what a scene shows); does nothing otherwise.
inline void MaybeWriteFrame(const pc::Frame& frame, const std::string& name) {
  const char* dir = std::getenv("VEXOR_TEST_FRAMES");
  if (!dir) return;
  std::ofstream out(std::filesystem::path(dir) / (name + ".ppm"), std::ios::binary);
  out << "P6\n320 200\n255\n";
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint32_t rgb = frame.Rgb(x, y);
      const char bytes[3] = {static_cast<char>(rgb >> 16), static_cast<char>(rgb >> 8),
                             static_cast<char>(rgb)};
      out.write(bytes, 3);
    }
  }
}

struct TestMachine {
  explicit TestMachine(pc::MachineConfig config = NoCard(), bool keepFrames = false) {
    sink.keepFrames = keepFrames;
    machine = std::make_unique<pc::Machine>(config, &sink);
    bind.emplace(*machine);
  }
  static pc::MachineConfig NoCard() {
    pc::MachineConfig c;
    c.gusBase = 0;
    return c;
  }
  // The machine's working files (kept in memory by its DOS layer).
  void PutWork(const std::string& name, const std::vector<uint8_t>& bytes) {
    *machine->dos().workFiles().Create(name) = bytes;
  }
  std::optional<std::vector<uint8_t>> Work(const std::string& name) const {
    const auto file = machine->dos().workFiles().Find(name);
    if (!file) return std::nullopt;
    return *file;
  }
  // The frame the display shows after the next retrace.
  const pc::Frame& NextFrame() {
    sink.keepFrames = true;
    const size_t before = sink.frames.size();
    while (sink.frames.size() == before) machine->AdvanceTo(machine->NextEventTime());
    return sink.frames.back();
  }

  RecordingSink sink;
  std::unique_ptr<pc::Machine> machine;
  std::optional<pc::Machine::Bind> bind;
};

}  // namespace test

// A machine for running one raster scene in a test: a private run folder,
// a sink that hands every frame to the test as it is shown and keeps the
// trace, and a spy on the DAC ports.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/hardware.h"
#include "pc/machine.h"
#include "runtime/state.h"
#include "support/test_machine.h"

namespace raster_test {

// Forwards the DAC ports to the VGA and reports every write.
class DacSpy : public pc::IoDevice {
 public:
  DacSpy(pc::Machine& machine, std::function<void(uint16_t, uint8_t)> onWrite)
      : vga_(machine.vga()), onWrite_(std::move(onWrite)) {
    machine.MapPorts(0x3C7, 0x3C9, this);
  }
  uint8_t In(uint16_t port) override { return vga_.In(port); }
  void Out(uint16_t port, uint8_t value) override {
    onWrite_(port, value);
    vga_.Out(port, value);
  }

 private:
  pc::Vga& vga_;
  std::function<void(uint16_t, uint8_t)> onWrite_;
};

class RecordingSink : public pc::HostSink {
 public:
  std::function<void(const pc::Frame&)> onFrame;
  std::vector<pc::TraceEvent> trace;
  pc::Frame last;
  uint64_t frames = 0;

  void OnRetrace(const pc::Frame& frame, uint64_t, double) override {
    ++frames;
    last = frame;
    if (onFrame) onFrame(frame);
  }
  void OnTrace(const pc::TraceEvent& event) override { trace.push_back(event); }

  const pc::TraceEvent* SceneEnd() const {
    for (const auto& e : trace) {
      if (e.event == "scene-end") return &e;
    }
    return nullptr;
  }
};

class SceneMachine {
 public:
  explicit SceneMachine(uint32_t startTicks = 0x00012345) {
    pc::MachineConfig config;
    config.gusBase = 0;
    config.dataDir = dataDir_.path();
    config.startTicks = startTicks;
    machine_ = std::make_unique<pc::Machine>(config, &sink);
    bind_ = std::make_unique<pc::Machine::Bind>(*machine_);
    runtime::ResetAllState();
  }
  ~SceneMachine() {
    bind_.reset();
    machine_.reset();
  }

  pc::Machine& machine() { return *machine_; }

  // A raw picture file in the show's current folder.
  void WriteImg(const std::string& name, const std::vector<uint8_t>& pixels,
                const std::array<uint8_t, 768>& palette) {
    std::ofstream out(dataDir_.path() / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    out.write(reinterpret_cast<const char*>(palette.data()), 768);
  }

  // Runs a scene between the trace's scene markers.
  template <typename Scene>
  void Run(const char* name, Scene scene) {
    hw::MarkSceneStart(name);
    scene();
    hw::MarkSceneEnd(name);
  }

  RecordingSink sink;

 private:
  test::TempDir dataDir_;
  std::unique_ptr<pc::Machine> machine_;
  std::unique_ptr<pc::Machine::Bind> bind_;
};

using test::MaybeWriteFrame;

}  // namespace raster_test

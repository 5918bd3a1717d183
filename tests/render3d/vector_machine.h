// A small emulated PC for the vector tests: bound to the test's thread, with
// a private run folder, the show's globals back at zero, and a sink that
// keeps the displayed frames and can look at the machine at each retrace.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "runtime/state.h"
#include "support/test_machine.h"

namespace vector_test {

class FrameRecorder : public pc::HostSink {
 public:
  void OnRetrace(const pc::Frame& frame, uint64_t, double) override {
    if (keep) frames.push_back(frame);
    if (onRetrace) onRetrace(frame);
    ++count;
  }
  std::function<void(const pc::Frame&)> onRetrace;
  void OnTrace(const pc::TraceEvent& event) override { trace.push_back(event); }
  bool keep = true;
  uint64_t count = 0;
  std::vector<pc::Frame> frames;
  std::vector<pc::TraceEvent> trace;
};

class VectorMachine {
 public:
  explicit VectorMachine(pc::MachineConfig config = {}) {
    config.dataDir = dataDir_.path();
    config.gusBase = 0;
    runtime::ResetAllState();
    machine_ = std::make_unique<pc::Machine>(config, &sink);
    bind_ = std::make_unique<pc::Machine::Bind>(*machine_);
  }
  ~VectorMachine() {
    bind_.reset();
    machine_.reset();
  }
  pc::Machine& machine() { return *machine_; }
  pc::Vga& vga() { return machine_->vga(); }
  const std::filesystem::path& dataDir() const { return dataDir_.path(); }

  FrameRecorder sink;

 private:
  test::TempDir dataDir_;
  std::unique_ptr<pc::Machine> machine_;
  std::unique_ptr<pc::Machine::Bind> bind_;
};

}  // namespace vector_test

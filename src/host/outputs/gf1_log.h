// --gf1-log: one JSON object per line for every register write the emulated
// GF1 takes ("tick", "voice", "reg" as two hex digits, "value") and for every
// row the player reads ("tick", "event": "row", "order", "pattern", "row").
// "tick" is the player's tick counter at that moment. What the machine does
// while fast-forwarding to a start point or a seek's target is not logged:
// the log follows what was played.
#pragma once

#include <cstdint>
#include <string>

#include "host/outputs/output_file.h"
#include "host/run/run_watcher.h"

namespace pc {
class Machine;
}

namespace host {

class Gf1Log : public RunWatcher {
 public:
  explicit Gf1Log(OutputFile file) : file_(std::move(file)) {}
  ~Gf1Log() override;
  Gf1Log(const Gf1Log&) = delete;
  Gf1Log& operator=(const Gf1Log&) = delete;

  // Starts logging the machine's card (if it has one) and the player's rows;
  // nullptr stops it (before the machine goes away).
  void Attach(pc::Machine* machine) override;

  // Everything reached the file; throws otherwise.
  void Complete() { file_.Complete(); }
  // Gives the file its name (completing it first); throws.
  void Commit() { file_.Commit(); }
  void Discard() noexcept { file_.Discard(); }
  // The first write error, empty when none.
  const std::string& error() const { return file_.error(); }

  void RegisterWrite(uint8_t voice, uint8_t reg, uint16_t value);
  void Row(uint8_t order, uint8_t pattern, uint8_t row);

 private:
  static void OnRow(void* self, uint8_t order, uint8_t pattern, uint8_t row);
  void Line(const char* text, int length);
  OutputFile file_;
  pc::Machine* machine_ = nullptr;
};

}  // namespace host

// --gf1-log: one JSON object per line for every register write the emulated
// GF1 takes ("tick", "voice", "reg" as two hex digits, "value") and for every
// row the player reads ("tick", "event": "row", "order", "pattern", "row").
// "tick" is the player's tick counter at that moment. What the machine does
// while fast-forwarding to a start point or a seek's target is not logged:
// the log follows what was played.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/run/run_watcher.h"

namespace pc {
class Machine;
}

namespace host {

class Gf1Log : public RunWatcher {
 public:
  // Opens the file; throws std::runtime_error when it cannot be written.
  explicit Gf1Log(const std::string& path);
  ~Gf1Log() override;
  Gf1Log(const Gf1Log&) = delete;
  Gf1Log& operator=(const Gf1Log&) = delete;

  // Starts logging the machine's card (if it has one) and the player's rows;
  // nullptr stops it (before the machine goes away).
  void Attach(pc::Machine* machine) override;

  // Stops logging and closes the file; false when something was not written.
  bool Close();
  const std::string& path() const { return path_; }

  void RegisterWrite(uint8_t voice, uint8_t reg, uint16_t value);
  void Row(uint8_t order, uint8_t pattern, uint8_t row);

 private:
  static void OnRow(void* self, uint8_t order, uint8_t pattern, uint8_t row);
  std::string path_;
  std::FILE* file_;
  pc::Machine* machine_ = nullptr;
};

}  // namespace host

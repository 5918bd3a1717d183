// A module played in place of the show (vexor --mod, a file dropped on the
// page): the user's file among the working files at power-on, the program
// that plays it through the show's own card and player, and a run whose
// files, clock and --seconds begin at the song's first row, as other
// players' renders do.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/mod/mod_file.h"
#include "host/run/front_end.h"
#include "host/run/run_watcher.h"

namespace host {

class ModuleRun : public RunWatcher {
 public:
  // The module's DOS name among the working files.
  static constexpr const char* kDosName = "play.mod";

  // The module in these bytes, named `name` for titles; nullptr and why
  // when the player would refuse it.
  static std::unique_ptr<ModuleRun> FromBytes(std::vector<uint8_t> bytes, std::string name,
                                              std::string& why);
  // The user's file; nullptr and why when it is no file the player takes.
  static std::unique_ptr<ModuleRun> Read(const std::filesystem::path& path, std::string& why);

  ~ModuleRun() override;
  ModuleRun(const ModuleRun&) = delete;
  ModuleRun& operator=(const ModuleRun&) = delete;

  // Plays this many seconds from the first row, the song looping as needed;
  // without, until the song goes back to an earlier position.
  void PlayFor(std::optional<double> seconds) { playFor_ = seconds; }
  // How long the run plays from the first row: PlayFor's time, or the song's.
  double PlayingSeconds() const;

  const std::string& name() const { return name_; }
  // The module as the player view reads it (nullopt when it cannot).
  const std::optional<ModFile>& file() const { return file_; }

  // Puts the module among the machine's working files.
  void AddTo(pc::MachineConfig& config) const;
  // What the machine runs in place of the show.
  Program program() const;
  // The run's files and clock wait for the first row; its StopAfter counts
  // from there.
  void Follow(FrontEnd& run);

  void Attach(pc::Machine* machine) override;

 private:
  ModuleRun(std::vector<uint8_t> bytes, std::string name);
  static void OnRow(void* self, uint8_t order, uint8_t pattern, uint8_t row);

  std::vector<uint8_t> bytes_;
  std::string name_;
  std::optional<ModFile> file_;
  std::optional<double> playFor_;
  FrontEnd* run_ = nullptr;
  bool observing_ = false;
};

}  // namespace host

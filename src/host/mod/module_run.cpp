#include "host/mod/module_run.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "host/mod/module_check.h"
#include "host/mod/song_timeline.h"
#include "music/module_player.h"
#include "music/player.h"
#include "pc/host_file.h"

namespace host {

namespace {

// What a path that is not a regular file is, in the user's words.
std::string NotAFile(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "a folder, not a module file";
  if (S_ISFIFO(st.st_mode)) return "a pipe, not a module file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device, not a module file";
  if (S_ISSOCK(st.st_mode)) return "a socket, not a module file";
  return "not a regular file";
}

}  // namespace

ModuleRun::ModuleRun(std::vector<uint8_t> bytes, std::string name)
    : bytes_(std::move(bytes)), name_(std::move(name)), file_(ParseModFile(bytes_)) {}

ModuleRun::~ModuleRun() { Attach(nullptr); }

std::unique_ptr<ModuleRun> ModuleRun::FromBytes(std::vector<uint8_t> bytes, std::string name,
                                                std::string& why) {
  why = ExplainModuleRefusal(bytes, pc::MachineConfig{}.heapBytes);
  if (!why.empty()) return nullptr;
  return std::unique_ptr<ModuleRun>(new ModuleRun(std::move(bytes), std::move(name)));
}

std::unique_ptr<ModuleRun> ModuleRun::Read(const std::filesystem::path& path, std::string& why) {
  const std::string file = path.string();
  // Only a regular file: a folder or device cannot be a module, and a pipe
  // would be read for ever.
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    why = "cannot read module " + file + ": " + std::strerror(errno);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    why = file + " is " + NotAFile(st);
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  if (pc::ReadHostFile(path, bytes) != pc::HostFileRead::kRead) {
    why = "cannot read module " + file + ": " + std::strerror(errno);
    return nullptr;
  }
  auto run = FromBytes(std::move(bytes), path.filename().string(), why);
  if (!run) why = file + ": " + why;
  return run;
}

double ModuleRun::PlayingSeconds() const {
  if (playFor_) return *playFor_;
  return file_ ? SongSeconds(*file_) : 0;
}

void ModuleRun::AddTo(pc::MachineConfig& config) const { config.workFiles[kDosName] = bytes_; }

Program ModuleRun::program() const {
  // With a time of its own the front end ends the run on time (StopAfter);
  // the player is asked for a second more so that it never ends first.
  const double seconds = playFor_ ? *playFor_ + 1 : 0;
  return [seconds] { return music::PlayModule(kDosName, seconds); };
}

void ModuleRun::Follow(FrontEnd& run) {
  run_ = &run;
  run.Watch(*this);
  run.HoldUntilBegun();
  run.StopAfter(playFor_);
}

void ModuleRun::Attach(pc::Machine* machine) {
  if (observing_) music::RemoveRowObserver(&ModuleRun::OnRow, this);
  observing_ = machine != nullptr;
  if (observing_) music::AddRowObserver(&ModuleRun::OnRow, this);
}

void ModuleRun::OnRow(void* self, uint8_t, uint8_t, uint8_t) {
  auto& run = *static_cast<ModuleRun*>(self);
  if (run.run_) run.run_->BeginHere();
}

}  // namespace host

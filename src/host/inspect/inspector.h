// The hardware inspector: follows each machine of a run as an observer of
// its bus (pc/bus_observer.h) and its song's rows, keeps what the program did
// to the hardware during each frame, takes the machine's state at every
// retrace, and draws it as panels beside the picture (inspect_drawing.h).
// It only reads the emulated PC: nothing the machine puts out changes.
#pragma once

#include <optional>
#include <vector>

#include "host/inspect/inspect_drawing.h"
#include "host/inspect/inspect_frame.h"
#include "host/mod/mod_file.h"
#include "host/picture/image.h"
#include "host/run/run_watcher.h"
#include "host/run/stage.h"
#include "pc/bus_observer.h"

namespace pc {
class Machine;
class Vga;
}

namespace host {

class InspectListener {
 public:
  virtual ~InspectListener() = default;
  // A displayed frame of the part of the run that is shown, complete; the
  // song's module when the inspector knows it (else null).
  virtual void OnInspectedFrame(const InspectFrame& frame, const ModFile* module) = 0;
};

class Inspector : public RunWatcher, public pc::BusObserver, public BesideDrawing {
 public:
  Inspector();
  ~Inspector() override;
  Inspector(const Inspector&) = delete;
  Inspector& operator=(const Inspector&) = delete;

  // RunWatcher: follows this machine from power-on; nullptr stops following
  // and keeps the last frame.
  void Attach(pc::Machine* machine) override;
  void OnRetrace(double seconds) override;

  // BusObserver.
  void OnPort(const pc::PortAccess& access) override;
  void OnWait(uint16_t port, pc::Nanos from, pc::Nanos until) override;
  void OnVideoStores(uint16_t offset, uint32_t bytes, pc::Nanos from, pc::Nanos to) override;

  void AddListener(InspectListener* listener) { listeners_.push_back(listener); }

  // The last frame the inspector completed, if any.
  bool hasFrame() const { return hasFrame_; }
  const InspectFrame& frame() const { return done_; }
  // The song the card plays, as read from the machine's working files at
  // the first row (nullopt before, or when none reads as a module).
  const std::optional<ModFile>& module() const { return module_; }

  // The pointer over the screen, in the frame's pixels (nullopt: elsewhere).
  void SetPointer(std::optional<PointerAt> pointer);
  const std::optional<PointerAt>& pointer() const { return pointer_; }
  // Only the panels of the program, the bus, the card and the song (a
  // module's run, whose screen is not shown).
  void SetModuleOnly(bool moduleOnly);

  // BesideDrawing: 4:9 of the height, so that with a 4:3 picture the whole
  // is 16:9.
  int WidthFor(int height) const override { return height * 4 / 9; }
  const RgbImage& Draw(int height) override;

 private:
  static void OnRowRead(void* self, uint8_t order, uint8_t pattern, uint8_t row);
  // The events being gathered now belong to the frame the machine's clock
  // is in (`count` retraces from power-on); a new one clears them.
  void Roll(uint64_t count);
  void FollowClock();
  void Snapshot(InspectFrame& frame);
  void ScanCardMemory(InspectFrame& frame);
  void FindModule();
  void DacWrite(uint16_t port, uint8_t value);

  pc::Machine* machine_ = nullptr;
  uint16_t cardBase_ = 0;
  std::vector<InspectListener*> listeners_;

  InspectFrame building_;  // the frame whose events come in now
  InspectFrame done_;      // the last complete one
  bool hasFrame_ = false;
  uint64_t buildingCount_ = UINT64_MAX;
  std::shared_ptr<pc::Vga> spareVga_;

  // A wait that goes on past the frame it began in.
  WaitSpan pendingWait_;
  // The DAC's write index and step, followed from the port writes.
  pc::Nanos lookFrom_ = 0;  // the bus is looked at from here on
  bool dacKnown_ = false;   // dacIndex_ and dacStep_ taken from the DAC
  uint8_t dacIndex_ = 0;
  int dacStep_ = 0;
  bool cardMemoryDirty_ = true;
  std::bitset<1024> cardMemoryUsed_;

  bool rowSeen_ = false;
  int order_ = 0, pattern_ = 0, row_ = 0;
  bool moduleLooked_ = false;
  std::optional<ModFile> module_;

  std::optional<PointerAt> pointer_;
  bool moduleOnly_ = false;
  RgbImage picture_;
  int pictureHeight_ = 0;
  bool pictureCurrent_ = false;
};

}  // namespace host

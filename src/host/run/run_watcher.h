// Something that follows a run beside its front end: the player view, the
// card-register log, the working-file writer, a module's start. A run may
// build several machines (every seek replays from power-on); a watcher is
// attached to each in turn and told when the run is over.
#pragma once

#include <string>

namespace pc {
class Machine;
}

namespace host {

class RunWatcher {
 public:
  virtual ~RunWatcher() = default;
  // A machine of the run powers on; nullptr when it goes away.
  virtual void Attach(pc::Machine* machine) { (void)machine; }
  // A displayed frame begins (within the part of the run that is shown).
  virtual void OnRetrace(double seconds) { (void)seconds; }
  // The run is over and its last machine still there: the last look at it.
  // Returns a message for the user when something failed, else "".
  virtual std::string OnRunEnd(pc::Machine& machine) {
    (void)machine;
    return {};
  }
};

}  // namespace host

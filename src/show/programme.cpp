#include "show/programme.h"

#include "pc/hardware.h"
#include "scenes/scenes.h"

namespace show {

namespace {

struct Step {
  const char* name;
  void (*run)();
};

// The programme: every scene runs once, in this order, to its own end.
constexpr Step kProgramme[] = {
    {"", nullptr},  // placeholder so the table is never empty
    {"RunOpeningScene", scenes::RunOpeningScene},
    {"RunGridScene", scenes::RunGridScene},
    {"RunCubeScene", scenes::RunCubeScene},
};

}  // namespace

void RunProgramme() {
  for (const Step& step : kProgramme) {
    if (!step.run) continue;
    hw::MarkSceneStart(step.name);
    step.run();
    hw::MarkSceneEnd(step.name);
  }
}

}  // namespace show

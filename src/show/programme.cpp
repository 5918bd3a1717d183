/*
 * Runs a fixed table of scenes in order, each a function with no arguments. Each call is wrapped
 * in start and end marks that carry the step's name.
 */
#include "show/programme.h"

#include "pc/hardware.h"
#include "scenes/scenes.h"
#include "scenes/raster/picture_transition.h"

namespace show {

namespace {

struct Step {
  const char* name;
  void (*run)();
};

// The programme: every scene runs once, in this order, to its own end.
constexpr Step kProgramme[] = {
    {"RunOpeningScene", scenes::RunOpeningScene},
    {"ShowCreditsScreen", scenes::ShowCreditsScreen},
    {"RunGridScene", scenes::RunGridScene},
    {"RunHeatScene", scenes::RunHeatScene},
    {"RunPictureFadeScene", scenes::RunPictureFadeScene},
    {"ShowDedicationScreen", scenes::ShowDedicationScreen},
    {"RunPictureTransition", scenes::RunPictureTransition},
    {"RunCubeScene", scenes::RunCubeScene},
    {"ShowGreetingsScreen", scenes::ShowGreetingsScreen},
    {"RunEndScene", scenes::RunEndScene},
};

}  // namespace

void RunProgramme() {
  for (const Step& step : kProgramme) {
    // The mark and the scene read the same name, so a trace names exactly the scene that runs.
    hw::MarkSceneStart(step.name);
    step.run();
    hw::MarkSceneEnd(step.name);
  }
}

}  // namespace show

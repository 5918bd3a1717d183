#pragma once

namespace show {

// The fixed programme of scenes, in order, each traced as it starts and ends.
void RunProgramme();

}  // namespace show

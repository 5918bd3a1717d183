// One run of vexor from parsed options: checks the data folder, opens the
// window (unless headless), opens the outputs,
// runs the show and cleans up on every way out. Returns the exit code.
#pragma once

#include "host/options.h"

namespace host {

int RunVexor(const Options& options);

}  // namespace host

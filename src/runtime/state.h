// The show keeps its state in globals that are zero at program start, as the
// original program did (several scenes rely on that zero). Each module
// registers a reset for its globals here, so that a run started in the same
// process (the tests do that) starts from the same zero.
#pragma once

namespace runtime {

using ResetFunction = void (*)();

struct RegisterReset {
  explicit RegisterReset(ResetFunction reset);
};

// Zeroes every registered module's globals.
void ResetAllState();

}  // namespace runtime

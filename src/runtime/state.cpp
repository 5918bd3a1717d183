/*
 * RegisterReset objects add their functions to one list built on first use, so other files' static
 * initializers find it ready; ResetAllState calls them in that order.
 */
#include "runtime/state.h"

#include <vector>

namespace runtime {

namespace {
std::vector<ResetFunction>& Resets() {
  static std::vector<ResetFunction> resets;
  return resets;
}
}  // namespace

RegisterReset::RegisterReset(ResetFunction reset) { Resets().push_back(reset); }

void ResetAllState() {
  for (ResetFunction reset : Resets()) reset();
}

}  // namespace runtime

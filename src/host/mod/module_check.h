// Why the player refuses a module file, told in a tracker user's terms. The
// show's loader only answers "loaded" or "not"; this check reads the file
// the same way, step by step, and names the first thing the loader trips
// over, so that `vexor --mod` can say more than "not a module".
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace host {

// The reason the loader would refuse the file, or "" when it loads it.
// heapBytes is the emulated program heap the loader takes its blocks from.
std::string ExplainModuleRefusal(std::span<const uint8_t> file, uint32_t heapBytes);

}  // namespace host

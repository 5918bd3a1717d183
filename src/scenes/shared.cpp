/*
 * Defines the data scenes hand each other and registers a reset returning it to null and zeros.
 */
#include "scenes/shared.h"

#include "runtime/state.h"

namespace scenes {

uint8_t* pictureBuffer = nullptr;
std::array<uint8_t, 3> baseColour{};

namespace {
runtime::RegisterReset reset{[] {
  pictureBuffer = nullptr;
  baseColour = {};
}};
}  // namespace

}  // namespace scenes

/*
 * Defines the picture buffer and base colour shared by scenes, and clears both on reset.
 */
#include "show/shared.h"

#include "show/state.h"

namespace show {

uint8_t* pictureBuffer = nullptr;
std::array<uint8_t, 3> baseColour{};

namespace {
RegisterReset reset{[] {
  pictureBuffer = nullptr;
  baseColour = {};
}};
}  // namespace

}  // namespace show

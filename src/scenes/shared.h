// Data handed between the show's steps.
#pragma once

#include <array>
#include <cstdint>

namespace scenes {

inline constexpr uint32_t kPictureBytes = 64000;

// One 320x200 picture, one palette index per pixel, row 0 first; allocated
// at start-up and released at shut-down.
extern uint8_t* pictureBuffer;

// Red, green, blue written by the picture transition, read by the cube scene.
extern std::array<uint8_t, 3> baseColour;

}  // namespace scenes

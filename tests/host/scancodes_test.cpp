/*
 * Checks that ScanCodeBytes turns an SDL key into the bytes a PC keyboard sends in scan code set
 * 1, once for a press and once for a release. The whole file is built only when VEXOR_HAVE_WINDOW
 * is defined.
 */
#ifdef VEXOR_HAVE_WINDOW

#include "host/sdl/scancodes.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ScanCodes, MakeAndBreakCodesOfSetOne) {
  struct Case {
    SDL_Scancode key;
    Bytes press, release;
  };
  // Each release code is its press code with bit 7 set: A's 0x1E becomes 0x9E. Extended keys keep
  // the E0h byte in front of both.
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
      {SDL_SCANCODE_A, {0x1E}, {0x9E}},
      {SDL_SCANCODE_0, {0x0B}, {0x8B}},
      {SDL_SCANCODE_SPACE, {0x39}, {0xB9}},
      {SDL_SCANCODE_F10, {0x44}, {0xC4}},
      {SDL_SCANCODE_F11, {0x57}, {0xD7}},
      {SDL_SCANCODE_KP_7, {0x47}, {0xC7}},
      // Extended keys share a code with the keypad and carry E0h first.
      {SDL_SCANCODE_HOME, {0xE0, 0x47}, {0xE0, 0xC7}},
      {SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
      {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
      {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
      // No key of the PC keyboard: nothing is sent.
      {SDL_SCANCODE_F13, {}, {}},
      {SDL_SCANCODE_UNKNOWN, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::ScanCodeBytes(c.key, true), c.press) << "scancode " << c.key;
    EXPECT_EQ(host::ScanCodeBytes(c.key, false), c.release) << "scancode " << c.key;
  }
  // SDL_NUM_SCANCODES is one past the last SDL scancode, so an out-of-range key must give no
  // bytes.
  EXPECT_TRUE(host::ScanCodeBytes(static_cast<SDL_Scancode>(SDL_NUM_SCANCODES), true).empty());
}

}  // namespace

#endif

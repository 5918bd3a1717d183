// The page's keys reach the emulated keyboard as the PC's scan codes.
#include <gtest/gtest.h>

#include "host/web/dom_keys.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each release byte is the press byte with its top bit set (0x01 becomes 0x81). Extended keys such
// as ArrowUp and NumpadEnter send a 0xE0 prefix before both the press and the release byte.
TEST(DomKeys, MakeAndBreakCodes) {
  const struct {
    const char* code;
    Bytes press, release;
  } cases[] = {
      {"Escape", {0x01}, {0x81}},      {"Digit1", {0x02}, {0x82}},     {"Digit0", {0x0B}, {0x8B}},
      {"KeyQ", {0x10}, {0x90}},        {"KeyP", {0x19}, {0x99}},       {"KeyA", {0x1E}, {0x9E}},
      {"KeyL", {0x26}, {0xA6}},        {"KeyZ", {0x2C}, {0xAC}},       {"KeyM", {0x32}, {0xB2}},
      {"Enter", {0x1C}, {0x9C}},       {"Space", {0x39}, {0xB9}},      {"F1", {0x3B}, {0xBB}},
      {"F10", {0x44}, {0xC4}},         {"ArrowUp", {0xE0, 0x48}, {0xE0, 0xC8}},
      {"NumpadEnter", {0xE0, 0x1C}, {0xE0, 0x9C}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::DomKeyBytes(c.code, true), c.press) << c.code;
    EXPECT_EQ(host::DomKeyBytes(c.code, false), c.release) << c.code;
  }
}

// Codes with no entry, including malformed Key and Digit names, give an empty vector.
TEST(DomKeys, KeysWithoutACodeSendNothing) {
  for (const char* code : {"", "F11", "F12", "Fn", "KeyÄ", "Key", "Digit", "DigitX", "MetaLeft", "Unidentified"})
    EXPECT_TRUE(host::DomKeyBytes(code, true).empty()) << code;
}

}  // namespace

/*
 * Checks that show::FormatHex gives uppercase hex digits without leading zeros or prefix; zero
 * comes out as a single 0.
 */
#include "show/format_hex.h"

#include <gtest/gtest.h>

TEST(FormatHex, DigitsWithoutPaddingOrPrefix) {
  const struct {
    uint32_t value;
    const char* text;
  } cases[] = {{0, "0"}, {9, "9"}, {10, "A"}, {544, "220"}, {0x260, "260"}, {65535, "FFFF"},
               {0xFFFFFFFFu, "FFFFFFFF"}, {0x10000, "10000"}};
  for (const auto& c : cases) EXPECT_EQ(show::FormatHex(c.value), c.text) << c.value;
}

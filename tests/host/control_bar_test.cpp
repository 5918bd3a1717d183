// The window's control bar as a picture and as places to click.
#include "host/sdl/control_bar.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

host::BarModel Show() {
  host::BarModel m;
  m.seconds = 50;
  m.total = 100;
  m.segments = {{1, "RunOpeningScene"}, {20, "ShowCreditsScreen"}, {45, "RunGridScene"}, {80, "RunHeatScene"}};
  return m;
}

uint32_t At(const host::RgbImage& image, int x, int y) {
  const uint8_t* p = image.Row(y) + x * 3;
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

// Clicks from left to right along the bar's middle: the play button, the
// time (nothing), the strip from its start (0 s) to its end (the total).
TEST(ControlBar, ClicksAlongTheBar) {
  const host::BarModel m = Show();
  constexpr int kWidth = 960, kScale = 2;
  const int middle = host::ControlBarHeight(kScale) / 2;
  EXPECT_EQ(host::HitControlBar(m, kWidth, kScale, 10, middle).kind, host::BarHit::Kind::kPlayPause);
  EXPECT_EQ(host::HitControlBar(m, kWidth, kScale, 60, middle).kind, host::BarHit::Kind::kNothing);
  EXPECT_EQ(host::HitControlBar(m, kWidth, kScale, 10, -1).kind, host::BarHit::Kind::kNothing);
  // Find the strip's ends by walking along it.
  int first = -1, last = -1;
  for (int x = 0; x < kWidth; ++x) {
    if (host::HitControlBar(m, kWidth, kScale, x, middle).kind != host::BarHit::Kind::kSeek) continue;
    if (first < 0) first = x;
    last = x;
  }
  ASSERT_GT(last, first + 100) << "the strip takes most of the bar";
  EXPECT_NEAR(host::HitControlBar(m, kWidth, kScale, first, middle).seconds, 0.0, 1e-9);
  EXPECT_NEAR(host::HitControlBar(m, kWidth, kScale, last, middle).seconds, 100.0, 1e-9);
  EXPECT_NEAR(host::HitControlBar(m, kWidth, kScale, (first + last) / 2, middle).seconds, 50.0, 0.5);
}

// The scene playing is lit, scenes played are tinted, those to come are not;
// the name for people stands at the right.
TEST(ControlBar, TheStripShowsWhereTheRunIs) {
  host::BarModel m = Show();
  constexpr int kWidth = 960, kScale = 2;
  host::RgbImage bar;
  host::DrawControlBar(m, kWidth, kScale, bar);
  ASSERT_EQ(bar.width, kWidth);
  ASSERT_EQ(bar.height, host::ControlBarHeight(kScale));
  int first = -1, last = -1;
  for (int x = 0; x < kWidth; ++x)
    if (host::HitControlBar(m, kWidth, kScale, x, bar.height / 2).kind == host::BarHit::Kind::kSeek) {
      if (first < 0) first = x;
      last = x;
    }
  auto colourAt = [&](double seconds) {
    return At(bar, first + static_cast<int>(seconds / m.total * (last - first)), bar.height / 2);
  };
  const uint32_t played = colourAt(10), playing = colourAt(47), toCome = colourAt(90);
  EXPECT_NE(played, playing);
  EXPECT_NE(playing, toCome);
  EXPECT_NE(played, toCome);
  EXPECT_EQ(colourAt(30), played);
  // Paused, the button turns into a play triangle: the picture changes there.
  host::RgbImage pausedBar;
  m.paused = true;
  host::DrawControlBar(m, kWidth, kScale, pausedBar);
  EXPECT_NE(bar.rgb, pausedBar.rgb);
}

// The keys overlay names Tab only where the window has the inspector: one
// line more, the rest as it was.
TEST(ControlBar, TheKeysListTabOnlyWithTheInspector) {
  host::RgbImage without, with;
  host::DrawKeysHelp(false, false, 1, without);
  host::DrawKeysHelp(false, true, 1, with);
  EXPECT_EQ(with.width, without.width);
  EXPECT_GT(with.height, without.height);
  const int line = with.height - without.height;
  EXPECT_LE(line, 16);
  // The first lines (Space to M) are the same pictures.
  for (int y = 0; y < 6 * line; ++y)
    ASSERT_TRUE(std::equal(with.Row(y), with.Row(y) + with.width * 3, without.Row(y))) << "row " << y;
}

}  // namespace

// The window front end on a private X server: it opens, shows the frames at
// 4:3, takes keys to the emulated keyboard, saves screenshots and closes
// cleanly. Skipped where Xvfb is not installed.
#ifdef VEXOR_HAVE_WINDOW

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>

#include "host/png_read.h"
#include "host/sdl/window.h"
#include "host/view/view_drawing.h"
#include "music/module_player.h"
#include "music/music_fixture.h"
#include "host/signals.h"
#include "host/temp_dir.h"
#include "host/xvfb.h"
#include "pc/hardware.h"
#include "vga/vga.h"

namespace {

namespace fs = std::filesystem;

const host_test::Xvfb* server = nullptr;
fs::path screenshot;
bool closeByWindow = false;

void Push(uint32_t type, SDL_Scancode key = SDL_SCANCODE_UNKNOWN, uint16_t mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_KEYDOWN || type == SDL_KEYUP) {
    e.key.keysym.scancode = key;
    e.key.keysym.mod = mod;
  }
  SDL_PushEvent(&e);
}

bool fullscreenSeen = false;

// Left half colour 1 (red), right half colour 2 (blue). Presses F12 at
// frame 5, grabs the screen at frame 15, then either closes the window or
// presses Escape and waits for it on port 60h.
int StandIn() {
  try {
    vga::SetVideoMode(0x13);
    vga::SetPaletteEntry(1, 63, 0, 0);
    vga::SetPaletteEntry(2, 0, 0, 63);
    for (uint16_t y = 0; y < 200; ++y) {
      hw::VideoFill(static_cast<uint16_t>(y * 320), 1, 160);
      hw::VideoFill(static_cast<uint16_t>(y * 320 + 160), 2, 160);
    }
    for (int n = 0; n < 30; ++n) {
      if (n == 5) Push(SDL_KEYDOWN, SDL_SCANCODE_F12);
      if (!closeByWindow && n == 20) Push(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT);
      if (n == 25) {
        SDL_Window* window = SDL_GetKeyboardFocus() ? SDL_GetKeyboardFocus() : SDL_GetWindowFromID(1);
        fullscreenSeen = window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
      }
      if (n == 15) {
        EXPECT_TRUE(server->Screenshot(screenshot));
      }
      vga::WaitRetrace();
    }
    if (closeByWindow) {
      Push(SDL_QUIT);
      for (int n = 0; n < 1000; ++n) vga::WaitRetrace();
      hw::Halt(99);  // not reached: the window's close ends the run
    }
    Push(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    Push(SDL_KEYUP, SDL_SCANCODE_ESCAPE);
    while (hw::In(0x60) != 0x01) {
    }
    hw::Halt(7);
  } catch (const pc::ProgramExit& exit) {
    return exit.code;
  }
}

uint32_t Pixel(const host_test::PngFile& png, int x, int y) {
  const uint8_t* p = &png.rows[static_cast<size_t>(y)][static_cast<size_t>(x) * 3];
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

class Window : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    xvfb = new host_test::Xvfb(1024, 768);
    if (!xvfb->ok() || access("/usr/bin/ffmpeg", X_OK) != 0) return;
    setenv("DISPLAY", xvfb->display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    // A sound device that takes samples at the real rate, so that the
    // audio clock paces the run.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    server = xvfb;
  }
  static void TearDownTestSuite() {
    delete xvfb;
    xvfb = nullptr;
    server = nullptr;
  }
  void SetUp() override {
    if (!server) GTEST_SKIP() << "Xvfb or ffmpeg is not installed";
    previous = fs::current_path();
    fs::current_path(dir.path());
    screenshot = dir / "screen.png";
  }
  void TearDown() override {
    if (server) fs::current_path(previous);
  }

  int Run(bool byWindow, double& wallSeconds) {
    closeByWindow = byWindow;
    std::string why;
    auto window = host::SdlWindow::Open(44100, why);
    EXPECT_TRUE(window) << why;
    if (!window) return -1;
    host::Options o;
    host::Outputs outputs(o, 44100);
    host::WindowFrontEnd frontEnd(outputs, *window, 44100);
    host::SignalGuard signals;
    const auto start = std::chrono::steady_clock::now();
    const int code = host::RunShow(host::MakeMachineConfig(o, dir.path(), 0), frontEnd,
                                   std::nullopt, &StandIn);
    wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return code;
  }

  static host_test::Xvfb* xvfb;
  host_test::TempDir dir;
  fs::path previous;
};

host_test::Xvfb* Window::xvfb = nullptr;

TEST_F(Window, ShowsFramesAtFourThreeTakesKeysAndSavesScreenshots) {
  double wall = 0;
  fullscreenSeen = false;
  EXPECT_EQ(Run(false, wall), 7) << "Escape did not reach port 60h";
  EXPECT_TRUE(fullscreenSeen) << "Alt+Enter did not switch to fullscreen";
  // Held to the audio clock: 30 frames cannot pass in less than their time.
  EXPECT_GT(wall, 0.9 * 30 / pc::kFramesPerSecond);

  // The screen as X shows it: a 4:3 picture, red left, blue right.
  const auto png = host_test::ReadPng(screenshot);
  ASSERT_TRUE(png.ok) << png.error;
  int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
  for (int y = 0; y < static_cast<int>(png.height); ++y)
    for (int x = 0; x < static_cast<int>(png.width); ++x)
      if (Pixel(png, x, y) != 0) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, left) << "nothing was shown";
  const int w = right - left + 1, h = bottom - top + 1;
  EXPECT_NEAR(static_cast<double>(w) / h, 4.0 / 3.0, 0.01) << w << "x" << h;
  EXPECT_EQ(Pixel(png, left + w / 4, top + h / 2), 0xFF0000u);
  EXPECT_EQ(Pixel(png, left + 3 * w / 4, top + h / 2), 0x0000FFu);

  // F12 saved the frame as the VGA sent it.
  std::vector<fs::path> shots;
  for (const auto& e : fs::directory_iterator(dir.path()))
    if (e.path().filename().string().rfind("vexor-shot-", 0) == 0) shots.push_back(e.path());
  ASSERT_EQ(shots.size(), 1u);
  const auto shot = host_test::ReadPng(shots[0]);
  ASSERT_TRUE(shot.ok);
  EXPECT_EQ(shot.colorType, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(shot.rows[0][0], 1);
  EXPECT_EQ(shot.rows[199][319], 2);
}

TEST_F(Window, ClosingTheWindowEndsTheRunCleanly) {
  double wall = 0;
  EXPECT_EQ(Run(true, wall), 0);
  EXPECT_LT(wall, 1000 / pc::kFramesPerSecond) << "the close was not seen at the next retrace";
}

// --mod in the window: the player view in place of the emulated screen, at
// the largest whole scale; Escape ends the run. Grabs the screen at frame
// 140 and presses Escape at frame 150.
class ViewFrontEnd : public host::WindowFrontEnd {
 public:
  using WindowFrontEnd::WindowFrontEnd;
  void OnRetrace(const pc::Frame& frame, uint64_t n, double seconds) override {
    if (n == 140) {
      EXPECT_TRUE(server->Screenshot(screenshot));
    }
    if (n == 150) Push(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    last = n;
    WindowFrontEnd::OnRetrace(frame, n, seconds);
  }
  uint64_t last = 0;
};

int PlayModule() { return music::PlayModule("play.mod", 0); }

TEST_F(Window, PlayerViewShowsTheModuleAndEscapeEndsIt) {
  music_test::ModuleBuilder m = music_test::ModuleBuilder::WithTwoSamples();
  m.songLength = 2;
  m.orders = {0, 1};
  for (int p = 0; p < 2; ++p)
    for (int row = 0; row < 64; row += 2) m.Cell(p, row, row % 4 / 2, 2, 428 - row, 0, 0);
  const std::vector<uint8_t> bytes = m.Bytes();
  std::ofstream(dir / "play.mod", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::string why;
  auto window = host::SdlWindow::Open(44100, why);
  ASSERT_TRUE(window) << why;
  host::Options o;
  host::Outputs outputs(o, 44100);
  host::PlayerView view(*host::ParseModFile(bytes), 15.36);
  ViewFrontEnd frontEnd(outputs, *window, 44100);
  frontEnd.SetPlayerView(&view);
  host::SignalGuard signals;
  EXPECT_EQ(host::RunShow(host::MakeMachineConfig(o, dir.path(), 0), frontEnd, std::nullopt,
                          &PlayModule),
            0);
  EXPECT_LT(frontEnd.last, 160u) << "Escape did not end the run";
  EXPECT_EQ(view.model().voices.size(), 4u);

  // The view fills the 960 x 720 window: its background from corner to corner.
  const auto png = host_test::ReadPng(screenshot);
  ASSERT_TRUE(png.ok) << png.error;
  int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
  for (int y = 0; y < static_cast<int>(png.height); ++y)
    for (int x = 0; x < static_cast<int>(png.width); ++x)
      if (Pixel(png, x, y) == host::view_colour::kBackground) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, left) << "no player view on the screen";
  EXPECT_EQ(right - left + 1, 960);
  EXPECT_EQ(bottom - top + 1, 720);
  namespace L = host::view_layout;
  EXPECT_EQ(Pixel(png, left + (L::kMargin + 1) * 2, top + (L::kPlayingRowTop + 1) * 2),
            host::view_colour::kPlayingRow);
}

}  // namespace

#endif

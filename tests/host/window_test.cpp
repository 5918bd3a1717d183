// The window front end on a private X server: it opens, shows the frames at
// 4:3, takes keys to the emulated keyboard, saves screenshots and closes
// cleanly. Skipped where Xvfb is not installed.
#ifdef VEXOR_HAVE_WINDOW

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "host/inspect/inspect_json.h"
#include "host/inspect/inspector.h"
#include "host/png_read.h"
#include "support/test_machine.h"
#include "host/run/seek.h"
#include "host/sdl/window.h"
#include "host/mod/player_view.h"
#include "host/mod/view_drawing.h"
#include "music/module_player.h"
#include "music/music_fixture.h"
#include "host/run/signals.h"
#include "host/options.h"
#include "host/temp_dir.h"
#include "host/xvfb.h"
#include "music/module_player.h"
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
// frame 5 and Shift+F12 at frame 8, grabs the screen at frame 15, then
// either closes the window or presses Escape and waits for it on port 60h.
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
      if (n == 8) Push(SDL_KEYDOWN, SDL_SCANCODE_F12, KMOD_LSHIFT);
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

// The smallest rectangle around the pixels whose colour `inside` takes
// (right < left when there are none).
struct Box {
  int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};
template <typename Inside>
Box BoxOf(const host_test::PngFile& png, Inside inside) {
  Box b;
  for (int y = 0; y < static_cast<int>(png.height); ++y)
    for (int x = 0; x < static_cast<int>(png.width); ++x)
      if (inside(Pixel(png, x, y))) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
      }
  return b;
}

// Windows open on this X server, with a sound device that takes samples at
// the real rate (so that the audio clock paces the run); false where the
// server or ffmpeg (for its screenshots) is missing.
bool UseScreen(const host_test::Xvfb& screen) {
  if (!screen.ok() || access("/usr/bin/ffmpeg", X_OK) != 0) return false;
  setenv("DISPLAY", screen.display().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  return true;
}

class Window : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    xvfb = new host_test::Xvfb(1024, 768);
    if (UseScreen(*xvfb)) server = xvfb;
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
    const int code = host::RunShow(host::MakeMachineConfig(dir.path(), o.noGus ? 0 : o.gusBase, 0), frontEnd,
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
  const auto [left, right, top, bottom] = BoxOf(png, [](uint32_t c) { return c != 0; });
  ASSERT_GE(right, left) << "nothing was shown";
  const int w = right - left + 1, h = bottom - top + 1;
  EXPECT_NEAR(static_cast<double>(w) / h, 4.0 / 3.0, 0.01) << w << "x" << h;
  EXPECT_EQ(Pixel(png, left + w / 4, top + h / 2), 0xFF0000u);
  EXPECT_EQ(Pixel(png, left + 3 * w / 4, top + h / 2), 0x0000FFu);
  // The note naming the saved file stands over the picture's lower left.
  int noteText = 0;
  for (int y = top + h * 3 / 4; y <= bottom; ++y)
    for (int x = left; x < left + w / 2; ++x) noteText += Pixel(png, x, y) == 0xF0F0F0u;
  EXPECT_GT(noteText, 50) << "no note of the saved file in the window";

  // F12 saved the picture as the window showed it, Shift+F12 the frame as
  // the VGA sent it.
  std::vector<fs::path> shots;
  for (const auto& e : fs::directory_iterator(dir.path()))
    if (e.path().filename().string().rfind("vexor-shot-", 0) == 0) shots.push_back(e.path());
  std::sort(shots.begin(), shots.end());
  ASSERT_EQ(shots.size(), 2u);
  const auto shown = host_test::ReadPng(shots[0]);
  ASSERT_TRUE(shown.ok);
  EXPECT_EQ(shown.colorType, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(static_cast<int>(shown.width), w);
  EXPECT_EQ(static_cast<int>(shown.height), h);
  EXPECT_EQ(Pixel(shown, 0, 0), 0xFF0000u);
  EXPECT_EQ(Pixel(shown, w - 1, h - 1), 0x0000FFu);
  const auto raw = host_test::ReadPng(shots[1]);
  ASSERT_TRUE(raw.ok);
  EXPECT_EQ(raw.colorType, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(raw.width, 320u);
  EXPECT_EQ(raw.rows[0][0], 1);
  EXPECT_EQ(raw.rows[199][319], 2);
}

TEST_F(Window, ClosingTheWindowEndsTheRunCleanly) {
  double wall = 0;
  EXPECT_EQ(Run(true, wall), 0);
  EXPECT_LT(wall, 1000 / pc::kFramesPerSecond) << "the close was not seen at the next retrace";
}

// The window front end with what a watching thread needs to know.
class WatchedWindow : public host::WindowFrontEnd {
 public:
  using WindowFrontEnd::WindowFrontEnd;
  void OnRetrace(const pc::Frame& frame, uint64_t frameNumber, double seconds) override {
    retraces.fetch_add(1);
    shownSeconds.store(seconds);
    shownFrame.store(frameNumber);
    WindowFrontEnd::OnRetrace(frame, frameNumber, seconds);
  }
  std::atomic<uint64_t> retraces{0};
  std::atomic<double> shownSeconds{0};
  std::atomic<uint64_t> shownFrame{0};
};

// Runs the show in the window while `user` acts on it from another thread,
// as a person would; the window is closed when the user is done.
int RunWithUser(const pc::MachineConfig& config, host::FrontEnd& frontEnd, const std::function<void()>& user,
                const host::Program& program = {}) {
  std::thread acting([&] {
    user();
    Push(SDL_QUIT);
  });
  host::SignalGuard signals;
  const int code = host::RunShow(config, frontEnd, std::nullopt, program);
  acting.join();
  return code;
}

// The show's machine (the card at 220h) and the map of its run, as the window has them.
struct MappedShow {
  pc::MachineConfig config = host::MakeMachineConfig(VEXOR_DATA_DIR, 0x220, 0);
  host::RunMap map = host::MapRun(config, host::kDefaultEscapeAfter);
  std::optional<pc::Nanos> SceneStart(const char* routine) const {
    host::Where where;
    where.scene = routine;
    std::string error;
    return map.Resolve(where, error);
  }
};

bool WaitFor(const std::function<bool()>& done, double seconds = 30) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void Press(SDL_Scancode key) {
  Push(SDL_KEYDOWN, key);
  Push(SDL_KEYUP, key);
}

// The longest run of silent frames in 16-bit stereo audio.
size_t LongestSilence(const std::vector<int16_t>& samples) {
  size_t longest = 0, run = 0;
  for (size_t i = 0; i + 1 < samples.size(); i += 2) {
    run = samples[i] == 0 && samples[i + 1] == 0 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// The real show, started at the cube scene: Space holds the picture and
// silences the sound device, Space again goes on, PageDown reaches the next
// scene's start. The sound device is SDL's disk writer, which takes samples
// at the real rate and keeps what it played.
TEST_F(Window, PauseHoldsPictureAndSoundAndPageDownReachesTheNextScene) {
  if (!fs::exists(fs::path(VEXOR_DATA_DIR) / "vexor.lzw")) GTEST_SKIP() << "no data files";
  const fs::path played = dir / "played.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
  std::string why;
  auto window = host::SdlWindow::Open(44100, why);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_TRUE(window) << why;
  if (!window->hasAudio()) GTEST_SKIP() << "SDL has no disk audio driver";

  const MappedShow show;
  const auto cubesStart = show.SceneStart("RunCubeScene");
  ASSERT_TRUE(cubesStart);
  const auto greetingsStart = show.map.NextMark(*cubesStart);
  ASSERT_TRUE(greetingsStart);

  host::Options o;
  host::Outputs outputs(o, 44100);
  WatchedWindow frontEnd(outputs, *window, 44100);
  frontEnd.SetRunMap(&show.map);
  frontEnd.SetSpan(*cubesStart);
  const double cubesSeconds = static_cast<double>(*cubesStart) / 1e9;
  const double greetingsSeconds = static_cast<double>(*greetingsStart) / 1e9;

  uint64_t pausedFrom = 0, pausedTo = 0;
  bool steps = true;
  const int code = RunWithUser(show.config, frontEnd, [&] {
    steps = WaitFor([&] { return frontEnd.shownSeconds.load() > cubesSeconds + 0.5; });
    Press(SDL_SCANCODE_SPACE);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pausedFrom = frontEnd.retraces.load();
    steps = steps && server->Screenshot(dir / "paused-1.png");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    steps = steps && server->Screenshot(dir / "paused-2.png");
    pausedTo = frontEnd.retraces.load();
    Press(SDL_SCANCODE_SPACE);
    steps = steps && WaitFor([&] { return frontEnd.retraces.load() > pausedTo + 35; });
    Press(SDL_SCANCODE_PAGEDOWN);
    steps = steps && WaitFor([&] { return frontEnd.shownSeconds.load() > greetingsSeconds + 0.5; });
    steps = steps && server->Screenshot(dir / "next-scene.png");
  });
  window.reset();  // closes the sound device: the file is complete
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(steps) << "the show did not get to where the keys should have taken it";

  EXPECT_EQ(pausedFrom, pausedTo) << "the emulation went on while paused";
  const auto a = host_test::ReadPng(dir / "paused-1.png");
  const auto b = host_test::ReadPng(dir / "paused-2.png");
  ASSERT_TRUE(a.ok && b.ok);
  EXPECT_EQ(a.rows, b.rows) << "the picture changed while paused";
  EXPECT_NE(frontEnd.title().find("Greetings"), std::string::npos) << frontEnd.title();
  if (const char* keep = std::getenv("VEXOR_TEST_FRAMES")) {
    for (const char* shot : {"paused-1.png", "next-scene.png"})
      fs::copy_file(dir / shot, fs::path(keep) / (std::string("window-") + shot),
                    fs::copy_options::overwrite_existing);
  }

  // The device played music, and at least the pause's worth of silence.
  std::ifstream in(played, std::ios::binary);
  std::vector<int16_t> samples;
  int16_t sample = 0;
  while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) samples.push_back(sample);
  ASSERT_GT(samples.size(), 2u * 44100) << "the sound device played less than a second";
  EXPECT_GT(LongestSilence(samples), 44100u * 5 / 10) << "the sound went on while paused";
  EXPECT_LT(LongestSilence(samples), samples.size() / 2 * 9 / 10) << "nothing but silence";
}

// Paused, '.' shows the next frame and ',' the one before, still paused:
// the picture after a step on and a step back is the one paused on.
TEST_F(Window, FrameStepsWhilePaused) {
  if (!fs::exists(fs::path(VEXOR_DATA_DIR) / "vexor.lzw")) GTEST_SKIP() << "no data files";
  const MappedShow show;
  const auto cubesStart = show.SceneStart("RunCubeScene");
  ASSERT_TRUE(cubesStart);
  std::string why;
  auto window = host::SdlWindow::Open(44100, why);
  ASSERT_TRUE(window) << why;

  host::Options o;
  host::Outputs outputs(o, 44100);
  WatchedWindow frontEnd(outputs, *window, 44100);
  frontEnd.SetRunMap(&show.map);
  frontEnd.SetSpan(*cubesStart);
  const double cubesSeconds = static_cast<double>(*cubesStart) / 1e9;
  uint64_t paused = 0, on = 0, back = 0;
  bool steps = true, pausedAfter = false;
  const int code = RunWithUser(show.config, frontEnd, [&] {
    steps = WaitFor([&] { return frontEnd.shownSeconds.load() > cubesSeconds + 0.5; });
    Press(SDL_SCANCODE_SPACE);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    paused = frontEnd.shownFrame.load();
    steps = steps && server->Screenshot(dir / "paused.png");
    Press(SDL_SCANCODE_PERIOD);
    steps = steps && WaitFor([&] { return frontEnd.shownFrame.load() == paused + 1; });
    on = frontEnd.shownFrame.load();
    Press(SDL_SCANCODE_COMMA);
    steps = steps && WaitFor([&] { return frontEnd.shownFrame.load() == paused; });
    const uint64_t retraces = frontEnd.retraces.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    back = frontEnd.shownFrame.load();
    pausedAfter = frontEnd.retraces.load() == retraces;
    steps = steps && server->Screenshot(dir / "stepped.png");
  });
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(steps) << "the steps did not get where they should";
  EXPECT_EQ(on, paused + 1);
  EXPECT_EQ(back, paused);
  EXPECT_TRUE(pausedAfter) << "a step let the show run on";
  const auto a = host_test::ReadPng(dir / "paused.png");
  const auto b = host_test::ReadPng(dir / "stepped.png");
  ASSERT_TRUE(a.ok && b.ok);
  EXPECT_EQ(a.rows, b.rows) << "a step on and a step back did not come back to the same picture";
}

// The control bar comes with the pointer and a click on its strip seeks
// there; it stays out of the picture otherwise.
TEST_F(Window, PointerShowsTheBarAndAClickOnItsStripSeeks) {
  if (!fs::exists(fs::path(VEXOR_DATA_DIR) / "vexor.lzw")) GTEST_SKIP() << "no data files";
  std::string why;
  auto window = host::SdlWindow::Open(44100, why);
  ASSERT_TRUE(window) << why;
  const MappedShow show;
  host::Options o;
  host::Outputs outputs(o, 44100);
  WatchedWindow frontEnd(outputs, *window, 44100);
  frontEnd.SetRunMap(&show.map);

  bool steps = true;
  double afterClick = 0;
  const int code = RunWithUser(show.config, frontEnd, [&] {
    steps = WaitFor([&] { return frontEnd.shownSeconds.load() > 2; });
    steps = steps && server->Screenshot(dir / "without.png");
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 480;
    motion.motion.y = 400;
    SDL_PushEvent(&motion);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    steps = steps && server->Screenshot(dir / "with.png");
    // Onto the bar, and a click three quarters along its strip.
    motion.motion.x = 640;
    motion.motion.y = 712;
    SDL_PushEvent(&motion);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.x = 640;
    click.button.y = 712;
    SDL_PushEvent(&click);
    steps = steps && WaitFor([&] { return frontEnd.shownSeconds.load() > 60; });
    afterClick = frontEnd.shownSeconds.load();
  });
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(steps) << "the click on the strip did not seek";
  EXPECT_GT(afterClick, 80);
  EXPECT_LT(afterClick, 125);

  // The bar darkens the picture's lowest rows and nothing above them.
  const auto without = host_test::ReadPng(dir / "without.png");
  const auto with = host_test::ReadPng(dir / "with.png");
  ASSERT_TRUE(without.ok && with.ok);
  int changedRows = 0, lowest = 0;
  for (uint32_t y = 0; y < with.height; ++y)
    if (with.rows[y] != without.rows[y]) {
      ++changedRows;
      lowest = static_cast<int>(y);
    }
  EXPECT_GT(changedRows, 10) << "no bar after the pointer moved";
  EXPECT_LT(changedRows, 60) << "more than a bar changed";
  EXPECT_GE(lowest, 700);
}

int PlayShowModule() { return music::PlayModule("vexor.mod", 0); }

// The same seek keys serve a module played with --mod: Right skips ten
// seconds on, Left ten back, the title names the module.
TEST_F(Window, ArrowsSeekAModuleTenSeconds) {
  const fs::path module = fs::path(VEXOR_DATA_DIR) / "assets" / "vexor.mod";
  if (!fs::exists(module)) GTEST_SKIP() << "no module";
  fs::copy_file(module, dir / "vexor.mod");
  std::string why;
  auto window = host::SdlWindow::Open(44100, why);
  ASSERT_TRUE(window) << why;
  host::Options o;
  const pc::MachineConfig config = host::MakeMachineConfig(dir.path(), o.noGus ? 0 : o.gusBase, 0);
  const host::RunMap map = host::MapRun(config, host::kDefaultEscapeAfter, &PlayShowModule);
  ASSERT_GT(map.end, 30 * pc::kSecond);
  host::Outputs outputs(o, 44100);
  WatchedWindow frontEnd(outputs, *window, 44100);
  frontEnd.SetRunMap(&map);
  frontEnd.SetTitleName("vexor.mod");
  frontEnd.SetSeekStep(10);

  double beforeRight = 0, afterRight = 0, afterLeft = 0;
  bool steps = true;
  const int code = RunWithUser(config, frontEnd, [&] {
    steps = WaitFor([&] { return frontEnd.shownSeconds.load() > 1; });
    beforeRight = frontEnd.shownSeconds.load();
    Press(SDL_SCANCODE_RIGHT);
    steps = steps && WaitFor([&] { return frontEnd.shownSeconds.load() > 10; });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    afterRight = frontEnd.shownSeconds.load();
    Press(SDL_SCANCODE_LEFT);
    steps = steps && WaitFor([&] { return frontEnd.shownSeconds.load() < afterRight - 5; });
    afterLeft = frontEnd.shownSeconds.load();
  }, &PlayShowModule);
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(steps) << "the keys did not move the module";
  // Wall time passes between looking and pressing, so allow a second.
  EXPECT_NEAR(afterRight - beforeRight, 10, 1.5);
  EXPECT_NEAR(afterLeft, afterRight - 10, 1.5);
  EXPECT_EQ(frontEnd.title().rfind("vexor - vexor.mod ", 0), 0u) << frontEnd.title();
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
  frontEnd.Watch(view);
  frontEnd.stage().ShowInstead(&view);
  frontEnd.SetEndOnEscape(true);
  host::SignalGuard signals;
  EXPECT_EQ(host::RunShow(host::MakeMachineConfig(dir.path(), o.noGus ? 0 : o.gusBase, 0), frontEnd, std::nullopt,
                          &PlayModule),
            0);
  EXPECT_LT(frontEnd.last, 160u) << "Escape did not end the run";
  EXPECT_EQ(view.model().voices.size(), 4u);

  // The view fills the 960 x 720 window: its background from corner to corner.
  const auto png = host_test::ReadPng(screenshot);
  ASSERT_TRUE(png.ok) << png.error;
  const auto [left, right, top, bottom] = BoxOf(png, [](uint32_t c) { return c == host::view_colour::kBackground; });
  ASSERT_GE(right, left) << "no player view on the screen";
  EXPECT_EQ(right - left + 1, 960);
  EXPECT_EQ(bottom - top + 1, 720);
  namespace L = host::view_layout;
  EXPECT_EQ(Pixel(png, left + (L::kMargin + 1) * 2, top + (L::kPlayingRowTop + 1) * 2),
            host::view_colour::kPlayingRow);
}

// A host drawing's pictures in the window: of a picture that follows the
// one the window holds, only the rectangles the change names are taken; any
// other picture is taken whole. The screen shows which.
TEST_F(Window, TakesOnlyTheChangedPartsOfAPictureThatFollowsTheOneItHolds) {
  std::string why;
  auto window = host::SdlWindow::Open(44100, why);
  ASSERT_TRUE(window) << why;
  for (SDL_Event e; SDL_PollEvent(&e);) {
  }
  constexpr uint32_t kEdge = 0x123456;  // where the picture lies on the screen
  host::RgbImage first(960, 720);
  first.Fill(0, 0, 960, 720, kEdge);
  first.Fill(100, 100, 200, 50, 0xFF0000);
  // The second differs inside the rectangle it names and, against its own
  // word, outside it too: what the window takes shows on the screen.
  host::RgbImage second = first;
  second.Fill(300, 400, 120, 80, 0x00FF00);
  second.Fill(600, 100, 50, 50, 0x0000FF);
  host::RgbImage partly = first;
  partly.Fill(300, 400, 120, 80, 0x00FF00);
  const struct {
    const char* what;
    const host::RgbImage& picture;
    host::DrawnChange change;
    const host::RgbImage& screen;
  } cases[] = {
      {"the first picture", first, {0, 1, {}}, first},
      {"the next one: its rectangle", second, {1, 2, {{300, 400, 120, 80}}}, partly},
      {"the same number again: nothing", second, {1, 2, {{600, 100, 50, 50}}}, partly},
      {"after one the window missed: whole", second, {5, 6, {{300, 400, 120, 80}}}, second},
      {"without numbers: whole", first, {0, 0, {}}, first},
  };
  for (const auto& c : cases) {
    window->Present(c.picture, c.change);
    ASSERT_TRUE(server->Screenshot(screenshot));
    const auto png = host_test::ReadPng(screenshot);
    ASSERT_TRUE(png.ok) << png.error;
    int left = -1, top = -1;
    for (int y = 0; y < static_cast<int>(png.height) && top < 0; ++y)
      for (int x = 0; x < static_cast<int>(png.width); ++x)
        if (Pixel(png, x, y) == kEdge) {
          left = x;
          top = y;
          break;
        }
    ASSERT_GE(top, 0) << c.what << ": no picture on the screen";
    ASSERT_LE(left + 960, static_cast<int>(png.width));
    ASSERT_LE(top + 720, static_cast<int>(png.height));
    int wrong = 0;
    for (int y = 0; y < 720; ++y)
      for (int x = 0; x < 960; ++x) {
        const uint8_t* p = c.screen.Row(y) + x * 3;
        wrong += Pixel(png, left + x, top + y) != ((uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]);
      }
    EXPECT_EQ(wrong, 0) << c.what;
  }
}

// ---- The inspector in the window -------------------------------------------------------

// Frame n draws row n % 200 in colour n % 256 and sets palette entry
// n % 256: every frame differs from the one before.
int Animation() {
  try {
    vga::SetVideoMode(0x13);
    for (int n = 0; n < 5000; ++n) {
      hw::VideoFill(static_cast<uint16_t>(n % 200 * 320), static_cast<uint8_t>(n), 320);
      vga::SetPaletteEntry(static_cast<uint8_t>(n), static_cast<uint8_t>(n & 63), 0, static_cast<uint8_t>(n >> 2 & 63));
      vga::WaitRetrace();
    }
    hw::Halt(0);
  } catch (const pc::ProgramExit& exit) {
    return exit.code;
  }
}

// Every picture the window is given, with the inspector's record of it.
class PictureLog : public host::RunOutputs {
 public:
  explicit PictureLog(const host::Inspector& inspector) : inspector_(inspector) {}
  void OnPicture(const host::Picture& picture) override {
    std::lock_guard<std::mutex> lock(mutex);
    numbers.push_back(picture.number());
    hashes.push_back(test::RecordingSink::Hash(picture.screen()));
    json.push_back(host::FrameJson(inspector_.frame(), nullptr));
    count.store(numbers.size());
  }
  uint64_t Last() {
    std::lock_guard<std::mutex> lock(mutex);
    return numbers.empty() ? 0 : numbers.back();
  }
  std::mutex mutex;
  std::vector<uint64_t> numbers, hashes;
  std::vector<std::string> json;
  std::atomic<size_t> count{0};

 private:
  const host::Inspector& inspector_;
};

class InspectorWindow : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    xvfb = new host_test::Xvfb(1600, 900);
    UseScreen(*xvfb);
  }
  static void TearDownTestSuite() {
    delete xvfb;
    xvfb = nullptr;
  }
  void SetUp() override {
    if (!xvfb || !xvfb->ok() || access("/usr/bin/ffmpeg", X_OK) != 0) GTEST_SKIP() << "Xvfb or ffmpeg is not installed";
  }
  static host_test::Xvfb* xvfb;
  host_test::TempDir dir;
};
host_test::Xvfb* InspectorWindow::xvfb = nullptr;

// Tab opens the panels beside the picture (the window grows, the picture
// keeps its size); paused, ',' steps back and '.' forward, each landing on
// the very frame a whole run shows there, the inspector's record included;
// the pointer over the picture names its pixel.
TEST_F(InspectorWindow, TabShowsThePanelsAndFrameStepsLandOnTheWholeRunsFrames) {
  std::string why;
  auto window = host::SdlWindow::Open(44100, why);
  ASSERT_TRUE(window) << why;
  host::Inspector inspector;
  PictureLog log(inspector);
  host::WindowFrontEnd frontEnd(log, *window, 44100);
  frontEnd.Watch(inspector);
  frontEnd.SetInspector(&inspector, false);

  uint64_t held = 0;
  std::vector<uint64_t> afterSteps;
  size_t countAfterForward = 0, countLater = 0;
  std::optional<host::PointerAt> pointed;
  bool steps = true;
  auto waitForFrame = [&](uint64_t n) { return WaitFor([&] { return log.Last() == n; }); };
  const int code = RunWithUser(host::MakeMachineConfig("", 0, 0), frontEnd, [&] {
    steps = WaitFor([&] { return log.count.load() >= 20; });
    Press(SDL_SCANCODE_TAB);
    steps = steps && WaitFor([&] { return log.count.load() >= 40; });
    steps = steps && xvfb->Screenshot(dir / "inspector.png");
    Press(SDL_SCANCODE_SPACE);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    held = log.Last();
    for (SDL_Scancode key : {SDL_SCANCODE_COMMA, SDL_SCANCODE_COMMA, SDL_SCANCODE_PERIOD, SDL_SCANCODE_PERIOD}) {
      const uint64_t want = key == SDL_SCANCODE_COMMA ? log.Last() - 1 : log.Last() + 1;
      Press(key);
      steps = steps && waitForFrame(want);
      afterSteps.push_back(log.Last());
    }
    countAfterForward = log.count.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    countLater = log.count.load();
    // The middle of the 960 x 720 picture.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 480;
    motion.motion.y = 360;
    SDL_PushEvent(&motion);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pointed = inspector.pointer();
    steps = steps && xvfb->Screenshot(dir / "stepped.png");
  }, &Animation);
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(steps) << "the keys did not take the window where they should";

  // Back, back, forward, forward: one frame each, and no further.
  EXPECT_EQ(afterSteps, (std::vector<uint64_t>{held - 1, held - 2, held - 1, held}));
  EXPECT_EQ(countAfterForward, countLater) << "a step went on past one frame";
  // Each frame reached by a step is the one the run showed at first.
  std::map<uint64_t, size_t> first;
  for (size_t i = 0; i < log.numbers.size(); ++i) first.emplace(log.numbers[i], i);
  for (size_t i = log.numbers.size() - 4; i < log.numbers.size(); ++i) {
    const size_t original = first.at(log.numbers[i]);
    ASSERT_LT(original, i);
    EXPECT_EQ(log.hashes[i], log.hashes[original]) << "frame " << log.numbers[i];
    EXPECT_EQ(log.json[i], log.json[original]) << "frame " << log.numbers[i];
  }
  ASSERT_TRUE(pointed);
  EXPECT_EQ(pointed->x, 160);
  EXPECT_EQ(pointed->y, 100);

  // On the screen: the panels' background fills a 320 x 720 strip beside
  // the 960 x 720 picture (the window grew from 960 to 1280).
  for (const char* shot : {"inspector.png", "stepped.png"}) {
    const auto png = host_test::ReadPng(dir / shot);
    ASSERT_TRUE(png.ok) << png.error;
    const auto [left, right, top, bottom] = BoxOf(png, [](uint32_t c) { return c == host::view_colour::kBackground; });
    EXPECT_NEAR(right - left + 1, 320, 2) << shot;
    EXPECT_GT(bottom - top + 1, 690) << shot;  // below the first heading to the bottom
    EXPECT_LE(bottom - top + 1, 720) << shot;
    EXPECT_GE(left, 960) << shot << ": the panels cover the picture";
    if (const char* keep = std::getenv("VEXOR_TEST_FRAMES"))
      fs::copy_file(dir / shot, fs::path(keep) / (std::string("window-") + shot), fs::copy_options::overwrite_existing);
  }
}

}  // namespace


#endif  // VEXOR_HAVE_WINDOW

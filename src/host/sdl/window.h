// The window front end: the show in a resizable SDL window at 4:3, its
// sound on the host's audio device, host keys on the emulated keyboard.
// Emulated time is held to the audio device's clock (the wall clock when
// there is no sound); events are pumped and frames presented at retraces.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/inspect/inspector.h"
#include "host/picture/image.h"
#include "host/run/controls.h"
#include "host/run/front_end.h"
#include "host/run/pacer.h"
#include "host/run/stage.h"
#include "host/run/seek.h"
#include "host/sdl/control_bar.h"
#include "host/sdl/sdl_library.h"

namespace host {

// The window, its renderer and the audio device. Opening it touches no
// file, so a failure leaves nothing behind.
class SdlWindow {
 public:
  // Returns null and sets error when no window can be opened.
  static std::unique_ptr<SdlWindow> Open(int audioRate, std::string& error);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Shows the frame (also when it is the same as the last one).
  void Present(const pc::Frame& frame);
  // Shows a 4:3 picture the host drew (the player view), scaled to fit;
  // of a picture that follows the one shown, only what `change` names is
  // taken (see DrawnChange).
  void Present(const RgbImage& picture, const DrawnChange& change = {});
  // Draws the last picture again with the overlays as they are now.
  void Render();

  // Pictures over the picture, never part of any file: the control bar
  // along its bottom, a note above the bar's left end, the keys overlay in
  // the middle. Null (or alpha 0) hides one.
  enum class Overlay { kBar, kNote, kKeys };
  void SetOverlay(Overlay which, const RgbImage* image, uint8_t alpha);
  void SetOverlayAlpha(Overlay which, uint8_t alpha);
  // The font scale for overlays at the window's size.
  int TextScale() const;
  // A point of the window (in window coordinates, as mouse events give it)
  // in pixels from the picture area's top left corner.
  SDL_Point ToPictureArea(int windowX, int windowY) const;

  // A line of text over the picture's lower left corner for a moment
  // (what F12 saved, why a key did nothing).
  void ShowNote(const std::string& text);
  // True once when the note's time is up (the picture needs drawing again).
  bool NoteExpired();
  // The window's 4:3 drawing area in pixels.
  SDL_Rect PictureArea() const;
  // A picture beside the 4:3 one, `ratio` times as wide as it is high (0:
  // none). The window grows or shrinks by its width, unless it fills the
  // screen.
  void SetSideRatio(double ratio);
  // Where the picture beside goes, in pixels, and what it shows from the
  // next Render on.
  SDL_Rect SideArea() const;
  void SetSide(const RgbImage& picture);
  void ToggleFullscreen();
  void SetTitle(const std::string& title);

  bool hasAudio() const { return audio_ != 0; }
  SDL_AudioDeviceID audio() const { return audio_; }
  SDL_Window* window() const { return window_; }
  uint32_t windowId() const { return SDL_GetWindowID(window_); }

 private:
  SdlWindow() = default;
  void PrepareScaler(int width, int height);
  void DrawOverlays(const SDL_Rect& area);
  void DrawSide();
  // The area the picture and the one beside it share, at their aspect.
  SDL_Rect SharedArea() const;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* frameTexture_ = nullptr;  // 320x200, as the VGA sends it
  SDL_Texture* scaledTexture_ = nullptr; // whole multiples of it, smoothed down to the window
  SDL_Texture* pictureTexture_ = nullptr; // a host-drawn picture, at its own size
  int pictureW_ = 0, pictureH_ = 0;
  uint64_t pictureShown_ = 0;  // the DrawnChange number of the picture in it (0: unknown)
  bool pictureSmooth_ = true;
  int scaledW_ = 0, scaledH_ = 0;
  bool sharp_ = false;
  SDL_AudioDeviceID audio_ = 0;
  bool showsPicture_ = false;  // the last Present was a host picture, not a frame
  struct OverlayTexture {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    bool shown = false;
  };
  std::array<OverlayTexture, 3> overlays_{};
  std::chrono::steady_clock::time_point noteUntil_{};
  double sideRatio_ = 0;
  SDL_Texture* sideTexture_ = nullptr;
  int sideW_ = 0, sideH_ = 0;
};

// Host keys (host/run/controls.h), never passed to the emulated keyboard:
// Space pauses and resumes, Left/Right seek back/forward, PageUp/PageDown go
// to the previous/next scene's start, Home starts again, '.' and ',' step a
// frame while paused, Tab shows and hides the inspector, M mutes. A seek
// (and a frame step back) replays the program from power-on,
// muted and as fast as it runs, to the new point (see RunShow).
class WindowFrontEnd : public FrontEnd {
 public:
  WindowFrontEnd(RunOutputs& outputs, SdlWindow& window, int audioRate);
  void OnAudio(const int16_t* samples, size_t frames) override;

  // The run's scene starts and its end, for the seek keys and the title.
  void SetRunMap(const RunMap* map) { transport_.SetMap(map); }
  // Named in the title when the run has no scenes (a module's file name).
  void SetTitleName(std::string name) { titleName_ = std::move(name); }
  // Escape ends the run instead of reaching the emulated keyboard (a module).
  void SetEndOnEscape(bool end) { endOnEscape_ = end; }
  // How far Left and Right move.
  void SetSeekStep(double seconds) { transport_.SetSeekStep(static_cast<pc::Nanos>(seconds * 1e9)); }
  // The inspector Tab shows beside the picture (shown from the start or not).
  void SetInspector(Inspector* inspector, bool shown);
  bool paused() const { return transport_.paused(); }
  // The title the window shows now.
  const std::string& title() const { return title_; }

  // Time spent presenting and converting frames, for measurements.
  double presentSeconds() const { return presentSeconds_; }

 protected:
  void Present(const Picture& picture) override;

 private:
  using Clock = std::chrono::steady_clock;
  void PumpEvents(const Picture& picture);
  // Does what the pacer decides for this retrace (starts or drops the
  // sound, sleeps while emulated time is ahead); true when the frame is to
  // be left out.
  bool Pace(double seconds);
  // Seconds of sound queued for the device; none without a device.
  std::optional<double> QueuedSound() const;
  // How many displayed frames the sound heard now is behind the machine.
  int SoundLagFrames() const;
  // F12: the picture as the window shows it; with Shift as files take it.
  void SaveScreenshot(const Picture& picture, bool raw);
  // Shows the picture with the overlays, uploading only what changed.
  void Draw(const Picture& picture);
  // The control bar as it stands now, and bringing it and the note up to
  // date in the window; true when the window needs drawing again.
  BarModel BarNow() const;
  bool UpdateOverlays();
  void ToggleKeysHelp();
  // A left click at a point of the window: the bar's buttons and strip.
  void Click(int windowX, int windowY);
  // A control key (see Transport); true when the key was one.
  bool HostKey(const SDL_KeyboardEvent& key, const Picture& picture);
  // The seek the keys and the bar asked for, if any (at or past the run's
  // end: a note why not).
  void Seek();
  void Note(const std::string& text);
  // While paused: the picture stays, the sound device is paused, events are served.
  void HoldWhilePaused(const Picture& picture);
  void UpdateTitle();
  void ShowInspector(bool shown);
  // The pointer over the picture, for the inspector.
  void PointAt(int windowX, int windowY);
  // Draws the panels beside the picture anew when due; true when it did.
  bool UpdateSide();

  SdlWindow& window_;
  int audioRate_;
  std::unique_ptr<pc::Frame> shown_ = std::make_unique<pc::Frame>();
  bool dirty_ = true;
  Pacer pacer_;
  double presentSeconds_ = 0;
  std::string titleName_;
  std::string title_;
  bool endOnEscape_ = false;
  Clock::time_point barUntil_{};
  BarModel bar_;
  RgbImage barImage_;
  int barScale_ = 0;
  uint8_t barAlpha_ = 0;
  bool keysShown_ = false;
  Transport transport_;
  bool stepping_ = false;  // a frame step: the next retrace is shown at once, then held
  bool muted_ = false;
  float gain_ = 1;  // fading to 0 when muted, back to 1 when not
  std::vector<int16_t> faded_;
  Inspector* inspector_ = nullptr;
  uint64_t shownNumber_ = 0;  // the picture the window holds
  bool mainIsScreen_ = true;
  bool sideDirty_ = true;  // the panels need drawing anew at the next chance
  Clock::time_point sideDrawnAt_{};
};

}  // namespace host

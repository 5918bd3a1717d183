#include "host/web/web_front_end.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "host/picture/image.h"
#include "host/run/where.h"
#include "host/web/browser.h"
#include "host/web/dom_keys.h"
#include "pc/timing.h"

namespace host {

namespace {

// The page holds back up to a retrace of sound to post two at a time
// (page.js), so the pacer keeps that much more queued for the worklet to
// have what the window's device has.
constexpr double kHeldBackSound = 1 / pc::kFramesPerSecond;
// How often the bar's time moves.
constexpr double kStatusEvery = 0.1;
// A held run looks at its controls at least this often (milliseconds); a
// control wakes it at once.
constexpr double kHoldWait = 500;
// The player view drawn larger than this (960 x 720) costs more to hand to
// the canvas than the browser's smoothing of a smaller one.
constexpr int kMaxViewScale = 2;
// How often the panels beside a playing show are drawn anew (milliseconds),
// as in the window: as fast as anyone reads them.
constexpr double kSideEvery = 100;
// The deterministic run lets the page breathe this often (milliseconds).
constexpr double kHashYieldEvery = 100;

bool stopRequested = false;

// The canvas takes bytes red, green, blue, alpha: one little-endian word.
void ToRgba(const RgbImage& image, std::vector<uint32_t>& rgba) {
  rgba.resize(static_cast<size_t>(image.width) * image.height);
  const uint8_t* in = image.rgb.data();
  for (uint32_t& pixel : rgba) {
    pixel = XrgbToRgbaBytes(uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2], 0xFF);
    in += 3;
  }
}

}  // namespace

void RequestStop() {
  stopRequested = true;
  web_wake();
}

WebFrontEnd::WebFrontEnd() : FrontEnd(noFiles_), pacer_(kHeldBackSound) { stopRequested = false; }

WebFrontEnd::~WebFrontEnd() { stopRequested = false; }

void WebFrontEnd::Attach(pc::Machine* machine) {
  FrontEnd::Attach(machine);
  if (machine) firstPending_ = true;
}

void WebFrontEnd::OnAudio(const int16_t* samples, size_t frames) { web_audio_push(samples, frames); }

void WebFrontEnd::OnTrace(const pc::TraceEvent& event) {
  FrontEnd::OnTrace(event);
  if (event.event == "scene-start") scene_ = SceneTitle(event.text);
}

void WebFrontEnd::SetRunMap(const RunMap* map) { transport_.SetMap(map); }

bool WebFrontEnd::Press(std::string_view code, bool down) {
  const std::vector<uint8_t> bytes = DomKeyBytes(code, down);
  if (bytes.empty() || !machine_) return false;
  for (uint8_t byte : bytes) machine_->keyboard().Queue(byte, machine_->Now());
  return true;
}

std::string WebFrontEnd::Do(Control control) {
  if (control == Control::kInspector) {
    if (inspector_) ShowInspector(!inspectorShown());
    return {};
  }
  if (!machine_) return {};
  std::string note = transport_.Do(control, machine_->Now(), shownFrame_);
  web_wake();
  return note;
}

void WebFrontEnd::SeekToSeconds(double seconds) {
  const RunMap* map = transport_.map();
  transport_.SeekTo((map ? map->origin() : 0) + static_cast<pc::Nanos>(std::llround(seconds * 1e9)));
  web_wake();
}

void WebFrontEnd::SetInspector(Inspector* inspector, bool shown) {
  inspector_ = inspector;
  ShowInspector(shown && inspector);
}

void WebFrontEnd::ShowInspector(bool shown) {
  stage().ShowBeside(shown ? inspector_ : nullptr);
  // The page makes room (or takes it back) and says the panels' height.
  web_side(shown ? 1 : 0);
  sideDirty_ = true;
  web_wake();
}

void WebFrontEnd::SetPanelsHeight(int pixels) {
  if (pixels == panelsHeight_) return;
  panelsHeight_ = pixels;
  sideDirty_ = true;
  web_wake();
}

void WebFrontEnd::PointAt(std::optional<PointerAt> at) {
  // A module's view is no screen to point into.
  if (!inspector_ || view_ || at == inspector_->pointer()) return;
  inspector_->SetPointer(at);
  sideDirty_ = true;
  web_wake();
}

void WebFrontEnd::DrawSide(bool now) {
  BesideDrawing* side = stage().beside();
  if (!side || panelsHeight_ <= 0) return;
  if (!now && !sideDirty_ && web_now() - sideDrawnAt_ < kSideEvery) return;
  const RgbImage& image = side->Draw(panelsHeight_);
  ToRgba(image, sideRgba_);
  web_present_side(sideRgba_.data(), image.width, image.height);
  sideDirty_ = false;
  sideDrawnAt_ = web_now();
}

void WebFrontEnd::SetHidden(bool hidden) {
  hidden_ = hidden;
  web_wake();
}

std::string WebFrontEnd::Moment() const {
  const RunMap* map = transport_.map();
  return map ? map->LinkTo(shownFrame_) : std::string();
}

void WebFrontEnd::Present(const Picture& picture) {
  if (stopRequested) Quit(0);
  shownFrame_ = picture.number();
  if (seekStartedAt_ >= 0) {
    lastSeekMs_ = web_now() - seekStartedAt_;
    seekStartedAt_ = -1;
    ++seeks_;
  }
  // A frame step shows its retrace at once, whatever the clocks say.
  const bool step = std::exchange(stepping_, false);
  const bool leaveOut = !step && Pace(picture.seconds());
  if (stopRequested) Quit(0);
  Seek();
  Status(picture, false);
  // A hidden page that plays on draws nothing nobody sees.
  if (!leaveOut && !hidden_) {
    Draw(picture);
    // Paused (a frame step), the panels follow every frame.
    DrawSide(transport_.paused());
  }
  HoldWhileHeld(picture);
}

void WebFrontEnd::Seek() {
  std::string note;
  const std::optional<pc::Nanos> t = transport_.TakeSeek(note);
  if (!note.empty()) web_note(note.c_str());
  if (!t) return;
  // What is queued belongs to the old place; the clocks start again there.
  web_audio_clear();
  pacer_.Restart();
  screenShown_ = false;
  seekStartedAt_ = web_now();
  SeekTo(*t);
}

void WebFrontEnd::HoldWhileHeld(const Picture& picture) {
  if (!Held()) return;
  web_audio_hold(1);
  if (view_) {
    view_->SetPaused(true);
    if (!hidden_) Draw(picture);
  }
  Status(picture, true);
  int drawnHeight = displayHeight_;
  while (Held()) {
    web_wait(kHoldWait);
    if (stopRequested) Quit(0);
    Seek();  // the new place shows, still paused
    if (transport_.TakeStep()) {
      // One retrace on, still paused; what was queued belongs to the old place.
      web_audio_clear();
      stepping_ = true;
      return;
    }
    // Tab, the pointer or a resize while held.
    if (sideDirty_ && !hidden_) DrawSide(true);
    // A view fits its canvas again after a resize (fullscreen while paused).
    if (view_ && !hidden_ && drawnHeight != displayHeight_) {
      Draw(picture);
      drawnHeight = displayHeight_;
    }
    Status(picture, false);
  }
  if (view_) view_->SetPaused(false);
  // The time held is not caught up: the clocks start again, the sound plays on.
  pacer_.Restart();
  web_audio_hold(0);
  Status(picture, true);
}

void WebFrontEnd::Status(const Picture& picture, bool now) {
  const double seconds = picture.seconds();
  const int state = (transport_.paused() ? 1 : 0) | (hidden_ && Held() ? 2 : 0);
  if (!now && state == lastState_ && std::abs(seconds - lastStatus_) < kStatusEvery) return;
  std::string scene = scene_;
  if (const RunMap* map = transport_.map(); map && map->scenes.empty())
    scene = map->MarkAt(machine_ ? machine_->Now() : 0);
  web_status(scene.c_str(), RunSeconds(seconds), state);
  lastStatus_ = seconds;
  lastState_ = state;
}

void WebFrontEnd::Draw(const Picture& picture) {
  if (picture.MainIsScreen()) {
    DrawScreen(picture.screen());
  } else {
    DrawView(picture);
  }
}

// The canvas takes bytes red, green, blue, alpha: one little-endian word.
void WebFrontEnd::DrawScreen(const pc::Frame& frame) {
  const bool keep = firstPending_ || recordLeft_ > 0;
  if (screenShown_ && frame.pixels == shown_->pixels && frame.palette == shown_->palette) {
    if (keep) Keep({shownFrame_, FrameHash(frame), pc::kFrameWidth, pc::kFrameHeight});
    return;
  }
  *shown_ = frame;
  std::array<uint32_t, 256> colours = PaletteXrgb(frame);
  for (uint32_t& c : colours) c = XrgbToRgbaBytes(c, 0xFF);
  rgba_.resize(frame.pixels.size());
  uint32_t* out = rgba_.data();
  for (uint8_t index : frame.pixels) *out++ = colours[index];
  web_present(rgba_.data(), pc::kFrameWidth, pc::kFrameHeight);
  screenShown_ = true;
  if (keep) Keep({shownFrame_, FrameHash(frame), pc::kFrameWidth, pc::kFrameHeight});
}

void WebFrontEnd::DrawView(const Picture& picture) {
  const int height = displayHeight_ > 0 ? displayHeight_ : 0;
  const RgbImage& image = picture.ForDisplay(height, kMaxViewScale, SoundLagFrames());
  ToRgba(image, rgba_);
  web_present(rgba_.data(), image.width, image.height);
  screenShown_ = false;
  if (firstPending_ || recordLeft_ > 0) Keep({shownFrame_, ImageHash(image), image.width, image.height});
}

void WebFrontEnd::Keep(const ShownPicture& shown) {
  if (firstPending_) firstShown_ = shown;
  firstPending_ = false;
  if (recordLeft_ > 0) {
    recorded_.push_back(shown);
    --recordLeft_;
  }
}

int WebFrontEnd::SoundLagFrames() const {
  const double queued = web_audio_queued();
  if (queued <= 0) return 0;
  return static_cast<int>(std::lround(queued * pc::kFramesPerSecond));
}

// The audio clock while there is one; the page's clock when there is none
// or the browser has suspended it. Every retrace yields, if only to let the
// page draw and take its events. The worklet plays whatever reaches it, so
// there is no device to start.
bool WebFrontEnd::Pace(double seconds) {
  const double queued = web_audio_queued();
  const PaceDecision decision =
      pacer_.OnRetrace(seconds, queued >= 0 ? std::optional(queued) : std::nullopt, web_now() / 1000);
  if (decision.dropAudio) web_audio_clear();
  web_yield(decision.wait * 1000);
  return decision.leaveOut;
}

void WebHashingFrontEnd::Present(const Picture& picture) {
  HashingFrontEnd::Present(picture);
  const double now = web_now();
  if (now - lastYield_ >= kHashYieldEvery) {
    web_yield(0);
    lastYield_ = web_now();
  }
}

}  // namespace host

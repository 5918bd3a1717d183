#include "host/web/web_front_end.h"

#include <optional>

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
// How often the status line changes.
constexpr double kStatusEvery = 0.25;
// The deterministic run lets the page breathe this often (milliseconds).
constexpr double kHashYieldEvery = 100;

bool stopRequested = false;

}  // namespace

void RequestStop() { stopRequested = true; }

WebFrontEnd::WebFrontEnd()
    : FrontEnd(noFiles_),
      rgba_(new uint32_t[pc::kFrameWidth * pc::kFrameHeight]),
      pacer_(kHeldBackSound) {
  stopRequested = false;
}

WebFrontEnd::~WebFrontEnd() { stopRequested = false; }

void WebFrontEnd::OnAudio(const int16_t* samples, size_t frames) { web_audio_push(samples, frames); }

void WebFrontEnd::OnTrace(const pc::TraceEvent& event) {
  FrontEnd::OnTrace(event);
  if (event.event == "scene-start") scene_ = SceneTitle(event.text);
}

void WebFrontEnd::Present(const Picture& picture) {
  const double seconds = picture.seconds();
  if (stopRequested) Quit(0);
  if (seconds - lastStatus_ >= kStatusEvery) {
    web_status(scene_.c_str(), RunSeconds(seconds));
    lastStatus_ = seconds;
  }
  const bool leaveOut = Pace(seconds);
  if (stopRequested) Quit(0);
  if (leaveOut) return;
  const pc::Frame& frame = picture.screen();
  if (frame.pixels != shown_->pixels || frame.palette != shown_->palette) {
    *shown_ = frame;
    Draw(frame);
  }
}

bool WebFrontEnd::Press(std::string_view code, bool down) {
  const std::vector<uint8_t> bytes = DomKeyBytes(code, down);
  if (bytes.empty() || !machine_) return false;
  for (uint8_t byte : bytes) machine_->keyboard().Queue(byte, machine_->Now());
  return true;
}

// The canvas takes bytes red, green, blue, alpha: one little-endian word.
void WebFrontEnd::Draw(const pc::Frame& frame) {
  std::array<uint32_t, 256> colours = PaletteXrgb(frame);
  for (uint32_t& c : colours) c = XrgbToRgbaBytes(c, 0xFF);
  uint32_t* out = rgba_.get();
  for (uint8_t index : frame.pixels) *out++ = colours[index];
  web_present(rgba_.get());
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

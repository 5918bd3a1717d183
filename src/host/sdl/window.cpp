#include "host/sdl/window.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <thread>
#include <utility>

#include "host/outputs/png_file.h"
#include "host/picture/image.h"
#include "host/sdl/scancodes.h"
#include "host/picture/text.h"

namespace host {

namespace {

constexpr int kInitialWidth = 960;
constexpr int kInitialHeight = AspectHeight(kInitialWidth);
// The sound device's own buffer, in frames.
constexpr uint16_t kDeviceFrames = 512;
// The player view drawn larger than this (1440 x 1080) would cost the CPU
// more per frame than the smoothing of the renderer does.
constexpr int kMaxViewScale = 3;
// Samples over which muting fades the sound out or in.
constexpr float kMuteFade = 256;
// How often the panels beside the picture are drawn anew while the show
// plays: as fast as anyone reads them.
constexpr auto kSideInterval = std::chrono::milliseconds(100);
// How long a note stays over the picture.
constexpr auto kNoteTime = std::chrono::milliseconds(2500);
constexpr uint32_t kNoteBackground = 0x101010, kNoteText = 0xF0F0F0;
// The control bar stays this long after the pointer last moved, then fades
// out over kBarFade; while paused it stays. It is a little see-through.
constexpr auto kBarTime = std::chrono::milliseconds(2000);
constexpr auto kBarFade = std::chrono::milliseconds(400);
constexpr uint8_t kBarAlpha = 240;

// Holds back what the system's libraries print on standard error while the
// display and the sound device are probed (ALSA and Wayland chatter); the
// user gets one line of ours instead.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(2);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, 2);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

// True when the renderer draws with the CPU (SDL's software renderer or a
// software OpenGL such as llvmpipe): there the smoothing pass would cost
// more than the whole emulation.
bool DrawsInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE)) return true;
  if (std::string_view(info.name).rfind("opengl", 0) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const auto* name = getString ? reinterpret_cast<const char*>(getString(0x1F01)) : nullptr;  // GL_RENDERER
  if (!name) return false;
  const std::string_view renderer_name = name;
  for (const char* soft : {"llvmpipe", "softpipe", "Software", "swrast"})
    if (renderer_name.find(soft) != std::string_view::npos) return true;
  return false;
}

// The largest 4:3 rectangle centred in the output.
SDL_Rect FitAspect(int width, int height) {
  SDL_Rect r;
  if (static_cast<int64_t>(width) * 3 > static_cast<int64_t>(height) * 4) {
    r.h = height;
    r.w = height * 4 / 3;
  } else {
    r.w = width;
    r.h = width * 3 / 4;
  }
  r.x = (width - r.w) / 2;
  r.y = (height - r.h) / 2;
  return r;
}

// Two pictures of one height, the second to the right of the first.
RgbImage SideBySide(const RgbImage& left, const RgbImage& right) {
  RgbImage out(left.width + right.width, left.height);
  for (int y = 0; y < out.height; ++y) {
    std::copy_n(left.Row(y), static_cast<size_t>(left.width) * 3, out.Row(y));
    if (y < right.height)
      std::copy_n(right.Row(y), static_cast<size_t>(right.width) * 3, out.Row(y) + static_cast<size_t>(left.width) * 3);
  }
  return out;
}

}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::Open(int audioRate, std::string& error) {
  if (!sdl::LoadSdl(error)) return nullptr;
  // SIGINT and SIGTERM are the host's own business (see signals.h).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  {
    QuietStderr quiet;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      error = SDL_GetError();
      return nullptr;
    }
  }
  std::unique_ptr<SdlWindow> w(new SdlWindow);
  // Without a display SDL falls back to drawing into memory, which nobody
  // would see; that is only wanted when asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string_view name = driver ? driver : "";
  if ((name == "offscreen" || name == "dummy") && !std::getenv("SDL_VIDEODRIVER")) {
    error = "no display found";
    return nullptr;
  }
  w->window_ = SDL_CreateWindow("vexor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                kInitialWidth, kInitialHeight,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (w->window_) {
    // No vsync: frames are presented at the VGA's 70 Hz, not the monitor's.
    w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_ACCELERATED);
    // An OpenGL that draws with the CPU (llvmpipe: Xvfb, remote desktops)
    // costs several milliseconds a frame for what SDL's own renderer does
    // as a copy; that one then, onto the window's own surface rather than
    // through OpenGL again. A renderer the user names is kept.
    if (w->renderer_ && DrawsInSoftware(w->renderer_) && !SDL_GetHint(SDL_HINT_RENDER_DRIVER)) {
      SDL_DestroyRenderer(w->renderer_);
      w->renderer_ = nullptr;
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (!w->renderer_) w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (w->renderer_)
    w->frameTexture_ = SDL_CreateTexture(w->renderer_, SDL_PIXELFORMAT_RGB888,
                                         SDL_TEXTUREACCESS_STREAMING, pc::kFrameWidth,
                                         pc::kFrameHeight);
  if (!w->frameTexture_) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_SetTextureScaleMode(w->frameTexture_, SDL_ScaleModeNearest);
  w->sharp_ = SDL_RenderTargetSupported(w->renderer_) && !DrawsInSoftware(w->renderer_);

  {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      SDL_AudioSpec want{}, have{};
      want.freq = audioRate;
      want.format = AUDIO_S16SYS;
      want.channels = 2;
      want.samples = kDeviceFrames;
      w->audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
  }
  if (!w->audio_)
    std::fprintf(stderr, "vexor: no sound device (%s); the show plays in silence\n",
                 SDL_GetError());
  return w;
}

SdlWindow::~SdlWindow() {
  if (audio_) SDL_CloseAudioDevice(audio_);
  if (sideTexture_) SDL_DestroyTexture(sideTexture_);
  for (OverlayTexture& o : overlays_)
    if (o.texture) SDL_DestroyTexture(o.texture);
  if (scaledTexture_) SDL_DestroyTexture(scaledTexture_);
  if (pictureTexture_) SDL_DestroyTexture(pictureTexture_);
  if (frameTexture_) SDL_DestroyTexture(frameTexture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

// With a GPU the frame is first blown up by whole multiples without
// smoothing, then smoothed down to the window: sharp pixels with even rows at
// any size. Drawing in software it is scaled in one pass without smoothing.
void SdlWindow::PrepareScaler(int width, int height) {
  if (!sharp_) return;
  const int kx = std::clamp((width + pc::kFrameWidth - 1) / pc::kFrameWidth, 1, 8);
  const int ky = std::clamp((height + pc::kFrameHeight - 1) / pc::kFrameHeight, 1, 8);
  const int w = kx * pc::kFrameWidth, h = ky * pc::kFrameHeight;
  if (scaledTexture_ && w == scaledW_ && h == scaledH_) return;
  if (scaledTexture_) SDL_DestroyTexture(scaledTexture_);
  scaledTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, w, h);
  scaledW_ = w;
  scaledH_ = h;
  if (scaledTexture_) SDL_SetTextureScaleMode(scaledTexture_, SDL_ScaleModeLinear);
}

void SdlWindow::Present(const pc::Frame& frame) {
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(frameTexture_, nullptr, &pixels, &pitch) == 0) {
    FrameToXrgb(frame, static_cast<uint32_t*>(pixels), pitch / 4);
    SDL_UnlockTexture(frameTexture_);
  }
  showsPicture_ = false;
  Render();
}

void SdlWindow::Present(const RgbImage& picture, const DrawnChange& change) {
  if (!pictureTexture_ || picture.width != pictureW_ || picture.height != pictureH_) {
    if (pictureTexture_) SDL_DestroyTexture(pictureTexture_);
    // The renderers' own format (as the frame's): nothing is converted again
    // on the way to the GPU.
    pictureTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                        picture.width, picture.height);
    pictureW_ = picture.width;
    pictureH_ = picture.height;
    pictureShown_ = 0;
    if (!pictureTexture_) return;
    SDL_SetTextureScaleMode(pictureTexture_, SDL_ScaleModeLinear);
    pictureSmooth_ = true;
  }
  // Only the rectangles that changed since the picture the texture holds.
  auto upload = [&](const PixelRect& r) {
    const PixelRect in = Intersect(r, {0, 0, picture.width, picture.height});
    if (in.w <= 0) return;
    const SDL_Rect rect{in.x, in.y, in.w, in.h};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(pictureTexture_, &rect, &pixels, &pitch) != 0) return;
    RgbToXrgb(picture, in, static_cast<uint32_t*>(pixels), pitch / 4);
    SDL_UnlockTexture(pictureTexture_);
  };
  if (change.after == 0 || change.after != pictureShown_) {
    if (change.after != 0 && pictureShown_ != 0 && change.before == pictureShown_) {
      for (const PixelRect& r : change.rects) upload(r);
    } else {
      upload({0, 0, picture.width, picture.height});
    }
    pictureShown_ = change.after;
  }
  showsPicture_ = true;
  Render();
}

void SdlWindow::Render() {
  const SDL_Rect dst = PictureArea();
  SDL_Texture* source = showsPicture_ ? pictureTexture_ : frameTexture_;
  if (!showsPicture_) {
    PrepareScaler(dst.w, dst.h);
    if (scaledTexture_ && SDL_SetRenderTarget(renderer_, scaledTexture_) == 0) {
      SDL_RenderCopy(renderer_, frameTexture_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      source = scaledTexture_;
    }
  } else if (pictureTexture_) {
    // At its own size the picture is copied as it is, without the smoothing's cost.
    const bool smooth = dst.w != pictureW_ || dst.h != pictureH_;
    if (smooth != pictureSmooth_) {
      SDL_SetTextureScaleMode(pictureTexture_, smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
      pictureSmooth_ = smooth;
    }
  }
  // Black bars beside or above and below it; the picture covers the rest.
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  const SDL_Rect bars[] = {{0, 0, dst.x, outH}, {dst.x + dst.w, 0, outW - dst.x - dst.w, outH},
                           {0, 0, outW, dst.y}, {0, dst.y + dst.h, outW, outH - dst.y - dst.h}};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderFillRects(renderer_, bars, 4);
  if (source) SDL_RenderCopy(renderer_, source, nullptr, &dst);
  DrawSide();
  DrawOverlays(dst);
  SDL_RenderPresent(renderer_);
}

void SdlWindow::SetOverlay(Overlay which, const RgbImage* image, uint8_t alpha) {
  OverlayTexture& o = overlays_[static_cast<size_t>(which)];
  o.shown = image != nullptr && alpha > 0;
  if (!image) return;
  if (!o.texture || image->width != o.width || image->height != o.height) {
    if (o.texture) SDL_DestroyTexture(o.texture);
    o.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STATIC, image->width,
                                  image->height);
    o.width = image->width;
    o.height = image->height;
    if (!o.texture) {
      o.shown = false;
      return;
    }
    SDL_SetTextureBlendMode(o.texture, SDL_BLENDMODE_BLEND);
  }
  SDL_UpdateTexture(o.texture, nullptr, image->rgb.data(), image->width * 3);
  SDL_SetTextureAlphaMod(o.texture, alpha);
}

void SdlWindow::SetOverlayAlpha(Overlay which, uint8_t alpha) {
  OverlayTexture& o = overlays_[static_cast<size_t>(which)];
  if (!o.texture) return;
  o.shown = alpha > 0;
  SDL_SetTextureAlphaMod(o.texture, alpha);
}

void SdlWindow::DrawOverlays(const SDL_Rect& area) {
  const int margin = std::max(4, area.h / 60);
  const OverlayTexture& bar = overlays_[static_cast<size_t>(Overlay::kBar)];
  const int barHeight = bar.shown ? bar.height : 0;
  if (bar.shown) {
    const SDL_Rect at{area.x, area.y + area.h - bar.height, std::min(bar.width, area.w), bar.height};
    SDL_RenderCopy(renderer_, bar.texture, nullptr, &at);
  }
  const OverlayTexture& note = overlays_[static_cast<size_t>(Overlay::kNote)];
  if (note.shown) {
    const SDL_Rect at{area.x + margin, area.y + area.h - barHeight - margin - note.height,
                      std::min(note.width, area.w - 2 * margin), note.height};
    const SDL_Rect from{0, 0, at.w, note.height};
    SDL_RenderCopy(renderer_, note.texture, &from, &at);
  }
  const OverlayTexture& help = overlays_[static_cast<size_t>(Overlay::kKeys)];
  if (help.shown) {
    const SDL_Rect at{area.x + std::max(0, (area.w - help.width) / 2), area.y + std::max(0, (area.h - help.height) / 2),
                      std::min(help.width, area.w), std::min(help.height, area.h)};
    const SDL_Rect from{0, 0, at.w, at.h};
    SDL_RenderCopy(renderer_, help.texture, &from, &at);
  }
}

void SdlWindow::ShowNote(const std::string& text) {
  const int scale = TextScale();
  const int pad = 3 * scale;
  RgbImage note(TextWidth(text, scale) + 2 * pad, kFontRows * scale + 2 * pad);
  note.Fill(0, 0, note.width, note.height, kNoteBackground);
  DrawText(note, pad, pad, text, kNoteText, scale);
  SetOverlay(Overlay::kNote, &note, 255);
  noteUntil_ = std::chrono::steady_clock::now() + kNoteTime;
}

bool SdlWindow::NoteExpired() {
  OverlayTexture& note = overlays_[static_cast<size_t>(Overlay::kNote)];
  if (!note.shown || std::chrono::steady_clock::now() < noteUntil_) return false;
  note.shown = false;
  return true;
}

int SdlWindow::TextScale() const { return std::max(1, PictureArea().h / 360); }

SDL_Point SdlWindow::ToPictureArea(int windowX, int windowY) const {
  int windowW = 0, windowH = 0, outW = 0, outH = 0;
  SDL_GetWindowSize(window_, &windowW, &windowH);
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  const SDL_Rect area = PictureArea();
  const int x = windowW > 0 ? windowX * outW / windowW : windowX;
  const int y = windowH > 0 ? windowY * outH / windowH : windowY;
  return {x - area.x, y - area.y};
}

void SdlWindow::SetTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

SDL_Rect SdlWindow::PictureArea() const {
  if (sideRatio_ <= 0) {
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    return FitAspect(outW, outH);
  }
  const SDL_Rect shared = SharedArea();
  return {shared.x, shared.y, shared.h * 4 / 3, shared.h};
}

SDL_Rect SdlWindow::SharedArea() const {
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  const double aspect = 4.0 / 3.0 + sideRatio_;
  SDL_Rect r;
  if (outW > outH * aspect) {
    r.h = outH;
    r.w = static_cast<int>(std::lround(outH * aspect));
  } else {
    r.w = outW;
    r.h = static_cast<int>(outW / aspect);
  }
  r.x = (outW - r.w) / 2;
  r.y = (outH - r.h) / 2;
  return r;
}

SDL_Rect SdlWindow::SideArea() const {
  if (sideRatio_ <= 0) return {0, 0, 0, 0};
  const SDL_Rect shared = SharedArea();
  const int pictureWidth = shared.h * 4 / 3;
  return {shared.x + pictureWidth, shared.y, shared.w - pictureWidth, shared.h};
}

void SdlWindow::SetSideRatio(double ratio) {
  if (ratio == sideRatio_) return;
  const uint32_t flags = SDL_GetWindowFlags(window_);
  const bool fills = flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED);
  if (!fills) {
    // The picture keeps its size: the window grows (or shrinks) by the
    // width of what is beside it, in the window's own coordinates.
    int w = 0, h = 0, outW = 0, outH = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    const double pictureHeight = PictureArea().h * (outH > 0 ? static_cast<double>(h) / outH : 1.0);
    const auto width = static_cast<int>(std::lround(pictureHeight * (4.0 / 3.0 + ratio)));
    SDL_SetWindowSize(window_, std::max(width, 1), h);
  }
  sideRatio_ = ratio;
}

void SdlWindow::SetSide(const RgbImage& picture) {
  if (!sideTexture_ || picture.width != sideW_ || picture.height != sideH_) {
    if (sideTexture_) SDL_DestroyTexture(sideTexture_);
    sideTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, picture.width,
                                     picture.height);
    sideW_ = picture.width;
    sideH_ = picture.height;
    if (!sideTexture_) return;
    SDL_SetTextureScaleMode(sideTexture_, SDL_ScaleModeNearest);
  }
  SDL_UpdateTexture(sideTexture_, nullptr, picture.rgb.data(), picture.width * 3);
}

void SdlWindow::DrawSide() {
  if (sideRatio_ <= 0 || !sideTexture_) return;
  const SDL_Rect area = SideArea();
  // Drawn for this height: one pixel to one pixel, never stretched.
  const SDL_Rect at{area.x, area.y, std::min(sideW_, area.w), std::min(sideH_, area.h)};
  const SDL_Rect from{0, 0, at.w, at.h};
  SDL_RenderCopy(renderer_, sideTexture_, &from, &at);
}

void SdlWindow::ToggleFullscreen() {
  const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// ---- Front end ---------------------------------------------------------------------

WindowFrontEnd::WindowFrontEnd(RunOutputs& outputs, SdlWindow& window, int audioRate)
    : FrontEnd(outputs), window_(window), audioRate_(audioRate) {}

void WindowFrontEnd::OnAudio(const int16_t* samples, size_t frames) {
  FrontEnd::OnAudio(samples, frames);
  if (!window_.hasAudio()) return;
  const auto bytes = static_cast<uint32_t>(frames * 2 * sizeof(int16_t));
  if (!muted_ && gain_ == 1) {
    SDL_QueueAudio(window_.audio(), samples, bytes);
    return;
  }
  // Muting and unmuting fade over kMuteFade samples: no click.
  faded_.resize(frames * 2);
  const float target = muted_ ? 0.0f : 1.0f;
  for (size_t i = 0; i < frames; ++i) {
    gain_ = gain_ < target ? std::min(target, gain_ + 1.0f / kMuteFade) : std::max(target, gain_ - 1.0f / kMuteFade);
    faded_[2 * i] = static_cast<int16_t>(samples[2 * i] * gain_);
    faded_[2 * i + 1] = static_cast<int16_t>(samples[2 * i + 1] * gain_);
  }
  SDL_QueueAudio(window_.audio(), faded_.data(), bytes);
}

void WindowFrontEnd::Present(const Picture& picture) {
  PumpEvents(picture);
  // A frame step shows its retrace at once, whatever the clocks say.
  const bool step = std::exchange(stepping_, false);
  if (!step && Pace(picture.seconds())) return;
  const auto start = Clock::now();
  Draw(picture);
  shownNumber_ = picture.number();
  mainIsScreen_ = picture.MainIsScreen();
  presentSeconds_ += std::chrono::duration<double>(Clock::now() - start).count();
  UpdateTitle();
  HoldWhilePaused(picture);
}

void WindowFrontEnd::Draw(const Picture& picture) {
  const bool overlays = window_.NoteExpired() | UpdateOverlays() | UpdateSide();
  if (!picture.MainIsScreen()) {
    // A host drawing changes with every frame; drawn at the largest whole
    // scale that fits, up to kMaxViewScale, and smoothed from there.
    const RgbImage& drawn = picture.ForDisplay(window_.PictureArea().h, kMaxViewScale, SoundLagFrames());
    window_.Present(drawn, picture.LastChange());
  } else if (const pc::Frame& frame = picture.screen();
             dirty_ || frame.pixels != shown_->pixels || frame.palette != shown_->palette) {
    *shown_ = frame;
    window_.Present(frame);
  } else if (overlays) {
    window_.Render();
  }
  dirty_ = false;
}

bool WindowFrontEnd::UpdateSide() {
  BesideDrawing* side = stage().beside();
  if (!side) return false;
  // Playing, the panels are drawn anew ten times a second; paused, for
  // every step and every move of the pointer.
  const auto now = Clock::now();
  if (!sideDirty_ && now - sideDrawnAt_ < kSideInterval) return false;
  window_.SetSide(side->Draw(window_.SideArea().h));
  sideDrawnAt_ = now;
  sideDirty_ = false;
  return true;
}

void WindowFrontEnd::SetInspector(Inspector* inspector, bool shown) {
  inspector_ = inspector;
  ShowInspector(shown && inspector);
}

void WindowFrontEnd::ShowInspector(bool shown) {
  stage().ShowBeside(shown ? inspector_ : nullptr);
  // The panels' width for a height; the ratio holds at every height.
  constexpr int kHeight = 900;
  window_.SetSideRatio(shown ? static_cast<double>(inspector_->WidthFor(kHeight)) / kHeight : 0.0);
  sideDirty_ = true;
  dirty_ = true;
}

void WindowFrontEnd::PointAt(int windowX, int windowY) {
  if (!inspector_) return;
  const SDL_Point p = window_.ToPictureArea(windowX, windowY);
  const SDL_Rect a = window_.PictureArea();
  std::optional<PointerAt> at;
  if (mainIsScreen_ && a.w > 0 && a.h > 0 && p.x >= 0 && p.y >= 0 && p.x < a.w && p.y < a.h)
    at = PointerAt{p.x * pc::kFrameWidth / a.w, p.y * pc::kFrameHeight / a.h};
  if (at == inspector_->pointer()) return;
  inspector_->SetPointer(at);
  if (stage().beside()) sideDirty_ = true;
}

BarModel WindowFrontEnd::BarNow() const {
  BarModel m;
  m.paused = transport_.paused();
  const RunMap* map = transport_.map();
  if (!map || !machine_) return m;
  const pc::Nanos origin = map->origin();
  auto seconds = [origin](pc::Nanos t) { return static_cast<double>(std::max<pc::Nanos>(0, t - origin)) / 1e9; };
  m.seconds = seconds(machine_->Now());
  m.total = seconds(map->end);
  for (const Mark& mark : map->marks()) m.segments.push_back({seconds(mark.time), mark.name});
  return m;
}

bool WindowFrontEnd::UpdateOverlays() {
  bool changed = false;
  // The bar: shown while paused or for a while after the pointer moved.
  const auto now = Clock::now();
  uint8_t alpha = 0;
  const bool paused = transport_.paused();
  if (transport_.map() && (paused || now < barUntil_)) {
    const auto left = barUntil_ - now;
    alpha = paused || left >= kBarFade ? kBarAlpha
                                        : static_cast<uint8_t>(kBarAlpha * std::chrono::duration<double>(left) /
                                                               std::chrono::duration<double>(kBarFade));
  }
  if (alpha == 0) {
    if (barAlpha_ != 0) window_.SetOverlay(SdlWindow::Overlay::kBar, nullptr, 0);
    changed = barAlpha_ != 0;
  } else {
    const BarModel model = BarNow();
    const int width = window_.PictureArea().w, scale = window_.TextScale();
    if (barAlpha_ == 0 || !(model == bar_) || width != barImage_.width || scale != barScale_) {
      bar_ = model;
      barScale_ = scale;
      DrawControlBar(bar_, width, scale, barImage_);
      window_.SetOverlay(SdlWindow::Overlay::kBar, &barImage_, alpha);
      changed = true;
    } else if (alpha != barAlpha_) {
      window_.SetOverlayAlpha(SdlWindow::Overlay::kBar, alpha);
      changed = true;
    }
  }
  barAlpha_ = alpha;
  return changed;
}

void WindowFrontEnd::ToggleKeysHelp() {
  keysShown_ = !keysShown_;
  if (keysShown_) {
    RgbImage keys;
    const RunMap* map = transport_.map();
    DrawKeysHelp(map && map->scenes.empty(), inspector_ != nullptr, window_.TextScale(), keys);
    window_.SetOverlay(SdlWindow::Overlay::kKeys, &keys, kBarAlpha);
  } else {
    window_.SetOverlay(SdlWindow::Overlay::kKeys, nullptr, 0);
  }
  dirty_ = true;
}

void WindowFrontEnd::Click(int windowX, int windowY) {
  if (barAlpha_ == 0) return;
  const SDL_Point at = window_.ToPictureArea(windowX, windowY);
  const SDL_Rect area = window_.PictureArea();
  const int top = area.h - barImage_.height;
  const BarHit hit = HitControlBar(bar_, area.w, barScale_, at.x, at.y - top);
  const RunMap* map = transport_.map();
  if (hit.kind == BarHit::Kind::kPlayPause) {
    transport_.SetPaused(!transport_.paused());
    dirty_ = true;
  } else if (hit.kind == BarHit::Kind::kSeek && map) {
    // The very end is no place to play from: a frame before it.
    const pc::Nanos t = map->origin() + static_cast<pc::Nanos>(std::llround(hit.seconds * 1e9));
    transport_.SeekTo(std::min(t, map->end - pc::kSecond / 70));
  }
}

bool WindowFrontEnd::HostKey(const SDL_KeyboardEvent& e, const Picture& picture) {
  const auto mod = e.keysym.mod;
  const KeyModifiers modifiers{(mod & KMOD_SHIFT) != 0, (mod & KMOD_ALT) != 0, (mod & (KMOD_CTRL | KMOD_GUI)) != 0};
  const Control control = KeyControl(ScanCodeName(e.keysym.scancode), modifiers, transport_.paused());
  // Without an inspector, Tab reaches the show.
  if (control == Control::kNone || (control == Control::kInspector && !inspector_)) return false;
  if (e.type != SDL_KEYDOWN) return true;
  // A held arrow keeps seeking; a held Space, M, F11 or ? does not flicker.
  if (e.repeat && (control == Control::kPlayPause || control == Control::kMute || control == Control::kFullscreen ||
                   control == Control::kKeys))
    return true;
  switch (control) {
    case Control::kFullscreen:
      window_.ToggleFullscreen();
      dirty_ = true;
      return true;
    case Control::kMute:
      muted_ = !muted_;
      Note(muted_ ? "Sound off (M turns it on)" : "Sound on");
      return true;
    case Control::kKeys:
      ToggleKeysHelp();
      return true;
    case Control::kInspector:
      if (!e.repeat) ShowInspector(stage().beside() == nullptr);
      return true;
    default:
      break;
  }
  if (!machine_) return true;
  const std::string note = transport_.Do(control, machine_->Now(), picture.number());
  if (!note.empty()) Note(note);
  return true;
}

void WindowFrontEnd::Note(const std::string& text) {
  window_.ShowNote(text);
  dirty_ = true;
}

void WindowFrontEnd::Seek() {
  std::string note;
  const std::optional<pc::Nanos> t = transport_.TakeSeek(note);
  if (!note.empty()) Note(note);
  if (!t) return;
  // What is queued belongs to the old place; the clocks start again there.
  if (window_.hasAudio()) {
    SDL_PauseAudioDevice(window_.audio(), 1);
    SDL_ClearQueuedAudio(window_.audio());
  }
  pacer_.Restart();
  dirty_ = true;
  SeekTo(*t);
}

void WindowFrontEnd::HoldWhilePaused(const Picture& picture) {
  if (!transport_.paused()) return;
  if (window_.hasAudio()) SDL_PauseAudioDevice(window_.audio(), 1);
  while (transport_.paused()) {
    SDL_WaitEventTimeout(nullptr, 50);
    CheckSignals();
    PumpEvents(picture);  // a seek leaves from here, still paused
    if (transport_.TakeStep()) {
      // One retrace on, still paused; what was queued belongs to the old place.
      if (window_.hasAudio()) SDL_ClearQueuedAudio(window_.audio());
      stepping_ = true;
      return;
    }
    Draw(picture);
    UpdateTitle();
  }
  // Sound starts again once enough is queued; the time paused is not caught up.
  pacer_.Restart();
}

void WindowFrontEnd::UpdateTitle() {
  if (!machine_) return;
  std::string name = titleName_;
  if (const RunMap* map = transport_.map(); map && !map->scenes.empty()) {
    name = SceneTitle(map->MarkAt(machine_->Now()));
    if (name.empty()) name = "start-up";
  }
  std::string title = "vexor";
  if (!name.empty()) title += " - " + name;
  title += " " + FormatTime(RunSeconds(machine_->Seconds()));
  if (transport_.paused()) title += " (paused, frame " + std::to_string(shownNumber_) + ")";
  if (title != title_) {
    title_ = title;
    window_.SetTitle(title_);
  }
}

void WindowFrontEnd::PumpEvents(const Picture& picture) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        Quit(0);
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) Quit(0);
        if (e.window.event == SDL_WINDOWEVENT_LEAVE && inspector_) inspector_->SetPointer(std::nullopt);
        dirty_ = true;  // exposed, resized, restored, left: draw again
        sideDirty_ = true;
        break;
      case SDL_MOUSEMOTION:
        barUntil_ = Clock::now() + kBarTime;
        PointAt(e.motion.x, e.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
        barUntil_ = Clock::now() + kBarTime;
        if (e.button.button == SDL_BUTTON_LEFT) Click(e.button.x, e.button.y);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const bool down = e.type == SDL_KEYDOWN;
        const SDL_Scancode key = e.key.keysym.scancode;
        if (key == SDL_SCANCODE_F12) {
          if (down && !e.key.repeat) SaveScreenshot(picture, (e.key.keysym.mod & KMOD_SHIFT) != 0);
          break;
        }
        if (HostKey(e.key, picture)) break;
        if (endOnEscape_ && key == SDL_SCANCODE_ESCAPE && down) Quit(0);
        if (!machine_) break;
        // Held keys repeat as the keyboard's typematic make codes.
        for (uint8_t byte : ScanCodeBytes(key, down)) machine_->keyboard().Queue(byte, machine_->Now());
        break;
      }
      default:
        break;
    }
  }
  Seek();
}

std::optional<double> WindowFrontEnd::QueuedSound() const {
  if (!window_.hasAudio()) return std::nullopt;
  return SDL_GetQueuedAudioSize(window_.audio()) / (audioRate_ * 4.0);
}

int WindowFrontEnd::SoundLagFrames() const {
  const std::optional<double> queued = QueuedSound();
  if (!queued) return 0;
  return static_cast<int>(std::lround((*queued + kDeviceFrames / static_cast<double>(audioRate_)) * pc::kFramesPerSecond));
}

bool WindowFrontEnd::Pace(double seconds) {
  const double now = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
  const PaceDecision decision = pacer_.OnRetrace(seconds, QueuedSound(), now);
  if (decision.startAudio) SDL_PauseAudioDevice(window_.audio(), 0);
  if (decision.dropAudio) SDL_ClearQueuedAudio(window_.audio());
  if (decision.wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(decision.wait));
  return decision.leaveOut;
}

void WindowFrontEnd::SaveScreenshot(const Picture& picture, bool raw) {
  char stem[64];
  std::snprintf(stem, sizeof stem, "vexor-shot-%06llu", static_cast<unsigned long long>(picture.number()));
  try {
    const SDL_Rect area = window_.PictureArea();
    auto shown = [&] {
      RgbImage shot = picture.Scaled(area.w, area.h, kMaxViewScale, SoundLagFrames());
      if (BesideDrawing* side = stage().beside()) shot = SideBySide(shot, side->Draw(area.h));
      return shot;
    };
    const auto path = WritePngUnderNewName(stem, raw ? PngOf(picture) : RgbPng(shown()));
    std::fprintf(stderr, "vexor: saved %s\n", path.c_str());
    Note("Saved " + (std::filesystem::current_path() / path).string());
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "vexor: %s\n", ex.what());
    Note(ex.what());
  }
}

}  // namespace host

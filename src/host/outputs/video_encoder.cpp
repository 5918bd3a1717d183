#include "host/outputs/video_encoder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "host/outputs/matroska.h"
#include "host/run/signals.h"

extern char** environ;

namespace host {

namespace fs = std::filesystem;

fs::path FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string dirs = path;
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const fs::path dir = end > start ? fs::path(dirs.substr(start, end - start)) : fs::path(".");
    const fs::path candidate = dir / name;
    if (access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

namespace {

// Writes everything; false on a broken pipe or another error.
bool WriteAll(int fd, const void* data, size_t bytes) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (bytes > 0) {
    const ssize_t n = write(fd, p, bytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

fs::path VideoEncoder::PartialPath(const fs::path& output) {
  // Hidden, marked as ours, and with the output's extension, from which
  // ffmpeg picks the container.
  return output.parent_path() / ("." + output.stem().string() + ".vexor-" + std::to_string(getpid()) +
                                 ".part" + output.extension().string());
}

VideoEncoder::VideoEncoder(const fs::path& output, const VideoSettings& settings)
    : output_(output),
      partial_(PartialPath(output)),
      scaler_(pc::kFrameWidth, pc::kFrameHeight, settings.size),

      frameTimes_(NativeFrameRate(), OutputFrameRate(settings.fps)),
      outputRate_(OutputFrameRate(settings.fps)),
      size_(settings.size) {
  const fs::path ffmpeg = FindProgram("ffmpeg");
  if (ffmpeg.empty())
    throw std::runtime_error("--video needs the ffmpeg program, which is not on the PATH");

  const FrameRate& rate = outputRate_;
  command_ = {ffmpeg.string(), "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
              // Both inputs are fully described, so ffmpeg need not look
              // ahead: looking ahead in one pipe while the other one is full
              // would stall both ends.
              "-probesize", "32", "-analyzeduration", "0",
              "-f", "matroska", "-thread_queue_size", "64", "-i", "pipe:0",
              "-probesize", "32", "-analyzeduration", "0",
              "-f", "s16le", "-ar", std::to_string(settings.audioRate), "-ac", "2",
              "-thread_queue_size", "256", "-i", "pipe:3",
              "-map", "0:v", "-map", "1:a",
              // Frames keep their own times (repeats are left out); the
              // time base is one frame, so every time is exact.
              "-fps_mode", "vfr", "-enc_time_base", std::to_string(rate.den) + "/" + std::to_string(rate.num),
              // The fastest preset: it also leaves out the deblocking
              // filter, which would soften the pixels' edges. Arithmetic
              // coding costs little time and saves a third of the size;
              // crf 16 keeps edges clean.
              "-c:v", "libx264", "-preset", "ultrafast", "-x264-params", "cabac=1", "-crf", "16",
              "-color_range", "tv", "-colorspace", "bt709", "-color_primaries", "bt709",
              "-color_trc", "bt709",
              "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", partial_.string()};

  int videoPipe[2], audioPipe[2];
  if (pipe2(videoPipe, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe for ffmpeg");
  if (pipe2(audioPipe, O_CLOEXEC) != 0) {
    close(videoPipe[0]);
    close(videoPipe[1]);
    throw std::runtime_error("cannot make a pipe for ffmpeg");
  }
  fcntl(videoPipe[1], F_SETPIPE_SZ, 1 << 20);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, videoPipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, audioPipe[0], 3);
  // A group of its own: Ctrl+C in the terminal reaches only vexor, which
  // then decides what becomes of the video.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> argv;
  for (auto& arg : command_) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int error = posix_spawn(&pid_, ffmpeg.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(videoPipe[0]);
  close(audioPipe[0]);
  videoFd_ = videoPipe[1];
  audioFd_ = audioPipe[1];
  if (error != 0) {
    pid_ = -1;
    CloseAll();
    throw std::runtime_error("cannot start " + ffmpeg.string() + ": " + std::strerror(error));
  }
  SignalGuard::KillOnForcedExit(pid_, partial_.c_str());
  audioThread_ = std::thread([this] { AudioLoop(); });
  const auto header = matroska::Header(settings.size.width, settings.size.height);
  if (!WriteAll(videoFd_, header.data(), header.size())) {
    Abandon();  // no destructor runs for an object not made
    throw std::runtime_error("ffmpeg stopped taking frames for " + output_.string());
  }
}

VideoEncoder::~VideoEncoder() { Abandon(); }

void VideoEncoder::AudioLoop() {
  for (;;) {
    std::vector<int16_t> block;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return audioDone_ || !audioQueue_.empty(); });
      if (audioQueue_.empty()) return;
      block = std::move(audioQueue_.front());
      audioQueue_.pop_front();
    }
    if (!audioFailed_ && !WriteAll(audioFd_, block.data(), block.size() * sizeof(int16_t))) {
      std::lock_guard lock(mutex_);
      audioFailed_ = true;
    }
  }
}

void VideoEncoder::AddPicture(const Picture& picture) {
  if (picture.IsScreen()) {
    AddFrame(picture.screen());
  } else if (picture.beside()) {
    AddBeside(picture);
  } else {
    AddPicture(picture.ForFiles());
  }
}

void VideoEncoder::AddBeside(const Picture& picture) {
  if (videoFd_ < 0) return;
  const uint64_t n = framesIn_++;
  if (frameTimes_.Copies(n) == 0) return;
  const int height = size_.height, mainWidth = height * 4 / 3, sideWidth = size_.width - mainWidth;
  // The main picture as the plain video scales the screen (repeats cost
  // nothing there), or the host's drawing.
  const std::vector<uint8_t>* main = &mainYuv_;
  if (picture.MainIsScreen()) {
    if (!mainScaler_) mainScaler_ = std::make_unique<YuvScaler>(pc::kFrameWidth, pc::kFrameHeight, VideoSize{mainWidth, height});
    main = &mainScaler_->Run(picture.screen());
  } else {
    picture.MainAt(mainWidth, height, mainRgb_);
    RgbToYuv420(mainRgb_, mainYuv_);
  }
  // From one frame to the next most of the panels stay as they were.
  const RgbImage& side = picture.beside()->Draw(height);
  RgbToYuv420(side, &sideBefore_, sideYuv_);
  sideBefore_ = side;
  // Row by row into one frame: luma, then the two colour planes at half size.
  const size_t frameBytes = static_cast<size_t>(size_.width) * height * 3 / 2;
  pictureYuv_.assign(frameBytes, 128);
  const int sideCopy = std::min(sideWidth, side.width);
  struct Plane {
    int width, height;
    size_t at, mainAt, sideAt;
    int mainWidth, sideWidth, sideCopy;
  };
  const size_t luma = static_cast<size_t>(size_.width) * height;
  const size_t mainLuma = static_cast<size_t>(mainWidth) * height;
  const size_t sideLuma = static_cast<size_t>(side.width) * side.height;
  const Plane planes[3] = {
      {size_.width, height, 0, 0, 0, mainWidth, side.width, sideCopy},
      {size_.width / 2, height / 2, luma, mainLuma, sideLuma, mainWidth / 2, side.width / 2, sideCopy / 2},
      {size_.width / 2, height / 2, luma + luma / 4, mainLuma + mainLuma / 4, sideLuma + sideLuma / 4, mainWidth / 2,
       side.width / 2, sideCopy / 2},
  };
  const int sideRows = side.height;
  for (const Plane& p : planes) {
    for (int y = 0; y < p.height; ++y) {
      uint8_t* out = pictureYuv_.data() + p.at + static_cast<size_t>(y) * p.width;
      std::memcpy(out, main->data() + p.mainAt + static_cast<size_t>(y) * p.mainWidth, static_cast<size_t>(p.mainWidth));
      const int sideY = y * (p.height == height ? 1 : 2);
      if (sideY < sideRows)
        std::memcpy(out + p.mainWidth, sideYuv_.data() + p.sideAt + static_cast<size_t>(y) * p.sideWidth,
                    static_cast<size_t>(p.sideCopy));
    }
  }
  SendFrame(pictureYuv_, frameTimes_.OutputsBefore(n));
}

void VideoEncoder::AddFrame(const pc::Frame& frame) {
  if (videoFd_ < 0) return;
  const uint64_t n = framesIn_++;
  if (frameTimes_.Copies(n) == 0) return;
  const uint64_t shownAt = frameTimes_.OutputsBefore(n);
  // A repeat of the frame before is left out; the one before simply lasts.
  if (sentAny_ && scaler_.Same(frame)) {
    repeatAt_ = shownAt;
    return;
  }
  SendFrame(scaler_.Run(frame), shownAt);
}

void VideoEncoder::AddPicture(const RgbImage& picture) {
  if (videoFd_ < 0) return;
  const uint64_t n = framesIn_++;
  if (frameTimes_.Copies(n) == 0) return;
  RgbToYuv420(picture, pictureYuv_);
  SendFrame(pictureYuv_, frameTimes_.OutputsBefore(n));
}

void VideoEncoder::SendFrame(const std::vector<uint8_t>& planes, uint64_t outputFrame) {
  if (audioBytesSent_ < kAudioBytesAhead) {
    heldFrames_.emplace_back(planes, outputFrame);
  } else {
    WriteFrame(planes, outputFrame);
  }
  sentAny_ = true;
  repeatAt_.reset();
}

void VideoEncoder::SendHeldFrames() {
  std::vector<std::pair<std::vector<uint8_t>, uint64_t>> held;
  held.swap(heldFrames_);
  for (const auto& [planes, outputFrame] : held) WriteFrame(planes, outputFrame);
}

void VideoEncoder::WriteFrame(const std::vector<uint8_t>& planes, uint64_t outputFrame) {
  // The output frame's time in microseconds, rounded.
  const uint64_t micros = (outputFrame * outputRate_.den * matroska::kTicksPerSecond + outputRate_.num / 2) /
                          outputRate_.num;
  const auto header = matroska::FrameHeader(micros, planes.size());
  if (!WriteAll(videoFd_, header.data(), header.size()) || !WriteAll(videoFd_, planes.data(), planes.size()))
    throw std::runtime_error("ffmpeg stopped taking frames for " + output_.string());
}

void VideoEncoder::AddAudio(const int16_t* samples, size_t frames) {
  if (audioFd_ < 0 || frames == 0) return;
  {
    std::lock_guard lock(mutex_);
    audioQueue_.emplace_back(samples, samples + frames * 2);
  }
  wake_.notify_one();
  audioBytesSent_ += frames * 2 * sizeof(int16_t);
  if (audioBytesSent_ >= kAudioBytesAhead && !heldFrames_.empty()) SendHeldFrames();
}

void VideoEncoder::EndAudio() noexcept {
  {
    std::lock_guard lock(mutex_);
    audioDone_ = true;
  }
  wake_.notify_one();
  if (audioThread_.joinable()) audioThread_.join();
  if (audioFd_ >= 0) close(audioFd_);
  audioFd_ = -1;
}

void VideoEncoder::CloseAll() noexcept {
  EndAudio();
  if (videoFd_ >= 0) close(videoFd_);
  videoFd_ = -1;
}

bool VideoEncoder::Reap() noexcept {
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  SignalGuard::KillOnForcedExit(-1, nullptr);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void VideoEncoder::Finish() {
  if (pid_ < 0) return;
  // The last frame again when it was a repeat, so that the picture lasts as
  // long as the sound.
  try {
    if (videoFd_ >= 0 && repeatAt_) SendFrame(scaler_.Run(scaler_.last()), *repeatAt_);
    if (videoFd_ >= 0 && !heldFrames_.empty()) {
      // A run shorter than the look-ahead: all of the audio and its end let
      // ffmpeg open both inputs, and then it takes the pictures.
      EndAudio();
      SendHeldFrames();
    }
  } catch (const std::exception&) {
    // ffmpeg has gone: its exit status tells.
  }
  // Close the video first: ffmpeg then sees the end of both streams once the
  // audio thread has handed over what is queued.
  if (videoFd_ >= 0) {
    close(videoFd_);
    videoFd_ = -1;
  }
  CloseAll();
  std::error_code ec;
  if (!Reap() || audioFailed_) {
    fs::remove(partial_, ec);
    throw std::runtime_error("ffmpeg could not write " + output_.string());
  }
  fs::rename(partial_, output_, ec);
  if (ec) {
    fs::remove(partial_, ec);
    throw std::runtime_error("cannot write " + output_.string() + ": " + ec.message());
  }
}

void VideoEncoder::Abandon() noexcept {
  if (pid_ < 0) return;
  kill(pid_, SIGKILL);
  CloseAll();
  Reap();
  std::error_code ec;
  fs::remove(partial_, ec);
}

}  // namespace host

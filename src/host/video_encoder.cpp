/*
 * Runs ffmpeg as a child process and feeds it raw RGB pictures on its standard input and
 * interleaved 16-bit stereo samples on descriptor 3. Pictures go into the video pipe on the
 * caller's thread, while AddAudio only queues blocks that AudioLoop writes on its own thread.
 * Pictures wait in heldPictures_ until kAudioBytesAhead bytes of audio are queued. Finish closes
 * both pipes and waits for ffmpeg; after it, every Add call does nothing.
 */
#include "host/video_encoder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "pc/timing.h"

extern char** environ;

namespace host {

namespace fs = std::filesystem;

// An empty PATH entry means the current directory: with PATH "/bin:" the second pass has start and
// end both at 5 and tries "./name".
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
  // write may take only part of the buffer, so the loop advances by what it took and retries
  // interrupted calls.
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

VideoEncoder::VideoEncoder(const fs::path& output, const VideoSettings& settings)
    : settings_(settings),
      output_(output),
      resampler_(pc::kFrameWidth, pc::kFrameHeight, settings.width, settings.height) {
  const fs::path ffmpeg = FindProgram("ffmpeg");
  if (ffmpeg.empty())
    throw std::runtime_error("--video needs the ffmpeg program, which is not on the PATH");

  // The VGA's exact frame rate as a fraction: dot clock / dots per frame.
  const std::string rate = std::to_string(pc::kDotClockHz) + "/" +
                           std::to_string(pc::kDotsPerLine * pc::kLinesPerFrame);
  const std::string size = std::to_string(settings.width) + "x" + std::to_string(settings.height);
  command_ = {ffmpeg.string(), "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
              // Both inputs are fully described, so ffmpeg need not look
              // ahead: looking ahead in one pipe while the other one is full
              // would stall both ends.
              "-probesize", "32", "-analyzeduration", "0",
              "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size,
              "-framerate", rate, "-thread_queue_size", "64", "-i", "pipe:0",
              "-probesize", "32", "-analyzeduration", "0",
              "-f", "s16le", "-ar", std::to_string(settings.audioRate), "-ac", "2",
              "-thread_queue_size", "256", "-i", "pipe:3",
              "-map", "0:v", "-map", "1:a",
              "-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p",
              "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", output.string()};

  int videoPipe[2], audioPipe[2];
  // O_CLOEXEC keeps every pipe end out of ffmpeg except the read ends that the dup2 actions place
  // at 0 and 3. A write end left open in the child would keep ffmpeg from seeing end of file.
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
  std::vector<char*> argv;
  for (auto& arg : command_) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int error = posix_spawn(&pid_, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(videoPipe[0]);
  close(audioPipe[0]);
  videoFd_ = videoPipe[1];
  audioFd_ = audioPipe[1];
  // The write ends are stored first so CloseAll closes them; no destructor runs after a
  // constructor throws.
  if (error != 0) {
    pid_ = -1;
    CloseAll();
    throw std::runtime_error("cannot start " + ffmpeg.string() + ": " + std::strerror(error));
  }
  // Started after every throw, since a joinable std::thread destroyed while unwinding calls
  // std::terminate.
  audioThread_ = std::thread([this] { AudioLoop(); });
}

VideoEncoder::~VideoEncoder() {
  // An exception leaving the destructor would call std::terminate, so any error from Finish is
  // dropped here.
  try {
    Finish();
  } catch (...) {
  }
}

void VideoEncoder::AudioLoop() {
  for (;;) {
    std::vector<int16_t> block;
    {
      std::unique_lock lock(mutex_);
      // Returns only when the queue is empty and audioDone_ is set, so blocks queued before
      // EndAudio are still written.
      wake_.wait(lock, [this] { return audioDone_ || !audioQueue_.empty(); });
      if (audioQueue_.empty()) return;
      block = std::move(audioQueue_.front());
      audioQueue_.pop_front();
    }
    // The write runs outside the lock so AddAudio can keep queuing while it blocks. After a
    // failure, later blocks are dropped and the loop still ends.
    if (!audioFailed_ && !WriteAll(audioFd_, block.data(), block.size() * sizeof(int16_t))) {
      std::lock_guard lock(mutex_);
      audioFailed_ = true;
    }
  }
}

void VideoEncoder::AddFrame(const pc::Frame& frame) {
  if (videoFd_ < 0) return;
  FrameToRgb(frame, rgb_);
  resampler_.Run(rgb_, scaled_);
  AddPicture(scaled_);
}

void VideoEncoder::AddPicture(const RgbImage& picture) {
  if (videoFd_ < 0) return;
  if (picture.width != settings_.width || picture.height != settings_.height)
    throw std::logic_error("a picture for the video is not at the video's size");
  // 16384 bytes are 4096 stereo frames of 16-bit samples, about 93 ms at 44100 Hz; until that much
  // is queued, pictures are held in order.
  if (audioBytesSent_ < kAudioBytesAhead) {
    heldPictures_.push_back(picture);
    return;
  }
  WritePicture(picture);
}

void VideoEncoder::WritePicture(const RgbImage& picture) {
  if (!WriteAll(videoFd_, picture.rgb.data(), picture.rgb.size()))
    throw std::runtime_error("ffmpeg stopped taking frames for " + output_.string());
}

void VideoEncoder::SendHeldPictures() {
  std::vector<RgbImage> held;
  held.swap(heldPictures_);
  for (const RgbImage& picture : held) WritePicture(picture);
}

void VideoEncoder::AddAudio(const int16_t* samples, size_t frames) {
  if (audioFd_ < 0 || frames == 0) return;
  {
    std::lock_guard lock(mutex_);
    audioQueue_.emplace_back(samples, samples + frames * 2);
  }
  wake_.notify_one();
  // Counts bytes queued, not bytes written. Crossing the threshold flushes the held pictures here,
  // before any later AddPicture writes.
  audioBytesSent_ += frames * 2 * sizeof(int16_t);
  if (audioBytesSent_ >= kAudioBytesAhead && !heldPictures_.empty()) SendHeldPictures();
}

void VideoEncoder::EndAudio() noexcept {
  {
    std::lock_guard lock(mutex_);
    audioDone_ = true;
  }
  wake_.notify_one();
  // Joins once AudioLoop has drained the queue; a second call finds no thread and the descriptor
  // at -1.
  if (audioThread_.joinable()) audioThread_.join();
  if (audioFd_ >= 0) close(audioFd_);
  audioFd_ = -1;
}

void VideoEncoder::CloseAll() noexcept {
  EndAudio();
  if (videoFd_ >= 0) close(videoFd_);
  videoFd_ = -1;
}

void VideoEncoder::Finish() {
  if (pid_ < 0) return;
  if (videoFd_ >= 0 && !heldPictures_.empty()) {
    // A run shorter than the look-ahead: all of the audio and its end let
    // ffmpeg open both inputs, and then it takes the pictures.
    EndAudio();
    SendHeldPictures();
  }
  // Close the video first: ffmpeg then sees the end of both streams once the
  // audio thread has handed over what is queued.
  if (videoFd_ >= 0) {
    close(videoFd_);
    videoFd_ = -1;
  }
  CloseAll();
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  // pid_ is already cleared, so the destructor's Finish returns at once. A lost audio write, a
  // death by signal or a nonzero exit all throw.
  if (audioFailed_ || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("ffmpeg could not write " + output_.string());
}

}  // namespace host

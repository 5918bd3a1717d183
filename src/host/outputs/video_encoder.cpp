#include "host/outputs/video_encoder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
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

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The child's descriptor that holds the video.
constexpr int kOutputFd = 4;

// A copy of fd numbered above the child's own, so that placing one in the
// child never overwrites another still to be placed.
int AboveChildFds(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 10); }

}  // namespace

std::string VideoEncoder::ContainerFor(const fs::path& path) {
  const std::string extension = Lower(path.extension().string());
  if (extension == ".mp4") return "mp4";
  if (extension == ".mkv") return "matroska";
  return {};
}

VideoEncoder::Tools VideoEncoder::Check(const fs::path& output) {
  Tools tools{FindProgram("ffmpeg"), ContainerFor(output)};
  if (tools.container.empty())
    throw std::runtime_error("cannot tell the kind of video from the name " + output.string() + "; it must end in " +
                             kNamesTaken);
  if (tools.ffmpeg.empty()) throw std::runtime_error("needs the ffmpeg program, which is not on the PATH");
  return tools;
}

VideoEncoder::VideoEncoder(OutputFile file, const VideoSettings& settings)
    : file_(std::move(file)),
      scaler_(pc::kFrameWidth, pc::kFrameHeight, settings.size),

      frameTimes_(NativeFrameRate(), OutputFrameRate(settings.fps)),
      outputRate_(OutputFrameRate(settings.fps)),
      size_(settings.size) {
  const auto [ffmpeg, container] = Check(file_.path());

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
              "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart",
              // The file has no name yet, so no extension to go by.
              "-f", container, "/proc/self/fd/" + std::to_string(kOutputFd)};

  int videoPipe[2], audioPipe[2], messagePipe[2];
  if (pipe2(videoPipe, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe for ffmpeg");
  if (pipe2(audioPipe, O_CLOEXEC) != 0) {
    close(videoPipe[0]);
    close(videoPipe[1]);
    throw std::runtime_error("cannot make a pipe for ffmpeg");
  }
  if (pipe2(messagePipe, O_CLOEXEC) != 0) {
    for (int fd : {videoPipe[0], videoPipe[1], audioPipe[0], audioPipe[1]}) close(fd);
    throw std::runtime_error("cannot make a pipe for ffmpeg");
  }
  fcntl(videoPipe[1], F_SETPIPE_SZ, 1 << 20);
  // Our ends never block: every wait is a poll that can give up.
  fcntl(videoPipe[1], F_SETFL, O_NONBLOCK);
  fcntl(audioPipe[1], F_SETFL, O_NONBLOCK);

  const int childFds[] = {AboveChildFds(videoPipe[0]), AboveChildFds(messagePipe[1]),
                          AboveChildFds(audioPipe[0]), AboveChildFds(file_.fd())};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, childFds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, childFds[1], 2);
  posix_spawn_file_actions_adddup2(&actions, childFds[2], 3);
  posix_spawn_file_actions_adddup2(&actions, childFds[3], kOutputFd);
  // A group of its own: Ctrl+C in the terminal reaches only vexor, which
  // then decides what becomes of the video.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> argv;
  for (auto& arg : command_) argv.push_back(arg.data());
  argv.push_back(nullptr);
  bool placed = true;
  for (int fd : childFds) placed = placed && fd >= 0;
  const int error = placed ? posix_spawn(&pid_, ffmpeg.c_str(), &actions, &attributes, argv.data(), environ) : EMFILE;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  for (int fd : childFds)
    if (fd >= 0) close(fd);
  close(videoPipe[0]);
  close(audioPipe[0]);
  close(messagePipe[1]);
  videoFd_ = videoPipe[1];
  audioFd_ = audioPipe[1];
  if (error != 0) {
    pid_ = -1;
    close(messagePipe[0]);
    CloseAll();
    throw std::runtime_error("cannot start " + ffmpeg.string() + ": " + std::strerror(error));
  }
  SignalGuard::KillOnForcedExit(pid_);
  NoteProgress();
  messageThread_ = std::thread([this, fd = messagePipe[0]] { ReadMessages(fd); });
  audioThread_ = std::thread([this] { AudioLoop(); });
  const auto header = matroska::Header(settings.size.width, settings.size.height);
  if (!WriteAll(videoFd_, header.data(), header.size())) writeFailed_ = true;
}

VideoEncoder::~VideoEncoder() { Abandon(); }

void VideoEncoder::ReadMessages(int fd) {
  // ffmpeg knows the video only as its descriptor: its messages get the name.
  const std::string descriptor = "/proc/self/fd/" + std::to_string(kOutputFd);
  auto passOn = [&](std::string line) {
    for (size_t at; (at = line.find(descriptor)) != std::string::npos;)
      line.replace(at, descriptor.size(), file_.path().string());
    std::fprintf(stderr, "%s\n", line.c_str());
    std::lock_guard lock(messageMutex_);
    lastMessage_ = line;
  };
  std::string line;
  char buffer[4096];
  for (;;) {
    // Whatever holds the pipe open once ffmpeg has gone (a child it left)
    // cannot keep this thread.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) == 0) {
      if (messagesEnd_) break;
      continue;
    }
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // At -loglevel error, whatever ffmpeg says is an error.
    complained_ = true;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] != '\n') {
        if (line.size() < 1000) line += buffer[i];
        continue;
      }
      if (!line.empty()) passOn(line);
      line.clear();
    }
  }
  if (!line.empty()) passOn(line);
  close(fd);
}

bool VideoEncoder::ChildEnded() const {
  if (pid_ < 0) return true;
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

bool VideoEncoder::Stalled() const {
  const auto limit = std::chrono::seconds(complained_ ? kStallSecondsAfterError : kStallSeconds);
  return Clock::now() - Clock::time_point(Clock::duration(lastProgress_.load())) > limit;
}

VideoEncoder::Wait VideoEncoder::WaitWritable(int fd) {
  for (;;) {
    if (stop_ || SignalGuard::Pending() || ChildEnded()) return Wait::kGiveUp;
    if (Stalled()) {
      stalled_ = true;
      return Wait::kGiveUp;
    }
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 100) > 0) return Wait::kReady;
  }
}

bool VideoEncoder::WriteAll(int fd, const void* data, size_t bytes) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (bytes > 0) {
    const ssize_t n = write(fd, p, bytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return false;  // ffmpeg closed its end
      if (WaitWritable(fd) == Wait::kGiveUp) return false;
      continue;
    }
    NoteProgress();
    p += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

std::string VideoEncoder::Reason(const std::string& what) const {
  std::string reason = "ffmpeg could not make " + file_.path().string() + ": " + what;
  std::lock_guard lock(messageMutex_);
  if (!lastMessage_.empty()) reason += "; it said: " + lastMessage_;
  return reason;
}

void VideoEncoder::Failed() {
  failed_ = true;
  // The run ends at the next retrace; the video is dropped then.
  if (SignalGuard::Pending() && !stalled_) return;
  stop_ = true;
  // Closed inputs let an ffmpeg that refused its output end by itself and
  // say why; one that does not is killed.
  CloseAll();
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (!ChildEnded() && Clock::now() < deadline && !SignalGuard::Pending()) poll(nullptr, 0, 20);
  const bool stalled = stalled_;
  const int status = Reap(true);
  if (messageThread_.joinable()) messageThread_.join();
  file_.Discard();
  std::string what;
  if (stalled) {
    what = "it took nothing for " +
           std::to_string(complained_ ? kStallSecondsAfterError : kStallSeconds) + " s";
  } else if (WIFEXITED(status)) {
    what = "it ended early with exit status " + std::to_string(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    what = std::string("it was ended by signal ") + std::to_string(WTERMSIG(status));
  } else {
    what = "it stopped taking input";
  }
  throw std::runtime_error(Reason(what));
}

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
    if (!writeFailed_ && !WriteAll(audioFd_, block.data(), block.size() * sizeof(int16_t))) writeFailed_ = true;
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
  if (videoFd_ < 0 || failed_) return;
  if (writeFailed_) Failed();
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
  if (videoFd_ < 0 || failed_) return;
  if (writeFailed_) Failed();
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
  if (failed_ || videoFd_ < 0) return;
  // The output frame's time in microseconds, rounded.
  const uint64_t micros = (outputFrame * outputRate_.den * matroska::kTicksPerSecond + outputRate_.num / 2) /
                          outputRate_.num;
  const auto header = matroska::FrameHeader(micros, planes.size());
  if (!WriteAll(videoFd_, header.data(), header.size()) || !WriteAll(videoFd_, planes.data(), planes.size()))
    Failed();
}

void VideoEncoder::AddAudio(const int16_t* samples, size_t frames) {
  if (audioFd_ < 0 || failed_ || frames == 0) return;
  if (writeFailed_) Failed();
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
  if (videoFd_ >= 0) close(videoFd_);
  videoFd_ = -1;
  EndAudio();
}

int VideoEncoder::Reap(bool kill) noexcept {
  if (pid_ < 0) return status_;
  if (kill) ::kill(-pid_, SIGKILL);  // its group: a script's children too
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  status_ = status;
  messagesEnd_ = true;
  SignalGuard::KillOnForcedExit(-1);
  return status;
}

void VideoEncoder::Finish() {
  if (pid_ < 0 || failed_) {
    file_.Discard();
    throw std::runtime_error("interrupted before the video " + file_.path().string() + " was complete");
  }
  // The last frame again when it was a repeat, so that the picture lasts as
  // long as the sound.
  if (videoFd_ >= 0 && repeatAt_) SendFrame(scaler_.Run(scaler_.last()), *repeatAt_);
  if (videoFd_ >= 0 && !heldFrames_.empty() && !failed_) {
    // A run shorter than the look-ahead: all of the audio and its end let
    // ffmpeg open both inputs, and then it takes the pictures.
    EndAudio();
    if (writeFailed_) Failed();
    SendHeldFrames();
  }
  // Close the video first: ffmpeg then sees the end of both streams once the
  // audio thread has handed over what is queued.
  if (videoFd_ >= 0) {
    close(videoFd_);
    videoFd_ = -1;
  }
  CloseAll();
  if (writeFailed_) Failed();
  if (failed_) {
    Abandon();
    throw std::runtime_error("interrupted before the video " + file_.path().string() + " was complete");
  }
  // ffmpeg codes what it holds and moves the index to the front; the video
  // growing (or being rewritten) is its progress.
  struct stat last {};
  fstat(file_.fd(), &last);
  NoteProgress();
  while (!ChildEnded()) {
    if (SignalGuard::Pending()) {
      Abandon();
      throw std::runtime_error("interrupted before the video " + file_.path().string() + " was complete");
    }
    struct stat now {};
    if (fstat(file_.fd(), &now) == 0 &&
        (now.st_size != last.st_size || now.st_mtim.tv_sec != last.st_mtim.tv_sec ||
         now.st_mtim.tv_nsec != last.st_mtim.tv_nsec)) {
      last = now;
      NoteProgress();
    }
    if (Stalled()) {
      stalled_ = true;
      Failed();
    }
    poll(nullptr, 0, 50);
  }
  const int status = Reap(false);
  if (messageThread_.joinable()) messageThread_.join();
  // ffmpeg ends with status 0 even when it could not write the end of the
  // file (5.1): an error it reported fails the video too.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || complained_) {
    file_.Discard();
    throw std::runtime_error(Reason(!WIFEXITED(status)        ? "it was ended by signal " + std::to_string(WTERMSIG(status))
                                    : WEXITSTATUS(status) != 0 ? "exit status " + std::to_string(WEXITSTATUS(status))
                                                               : "it reported an error"));
  }
  file_.Complete();
}

void VideoEncoder::Commit() { file_.Commit(); }

void VideoEncoder::Abandon() noexcept {
  stop_ = true;
  failed_ = true;
  if (pid_ >= 0) ::kill(-pid_, SIGKILL);
  CloseAll();
  Reap(true);
  if (messageThread_.joinable()) messageThread_.join();
  file_.Discard();
}

}  // namespace host

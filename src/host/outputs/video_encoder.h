// Encodes a run to a video file with the ffmpeg program: frames scaled here
// to the video's size as 4:2:0 planes, each with its time, go down one pipe
// (ffmpeg's standard input, as Matroska) and the audio down another (its
// file descriptor 3). A frame that repeats the one before is not sent: the
// one before lasts longer, and the encoder has half the show's frames less
// to code. The audio has its own writer thread, so neither pipe can hold the
// other up while ffmpeg interleaves them.
//
// ffmpeg writes the video into an OutputFile handed to it as its file
// descriptor 4 (/proc/self/fd/4, the container named with -f): the video
// takes its name only once it is complete, and a run that fails or is
// interrupted leaves nothing, an earlier video of that name as it was.
//
// Nothing waits on ffmpeg for ever: every wait polls, and gives up when a
// signal came, when ffmpeg has ended, or when it has taken nothing and
// written nothing for kStallSeconds (2 s once it has printed an error: an
// ffmpeg that refused its output waits for inputs it will never read).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/outputs/output_file.h"
#include "host/outputs/video_format.h"
#include "host/run/stage.h"
#include "pc/frame.h"

namespace host {

// The full path of a program found on $PATH, empty when there is none.
std::filesystem::path FindProgram(const std::string& name);

struct VideoSettings {
  VideoSize size;
  VideoFps fps = VideoFps::kNative;
  int audioRate = 44100;
};

class VideoEncoder {
 public:
  // The container ffmpeg is told for a video of this name ("mp4",
  // "matroska"); empty for a name that promises neither (.mp4, .mkv).
  static std::string ContainerFor(const std::filesystem::path& path);
  static constexpr const char* kNamesTaken = ".mp4 (MP4) or .mkv (Matroska)";
  // What a video of this name needs: ffmpeg on the PATH and a name that says
  // the container. Returns ffmpeg's path and the container's name for it;
  // throws std::runtime_error with the reason.
  struct Tools {
    std::filesystem::path ffmpeg;
    std::string container;
  };
  static Tools Check(const std::filesystem::path& output);

  // Starts ffmpeg writing into `file`; throws std::runtime_error when it is
  // missing or cannot start.
  VideoEncoder(OutputFile file, const VideoSettings& settings);
  // Abandons a video that was not finished.
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // A retrace's picture: the screen scaled to the video's size, or the
  // host's drawing, which files take at the video's own size; with a
  // drawing beside it, the main picture at 4:3 and the video's height and
  // the drawing beside it at the same height. These throw
  // std::runtime_error with the reason once ffmpeg has failed.
  void AddPicture(const Picture& picture);
  void AddFrame(const pc::Frame& frame);
  void AddPicture(const RgbImage& picture);
  void AddAudio(const int16_t* samples, size_t frames);
  // Ends both streams and waits for ffmpeg; throws (dropping the video)
  // when ffmpeg failed or a signal came meanwhile.
  void Finish();
  // Gives the finished video its name; throws.
  void Commit();
  // Stops ffmpeg and drops the video.
  void Abandon() noexcept;

  // The command line used (for messages and tests).
  const std::vector<std::string>& command() const { return command_; }

  static constexpr int kStallSeconds = 30;
  static constexpr int kStallSecondsAfterError = 2;

 private:
  using Clock = std::chrono::steady_clock;
  enum class Wait { kReady, kGiveUp };
  // Waits until fd takes bytes; gives up on a signal, on ffmpeg's end, on a
  // stall, or when abandoned.
  Wait WaitWritable(int fd);
  bool WriteAll(int fd, const void* data, size_t bytes);
  void NoteProgress() { lastProgress_ = Clock::now().time_since_epoch().count(); }
  bool Stalled() const;
  bool ChildEnded() const;
  // Ends ffmpeg (let go for a moment, then killed), drops the video and
  // throws the reason; returns quietly when a signal ended the wait, since
  // the run is ending anyway.
  void Failed();
  std::string Reason(const std::string& what) const;
  void ReadMessages(int fd);
  void AudioLoop();
  void CloseAll() noexcept;
  void EndAudio() noexcept;
  void WriteFrame(const std::vector<uint8_t>& planes, uint64_t outputFrame);
  void SendHeldFrames();
  // Waits for ffmpeg (killing it first when `kill`); its wait status.
  int Reap(bool kill) noexcept;
  void SendFrame(const std::vector<uint8_t>& planes, uint64_t outputFrame);
  void AddBeside(const Picture& picture);

  OutputFile file_;
  std::vector<std::string> command_;
  pid_t pid_ = -1;
  int status_ = -1;  // ffmpeg's wait status, once reaped
  int videoFd_ = -1;
  int audioFd_ = -1;
  bool failed_ = false;
  YuvScaler scaler_;
  FrameTimeResampler frameTimes_;
  FrameRate outputRate_;
  uint64_t framesIn_ = 0;
  bool sentAny_ = false;
  // The output frame of the last repeat left out, if it came after the last
  // frame sent.
  std::optional<uint64_t> repeatAt_;

  std::atomic<Clock::rep> lastProgress_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> stalled_{false};

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::vector<int16_t>> audioQueue_;
  bool audioDone_ = false;
  // A write to ffmpeg gave up (the audio thread's, or the header's): the
  // next call fails with the reason, as a host failure.
  std::atomic<bool> writeFailed_{false};
  std::thread audioThread_;

  // ffmpeg's standard error: passed on as it comes, the last line kept for
  // the message when it fails.
  std::thread messageThread_;
  mutable std::mutex messageMutex_;
  std::string lastMessage_;
  std::atomic<bool> complained_{false};
  std::atomic<bool> messagesEnd_{false};  // ffmpeg has been reaped

  // ffmpeg opens its inputs one after the other and reads a whole packet of
  // audio to open the second one; until it has that much, it reads no
  // pictures. A run whose files begin mid-stream (a module's first row) has
  // little audio queued at its first picture, so frames wait here until the
  // audio is ahead.
  static constexpr size_t kAudioBytesAhead = 16384;
  size_t audioBytesSent_ = 0;
  std::vector<std::pair<std::vector<uint8_t>, uint64_t>> heldFrames_;
  std::vector<uint8_t> pictureYuv_;
  // A picture with a drawing beside it: the parts as planes, then side by side.
  VideoSize size_;
  std::unique_ptr<YuvScaler> mainScaler_;
  RgbImage mainRgb_, sideBefore_;
  std::vector<uint8_t> mainYuv_, sideYuv_;
};

}  // namespace host

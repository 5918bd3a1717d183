// Encodes a run to a video file with the ffmpeg program: frames scaled here
// to the video's size as 4:2:0 planes, each with its time, go down one pipe
// (ffmpeg's standard input, as Matroska) and the audio down another (its
// file descriptor 3). A frame that repeats the one before is not sent: the
// one before lasts longer, and the encoder has half the show's frames less
// to code. The audio has its own writer thread, so neither pipe can hold the
// other up while ffmpeg interleaves them.
//
// ffmpeg writes a hidden file beside the output, which takes the output's
// name only once the video is complete: a run that fails or is interrupted
// leaves no partial video behind, and an earlier video of that name stays.
#pragma once

#include <sys/types.h>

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
  // Starts ffmpeg; throws std::runtime_error when it is missing or cannot start.
  VideoEncoder(const std::filesystem::path& output, const VideoSettings& settings);
  // Abandons a video that was not finished.
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // A retrace's picture: the screen scaled to the video's size, or the
  // host's drawing, which files take at the video's own size; with a
  // drawing beside it, the main picture at 4:3 and the video's height and
  // the drawing beside it at the same height.
  void AddPicture(const Picture& picture);
  void AddFrame(const pc::Frame& frame);
  void AddPicture(const RgbImage& picture);
  void AddAudio(const int16_t* samples, size_t frames);
  // Ends both streams, waits for ffmpeg and gives the video its name; throws
  // (and removes the partial file) when ffmpeg failed.
  void Finish();
  // Stops ffmpeg and removes the partial file.
  void Abandon() noexcept;

  // The hidden file ffmpeg writes until Finish.
  static std::filesystem::path PartialPath(const std::filesystem::path& output);
  // The command line used (for messages and tests).
  const std::vector<std::string>& command() const { return command_; }

 private:
  void AudioLoop();
  void CloseAll() noexcept;
  void EndAudio() noexcept;
  void WriteFrame(const std::vector<uint8_t>& planes, uint64_t outputFrame);
  void SendHeldFrames();
  // Waits for ffmpeg; true when it exited with status 0.
  bool Reap() noexcept;
  void SendFrame(const std::vector<uint8_t>& planes, uint64_t outputFrame);
  void AddBeside(const Picture& picture);

  std::filesystem::path output_, partial_;
  std::vector<std::string> command_;
  pid_t pid_ = -1;
  int videoFd_ = -1;
  int audioFd_ = -1;
  YuvScaler scaler_;
  FrameTimeResampler frameTimes_;
  FrameRate outputRate_;
  uint64_t framesIn_ = 0;
  bool sentAny_ = false;
  // The output frame of the last repeat left out, if it came after the last
  // frame sent.
  std::optional<uint64_t> repeatAt_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::vector<int16_t>> audioQueue_;
  bool audioDone_ = false;
  bool audioFailed_ = false;
  std::thread audioThread_;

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

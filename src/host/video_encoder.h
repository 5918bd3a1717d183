// Encodes a run to a video file with the ffmpeg program: aspect-correct RGB
// frames go down one pipe (ffmpeg's standard input) and the audio down
// another (its file descriptor 3). The audio has its own writer thread, so
// neither pipe can hold the other up while ffmpeg interleaves them.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/image.h"
#include "pc/frame.h"

namespace host {

// The full path of a program found on $PATH, empty when there is none.
std::filesystem::path FindProgram(const std::string& name);

struct VideoSettings {
  int width = 1280;
  int height = 960;
  int audioRate = 44100;
};

class VideoEncoder {
 public:
  // Starts ffmpeg; throws std::runtime_error when it is missing or cannot start.
  VideoEncoder(const std::filesystem::path& output, const VideoSettings& settings);
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  void AddFrame(const pc::Frame& frame);
  // A picture the host drew at the video's own size (the player view).
  void AddPicture(const RgbImage& picture);
  void AddAudio(const int16_t* samples, size_t frames);
  // Ends both streams and waits for ffmpeg; throws when it failed.
  void Finish();

  // The command line used (for messages and tests).
  const std::vector<std::string>& command() const { return command_; }

 private:
  void AudioLoop();
  void CloseAll() noexcept;
  void EndAudio() noexcept;
  void WritePicture(const RgbImage& picture);
  void SendHeldPictures();

  VideoSettings settings_;
  std::filesystem::path output_;
  std::vector<std::string> command_;
  pid_t pid_ = -1;
  int videoFd_ = -1;
  int audioFd_ = -1;
  Resampler resampler_;
  RgbImage rgb_, scaled_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::vector<int16_t>> audioQueue_;
  bool audioDone_ = false;
  bool audioFailed_ = false;
  std::thread audioThread_;

  // ffmpeg opens its inputs one after the other and reads a whole packet of
  // audio to open the second one; until it has that much, it reads no
  // pictures. A run whose files begin mid-stream (a module's first row) has
  // little audio queued at its first picture, so pictures wait here until
  // the audio is ahead.
  static constexpr size_t kAudioBytesAhead = 16384;
  size_t audioBytesSent_ = 0;
  std::vector<RgbImage> heldPictures_;
};

}  // namespace host

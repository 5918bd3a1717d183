// The files a run can write, whichever front end drives it: chosen frames,
// a folder of frames, the contact sheet, the trace, the audio and the video.
// Every file is opened before the show starts, so a bad place is reported
// before anything runs; Finish completes them on every way out of a run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/options.h"
#include "pc/frame.h"
#include "pc/sink.h"

namespace host {

class ContactSheet;
class PlayerView;
class TraceWriter;
class WavWriter;
class VideoEncoder;

// "frame-000042.png"
std::string FrameFileName(uint64_t frameNumber);

// Where a run's frames, audio and trace go besides the display. Outputs
// writes the files asked for; a host that writes none (the web page) passes
// this base, which lets them go.
class RunOutputs {
 public:
  virtual ~RunOutputs() = default;
  virtual void OnRetrace(const pc::Frame& frame, uint64_t frameNumber, double seconds, PlayerView* view) {
    (void)frame, (void)frameNumber, (void)seconds, (void)view;
  }
  virtual void OnAudio(const int16_t* samples, size_t frames) { (void)samples, (void)frames; }
  virtual void OnTrace(const pc::TraceEvent& event) { (void)event; }
  // The audio frame (counted from power-on) of the first sample OnAudio
  // hands over: a run that starts part-way counts from there.
  virtual void AudioStartsAt(uint64_t audioFrame) { (void)audioFrame; }
};

class Outputs : public RunOutputs {
 public:
  // Throws std::runtime_error with a message fit for the user.
  Outputs(const Options& options, int audioRate);
  ~Outputs() override;
  Outputs(const Outputs&) = delete;
  Outputs& operator=(const Outputs&) = delete;

  // With a player view, frame files and the video show it in place of the
  // machine's frame.
  void OnRetrace(const pc::Frame& frame, uint64_t frameNumber, double seconds,
                 PlayerView* view = nullptr) override;
  void OnAudio(const int16_t* samples, size_t frames) override;
  void OnTrace(const pc::TraceEvent& event) override;

  // A module's WAV and video begin at its first row, as other players'
  // renders do: HoldBack leaves the audio and the video out until Begin
  // names the audio frame (counted from power-on) and the emulated time
  // where they start.
  void HoldBack() { held_ = true; }
  void Begin(uint64_t audioFrame, double seconds);
  // The first audio frame to come is this one (counted from power-on): a
  // run started part-way (--start-at) hands out audio from there.
  void AudioStartsAt(uint64_t audioFrame) override { audioFramesIn_ = audioFrame; }

  // How the run ended: a video is kept only from a complete run; the other
  // files are completed either way, to show how far a run came.
  enum class RunEnd { kComplete, kFailed };
  // Closes every file; returns the errors met (empty when all is well).
  std::vector<std::string> Finish(RunEnd end = RunEnd::kComplete);
  // Asked-for frames the run never showed, and how many frames it showed.
  std::vector<uint64_t> MissedFrames() const;
  uint64_t framesShown() const { return framesShown_; }

 private:
  std::set<uint64_t> frames_;
  std::filesystem::path framesDir_;
  uint32_t every_ = 1;
  std::unique_ptr<ContactSheet> sheet_;
  std::unique_ptr<TraceWriter> trace_;
  std::unique_ptr<WavWriter> wav_;
  std::unique_ptr<VideoEncoder> video_;
  uint64_t framesShown_ = 0;
  bool finished_ = false;
  bool held_ = false;
  uint64_t audioFramesIn_ = 0;   // frames received since power-on
  uint64_t firstAudioFrame_ = 0;
  double firstVideoSeconds_ = 0;
};

}  // namespace host

// The files a run can write, whichever front end drives it: chosen frames,
// a folder of frames, the contact sheet, the trace, the audio, the video,
// the GF1 log and the working files. Every file is opened, still unnamed,
// before the show starts (see output_file.h): a bad place is reported before
// anything runs, and a refused run changes nothing on the disk. Finish
// names them all when the run completed, and drops them all otherwise; the
// frames of --frames-dir alone are named one by one as they come.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/outputs/output_file.h"
#include "pc/frame.h"
#include "pc/sink.h"
#include "pc/work_files.h"

namespace host {

class ContactSheet;
class Gf1Log;
class PlayerView;
class TraceWriter;
class WavWriter;
class VideoEncoder;
class WorkFilesOut;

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
  // The working files at the end of a run that keeps them (--keep-work).
  virtual void OnWorkFiles(const pc::WorkFiles& files) { (void)files; }
};

class Outputs : public RunOutputs {
 public:
  // Opens every output asked for; throws std::runtime_error with one line
  // for the user, which names the option, having changed nothing on the disk.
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
  void OnWorkFiles(const pc::WorkFiles& files) override;
  // The GF1 log asked for (--gf1-log), for the front end to attach.
  Gf1Log* gf1Log() const { return gf1Log_.get(); }

  // A module's WAV and video begin at its first row, as other players'
  // renders do: HoldBack leaves the audio and the video out until Begin
  // names the audio frame (counted from power-on) and the emulated time
  // where they start.
  void HoldBack() { held_ = true; }
  void Begin(uint64_t audioFrame, double seconds);
  // The first audio frame to come is this one (counted from power-on): a
  // run started part-way (--start-at) hands out audio from there.
  void AudioStartsAt(uint64_t audioFrame) override { audioFramesIn_ = audioFrame; }

  // How the run ended: the files of a complete run take their names; those
  // of a failed or interrupted one are dropped.
  enum class RunEnd { kComplete, kFailed };
  // Completes every file and then names them all, or (on a failed run, or
  // when one cannot be completed) drops them all; returns the errors met
  // (empty when all is well).
  std::vector<std::string> Finish(RunEnd end = RunEnd::kComplete);
  // Asked-for frames the run never showed, and how many frames it showed.
  std::vector<uint64_t> MissedFrames() const;
  uint64_t framesShown() const { return framesShown_; }

 private:
  // Throws the first write error met, so that a full disk ends the run at
  // the next retrace.
  void CheckWrites() const;
  void DropAll() noexcept;

  std::set<uint64_t> frames_;
  std::map<uint64_t, OutputFile> frameFiles_;  // --frame, named at the end
  std::set<uint64_t> framesWritten_;
  std::filesystem::path framesDir_;
  bool framesDirMade_ = false;
  uint32_t every_ = 1;
  std::unique_ptr<ContactSheet> sheet_;
  std::unique_ptr<TraceWriter> trace_;
  std::unique_ptr<WavWriter> wav_;
  std::unique_ptr<VideoEncoder> video_;
  std::unique_ptr<Gf1Log> gf1Log_;
  std::unique_ptr<WorkFilesOut> workFiles_;
  OutputFile sheetFile_;
  uint64_t framesShown_ = 0;
  bool finished_ = false;
  bool held_ = false;
  uint64_t audioFramesIn_ = 0;   // frames received since power-on
  uint64_t firstAudioFrame_ = 0;
  double firstVideoSeconds_ = 0;
};

}  // namespace host

// The files a run can write, whichever front end drives it: chosen frames,
// a folder of frames, the contact sheet, the trace, the audio, the video,
// the card log, the working files and the inspector's files. Every file is opened, still unnamed,
// before the show starts (see output_file.h): a bad place is reported before
// anything runs, and a refused run changes nothing on the disk. Finish
// names them all when the run completed, and drops them all otherwise; the
// frames of --frames-dir alone are named one by one as they come.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/outputs/output_file.h"
#include "host/outputs/video_format.h"
#include "host/run/run_outputs.h"
#include "host/run/run_watcher.h"
#include "pc/frame.h"
#include "pc/sink.h"

namespace host {

class ContactSheet;
class Gf1Log;
class InspectListener;
class InspectLog;
class TraceWriter;
class WavWriter;
class VideoEncoder;
class WorkFilesOut;

// "frame-000042.png"
std::string FrameFileName(uint64_t frameNumber);

// The files asked of a run (the command line's output options).
struct OutputRequest {
  std::vector<uint64_t> frames;         // --frame N, repeatable
  std::filesystem::path framesDir;
  uint32_t every = 1;
  std::filesystem::path contactSheet;
  std::filesystem::path trace;
  std::filesystem::path wav;
  std::filesystem::path video;
  VideoSize videoSize;                  // --video-size WxH
  VideoFps videoFps = VideoFps::kNative;
  std::filesystem::path gf1Log;         // --gf1-log FILE: card register writes and rows read
  std::filesystem::path keepWork;       // --keep-work DIR: the working files, at the end
  std::filesystem::path inspect;        // --inspect FILE: the inspector's frames as JSON lines
  std::filesystem::path inspectEvents;  // --inspect-events FILE: every port access as JSON lines
};

class Outputs : public RunOutputs {
 public:
  // Opens every output asked for; throws std::runtime_error with one line
  // for the user, which names the option, having changed nothing on the disk.
  Outputs(const OutputRequest& request, int audioRate);
  ~Outputs() override;
  Outputs(const Outputs&) = delete;
  Outputs& operator=(const Outputs&) = delete;

  void OnPicture(const Picture& picture) override;
  void OnAudio(const int16_t* samples, size_t frames) override;
  void OnTrace(const pc::TraceEvent& event) override;

  void HoldBack() override { held_ = true; }
  void Begin(uint64_t audioFrame, double seconds) override;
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
  // Asked-for frames the run never reached, those before the first frame it
  // showed (a run started part-way), and the frames it showed.
  std::vector<uint64_t> MissedFrames() const;
  std::vector<uint64_t> FramesBeforeStart() const;
  uint64_t firstFrameShown() const { return firstShown_.value_or(0); }
  uint64_t framesShown() const { return framesShown_; }
  // What follows the run's machines for the files: the card log, the
  // working files to keep.
  std::vector<RunWatcher*> watchers();
  // What takes the inspector's frames for --inspect and --inspect-events
  // (null when neither is asked for).
  InspectListener* inspectListener();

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
  std::unique_ptr<InspectLog> inspectLog_;
  uint64_t framesShown_ = 0;
  std::optional<uint64_t> firstShown_;
  bool finished_ = false;
  bool held_ = false;
  uint64_t audioFramesIn_ = 0;   // frames received since power-on
  uint64_t firstAudioFrame_ = 0;
  double firstVideoSeconds_ = 0;
};

}  // namespace host

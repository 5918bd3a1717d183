/*
 * Opens every requested output file up front, still unnamed, feeds them pictures, audio and trace
 * events during the run, and at the end either completes and names them or discards them. The
 * constructor puts checks that create nothing (the video's tools, the frames folder's writability)
 * before any opening. OnPicture, OnAudio and OnTrace route each item to whichever writers exist.
 * HoldBack and Begin keep audio and video out until the chosen start. Finish completes everything
 * first and commits only if no step failed; every other path ends in DropAll, which the destructor
 * also calls. Frames for the frames folder are the exception, committed one by one as they arrive.
 */
#include "host/outputs/outputs.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <stdexcept>

#include "host/outputs/contact_sheet.h"
#include "host/outputs/gf1_log.h"
#include "host/outputs/inspect_log.h"
#include "host/outputs/png_file.h"
#include "host/outputs/trace.h"
#include "host/outputs/video_encoder.h"
#include "host/outputs/wav_writer.h"
#include "host/outputs/work_files_out.h"

namespace host {

namespace fs = std::filesystem;

std::string FrameFileName(uint64_t frameNumber) {
  char name[40];
  // %06llu pads to six digits, so frame 42 gives "frame-000042.png"; larger numbers just grow
  // wider, and even twenty digits fit the 40 bytes.
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(frameNumber));
  return name;
}

namespace {

// Each --frame holds its unnamed file open until the end of the run.
void AllowOpenFiles(size_t files) {
  rlimit limit{};
  // Only the soft limit is raised, to one descriptor per frame file plus 64 spare (1000 frames
  // asks for 1064), capped at the hard limit; a failing getrlimit leaves the limit as it is.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= files + 64) return;
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, files + 64);
  setrlimit(RLIMIT_NOFILE, &limit);
}

// Runs one opening step; its refusal names the option.
template <typename Step>
auto Opening(const char* option, Step&& step) {
  try {
    return step();
  } catch (const std::exception& e) {
    // The step's own message is kept behind the option, e.g. "--wav: " followed by it, and a
    // step's return value passes through unchanged.
    throw std::runtime_error(std::string(option) + ": " + e.what());
  }
}

}  // namespace

Outputs::Outputs(const OutputRequest& o, int audioRate) : every_(o.every) {
  // What needs no file first; then every file is opened unnamed, which
  // changes nothing on the disk. Folders are made only once there is
  // something to put in them.
  if (!o.video.empty()) Opening("--video", [&] { return VideoEncoder::Check(o.video); });
  // A set merges repeated --frame numbers into one file and iterates them in ascending order.
  frames_.insert(o.frames.begin(), o.frames.end());
  AllowOpenFiles(frames_.size());
  for (uint64_t n : frames_)
    frameFiles_.emplace(n, Opening("--frame", [&] { return OutputFile::Open(FrameFileName(n)); }));
  if (!o.framesDir.empty()) {
    Opening("--frames-dir", [&] {
      try {
        // The folder is only checked here; MakeLastFolder runs at the first frame that goes into
        // it.
        CheckFolderWritable(o.framesDir);
      } catch (const std::exception& e) {
        throw std::runtime_error("cannot write into " + o.framesDir.string() + ": " + e.what());
      }
    });
  }
  if (!o.contactSheet.empty()) {
    sheetFile_ = Opening("--contact-sheet", [&] { return OutputFile::Open(o.contactSheet); });
    // The sheet gathers pictures in memory; its file receives them only when Finish calls Save.
    sheet_ = std::make_unique<ContactSheet>();
  }
  if (!o.trace.empty())
    trace_ = std::make_unique<TraceWriter>(Opening("--trace", [&] { return OutputFile::Open(o.trace); }));
  if (!o.wav.empty()) {
    // A minute of music is 10 MB: large writes keep the system calls few.
    wav_ = std::make_unique<WavWriter>(Opening("--wav", [&] { return OutputFile::Open(o.wav, 1 << 20); }),
                                       audioRate, 2);
  }
  if (!o.gf1Log.empty())
    gf1Log_ = std::make_unique<Gf1Log>(Opening("--gf1-log", [&] { return OutputFile::Open(o.gf1Log); }));
  if (!o.keepWork.empty())
    workFiles_ = Opening("--keep-work", [&] { return std::make_unique<WorkFilesOut>(o.keepWork); });
  if (!o.video.empty()) {
    // The file is opened before the encoder, which passes its descriptor to ffmpeg; the encoder's
    // constructor runs Check again.
    OutputFile file = Opening("--video", [&] { return OutputFile::Open(o.video); });
    VideoSettings settings;
    settings.size = o.videoSize;
    settings.fps = o.videoFps;
    settings.audioRate = audioRate;
    video_ = Opening("--video", [&] { return std::make_unique<VideoEncoder>(std::move(file), settings); });
  }
  if (!o.inspect.empty() || !o.inspectEvents.empty()) {
    // A whole run's events are some hundred megabytes: large writes.
    OutputFile frames, events;
    if (!o.inspect.empty()) frames = Opening("--inspect", [&] { return OutputFile::Open(o.inspect, 1 << 20); });
    if (!o.inspectEvents.empty())
      events = Opening("--inspect-events", [&] { return OutputFile::Open(o.inspectEvents, 1 << 20); });
    // An option not asked for leaves its OutputFile default-constructed; the log also receives the
    // set of asked frame numbers.
    inspectLog_ = std::make_unique<InspectLog>(std::move(frames), std::move(events), frames_);
  }
  framesDir_ = o.framesDir;  // made at the first frame
}

Outputs::~Outputs() { DropAll(); }

std::vector<RunWatcher*> Outputs::watchers() {
  std::vector<RunWatcher*> list;
  // Only the card log and the working files follow the machines; the other writers take data
  // through the On* calls.
  if (gf1Log_) list.push_back(gf1Log_.get());
  if (workFiles_) list.push_back(workFiles_.get());
  return list;
}

InspectListener* Outputs::inspectListener() { return inspectLog_.get(); }

void Outputs::OnPicture(const Picture& picture) {
  // A write error left by earlier traffic ends the run here, before this picture adds more.
  CheckWrites();
  const uint64_t n = picture.number();
  // One past the latest number: after picture 299 this is 300, the lower bound MissedFrames uses.
  framesShown_ = n + 1;
  if (!firstShown_) firstShown_ = n;
  // The insert succeeds only the first time, so a number shown twice writes its --frame file once.
  if (const auto asked = frameFiles_.find(n); asked != frameFiles_.end() && framesWritten_.insert(n).second)
    WritePng(asked->second, picture);
  // With every_ 5, frames 0, 5, 10... go to the folder.
  if (!framesDir_.empty() && n % every_ == 0) {
    if (!framesDirMade_) {
      try {
        MakeLastFolder(framesDir_);
      } catch (const std::exception& e) {
        throw std::runtime_error("cannot make the frames folder " + framesDir_.string() + ": " + e.what());
      }
      framesDirMade_ = true;
    }
    // Opened, written and committed at once, unlike --frame files, which wait for Finish.
    OutputFile file = OutputFile::Open(framesDir_ / FrameFileName(n));
    WritePng(file, picture);
    file.Commit();
  }
  if (sheet_) sheet_->OnPicture(picture);
  if (video_ && !held_ && picture.seconds() >= firstVideoSeconds_) video_->AddPicture(picture);
}

void Outputs::OnAudio(const int16_t* samples, size_t frames) {
  // Counted in stereo frames since power-on; the count advances even while held, so Begin's frame
  // number lines up.
  const uint64_t first = audioFramesIn_;
  audioFramesIn_ += frames;
  if (held_ || audioFramesIn_ <= firstAudioFrame_) return;
  // Trims the block's head that falls before the start: first 900, 256 frames, start 1000 skips
  // 100 frames (200 samples, two per frame) and passes 156.
  if (first < firstAudioFrame_) {
    const auto skip = static_cast<size_t>(firstAudioFrame_ - first);
    samples += 2 * skip;
    frames -= skip;
  }
  if (wav_) wav_->Write(samples, frames);
  if (video_) video_->AddAudio(samples, frames);
}

void Outputs::Begin(uint64_t audioFrame, double seconds) {
  // Releases the hold; audio before audioFrame and pictures earlier than seconds stay out.
  held_ = false;
  firstAudioFrame_ = audioFrame;
  firstVideoSeconds_ = seconds;
}

void Outputs::OnTrace(const pc::TraceEvent& event) {
  if (trace_) trace_->Write(event);
}

void Outputs::CheckWrites() const {
  // Only these four writers are asked; a writer not opened gives null and is skipped.
  for (const std::string* error : {trace_ ? &trace_->error() : nullptr, wav_ ? &wav_->error() : nullptr,
                                   gf1Log_ ? &gf1Log_->error() : nullptr, inspectLog_ ? &inspectLog_->error() : nullptr})
    if (error && !error->empty()) throw std::runtime_error(*error);
}

std::vector<uint64_t> Outputs::MissedFrames() const {
  // Asked frames from framesShown_ on: frames {10, 500} with 300 shown gives {500}.
  return {frames_.lower_bound(framesShown_), frames_.end()};
}

std::vector<uint64_t> Outputs::FramesBeforeStart() const {
  // With nothing shown, value_or(0) makes this empty.
  return {frames_.begin(), frames_.lower_bound(firstShown_.value_or(0))};
}

std::vector<std::string> Outputs::Finish(RunEnd end) {
  std::vector<std::string> errors;
  // A second call returns no errors and does nothing.
  if (finished_) return errors;
  finished_ = true;
  if (end != RunEnd::kComplete) {
    DropAll();
    return errors;
  }
  // Each step's exception is collected rather than thrown, so every writer still gets its turn.
  auto attempt = [&errors](auto&& step) {
    try {
      step();
    } catch (const std::exception& e) {
      errors.emplace_back(e.what());
    }
  };
  // Frames asked for that the run never showed are left out (and named in
  // a warning by the caller).
  for (auto it = frameFiles_.begin(); it != frameFiles_.end();)
    it = framesWritten_.count(it->first) ? std::next(it) : frameFiles_.erase(it);
  // Every file complete first, so that a failure leaves all of them out.
  if (sheet_) attempt([&] { sheet_->Save(sheetFile_); });
  if (trace_) attempt([&] { trace_->Complete(); });
  if (wav_) attempt([&] { wav_->Complete(); });
  if (gf1Log_) attempt([&] { gf1Log_->Complete(); });
  if (inspectLog_) attempt([&] { inspectLog_->Complete(); });
  // The video and working files are attempted only when every earlier step succeeded.
  if (video_ && errors.empty()) attempt([&] { video_->Finish(); });
  if (workFiles_ && errors.empty()) attempt([&] { workFiles_->Complete(); });
  // One failure drops every file, including those already complete.
  if (!errors.empty()) {
    DropAll();
    return errors;
  }
  // A failing commit is recorded and the remaining commits still run.
  for (auto& [n, file] : frameFiles_) attempt([&] { file.Commit(); });
  if (sheet_) attempt([&] { sheetFile_.Commit(); });
  if (trace_) attempt([&] { trace_->Commit(); });
  if (wav_) attempt([&] { wav_->Commit(); });
  if (gf1Log_) attempt([&] { gf1Log_->Commit(); });
  if (inspectLog_) attempt([&] { inspectLog_->Commit(); });
  if (video_) attempt([&] { video_->Commit(); });
  if (workFiles_) attempt([&] { workFiles_->Commit(); });
  DropAll();
  return errors;
}

void Outputs::DropAll() noexcept {
  frameFiles_.clear();
  sheetFile_.Discard();
  if (trace_) trace_->Discard();
  if (wav_) wav_->Discard();
  if (gf1Log_) gf1Log_->Discard();
  if (inspectLog_) inspectLog_->Discard();
  // The video is abandoned instead: ffmpeg is killed and its file discarded.
  if (video_) video_->Abandon();
  if (workFiles_) workFiles_->Discard();
}

}  // namespace host

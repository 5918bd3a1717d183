#include "host/outputs/outputs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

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
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(frameNumber));
  return name;
}

namespace {

// Fails now, not after a long run, when a file cannot be made there.
void CheckWritable(const fs::path& file) {
  std::error_code ec;
  const bool existed = fs::exists(file, ec);
  std::FILE* f = std::fopen(file.c_str(), "ab");
  if (!f) throw std::runtime_error("cannot write " + file.string() + ": " + std::strerror(errno));
  std::fclose(f);
  if (!existed) fs::remove(file, ec);
}

}  // namespace

Outputs::Outputs(const OutputRequest& o, int audioRate) : every_(o.every) {
  // First every check, then the files: a refused run truncates nothing.
  frames_.insert(o.frames.begin(), o.frames.end());
  if (!frames_.empty()) CheckWritable(FrameFileName(*frames_.begin()));
  if (!o.framesDir.empty()) {
    std::error_code ec;
    fs::create_directories(o.framesDir, ec);
    if (ec || !fs::is_directory(o.framesDir))
      throw std::runtime_error("cannot make the frames folder " + o.framesDir.string() +
                               (ec ? ": " + ec.message() : ""));
    CheckWritable(o.framesDir / FrameFileName(0));
    framesDir_ = o.framesDir;
  }
  for (const fs::path* file : {&o.contactSheet, &o.trace, &o.wav, &o.video, &o.gf1Log, &o.inspect, &o.inspectEvents})
    if (!file->empty()) CheckWritable(*file);
  if (!o.video.empty()) {
    // ffmpeg writes beside the video first.
    CheckWritable(VideoEncoder::PartialPath(o.video));
    if (FindProgram("ffmpeg").empty())
      throw std::runtime_error("--video needs the ffmpeg program, which is not on the PATH");
  }

  if (!o.contactSheet.empty()) sheet_ = std::make_unique<ContactSheet>(o.contactSheet);
  if (!o.trace.empty()) trace_ = std::make_unique<TraceWriter>(o.trace);
  if (!o.wav.empty()) wav_ = std::make_unique<WavWriter>(o.wav, audioRate, 2);
  if (!o.video.empty()) {
    VideoSettings settings;
    settings.size = o.videoSize;
    settings.fps = o.videoFps;
    settings.audioRate = audioRate;
    video_ = std::make_unique<VideoEncoder>(o.video, settings);
  }
  if (!o.gf1Log.empty()) gf1Log_ = std::make_unique<Gf1Log>(o.gf1Log.string());
  if (!o.keepWork.empty()) keepWork_ = std::make_unique<WorkFilesKeeper>(o.keepWork);
  if (!o.inspect.empty() || !o.inspectEvents.empty())
    inspectLog_ = std::make_unique<InspectLog>(o.inspect, o.inspectEvents, frames_);
}

Outputs::~Outputs() { Finish(RunEnd::kFailed); }

std::vector<RunWatcher*> Outputs::watchers() {
  std::vector<RunWatcher*> list;
  if (gf1Log_) list.push_back(gf1Log_.get());
  if (keepWork_) list.push_back(keepWork_.get());
  return list;
}

InspectListener* Outputs::inspectListener() { return inspectLog_.get(); }

void Outputs::OnPicture(const Picture& picture) {
  const uint64_t n = picture.number();
  framesShown_ = n + 1;
  if (!firstShown_) firstShown_ = n;
  if (frames_.count(n)) WritePng(FrameFileName(n), picture);
  if (!framesDir_.empty() && n % every_ == 0) WritePng(framesDir_ / FrameFileName(n), picture);
  if (sheet_) sheet_->OnPicture(picture);
  if (video_ && !held_ && picture.seconds() >= firstVideoSeconds_) video_->AddPicture(picture);
}

void Outputs::OnAudio(const int16_t* samples, size_t frames) {
  const uint64_t first = audioFramesIn_;
  audioFramesIn_ += frames;
  if (held_ || audioFramesIn_ <= firstAudioFrame_) return;
  if (first < firstAudioFrame_) {
    const auto skip = static_cast<size_t>(firstAudioFrame_ - first);
    samples += 2 * skip;
    frames -= skip;
  }
  if (wav_) wav_->Write(samples, frames);
  if (video_) video_->AddAudio(samples, frames);
}

void Outputs::Begin(uint64_t audioFrame, double seconds) {
  held_ = false;
  firstAudioFrame_ = audioFrame;
  firstVideoSeconds_ = seconds;
}

void Outputs::OnTrace(const pc::TraceEvent& event) {
  if (trace_) trace_->Write(event);
}

std::vector<uint64_t> Outputs::MissedFrames() const {
  return {frames_.lower_bound(framesShown_), frames_.end()};
}

std::vector<uint64_t> Outputs::FramesBeforeStart() const {
  return {frames_.begin(), frames_.lower_bound(firstShown_.value_or(0))};
}

std::vector<std::string> Outputs::Finish(RunEnd end) {
  std::vector<std::string> errors;
  if (finished_) return errors;
  finished_ = true;
  auto attempt = [&errors](auto&& step) {
    try {
      step();
    } catch (const std::exception& e) {
      errors.emplace_back(e.what());
    }
  };
  if (sheet_) attempt([&] { sheet_->Save(); });
  if (trace_) attempt([&] { trace_->Close(); });
  if (wav_) attempt([&] { wav_->Close(); });
  if (gf1Log_ && !gf1Log_->Close()) errors.push_back("cannot write the GF1 log " + gf1Log_->path());
  if (keepWork_) attempt([&] { keepWork_->Save(); });
  if (inspectLog_)
    for (std::string& error : inspectLog_->Close()) errors.push_back(std::move(error));
  if (video_) {
    if (end == RunEnd::kComplete) attempt([&] { video_->Finish(); });
    else video_->Abandon();
  }
  return errors;
}

}  // namespace host

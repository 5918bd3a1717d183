/*
 * Keeps a PlayerViewModel current from two sources. The player's row observer gives order, pattern
 * and row. Each displayed frame's retrace gives elapsed time and the card's voices, waves and
 * meters. Speed, tempo and each channel's sample come from the host's copy of the module at the
 * row read. Each retrace pushes the model onto a short history so a picture can be drawn a few
 * frames back. Draw keeps one picture per scale and redraws it only when the change count or the
 * asked age differs from its last draw.
 */
#include "host/mod/player_view.h"

#include <algorithm>
#include <cmath>

#include "host/mod/view_drawing.h"
#include "music/player.h"
#include "pc/gf1.h"
#include "pc/machine.h"

namespace host {

namespace {

// Meters fall by this factor a frame (about 1.3 s from full to a tenth).
constexpr float kMeterFallOff = 0.975f;

}  // namespace

// Voices and their scope buffers are sized here and again on each Attach, so OnRetrace and the
// picture can index by channel.
PlayerView::PlayerView(ModFile mod, double totalSeconds) : mod_(std::move(mod)) {
  model_.total = totalSeconds;
  model_.voices.resize(mod_.channels);
  for (VoiceView& v : model_.voices) v.wave.assign(kScopeFrames, 0.0f);
}

PlayerView::~PlayerView() { Attach(nullptr); }

void PlayerView::Attach(pc::Machine* machine) {
  // The observer is removed before the machine changes, so an old run never calls in; the
  // destructor passes nullptr for this.
  if (machine_) music::RemoveRowObserver(&PlayerView::OnRow, this);
  machine_ = machine;
  if (!machine_) return;  // the model keeps the run's last state
  // A new run starts the song again.
  const double total = model_.total;
  const bool paused = model_.paused;
  model_ = PlayerViewModel{};
  model_.total = total;
  model_.paused = paused;
  model_.voices.resize(mod_.channels);
  for (VoiceView& v : model_.voices) v.wave.assign(kScopeFrames, 0.0f);
  history_.clear();
  // A new change count makes every kept picture redraw on its next Draw.
  ++modelChanges_;
  music::AddRowObserver(&PlayerView::OnRow, this);
}

void PlayerView::OnRow(void* self, uint8_t order, uint8_t pattern, uint8_t row) {
  static_cast<PlayerView*>(self)->Row(order, pattern, row);
}

void PlayerView::Row(int order, int pattern, int row) {
  // Taken on the first row only; elapsed counts from it.
  if (!model_.started && machine_) firstRowSeconds_ = machine_->Seconds();
  model_.started = true;
  model_.order = order;
  model_.pattern = pattern;
  model_.row = row;
  for (int c = 0; c < mod_.channels; ++c) {
    const ModCell& cell = mod_.Cell(pattern, row, c);
    // A row with sample 0 keeps the channel's previous sample, as a tracker shows it.
    if (cell.sample != 0) model_.voices[c].sample = cell.sample;
    // The player takes a speed or tempo from every row it reads, channel by channel.
    if (cell.command == 0xF && cell.param != 0) {
      // Parameters 1..0x1F set speed, higher ones tempo, and 0 is ignored; when several channels
      // set one, the last channel wins.
      if (cell.param <= 0x1F) model_.speed = cell.param;
      else model_.tempo = cell.param;
    }
  }
}

void PlayerView::OnRetrace(double seconds) {
  ++modelChanges_;
  // Stays 0 until a row is read and never goes negative.
  model_.elapsed = model_.started ? std::max(0.0, seconds - firstRowSeconds_) : 0.0;
  const pc::Gf1* card = machine_ ? machine_->gf1() : nullptr;
  model_.cardVoices = card ? card->ActiveVoices() : 0;
  model_.cardRate = card ? card->CardRate() : 0;
  for (int c = 0; c < mod_.channels; ++c) {
    VoiceView& v = model_.voices[c];
    // With no card, or a channel past the card's voices, the scope is flat.
    if (card && c < pc::Gf1::kVoices) {
      card->PeekVoice(c, v.wave.data(), v.wave.size());
    } else {
      std::fill(v.wave.begin(), v.wave.end(), 0.0f);
    }
    float peak = 0;
    for (float s : v.wave) peak = std::max(peak, std::abs(s));
    // A new peak shows at once, then the meter falls by kMeterFallOff a frame: from 1.0, ten
    // frames later it is 0.975^10, about 0.78.
    v.level = std::max(std::min(1.0f, peak * kScopeGain), v.level * kMeterFallOff);
  }
  // Holds at most kViewHistory models, newest last.
  if (history_.size() == kViewHistory) history_.pop_front();
  history_.push_back(model_);
}

void PlayerView::SetPaused(bool paused) {
  if (paused != model_.paused) ++modelChanges_;
  model_.paused = paused;
  // Pause is written into the history too, so a picture drawn frames back shows the current pause
  // state.
  for (PlayerViewModel& m : history_) m.paused = paused;
}

const PlayerViewModel& PlayerView::ModelAt(int framesBack) const {
  if (history_.empty()) return model_;
  const int age = std::clamp(framesBack, 0, static_cast<int>(history_.size()) - 1);
  return history_[history_.size() - 1 - age];
}

const RgbImage& PlayerView::Draw(int scale, int framesBack) {
  // The same clamp as ModelAt, so the age stored matches the model drawn.
  const int age = history_.empty() ? 0 : std::clamp(framesBack, 0, static_cast<int>(history_.size()) - 1);
  auto it = std::find_if(pictures_.begin(), pictures_.end(), [&](const auto& d) { return d->scale == scale; });
  if (it == pictures_.end()) {
    pictures_.push_back(std::make_unique<Drawn>());
    // Each Drawn sits behind a unique_ptr, so lastDrawn_ still points at it when pictures_ grows.
    it = pictures_.end() - 1;
    (*it)->scale = scale;
  }
  Drawn& drawn = **it;
  if (drawn.modelChanges != modelChanges_ || drawn.age != age) {
    drawn.picture.Update(ModelAt(age), mod_, scale);
    drawn.modelChanges = modelChanges_;
    drawn.age = age;
    // When nothing changed, before and after end up equal and rects is empty.
    drawn.change.before = drawn.change.after;
    if (!drawn.picture.changed().empty()) {
      drawn.change.after = ++pictureNumbers_;
      drawn.change.rects = drawn.picture.changed();
    } else {
      drawn.change.rects.clear();
    }
  }
  lastDrawn_ = &drawn;
  return drawn.picture.image();
}

const DrawnChange& PlayerView::LastChange() const {
  // Before any Draw, HostDrawing's own change is reported.
  return lastDrawn_ ? lastDrawn_->change : HostDrawing::LastChange();
}

}  // namespace host

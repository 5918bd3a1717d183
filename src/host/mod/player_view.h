// The player view of --mod: what a tracker shows of the module that plays,
// drawn by the host in place of the emulated screen. The song position comes
// from the rows the player reads (its row observer), speed and tempo from the
// commands of those rows in the host's own copy of the module, each voice's
// scope from the card (Gf1::PeekVoice); the show's state is never read.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "host/mod/mod_file.h"
#include "host/mod/view_drawing.h"
#include "host/picture/image.h"
#include "host/run/run_watcher.h"
#include "host/run/stage.h"

namespace pc {
class Machine;
}

namespace host {

// The view's scale in frame files and videos: 960 x 720.
inline constexpr int kViewFileScale = 2;

// Frames of the view kept for Picture's look back (about 110 ms).
inline constexpr int kViewHistory = 8;

// Card frames each scope shows (about 23 ms at the card's 44.1 kHz).
inline constexpr int kScopeFrames = 1024;

struct VoiceView {
  int sample = 0;          // the sample last given on this channel, 0 for none
  float level = 0;         // meter 0..1: the scope's peak, falling off slowly
  std::vector<float> wave; // the voice's next kScopeFrames of output (see Gf1::PeekVoice)
};

// Everything the picture shows, as numbers.
struct PlayerViewModel {
  bool started = false;  // a row has been read
  int order = 0, pattern = 0, row = 0;
  int speed = 6, tempo = 125;
  double elapsed = 0;    // seconds since the first row
  double total = 0;      // seconds the run plays
  int cardVoices = 0;    // the card's active voices and its mixing rate
  double cardRate = 0;
  bool paused = false;
  std::vector<VoiceView> voices;  // one per channel of the module (card voices 0..n-1)
};

class PlayerView : public HostDrawing, public RunWatcher {
 public:
  PlayerView(ModFile mod, double totalSeconds);
  ~PlayerView() override;
  PlayerView(const PlayerView&) = delete;
  PlayerView& operator=(const PlayerView&) = delete;

  // Follows this machine's run from its start; nullptr stops following and
  // keeps what the last run showed.
  void Attach(pc::Machine* machine) override;
  // A displayed frame begins: time, the card's voices and meters move on.
  void OnRetrace(double seconds) override;
  void SetPaused(bool paused);

  const ModFile& mod() const { return mod_; }
  const PlayerViewModel& model() const { return model_; }
  // The model of `framesBack` frames ago, as far back as the history goes.
  const PlayerViewModel& ModelAt(int framesBack) const;
  // The view at scale x (480 x 360) pixels, as it was `framesBack` frames
  // ago (at most kViewHistory - 1): a window whose sound is that far behind
  // the machine shows what is heard. Each scale keeps its picture, and only
  // what changed since its last Draw is drawn again.
  const RgbImage& Draw(int scale, int framesBack = 0) override;
  const DrawnChange& LastChange() const override;
  int width() const override { return kViewWidth; }
  int height() const override { return kViewHeight; }
  int fileScale() const override { return kViewFileScale; }

 private:
  static void OnRow(void* self, uint8_t order, uint8_t pattern, uint8_t row);
  void Row(int order, int pattern, int row);

  ModFile mod_;
  PlayerViewModel model_;
  pc::Machine* machine_ = nullptr;
  double firstRowSeconds_ = 0;
  std::deque<PlayerViewModel> history_;  // the last frames' models, newest last
  // Counts the models' changes (retraces, pause): a picture drawn at the
  // same count and age is current.
  uint64_t modelChanges_ = 0;
  struct Drawn {
    int scale = 0;
    PlayerViewPicture picture;
    uint64_t modelChanges = 0;
    int age = -1;
    DrawnChange change;
  };
  std::vector<std::unique_ptr<Drawn>> pictures_;  // one per scale drawn
  const Drawn* lastDrawn_ = nullptr;
  uint64_t pictureNumbers_ = 0;
};

}  // namespace host

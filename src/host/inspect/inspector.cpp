/*
 * Collects inspected frames from a running machine. Attach resets the per-run state and registers
 * the inspector as the machine's bus observer and the player's row observer. Each bus callback
 * first calls FollowClock, which starts a fresh building_ frame whenever the machine's frame count
 * moves on, and then adds its access, wait or store to that frame. At each retrace OnRetrace takes
 * the machine's state into building_, swaps it into done_, starts the next frame and hands done_
 * to the listeners. Draw renders the panels from done_ and redraws only after a new frame, pointer
 * move, mode change or a different height.
 */
#include "host/inspect/inspector.h"

#include <algorithm>
#include <array>
#include <utility>

#include "host/run/where.h"
#include "music/player.h"
#include "pc/gf1.h"
#include "pc/machine.h"

namespace host {

namespace {

// Whether the beam draws displayed lines during each bin of stores.
const std::array<bool, kStoreBins> kBinInDisplay = [] {
  std::array<bool, kStoreBins> inDisplay{};
  for (int b = 0; b < kStoreBins; ++b)
    inDisplay[static_cast<size_t>(b)] = (kRetraceLine + b * kStoreBinDots / 800) % 449 < kDisplayLines;
  return inDisplay;
}();

}  // namespace

Inspector::Inspector() = default;

// Detaching stops the machine and the player from calling into an inspector that no longer exists.
Inspector::~Inspector() { Attach(nullptr); }

void Inspector::Attach(pc::Machine* machine) {
  // The previous machine's bus and row observers must be removed before following another machine.
  if (machine_) {
    machine_->SetBusObserver(nullptr);
    music::RemoveRowObserver(&Inspector::OnRowRead, this);
  }
  machine_ = machine;
  // With no machine, done_ and hasFrame_ are left as they are, so panels and callers still see the
  // last completed frame.
  if (!machine_) return;  // the last frame stays
  // A new machine powers on: the program starts again.
  cardBase_ = machine_->gf1() ? machine_->gf1()->base() : 0;
  // UINT64_MAX marks that no frame is being built. Roll(0) below then starts frame 0 from
  // power-on.
  buildingCount_ = UINT64_MAX;
  pendingWait_ = {};
  dacKnown_ = false;
  // Set to dirty so that the first snapshot scans card memory.
  cardMemoryDirty_ = true;
  rowSeen_ = false;
  order_ = pattern_ = row_ = 0;
  moduleLooked_ = false;
  module_.reset();
  Roll(0);
  // A seek replays the run up to its point: the first frame shown holds what
  // happened since the retrace before it, and two frames of margin keep that
  // whole; what comes before would only slow the replay down.
  constexpr pc::Nanos kLeadIn = 2 * pc::RetraceStartTime(1);
  // Clamped at 0, so a run shown from its start looks at the bus from power-on.
  lookFrom_ = std::max<pc::Nanos>(0, machine_->spanFrom() - kLeadIn);
  machine_->SetBusObserver(this, lookFrom_);
  music::AddRowObserver(&Inspector::OnRowRead, this);
}

// A static trampoline for the player: `self` is the inspector registered in Attach. It keeps the
// latest row, and the first row triggers the one search for the module.
void Inspector::OnRowRead(void* self, uint8_t order, uint8_t pattern, uint8_t row) {
  auto* inspector = static_cast<Inspector*>(self);
  inspector->rowSeen_ = true;
  inspector->order_ = order;
  inspector->pattern_ = pattern;
  inspector->row_ = row;
  if (!inspector->moduleLooked_) inspector->FindModule();
}

void Inspector::FindModule() {
  // The flag is set before searching, so each attached run searches only once, even when no file
  // parses.
  moduleLooked_ = true;
  if (!machine_) return;
  const pc::WorkFiles& files = std::as_const(*machine_).dos().workFiles();
  for (const std::string& name : files.Names()) {
    const pc::WorkFiles::Contents bytes = files.Find(name);
    if (!bytes) continue;
    if (std::optional<ModFile> mod = ParseModFile(*bytes)) {
      module_ = std::move(mod);
      return;
    }
  }
}

// Clears only the event data gathered during a frame. Snapshot overwrites the machine-state fields
// at the retrace. previousStart is the display start the adapter holds as this frame begins.
void Inspector::Roll(uint64_t count) {
  InspectFrame& f = building_;
  buildingCount_ = count;
  f.begin = pc::RetraceStartTime(count);
  f.end = pc::RetraceStartTime(count + 1);
  f.portCounts.fill(0);
  f.events.clear();
  f.waits.clear();
  f.storeBins.fill(0);
  f.vramBytes = 0;
  f.vramBytesInDisplay = 0;
  f.drawRange.reset();
  f.paletteWritten.reset();
  f.vga.reset();
  f.previousStart = machine_ ? std::as_const(*machine_).vga().displayStart() : 0;
  // A wait that began in an earlier frame goes on into this one.
  if (pendingWait_.until > f.begin) {
    // A wait carried over is clipped to this frame. For example, a wait from 100 to 5000 with the
    // frame beginning at 3000 becomes the span 3000..min(5000, end).
    f.waits.push_back({std::max(pendingWait_.from, f.begin), std::min(pendingWait_.until, f.end), pendingWait_.port});
  }
}

// Runs only from bus callbacks, which arrive only while a machine is attached.
void Inspector::FollowClock() {
  const uint64_t count = machine_->FrameCount();
  if (count != buildingCount_) Roll(count);
}

// Follows the DAC's write index: 3C8h sets it and restarts the step, and each 3C9h write marks the
// current entry. After three writes the index advances, wrapping from 255 to 0. For example, index
// 10 followed by six data writes marks entries 10 and 11 and leaves the index at 12.
void Inspector::DacWrite(uint16_t port, uint8_t value) {
  if (port == 0x3C8) {
    dacIndex_ = value;
    dacStep_ = 0;
  } else if (port == 0x3C9) {
    building_.paletteWritten.set(dacIndex_);
    if (++dacStep_ == 3) {
      dacStep_ = 0;
      ++dacIndex_;
    }
  }
}

void Inspector::OnPort(const pc::PortAccess& access) {
  if (!dacKnown_) {
    // The first access looked at: the DAC has not yet taken it.
    const pc::Dac& dac = std::as_const(*machine_).vga().dac();
    dacIndex_ = dac.writeIndex();
    dacStep_ = dac.writeStep();
    dacKnown_ = true;
  }
  // Rolling before the push puts the access into the frame the machine's clock is in now.
  FollowClock();
  const Device device = DeviceOfPort(access.port, cardBase_);
  building_.events.push_back({access.t, access.port, access.value, access.write, access.word, device});
  ++building_.portCounts[static_cast<size_t>(device)];
  // Reads are logged and counted only; nothing else is tracked for them.
  if (!access.write) return;
  // A word write whose high byte lands on the DAC counts as well. For example, a word 0x2A05
  // written to 3C8h sets index 5, and its high byte then goes to 3C9h and marks entry 5.
  if (device == Device::kDac || (access.word && DeviceOfPort(static_cast<uint16_t>(access.port + 1), cardBase_) == Device::kDac)) {
    // A word goes to a byte-wide device as two bytes, low first.
    DacWrite(access.port, static_cast<uint8_t>(access.value));
    if (access.word) DacWrite(static_cast<uint16_t>(access.port + 1), static_cast<uint8_t>(access.value >> 8));
  }
  // A write to card port base+107h marks the card-memory bitmap for a rescan at the next snapshot.
  if (device == Device::kCard && access.port == cardBase_ + 0x107) cardMemoryDirty_ = true;
}

void Inspector::OnWait(uint16_t port, pc::Nanos from, pc::Nanos until) {
  // Waits that end before the observed stretch are dropped.
  if (until < lookFrom_) return;
  FollowClock();
  // Remembered even when it has no length, so Roll can carry a wait that runs past this frame into
  // the next ones.
  pendingWait_ = {from, until, port};
  if (until > from) building_.waits.push_back({from, std::min(until, building_.end), port});
}

// Bins of 50 dots each take their share of the bytes. For example, stores from dot 120 to dot 260
// (exclusive) cover bins 2..5, and 10 bytes spread over them as 3, 3, 2, 2.
void Inspector::OnVideoStores(uint16_t offset, uint32_t bytes, pc::Nanos from, pc::Nanos to) {
  if (bytes == 0) return;
  FollowClock();
  InspectFrame& f = building_;
  f.vramBytes += bytes;
  // A batch begun before the retrace stored after it: it counts here.
  from = std::clamp(from, f.begin, f.end - 1);
  // `from` lies in [begin, end-1] and `to` in [from+1, end], so the span is never empty. `last` is
  // also capped at the final bin.
  to = std::clamp(to, from + 1, f.end);
  const int64_t first = DotsSince(from - f.begin) / kStoreBinDots;
  const int64_t last = std::min<int64_t>(DotsSince(to - 1 - f.begin) / kStoreBinDots, kStoreBins - 1);
  if (first == last) {  // most stores: a byte, a word, a doubleword
    f.storeBins[static_cast<size_t>(first)] += bytes;
    if (kBinInDisplay[static_cast<size_t>(first)]) f.vramBytesInDisplay += bytes;
  } else {
    const auto bins = static_cast<uint32_t>(last - first + 1);
    for (int64_t b = first; b <= last; ++b) {
      // Spread evenly, the remainder to the first bins.
      const uint32_t share = bytes / bins + (static_cast<uint32_t>(b - first) < bytes % bins ? 1 : 0);
      f.storeBins[static_cast<size_t>(b)] += share;
      if (kBinInDisplay[static_cast<size_t>(b)]) f.vramBytesInDisplay += share;
    }
  }
  const uint32_t lo = offset;
  const uint32_t hi = lo + bytes - 1;
  // A run of stores that passes offset FFFFh widens the range to the whole segment. For example,
  // 32 bytes at FFF0h give [0, FFFFh].
  std::pair<uint16_t, uint16_t> range = hi > 0xFFFF ? std::pair<uint16_t, uint16_t>{0, 0xFFFF}
                                                    : std::pair<uint16_t, uint16_t>{offset, static_cast<uint16_t>(hi)};
  if (f.drawRange) {
    range.first = std::min(range.first, f.drawRange->first);
    range.second = std::max(range.second, f.drawRange->second);
  }
  f.drawRange = range;
}

void Inspector::ScanCardMemory(InspectFrame& frame) {
  const pc::Gf1* card = std::as_const(*machine_).gf1();
  if (cardMemoryDirty_ && card) {
    cardMemoryDirty_ = false;
    // Holds one bit per KiB over the first 1024 KiB. A KiB counts as used at its first non-zero
    // byte, which ends the inner loop early. While memory is clean, the cached bitmap is copied
    // without a scan.
    for (uint32_t k = 0; k < cardMemoryUsed_.size(); ++k) {
      bool used = false;
      for (uint32_t a = k * 1024, end = a + 1024; a < end && !used; ++a) used = card->Dram(a) != 0;
      cardMemoryUsed_[k] = used;
    }
  }
  frame.cardMemoryUsed = cardMemoryUsed_;
}

void Inspector::Snapshot(InspectFrame& f) {
  const pc::Machine& m = *machine_;
  // The frame shown at this retrace is the one before the machine's current count.
  f.number = m.FrameCount() - 1;
  f.seconds = m.Seconds();
  f.scene = m.SceneName();
  f.sceneIndex = -1;
  // There is no break, so if two aliases share a name, the later index wins.
  for (size_t i = 0; i < std::size(kSceneAliases); ++i)
    if (f.scene == kSceneAliases[i].name) f.sceneIndex = static_cast<int>(i);
  // The min keeps the subtraction from wrapping, giving 0 if the scene's start frame lies beyond
  // this one.
  f.sceneFrames = f.scene.empty() ? 0 : f.number - std::min(f.number, m.SceneStartFrame());
  // The console is copied only when its line count differs from the frame's copy, sparing a copy
  // each frame.
  if (f.console.size() != m.ConsoleLines().size()) f.console = m.ConsoleLines();

  const pc::Vga& vga = m.vga();
  // The spare adapter is reused only when no listener's copy of a frame still holds it. Otherwise
  // a new one is made so that the copy is not overwritten. OnRetrace drops done_'s reference
  // first, so that reuse is possible.
  if (!spareVga_ || spareVga_.use_count() > 1) spareVga_ = std::make_shared<pc::Vga>();
  *spareVga_ = vga;
  f.vga = spareVga_;
  const bool text = (vga.graphics(6) & 1) == 0;
  const bool chain4 = (vga.sequencer(4) & 0x08) != 0;
  const bool colour256 = (vga.attribute(0x10) & 0x40) != 0;
  // Graphics register 6 bit 0 clear means text. Otherwise, attribute register 10h bit 6 clear
  // means 16 colours. Otherwise, sequencer register 4 bit 3 chooses chained or unchained.
  f.arrangement = text ? Arrangement::kText
                       : !colour256 ? Arrangement::kPlanar16
                                    : chain4 ? Arrangement::kChain4 : Arrangement::kUnchained;
  // CRTC 14h bit 6 gives doubleword addressing. Failing that, 17h bit 6 set gives byte addressing,
  // and clear gives word addressing.
  f.addressing = (vga.crtc(0x14) & 0x40) ? Addressing::kDoubleword
                                          : (vga.crtc(0x17) & 0x40) ? Addressing::kByte : Addressing::kWord;
  f.startAddress = vga.displayStart();
  f.offset = vga.crtc(0x13);
  // The 10-bit value takes bits 0..7 from 18h, bit 8 from 07h bit 4 and bit 9 from 09h bit 6. For
  // example, 18h=FFh with only 07h bit 4 set gives 511.
  f.lineCompare = static_cast<uint16_t>(vga.crtc(0x18) | ((vga.crtc(0x07) & 0x10) << 4) | ((vga.crtc(0x09) & 0x40) << 3));
  f.maxScanLine = vga.crtc(0x09) & 0x1F;
  f.doubleScan = (vga.crtc(0x09) & 0x80) != 0;
  f.mapMask = vga.sequencer(2) & 0x0F;
  f.readMap = vga.graphics(4) & 0x03;
  f.writeMode = vga.graphics(5) & 0x03;
  f.screen = m.displayedFrame();

  f.card = m.gf1() != nullptr;
  f.cardBase = cardBase_;
  f.voices.clear();
  if (const pc::Gf1* card = m.gf1()) {
    f.cardVoices = card->ActiveVoices();
    f.cardRate = card->CardRate();
    for (int i = 0; i < f.cardVoices && i < pc::Gf1::kVoices; ++i) {
      VoiceState v;
      v.voice = i;
      v.registers = card->voice(i);
      // The register is halved, then divided by 512, then scaled by the card rate. For example, a
      // register value of 1024 gives exactly the card rate.
      v.frequencyHz = (v.registers.frequency >> 1) / 512.0 * f.cardRate;
      v.active = !v.stopped() || v.registers.level != 0 || v.ramping();
      f.voices.push_back(v);
    }
    ScanCardMemory(f);
  } else {
    f.cardVoices = 0;
    f.cardRate = 0;
    f.cardMemoryUsed.reset();
  }
  f.rowSeen = rowSeen_;
  f.order = order_;
  f.pattern = pattern_;
  f.row = row_;
  f.timerDivisor = m.pit().divisor();
  f.timerTicks = m.pit().ticks();
}

void Inspector::OnRetrace(double seconds) {
  (void)seconds;
  if (!machine_) return;
  const uint64_t count = machine_->FrameCount();
  // If no bus activity rolled the frame since, it is rolled here so that begin and end match the
  // frame this retrace ends.
  if (buildingCount_ != count - 1) Roll(count - 1);
  done_.vga.reset();  // gives the spare adapter back unless a copy holds it
  Snapshot(building_);
  // The swap avoids copying. building_ takes done_'s old buffers, which Roll then clears for
  // reuse.
  std::swap(building_, done_);
  hasFrame_ = true;
  pictureCurrent_ = false;
  Roll(count);
  for (InspectListener* listener : listeners_) listener->OnInspectedFrame(done_, module_ ? &*module_ : nullptr);
}

void Inspector::SetPointer(std::optional<PointerAt> pointer) {
  const bool same = pointer.has_value() == pointer_.has_value() &&
                    (!pointer || (pointer->x == pointer_->x && pointer->y == pointer_->y));
  if (same) return;
  pointer_ = pointer;
  pictureCurrent_ = false;
}

void Inspector::SetModuleOnly(bool moduleOnly) {
  if (moduleOnly != moduleOnly_) pictureCurrent_ = false;
  moduleOnly_ = moduleOnly;
}

// The picture is redrawn only when something invalidated it or the height changed. Otherwise the
// cached image is returned.
const RgbImage& Inspector::Draw(int height) {
  if (!pictureCurrent_ || height != pictureHeight_) {
    InspectView view;
    view.frame = hasFrame_ ? &done_ : nullptr;
    view.module = module_ ? &*module_ : nullptr;
    view.pointer = pointer_;
    view.moduleOnly = moduleOnly_;
    DrawInspector(view, WidthFor(height), height, picture_);
    pictureHeight_ = height;
    pictureCurrent_ = true;
  }
  return picture_;
}

}  // namespace host

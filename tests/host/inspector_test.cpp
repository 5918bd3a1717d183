// The inspector: what it records of each frame is what the machine did and
// shows. A stand-in program makes known accesses at known times; the whole
// show is checked against its own frames, the card log and the card.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "host/headless/headless.h"
#include "host/inspect/inspect_drawing.h"
#include "host/inspect/inspect_json.h"
#include "host/inspect/inspector.h"
#include "host/outputs/outputs.h"
#include "host/png_read.h"
#include "host/run/seek.h"
#include "host/temp_dir.h"
#include "pc/gf1.h"
#include "pc/hardware.h"
#include "pc/machine.h"
#include "vga/vga.h"

namespace {

namespace fs = std::filesystem;

// ---- Reading the JSON lines back ------------------------------------------------

// The text of a key's value in a one-line JSON object (numbers, arrays,
// strings, null), for the few keys a test looks at.
std::string ValueOf(const std::string& line, const std::string& key) {
  const std::string tag = "\"" + key + "\":";
  const size_t at = line.find(tag);
  if (at == std::string::npos) return "<missing>";
  size_t begin = at + tag.size(), end = begin;
  int depth = 0;
  bool quoted = false;
  for (; end < line.size(); ++end) {
    const char ch = line[end];
    if (quoted) {
      quoted = ch != '"';
      continue;
    }
    if (ch == '"') quoted = true;
    else if (ch == '[' || ch == '{') ++depth;
    else if (ch == ']' || ch == '}') {
      if (depth == 0) break;
      --depth;
    } else if (ch == ',' && depth == 0) break;
  }
  return line.substr(begin, end - begin);
}

std::vector<long> Numbers(const std::string& array) {
  std::vector<long> out;
  std::string text = array;
  for (char& ch : text)
    if (ch == '[' || ch == ']' || ch == ',') ch = ' ';
  std::istringstream in(text);
  for (long n; in >> n;) out.push_back(n);
  return out;
}

std::vector<std::string> Lines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Keeps a copy of every frame the inspector completes.
struct Recorder : host::InspectListener {
  std::vector<host::InspectFrame> frames;
  std::vector<std::string> json;
  void OnInspectedFrame(const host::InspectFrame& frame, const host::ModFile* module) override {
    frames.push_back(frame);
    json.push_back(host::FrameJson(frame, module));
  }
};

// ---- A stand-in that touches the hardware at known moments ------------------------------

constexpr uint16_t kCard = 0x220;

void CardVoice(uint8_t voice) { hw::Out(kCard + 0x102, voice); }
void CardWrite8(uint8_t reg, uint8_t value) {
  hw::Out(kCard + 0x103, reg);
  hw::Out(kCard + 0x105, value);
}
void CardWrite16(uint8_t reg, uint16_t value) {
  hw::Out(kCard + 0x103, reg);
  hw::OutW(kCard + 0x104, value);
}
void CardAddress(uint8_t highReg, uint32_t address) {
  CardWrite16(highReg, static_cast<uint16_t>(address >> 7));
  CardWrite16(static_cast<uint8_t>(highReg + 1), static_cast<uint16_t>((address & 0x7F) << 9));
}

// Frame 0: mode 13h. Frame 1 begins at the retrace: two palette writes (one
// through a word access), 320 bytes stored in the vertical blank, a 10 ms
// delay, 640 bytes stored while the beam draws the picture. Frame 2: the
// display start moves to 3E80h. Voice 2 of the card loops both ways.
int StandIn() {
  try {
    vga::SetVideoMode(0x13);
    CardWrite8(0x4C, 0x03);
    hw::Out(kCard, 0x00);
    CardVoice(2);
    CardAddress(0x02, 0x1000);
    CardAddress(0x04, 0x3000);
    CardAddress(0x0A, 0x1800);
    CardWrite16(0x01, 0x0400);
    CardWrite16(0x09, 0xA000);
    CardWrite8(0x0C, 3);
    CardWrite8(0x00, 0x18);
    vga::WaitRetrace();
    hw::Out(0x3C8, 5);
    for (const uint8_t level : {uint8_t{1}, uint8_t{62}, uint8_t{3}}) hw::Out(0x3C9, level);
    hw::OutW(0x3C8, 0x2A07);  // entry 7, red 42
    hw::VideoFill(0, 9, 320);
    hw::Delay(10);
    hw::VideoFill(320 * 100, 3, 640);
    vga::WaitRetrace();
    hw::OutW(0x3D4, 0x3E0C);
    hw::OutW(0x3D4, 0x800D);
    vga::WaitRetrace();
    vga::WaitRetrace();
    hw::Halt(0);
  } catch (const pc::ProgramExit& exit) {
    return exit.code;
  }
}

struct StandInRun {
  Recorder recorder;
  int code = -1;
  StandInRun() {
    host::RunOutputs none;
    host::HeadlessFrontEnd frontEnd(none);
    host::Inspector inspector;
    inspector.AddListener(&recorder);
    frontEnd.Watch(inspector);
    code = host::RunShow(host::MakeMachineConfig("", kCard, 0), frontEnd, std::nullopt, &StandIn);
  }
};

TEST(Inspector, RecordsTheAccessesStoresAndWaitsOfEachFrame) {
  StandInRun run;
  ASSERT_EQ(run.code, 0);
  ASSERT_GE(run.recorder.frames.size(), 4u);
  const host::InspectFrame& f = run.recorder.frames[1];
  EXPECT_EQ(f.number, 1u);
  EXPECT_EQ(f.begin, pc::RetraceStartTime(1));
  EXPECT_EQ(f.end, pc::RetraceStartTime(2));

  // The palette: entries 5 and 7 written, as the picture shows them.
  std::vector<size_t> written;
  for (size_t i = 0; i < 256; ++i)
    if (f.paletteWritten[i]) written.push_back(i);
  EXPECT_EQ(written, (std::vector<size_t>{5, 7}));
  EXPECT_EQ(f.palette()[16], 62);
  EXPECT_EQ(f.palette()[21], 42);
  EXPECT_EQ(ValueOf(run.recorder.json[1], "palette_writes"), "[5,7]");

  // The first DAC write comes one port access after the retrace began:
  // line 412, dot 25 (1 us at 25.175 MHz).
  const auto dac = std::find_if(f.events.begin(), f.events.end(),
                                [](const host::PortEvent& e) { return e.device == host::Device::kDac; });
  ASSERT_NE(dac, f.events.end());
  EXPECT_EQ(dac->port, 0x3C8);
  EXPECT_EQ(dac->t, f.begin + 1000);
  const host::Beam beam = host::BeamAt(dac->t - f.begin);
  EXPECT_EQ(beam.line, 412);
  EXPECT_EQ(beam.column, 25);
  EXPECT_EQ(host::PortEventJson(*dac, f),
            "{\"t\":0.014269123,\"frame\":1,\"line\":412,\"column\":25,\"port\":\"3C8\",\"dir\":\"out\","
            "\"width\":8,\"value\":5,\"device\":\"dac\"}");
  EXPECT_EQ(f.portCounts[static_cast<size_t>(host::Device::kDac)], 5u);  // the word access is one

  // 960 bytes stored; the 640 after the delay fell on displayed lines.
  EXPECT_EQ(f.vramBytes, 960u);
  EXPECT_EQ(f.vramBytesInDisplay, 640u);
  ASSERT_TRUE(f.drawRange);
  EXPECT_EQ(f.drawRange->first, 0);
  EXPECT_EQ(f.drawRange->second, 320 * 100 + 639);
  // The delay, and the wait for the retrace that ends the frame.
  ASSERT_GE(f.waits.size(), 2u);
  EXPECT_EQ(f.waits.front().port, 0);
  EXPECT_EQ(f.waits.front().until - f.waits.front().from, 10 * pc::kMillisecond);
  EXPECT_EQ(f.waits.back().port, 0x3DA);
  EXPECT_EQ(f.waits.back().until, f.end);

  // The display start moves in frame 2 and is shown from its retrace on.
  const host::InspectFrame& g = run.recorder.frames[2];
  EXPECT_EQ(g.previousStart, 0);
  EXPECT_EQ(g.startAddress, 0x3E80);
  EXPECT_EQ(ValueOf(run.recorder.json[2], "start_address"), "16000");
  EXPECT_EQ(run.recorder.frames[3].previousStart, 0x3E80);
}

TEST(Inspector, CardVoicesAreTheCardsRegisters) {
  StandInRun run;
  ASSERT_EQ(run.code, 0);
  const host::InspectFrame& f = run.recorder.frames[3];
  ASSERT_TRUE(f.card);
  EXPECT_EQ(f.cardVoices, 14);
  int active = 0;
  for (const host::VoiceState& v : f.voices) active += v.active;
  EXPECT_EQ(active, 1) << "only voice 2 runs";
  const host::VoiceState& v = f.voices.at(2);
  EXPECT_TRUE(v.active);
  EXPECT_EQ(v.start(), 0x1000u);
  EXPECT_EQ(v.end(), 0x3000u);
  EXPECT_GE(v.position(), 0x1000u);
  EXPECT_LE(v.position(), 0x3000u);
  EXPECT_STREQ(v.loop(), "bidirectional");
  EXPECT_EQ(v.registers.level, 0xA00);
  EXPECT_EQ(v.registers.pan, 3);
  // 1024 / 2 / 512 samples a card frame at 1e6 / (1.619695497 x 14) frames a second.
  EXPECT_NEAR(v.frequencyHz, 1e6 / (1.619695497 * 14), 0.01);
  const std::string voices = ValueOf(run.recorder.json[3], "voices");
  EXPECT_NE(voices.find("\"voice\":2,\"position\":" + std::to_string(v.position()) +
                        ",\"start\":4096,\"end\":12288,\"loop\":\"bidirectional\""),
            std::string::npos)
      << voices;
  EXPECT_NE(voices.find("\"volume\":2560,\"ramp\":null,\"pan\":3"), std::string::npos) << voices;
  EXPECT_EQ(ValueOf(run.recorder.json[3], "row"), "null");
}

// ---- The panels -------------------------------------------------------------------------

size_t CountColour(const host::RgbImage& image, uint32_t colour) {
  size_t n = 0;
  for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
    n += ((uint32_t{image.rgb[i]} << 16) | (uint32_t{image.rgb[i + 1]} << 8) | image.rgb[i + 2]) == colour;
  return n;
}

// At every size the panels fill the picture exactly, show the frame's
// palette in whole-pixel cells and mark the pointer's entry; nothing is
// drawn outside, whatever the size.
TEST(InspectorPanels, DrawnAtEverySizeWithTheFramesPalette) {
  StandInRun run;
  ASSERT_EQ(run.code, 0);
  const host::InspectFrame& f = run.recorder.frames[1];
  // Entry 5 was written as (1, 62, 3): no other entry has that colour.
  const uint32_t written = (uint32_t{pc::Frame::Expand(1)} << 16) | (uint32_t{pc::Frame::Expand(62)} << 8) |
                           pc::Frame::Expand(3);
  struct Case {
    int width, height;
    bool moduleOnly;
  };
  const Case cases[] = {{240, 540, false}, {320, 720, false}, {480, 1080, false}, {960, 2160, false},
                        {301, 599, false}, {480, 1080, true},  {40, 30, false},   {0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.moduleOnly ? " module" : ""));
    host::InspectView view;
    view.frame = &f;
    view.moduleOnly = c.moduleOnly;
    host::RgbImage image;
    host::DrawInspector(view, c.width, c.height, image);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.rgb.size(), static_cast<size_t>(c.width) * c.height * 3);
    if (c.height < 540) continue;
    const int scale = host::PanelScale(c.height);
    const size_t cell = CountColour(image, written);
    if (c.moduleOnly) {
      EXPECT_EQ(cell, 0u) << "a module's run has no palette panel";
    } else {
      // A square cell, less its written-entry mark (2 x 2 units).
      EXPECT_GE(cell, static_cast<size_t>(21 * scale * scale));
    }
  }
  // Without a frame yet: a heading and nothing else.
  host::RgbImage empty;
  host::DrawInspector({}, 480, 1080, empty);
  EXPECT_EQ(empty.width, 480);
}

// The same frame and pointer draw the same pixels; a pointer elsewhere or
// another frame draws others.
TEST(InspectorPanels, ThePictureFollowsTheFrameAndThePointer) {
  StandInRun run;
  ASSERT_EQ(run.code, 0);
  auto draw = [&](size_t frame, std::optional<host::PointerAt> pointer) {
    host::InspectView view;
    view.frame = &run.recorder.frames[frame];
    view.pointer = pointer;
    host::RgbImage image;
    host::DrawInspector(view, 480, 1080, image);
    return image.rgb;
  };
  EXPECT_EQ(draw(1, host::PointerAt{10, 0}), draw(1, host::PointerAt{10, 0}));
  EXPECT_NE(draw(1, host::PointerAt{10, 0}), draw(1, host::PointerAt{10, 150}));
  EXPECT_NE(draw(1, std::nullopt), draw(2, std::nullopt));
}

// ---- The whole show ---------------------------------------------------------------------------

// What each scene sets up, from its code: the BIOS mode, the arrangements it
// uses, and whether it flips between two pages.
struct SceneExpectation {
  const char* scene;
  int mode;
  std::set<std::string> arrangements;
  bool flips;
};
const SceneExpectation kScenes[] = {
    {"RunOpeningScene", 0x13, {"chain4", "unchained"}, true},
    {"ShowCreditsScreen", 0x13, {"chain4"}, false},
    {"RunGridScene", 0x0D, {"planar16"}, true},
    {"RunHeatScene", 0x13, {"unchained"}, false},
    {"RunPictureFadeScene", 0x13, {"unchained"}, true},
    {"ShowDedicationScreen", 0x13, {"chain4"}, false},
    {"RunPictureTransition", 0x13, {"chain4"}, false},
    {"RunCubeScene", 0x13, {"chain4"}, false},
    {"ShowGreetingsScreen", 0x13, {"chain4"}, false},
    {"RunEndScene", 0x13, {"chain4"}, false},
};

// Beside the run: at every 200th frame the inspector's voices are compared
// with the card's registers at that moment.
struct CardChecker : host::RunWatcher {
  explicit CardChecker(const host::Inspector& i) : inspector(i) {}
  void Attach(pc::Machine* m) override { machine = m; }
  void OnRetrace(double) override {
    if (!machine || !machine->gf1() || !inspector.hasFrame()) return;
    const host::InspectFrame& f = inspector.frame();
    if (f.number % 200 != 0) return;
    ++checked;
    for (const host::VoiceState& v : f.voices) {
      const pc::Gf1::Voice& r = machine->gf1()->voice(v.voice);
      mismatches += r.position != v.registers.position || r.start != v.registers.start ||
                    r.end != v.registers.end || r.control != v.registers.control ||
                    r.frequency != v.registers.frequency || r.level != v.registers.level || r.pan != v.registers.pan;
    }
  }
  const host::Inspector& inspector;
  pc::Machine* machine = nullptr;
  int checked = 0;
  int mismatches = 0;
};

class WholeShow : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new host_test::TempDir;
    host::OutputRequest request;
    request.framesDir = *dir / "frames";
    request.every = 35;
    request.inspect = *dir / "inspect.jsonl";
    request.gf1Log = *dir / "gf1.jsonl";
    host::Outputs outputs(request, 44100);
    host::HeadlessFrontEnd frontEnd(outputs);
    for (host::RunWatcher* w : outputs.watchers()) frontEnd.Watch(*w);
    host::Inspector inspector;
    inspector.AddListener(outputs.inspectListener());
    frontEnd.Watch(inspector);
    CardChecker checker(inspector);
    frontEnd.Watch(checker);
    code = host::RunShow(host::MakeMachineConfig(VEXOR_DATA_DIR, 0x220, 0), frontEnd, host::kDefaultEscapeAfter);
    frontEnd.EndProgress();
    errors = outputs.Finish();
    framesShown = outputs.framesShown();
    cardChecks = checker.checked;
    cardMismatches = checker.mismatches;
    lines = new std::vector<std::string>(Lines(*dir / "inspect.jsonl"));
  }
  static void TearDownTestSuite() {
    delete lines;
    delete dir;
  }
  static host_test::TempDir* dir;
  static std::vector<std::string>* lines;
  static int code, cardChecks, cardMismatches;
  static uint64_t framesShown;
  static std::vector<std::string> errors;
};
host_test::TempDir* WholeShow::dir = nullptr;
std::vector<std::string>* WholeShow::lines = nullptr;
int WholeShow::code = -1, WholeShow::cardChecks = 0, WholeShow::cardMismatches = 0;
std::vector<std::string> WholeShow::errors;
uint64_t WholeShow::framesShown = 0;

std::string Unquoted(const std::string& text) {
  return text.size() >= 2 && text.front() == '"' ? text.substr(1, text.size() - 2) : text;
}

TEST_F(WholeShow, EveryFramesPaletteIsThePicturesAndTheVoicesTheCards) {
  ASSERT_EQ(code, 0);
  EXPECT_TRUE(errors.empty());
  ASSERT_GT(framesShown, 9000u);
  ASSERT_EQ(lines->size(), framesShown);
  EXPECT_GT(cardChecks, 40);
  EXPECT_EQ(cardMismatches, 0);
  std::set<std::string> scenesSeen;
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(*dir / "frames")) {
    const int n = std::stoi(entry.path().stem().string().substr(6));
    const std::string& line = lines->at(static_cast<size_t>(n));
    ASSERT_EQ(ValueOf(line, "frame"), std::to_string(n));
    const host_test::PngFile png = host_test::ReadPng(entry.path());
    ASSERT_TRUE(png.ok) << png.error;
    const std::vector<long> palette = Numbers(ValueOf(line, "palette"));
    ASSERT_EQ(palette.size(), 768u);
    for (size_t i = 0; i < 768; ++i)
      ASSERT_EQ(png.palette.at(i), pc::Frame::Expand(static_cast<uint8_t>(palette[i]))) << "frame " << n << " level " << i;
    scenesSeen.insert(Unquoted(ValueOf(line, "scene")));
    ++compared;
  }
  EXPECT_GT(compared, 250);
  for (const SceneExpectation& s : kScenes) EXPECT_TRUE(scenesSeen.count(s.scene)) << s.scene;
}

TEST_F(WholeShow, ModesArrangementsAndPageFlipsFollowTheScenes) {
  ASSERT_EQ(code, 0);
  struct Seen {
    std::set<long> modes, starts;
    std::set<std::string> arrangements;
    int alternations = 0;
  };
  std::map<std::string, Seen> seen;
  std::string previousStart;
  for (const std::string& line : *lines) {
    const std::string scene = Unquoted(ValueOf(line, "scene"));
    Seen& s = seen[scene];
    s.modes.insert(std::stol(ValueOf(line, "mode")));
    s.arrangements.insert(Unquoted(ValueOf(line, "arrangement")));
    const std::string start = ValueOf(line, "start_address");
    s.starts.insert(std::stol(start));
    // A flip: this frame shows what was hidden while it was drawn.
    if (ValueOf(line, "previous_start_address") != start) ++s.alternations;
  }
  for (const SceneExpectation& e : kScenes) {
    SCOPED_TRACE(e.scene);
    const Seen& s = seen[e.scene];
    EXPECT_EQ(s.modes, std::set<long>{e.mode});
    EXPECT_EQ(s.arrangements, e.arrangements);
    if (e.flips) {
      EXPECT_EQ(s.starts, (std::set<long>{0, 16000}));
      EXPECT_GT(s.alternations, 50);
    } else {
      EXPECT_EQ(s.starts, std::set<long>{0});
    }
  }
}

TEST_F(WholeShow, TheRowsAreTheRowsTheCardLogSaysThePlayerRead) {
  ASSERT_EQ(code, 0);
  using Row = std::tuple<long, long, long>;
  std::vector<Row> fromFrames, fromLog;
  for (const std::string& line : *lines) {
    if (ValueOf(line, "row") == "null") continue;
    const Row row{std::stol(ValueOf(line, "order")), std::stol(ValueOf(line, "pattern")), std::stol(ValueOf(line, "row"))};
    if (fromFrames.empty() || fromFrames.back() != row) fromFrames.push_back(row);
  }
  for (const std::string& line : Lines(*dir / "gf1.jsonl")) {
    if (line.find("\"event\":\"row\"") == std::string::npos) continue;
    const Row row{std::stol(ValueOf(line, "order")), std::stol(ValueOf(line, "pattern")), std::stol(ValueOf(line, "row"))};
    if (fromLog.empty() || fromLog.back() != row) fromLog.push_back(row);
  }
  EXPECT_GT(fromFrames.size(), 1000u);
  // A row lasts several frames, so every row the player read shows.
  EXPECT_EQ(fromFrames, fromLog);
}

}  // namespace

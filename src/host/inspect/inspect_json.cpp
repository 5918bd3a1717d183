/*
 * Turns one inspected frame, or one port access within it, into a single line of JSON text. A
 * small writer appends keys and values to a growing string and inserts the commas itself.
 * FrameJson walks the frame in a fixed order: programme, video registers, palette, bus activity,
 * card voices, song row and timer. PortEventJson formats one access in a single snprintf and
 * places it on the beam by its time since the frame's retrace began. The module, when one is
 * given, supplies the notes of the current row.
 */
#include "host/inspect/inspect_json.h"

#include <cinttypes>
#include <cstdio>

#include "host/run/json_string.h"

namespace host {

namespace {

// The writer builds text by appending only and checks no nesting, so callers must pair Open with
// Close, call Key before each object member and Next before each array element. first_ is true
// right after an opening bracket, so that the first member gets no comma.
class Json {
 public:
  Json& Key(const char* key) {
    text_ += first_ ? "" : ",";
    first_ = false;
    text_ += '"';
    text_ += key;
    text_ += "\":";
    return *this;
  }
  Json& Raw(std::string_view value) {
    text_ += value;
    return *this;
  }
  Json& Int(int64_t value) { return Raw(std::to_string(value)); }
  Json& Uint(uint64_t value) { return Raw(std::to_string(value)); }
  Json& Bool(bool value) { return Raw(value ? "true" : "false"); }
  Json& Str(std::string_view value) { return Raw(JsonString(value)); }
  Json& Fixed(double value, int decimals) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return Raw(buf);
  }
  Json& Open(char bracket) {
    text_ += bracket;
    first_ = true;
    return *this;
  }
  // Clearing first_ lets the closed container count as a value, so the next key or element after
  // it gets its comma, as in `],"palette_writes":`.
  Json& Close(char bracket) {
    text_ += bracket;
    first_ = false;
    return *this;
  }
  // A value inside an array.
  Json& Next() {
    text_ += first_ ? "" : ",";
    first_ = false;
    return *this;
  }
  std::string& text() { return text_; }

 private:
  std::string text_;
  bool first_ = true;
};

// Gives upper-case hex, zero-padded to at least `digits`. For example, Hex(0x3DA, 3) gives "3DA",
// and command 0xC with param 0x40 gives the effect text "C40".
std::string Hex(unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, value);
  return buf;
}

}  // namespace

std::string FrameJson(const InspectFrame& f, const ModFile* module) {
  Json j;
  j.Open('{');
  j.Key("frame").Uint(f.number);
  j.Key("seconds").Fixed(f.seconds, 6);
  j.Key("scene").Str(f.scene);
  // Scenes are counted from 1 in the JSON. A frame outside every known scene keeps -1 and is
  // written as null.
  j.Key("scene_index");
  if (f.sceneIndex >= 0) j.Int(f.sceneIndex + 1);
  else j.Raw("null");
  j.Key("scene_frame").Uint(f.sceneFrames);

  j.Key("mode").Uint(f.screen.mode);
  j.Key("arrangement").Str(ArrangementKey(f.arrangement));
  j.Key("chain4").Bool(f.arrangement == Arrangement::kChain4);
  j.Key("addressing").Str(AddressingKey(f.addressing));
  j.Key("start_address").Uint(f.startAddress);
  j.Key("previous_start_address").Uint(f.previousStart);
  j.Key("offset").Uint(f.offset);
  j.Key("line_compare").Uint(f.lineCompare);
  j.Key("max_scan_line").Uint(f.maxScanLine);
  j.Key("double_scan").Bool(f.doubleScan);
  j.Key("map_mask").Uint(f.mapMask);
  j.Key("read_map").Uint(f.readMap);
  j.Key("write_mode").Uint(f.writeMode);

  j.Key("palette").Open('[');
  for (uint8_t level : f.palette()) j.Next().Uint(level);
  j.Close(']');
  j.Key("palette_writes").Open('[');
  // Each DAC entry written during the frame is listed once, in ascending order, however many times
  // it was written.
  for (size_t i = 0; i < f.paletteWritten.size(); ++i)
    if (f.paletteWritten[i]) j.Next().Uint(i);
  j.Close(']');

  j.Key("port_counts").Open('{');
  // Keys follow the Device enum's order by casting 0..kDeviceCount-1. This relies on kDeviceCount
  // equalling the enum's nine members.
  for (int d = 0; d < kDeviceCount; ++d) j.Key(DeviceKey(static_cast<Device>(d))).Uint(f.portCounts[static_cast<size_t>(d)]);
  j.Close('}');
  j.Key("vram_bytes_written").Uint(f.vramBytes);
  j.Key("vram_bytes_in_display").Uint(f.vramBytesInDisplay);
  j.Key("draw_range");
  if (f.drawRange) j.Open('[').Next().Uint(f.drawRange->first).Next().Uint(f.drawRange->second).Close(']');
  else j.Raw("null");
  // Wait spans come already clipped to the frame, so their sum stays within its length. For
  // example, 1500 ns and 2500 ns give "wait_us":4.000.
  pc::Nanos waited = 0;
  for (const WaitSpan& w : f.waits) waited += w.until - w.from;
  j.Key("wait_us").Fixed(static_cast<double>(waited) / 1000.0, 3);

  j.Key("card").Bool(f.card);
  j.Key("card_voices").Int(f.cardVoices);
  j.Key("card_rate_hz").Fixed(f.cardRate, 2);
  j.Key("voices").Open('[');
  for (const VoiceState& v : f.voices) {
    // Only active voices are written. Each keeps its own "voice" number, so the numbers in the
    // array may have gaps.
    if (!v.active) continue;
    const pc::Gf1::Voice& r = v.registers;
    j.Next().Open('{');
    j.Key("voice").Int(v.voice);
    j.Key("position").Uint(v.position());
    j.Key("start").Uint(v.start());
    j.Key("end").Uint(v.end());
    j.Key("loop").Str(v.loop());
    j.Key("backwards").Bool((r.control & 0x40) != 0);
    j.Key("bits").Int((r.control & 0x04) ? 16 : 8);
    j.Key("stopped").Bool(v.stopped());
    j.Key("frequency_hz").Fixed(v.frequencyHz, 2);
    j.Key("volume").Uint(r.level);
    j.Key("ramp");
    if (v.ramping()) {
      j.Open('{');
      // Ramp bounds are the registers shifted left by four; for example, 0x3F is written as 1008.
      j.Key("from").Uint(uint32_t{r.rampStart} << 4);
      j.Key("to").Uint(uint32_t{r.rampEnd} << 4);
      j.Key("rate").Uint(r.rampRate);
      j.Key("direction").Str((r.volumeControl & 0x40) ? "down" : "up");
      j.Close('}');
    } else {
      j.Raw("null");
    }
    j.Key("pan").Uint(r.pan);
    j.Close('}');
  }
  j.Close(']');

  for (const char* key : {"order", "pattern", "row"}) {
    j.Key(key);
    // The field is picked by the key's first letter: 'o' gives order, 'p' gives pattern, anything
    // else gives row. All three stay null until the player has read a row.
    const int value = key[0] == 'o' ? f.order : key[0] == 'p' ? f.pattern : f.row;
    if (f.rowSeen) j.Int(value);
    else j.Raw("null");
  }
  j.Key("cells");
  // Writes one cell per channel of the module. Cell returns an empty cell for a pattern or row
  // outside the module, so a mismatched song still yields a valid array.
  if (f.rowSeen && module) {
    j.Open('[');
    for (int c = 0; c < module->channels; ++c) {
      const ModCell& cell = module->Cell(f.pattern, f.row, c);
      j.Next().Open('{');
      j.Key("note").Str(NoteName(cell.period));
      j.Key("sample").Uint(cell.sample);
      j.Key("effect").Str(Hex(cell.command, 1) + Hex(cell.param, 2));
      j.Close('}');
    }
    j.Close(']');
  } else {
    j.Raw("null");
  }

  j.Key("timer_hz").Fixed(f.timerHz(), 3);
  j.Key("timer_divisor").Uint(f.timerDivisor);
  j.Key("timer_ticks").Uint(f.timerTicks);
  j.Close('}');
  return std::move(j.text());
}

// The time is printed as whole units of pc::kSecond, then a nine-digit remainder. Line and column
// come from BeamAt, measured from the frame's begin, and the port is written as three hex digits.
std::string PortEventJson(const PortEvent& e, const InspectFrame& f) {
  const Beam beam = BeamAt(e.t - f.begin);
  char buf[224];
  std::snprintf(buf, sizeof buf,
                "{\"t\":%" PRId64 ".%09" PRId64 ",\"frame\":%" PRIu64
                ",\"line\":%d,\"column\":%d,\"port\":\"%s\",\"dir\":\"%s\",\"width\":%d,\"value\":%u,\"device\":\"%s\"}",
                e.t / pc::kSecond, e.t % pc::kSecond, f.number, beam.line, beam.column, Hex(e.port, 3).c_str(),
                e.write ? "out" : "in", e.word ? 16 : 8, unsigned{e.value}, DeviceKey(e.device));
  return buf;
}

}  // namespace host

/*
 * Checks the trace output. TraceLine turns each kind of event into one JSON object with only that
 * kind's fields, and JsonString escapes text for JSON. TraceWriter writes one line per event to a
 * file opened through OutputFile.
 */
#include "host/outputs/trace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/temp_dir.h"

namespace {

// Fields the caller leaves out default to empty or zero, so each case sets only what its event
// needs.
pc::TraceEvent Event(double t, uint64_t frame, std::string event, std::string text = {},
                     int64_t value = 0, uint64_t retraces = 0, uint64_t ms = 0) {
  pc::TraceEvent e;
  e.t = t;
  e.frame = frame;
  e.event = std::move(event);
  e.text = std::move(text);
  e.value = value;
  e.retraces = retraces;
  e.ms = ms;
  return e;
}

struct LineCase {
  pc::TraceEvent event;
  const char* line;
};

TEST(TraceLine, EachEventCarriesItsFields) {
  // The same TraceEvent fields print under different keys by event kind. text becomes "text" for
  // console and "name" for scene events; value becomes "value", "ms" or "code". t prints with six
  // decimals, so 20.123456789 becomes 20.123457.
  const LineCase cases[] = {
      {Event(0, 0, "console", "Decrunching Data Files....."),
       R"({"t":0.000000,"frame":0,"event":"console","text":"Decrunching Data Files....."})"},
      {Event(0.25, 17, "mode", {}, 0x13), R"({"t":0.250000,"frame":17,"event":"mode","value":19})"},
      {Event(1.5, 105, "scene-start", "RunOpeningScene"),
       R"({"t":1.500000,"frame":105,"event":"scene-start","name":"RunOpeningScene"})"},
      {Event(20.123456789, 1410, "scene-end", "RunOpeningScene", 0, 1305, 2000),
       R"({"t":20.123457,"frame":1410,"event":"scene-end","name":"RunOpeningScene","retraces":1305,"ms":2000})"},
      {Event(3, 210, "wait-ms", {}, 8000), R"({"t":3.000000,"frame":210,"event":"wait-ms","ms":8000})"},
      {Event(150, 10513, "exit", {}, 203), R"({"t":150.000000,"frame":10513,"event":"exit","code":203})"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::TraceLine(c.event), c.line);
}

TEST(JsonString, EscapesWhatJsonNeeds) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"tab\there\nnew\rret", R"("tab\there\nnew\rret")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\x01\x1f\x7f", R"("\u0001\u001f\u007f")"},
      {"\xe9t\xe9", "\"\xc3\xa9t\xc3\xa9\""},  // Latin-1 bytes become UTF-8
      {"", R"("")"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(host::JsonString(in), want) << in;
}

TEST(TraceWriter, WritesOneLinePerEvent) {
  host_test::TempDir dir;
  {
    host::TraceWriter writer(host::OutputFile::Open(dir / "t.jsonl"));
    writer.Write(Event(0, 0, "console", "one"));
    writer.Write(Event(1, 70, "exit", {}, 0));
    writer.Commit();
  }
  std::ifstream in(dir / "t.jsonl");
  std::stringstream all;
  all << in.rdbuf();
  // Every event ends in a newline, the last one included.
  EXPECT_EQ(all.str(),
            "{\"t\":0.000000,\"frame\":0,\"event\":\"console\",\"text\":\"one\"}\n"
            "{\"t\":1.000000,\"frame\":70,\"event\":\"exit\",\"code\":0}\n");
}

}  // namespace

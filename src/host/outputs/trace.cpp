/*
 * Builds one JSON line per trace event: a fixed head of time, frame count and event name, then
 * fields chosen by the event's name. The numeric field is always e.value, written under "value",
 * "ms" or "code". TraceWriter adds the line end and appends the line to its file.
 */
#include "host/outputs/trace.h"

#include <cinttypes>
#include <cstdio>

namespace host {

std::string TraceLine(const pc::TraceEvent& e) {
  char head[96];
  // Time to six decimals; frame as an unsigned 64-bit count.
  std::snprintf(head, sizeof head, "{\"t\":%.6f,\"frame\":%" PRIu64 ",\"event\":", e.t, e.frame);
  std::string line = head;
  line += JsonString(e.event);
  char buf[96];
  if (e.event == "console") {
    line += ",\"text\":" + JsonString(e.text);
  } else if (e.event == "scene-start") {
    line += ",\"name\":" + JsonString(e.text);
  } else if (e.event == "scene-end") {
    line += ",\"name\":" + JsonString(e.text);
    // scene-end alone carries two counters, taken from retraces and ms rather than value.
    std::snprintf(buf, sizeof buf, ",\"retraces\":%" PRIu64 ",\"ms\":%" PRIu64, e.retraces, e.ms);
    line += buf;
  } else if (e.event == "mode") {
    std::snprintf(buf, sizeof buf, ",\"value\":%" PRId64, e.value);
    line += buf;
  } else if (e.event == "wait-ms") {
    std::snprintf(buf, sizeof buf, ",\"ms\":%" PRId64, e.value);
    line += buf;
  } else if (e.event == "exit") {
    std::snprintf(buf, sizeof buf, ",\"code\":%" PRId64, e.value);
    line += buf;
  } else {
    // An event this writer does not know yet keeps whatever it carries.
    if (!e.text.empty()) line += ",\"text\":" + JsonString(e.text);
    // The value is written even when zero, so every unknown event has the same shape.
    std::snprintf(buf, sizeof buf, ",\"value\":%" PRId64, e.value);
    line += buf;
  }
  line += '}';
  return line;
}

void TraceWriter::Write(const pc::TraceEvent& event) {
  std::string line = TraceLine(event);
  line += '\n';
  file_.Write(line);
}

}  // namespace host

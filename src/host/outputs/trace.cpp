#include "host/outputs/trace.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <stdexcept>

namespace host {

std::string JsonString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else if (c >= 0x80) {
          // Latin-1 code point as two UTF-8 bytes.
          out += static_cast<char>(0xC0 | (c >> 6));
          out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string TraceLine(const pc::TraceEvent& e) {
  char head[96];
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
    std::snprintf(buf, sizeof buf, ",\"value\":%" PRId64, e.value);
    line += buf;
  }
  line += '}';
  return line;
}

TraceWriter::TraceWriter(const std::filesystem::path& path) : path_(path) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_)
    throw std::runtime_error("cannot create trace file " + path.string() + ": " +
                             std::strerror(errno));
}

TraceWriter::~TraceWriter() {
  if (file_) std::fclose(file_);
}

void TraceWriter::Write(const pc::TraceEvent& event) {
  if (!file_) return;
  const std::string line = TraceLine(event);
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fputc('\n', file_);
}

void TraceWriter::Close() {
  if (!file_) return;
  const bool failed = std::ferror(file_) != 0;
  const bool closeFailed = std::fclose(file_) != 0;
  file_ = nullptr;
  if (failed || closeFailed) throw std::runtime_error("error writing trace file " + path_.string());
}

}  // namespace host

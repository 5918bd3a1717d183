// Any argument vector through the command line's parser (not the run). The
// bytes are the arguments, split at NUL bytes. The parser either refuses
// with exit code 2 and one line, or answers help or the version, or accepts
// values that all lie inside their ranges; it never crashes.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/options.h"
#include "pc/timing.h"

namespace {

constexpr size_t kMostArguments = 64;

bool InRange(const std::optional<double>& seconds) {
  return !seconds || (std::isfinite(*seconds) && *seconds >= 0 && *seconds <= host::kLongestRunSeconds);
}

bool InRange(const std::optional<host::Where>& where) {
  return !where || !where->scene.empty() || InRange(std::optional<double>(where->seconds));
}

bool OneLine(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return text.rfind("vexor: ", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  for (size_t i = 0; i < size; ++i) {
    if (i == 0 || data[i - 1] == 0) {
      if (args.size() == kMostArguments) break;
      args.emplace_back();
    }
    if (data[i] != 0) args.back() += static_cast<char>(data[i]);
  }
  host::Options o;
  const host::ParseOutcome outcome = host::ParseOptions(args, o);
  if (!outcome.run) {
    if (outcome.exitCode == 0 ? outcome.out.empty() || !outcome.error.empty()
                              : outcome.exitCode != 2 || !OneLine(outcome.error))
      std::abort();
    return 0;
  }
  if (!InRange(o.seconds) || !InRange(o.escapeAfter) || !InRange(o.startAt) || !InRange(o.stopAt)) std::abort();
  if (o.seed && *o.seed >= pc::kBiosTicksPerDay) std::abort();
  for (const uint64_t frame : o.frames)
    if (frame > host::kLastFrame) std::abort();
  if (o.every < 1 || o.every > host::kMostEvery) std::abort();
  if (!o.video.empty() && !o.headless) std::abort();
  return 0;
}

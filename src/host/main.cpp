// vexor: the show on an emulated PC, in a window or headless.
#include <csignal>
#include <cstdio>

#include "host/app.h"
#include "host/options.h"

int main(int argc, char** argv) {
  // A reader that goes away (ffmpeg) and a file size limit show up as write
  // errors instead, reported, with nothing half written left behind.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  host::Options options;
  const host::ParseOutcome parsed = host::ParseOptions(argc, argv, options);
  if (!parsed.out.empty()) std::fputs(parsed.out.c_str(), stdout);
  if (!parsed.error.empty()) std::fprintf(stderr, "%s\n", parsed.error.c_str());
  if (!parsed.run) return parsed.exitCode;
  return host::RunVexor(options);
}

// Rendering a module through the emulated card and the player to 16-bit
// 44.1 kHz stereo, side by side with Debian's openmpt123 (and xmp, when it is
// installed) rendering the same module for the same time.
//
// The module is the show's own (assets/vexor.mod in the build folder), or
// the one named by VEXOR_BENCH_MODULE; without either, a small generated
// module stands in.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "music/music.h"
#include "pc/machine.h"
#include "runtime/state.h"

namespace {

namespace fs = std::filesystem;

// Each render lasts this long: the Rig runs, openmpt123 and xmp; the x_realtime counters divide it
// by wall time.
constexpr double kSeconds = 30.0;

// ---- A stand-in module: four channels, looped synthetic instruments ------------
void Put16(std::vector<uint8_t>& f, size_t at, int v) {
  f[at] = static_cast<uint8_t>(v >> 8);
  f[at + 1] = static_cast<uint8_t>(v);
}

// Lays out a four-channel "M.K." module: a 1084-byte header, four 1024-byte patterns of 64 rows by
// 4 channels, then the raw sample bytes in order.
std::vector<uint8_t> GeneratedModule() {
  std::vector<uint8_t> f(1084, 0);
  std::vector<std::vector<int8_t>> samples;
  // Each sample byte is shape(phase within the period, index). The kick's period equals its
  // length, so it uses only the index.
  auto wave = [](int length, int period, auto shape) {
    std::vector<int8_t> s(length);
    for (int i = 0; i < length; ++i) s[i] = static_cast<int8_t>(shape(static_cast<double>(i % period) / period, i));
    return s;
  };
  samples.push_back(wave(4000, 4000, [](double, int i) {  // kick
    return 110 * std::exp(-i / 900.0) * std::sin(2 * std::numbers::pi * 60 * i / 8363.0 * (1 + 3 * std::exp(-i / 300.0)));
  }));
  samples.push_back(wave(2048, 64, [](double t, int) { return 90 * std::sin(2 * std::numbers::pi * t); }));  // bass
  samples.push_back(wave(2048, 32, [](double t, int) { return 70 * (2 * t - 1); }));                          // lead
  samples.push_back(wave(2048, 32, [](double t, int) { return t < 0.5 ? 50 : -50; }));                       // chords
  // Sample header s starts at 20 + 30 * s. Lengths are in 16-bit words, big-endian, so 4000 bytes
  // are written as 2000. The kick gets a loop length of 1 word; the others loop over their whole
  // length.
  for (size_t s = 0; s < samples.size(); ++s) {
    const size_t r = 20 + 30 * s;
    Put16(f, r + 22, static_cast<int>(samples[s].size() / 2));
    f[r + 25] = 64;
    if (s > 0) {
      Put16(f, r + 26, 0);
      Put16(f, r + 28, static_cast<int>(samples[s].size() / 2));
    } else {
      Put16(f, r + 28, 1);
    }
  }
  const int patterns = 4;
  // Song length 8 at byte 950; the order table from 952 plays patterns 0, 1, 2, 3, 0, 1, 2, 3.
  f[950] = 8;
  for (int o = 0; o < 8; ++o) f[952 + o] = static_cast<uint8_t>(o % patterns);
  f[1080] = 'M', f[1081] = '.', f[1082] = 'K', f[1083] = '.';
  const int periods[] = {428, 381, 339, 320, 285, 254, 226, 214};
  for (int p = 0; p < patterns; ++p) {
    std::vector<uint8_t> pattern(1024, 0);
    for (int row = 0; row < 64; ++row) {
      auto cell = [&](int ch, int sample, int period, int cmd, int param) {
        // Cell (row, ch) is 4 bytes at (row * 4 + ch) * 4. The sample number's high nibble and the
        // period's top bits share byte 0; its low nibble and the command share byte 2.
        uint8_t* c = &pattern[(row * 4 + ch) * 4];
        c[0] = static_cast<uint8_t>((sample & 0xF0) | (period >> 8));
        c[1] = static_cast<uint8_t>(period);
        c[2] = static_cast<uint8_t>(((sample & 0x0F) << 4) | cmd);
        c[3] = static_cast<uint8_t>(param);
      };
      if (row % 8 == 0) cell(0, 1, 428, 0, 0);
      // Channel 1 doubles the period, capped at 856 (381 gives 762). Channel 2 halves it, raised
      // to at least 113 (214 gives 107, then 113).
      if (row % 4 == 0) cell(1, 2, periods[(row / 4 + p) % 8] * 2 > 856 ? 856 : periods[(row / 4 + p) % 8] * 2, 0x4, 0x34);
      if (row % 2 == 0) cell(2, 3, periods[(row * 3 + p) % 8] / 2 < 113 ? 113 : periods[(row * 3 + p) % 8] / 2, 0xA, 0x01);
      if (row % 16 == 0) cell(3, 4, periods[p % 8], 0x0, 0x47);
    }
    f.insert(f.end(), pattern.begin(), pattern.end());
  }
  for (const auto& s : samples) f.insert(f.end(), s.begin(), s.end());
  return f;
}

// The module the benchmarks play, as a file on disk.
const fs::path& ModulePath() {
  // Chosen once per process. VEXOR_BENCH_MODULE wins. Next comes assets/vexor.mod two folders
  // above the running executable. Otherwise the generated module is written to the temp folder.
  static const fs::path path = [] {
    if (const char* env = std::getenv("VEXOR_BENCH_MODULE")) return fs::path(env);
    const fs::path built = fs::canonical("/proc/self/exe").parent_path().parent_path() / "assets" / "vexor.mod";
    if (fs::exists(built)) return built;
    const fs::path generated = fs::temp_directory_path() / "vexor-bench-generated.mod";
    const std::vector<uint8_t> bytes = GeneratedModule();
    std::ofstream(generated, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return generated;
  }();
  return path;
}

// A machine with the card, the module copied into its run folder, and the
// player started; audio is counted as it arrives.
struct Rig : pc::HostSink {
  fs::path dir;
  std::unique_ptr<pc::Machine> machine;
  std::unique_ptr<pc::Machine::Bind> bind;
  uint64_t frames = 0;
  int64_t peak = 0;

  // Order matters: the folder is made and the module copied in before the machine exists. The
  // state reset, card detection, load and player start come after the Bind. A load result other
  // than 0 throws.
  Rig() {
    char pattern[] = "/tmp/vexor-bench-XXXXXX";
    dir = mkdtemp(pattern);
    fs::copy_file(ModulePath(), dir / "bench.mod");
    pc::MachineConfig config;
    config.dataDir = dir;
    machine = std::make_unique<pc::Machine>(config, this);
    bind = std::make_unique<pc::Machine::Bind>(*machine);
    runtime::ResetAllState();
    music::DetectGus();
    if (music::LoadModule("bench.mod") != 0) throw std::runtime_error("module does not load");
    music::StartPlayer();
  }
  ~Rig() override {
    // The Bind is built from *machine, so it is dropped before the machine. Then the folder goes.
    bind.reset();
    machine.reset();
    fs::remove_all(dir);
  }
  // count is frames of interleaved stereo, so 2 * count samples are read. peak keeps the largest
  // absolute sample.
  void OnAudio(const int16_t* samples, size_t count) override {
    frames += count;
    for (size_t i = 0; i < 2 * count; ++i) peak = std::max<int64_t>(peak, std::abs(samples[i]));
  }
};

void BM_CardAndPlayer(benchmark::State& state) {
  uint64_t frames = 0;
  for (auto _ : state) {
    // A new Rig each iteration, so the folder, copy and module load are timed along with the 30 s
    // of emulation.
    Rig rig;
    rig.machine->Spend(static_cast<pc::Nanos>(kSeconds * 1e9));
    rig.machine->FlushAudio();
    frames = rig.frames;
    // peak, like audio_s below, comes from the last iteration's Rig.
    state.counters["peak"] = static_cast<double>(rig.peak);
  }
  state.counters["audio_s"] = static_cast<double>(frames) / 44100.0;
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CardAndPlayer)->Unit(benchmark::kMillisecond)->UseRealTime();

// Real time with 20 ms of device buffering: every 20 ms of emulated audio
// must be ready in well under 20 ms of wall time. Reports the slowest chunk.
void BM_TwentyMillisecondChunks(benchmark::State& state) {
  double worst = 0;
  for (auto _ : state) {
    Rig rig;
    // 30 * 50 = 1500 chunks. Each one is timed from Spend through FlushAudio, and the slowest is
    // kept.
    for (int chunk = 0; chunk < static_cast<int>(kSeconds * 50); ++chunk) {
      const auto start = std::chrono::steady_clock::now();
      rig.machine->Spend(20 * pc::kMillisecond);
      rig.machine->FlushAudio();
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      worst = std::max(worst, took.count());
    }
  }
  state.counters["worst_chunk_ms"] = worst;
  state.counters["budget_ms"] = 20;
}
BENCHMARK(BM_TwentyMillisecondChunks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

bool Have(const char* program) {
  // The shell's "command -v" exits with 0 only when the program is found.
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// CPU seconds used by finished child processes so far: a measure that the
// other work on a shared machine does not inflate.
double ChildCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void RunExternal(benchmark::State& state, const char* program, const std::string& command) {
  if (!Have(program)) {
    state.SkipWithError((std::string(program) + " is not installed").c_str());
    for (auto _ : state) {
    }
    return;
  }
  // Child CPU time is a running total for the process, so only the difference over this loop is
  // charged. It is divided by at least 1 iteration.
  const double cpuBefore = ChildCpuSeconds();
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError((std::string(program) + " failed").c_str());
      break;
    }
  }
  state.counters["child_cpu_ms"] =
      (ChildCpuSeconds() - cpuBefore) * 1000 / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Openmpt123Render(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / "vexor-bench-openmpt";
  fs::create_directories(dir);
  fs::copy_file(ModulePath(), dir / "bench.mod", fs::copy_options::overwrite_existing);
  // The module is copied into a folder of its own, and remove_all takes that folder away with
  // everything written there.
  const std::string command = "openmpt123 --render --force --quiet --no-float --samplerate 44100 --end-time " +
                              std::to_string(static_cast<int>(kSeconds)) + " '" + (dir / "bench.mod").string() +
                              "' >/dev/null 2>&1";
  RunExternal(state, "openmpt123", command);
  fs::remove_all(dir);
}
BENCHMARK(BM_Openmpt123Render)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XmpRender(benchmark::State& state) {
  const fs::path out = fs::temp_directory_path() / "vexor-bench-xmp.wav";
  // xmp writes its WAV output to `out`, which is removed afterwards. Both paths sit in single
  // quotes so that spaces survive the shell.
  const std::string command = "xmp --quiet --frequency 44100 --time " + std::to_string(static_cast<int>(kSeconds)) +
                              " -o '" + out.string() + "' '" + ModulePath().string() + "' >/dev/null 2>&1";
  RunExternal(state, "xmp", command);
  fs::remove(out);
}
BENCHMARK(BM_XmpRender)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

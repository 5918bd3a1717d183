// The decruncher and the packer.
//
// Decrunch throughput (MB/s of output), side by side in one run with a peer
// decoder of the same bit stream: Debian's lhasa (`lha -pq`) extracting an
// -lh1- archive that holds our packer's stream for the same data. The -lh1-
// method is this same LZHUF coding (4096-byte window, matches 3..60, the
// same adaptive tree and distance code, window filled with spaces), so the
// stream goes into the archive unchanged; only a level-0 header is written
// around it. The peer is timed as a whole process (wall clock) and also by
// its own CPU time (counter peer_cpu_MBps), which leaves out its start-up.
//
// Compression: our packer (hash chains; the shorter of a parse with one step
// of lazy matching and the greedy parse) against the plain greedy parse of
// the classic LZHUF encoder (longest match at every position, nearest on
// ties, searched exhaustively), on the assets, a text sample (our sources)
// and a binary sample (the vexor executable).
// The sizes are counters of BM_PackRatio; the ratio counter is ours/greedy.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/decrunch.h"
#include "pack/packer.h"
#include "pc/machine.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path BuildDir() { return VEXOR_BUILD_DIR; }

struct Sample {
  std::string name;
  Bytes bytes;
};

// The working files of the assets built so far, the text and binary samples.
const std::vector<Sample>& Samples() {
  static const std::vector<Sample> samples = [] {
    std::vector<Sample> out;
    std::vector<fs::path> assets;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(BuildDir() / "assets", ec)) assets.push_back(entry.path());
    std::sort(assets.begin(), assets.end());
    for (const auto& path : assets) out.push_back({"asset:" + path.filename().string(), ReadFile(path)});

    Bytes text;
    std::vector<fs::path> sources;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(VEXOR_SOURCE_DIR) / "src", ec)) {
      if (entry.path().extension() == ".cpp" || entry.path().extension() == ".h") sources.push_back(entry.path());
    }
    std::sort(sources.begin(), sources.end());
    for (const auto& path : sources) {
      const Bytes b = ReadFile(path);
      text.insert(text.end(), b.begin(), b.end());
    }
    out.push_back({"text:sources", text});
    Bytes binary = ReadFile(BuildDir() / "vexor");
    binary.resize(std::min<size_t>(binary.size(), 2u << 20));
    out.push_back({"binary:vexor", binary});
    return out;
  }();
  return samples;
}

// Everything together: the data the throughput runs decode.
const Bytes& Corpus() {
  static const Bytes corpus = [] {
    Bytes all;
    for (const Sample& s : Samples()) all.insert(all.end(), s.bytes.begin(), s.bytes.end());
    return all;
  }();
  return corpus;
}

const Bytes& PackedCorpus() {
  static const Bytes packed = pack::PackFile(Corpus());
  return packed;
}

// ---- Ours -----------------------------------------------------------------

void BM_DecrunchOurs(benchmark::State& state) {
  pc::MachineConfig config;
  config.gusBase = 0;
  pc::Machine machine(config);
  pc::Machine::Bind bind(machine);

  const Bytes& packed = PackedCorpus();
  const auto length = static_cast<int32_t>(Corpus().size());
  size_t checksum = 0;
  for (auto _ : state) {
    size_t pos = 0;
    const data::ReadBlock read = [&](uint8_t* buffer, uint16_t max) -> uint16_t {
      const size_t n = std::min<size_t>(max, packed.size() - pos);
      std::memcpy(buffer, packed.data() + pos, n);
      pos += n;
      return static_cast<uint16_t>(n);
    };
    const data::WriteBlock write = [&](const uint8_t* buffer, uint16_t count) -> uint16_t {
      checksum += count ? buffer[count - 1] : 0;
      return count;
    };
    if (data::UnpackStream(length, read, write, 8192) != length) state.SkipWithError("wrong length");
  }
  benchmark::DoNotOptimize(checksum);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
  state.counters["MBps"] = benchmark::Counter(static_cast<double>(length) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecrunchOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The peer: lhasa on an -lh1- archive ------------------------------------

uint16_t Crc16(const Bytes& data) {
  uint16_t crc = 0;
  for (uint8_t b : data) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
  }
  return crc;
}

// A level-0 LHA archive of one -lh1- member holding our bit stream.
Bytes Lh1Archive(const Bytes& original, const Bytes& stream) {
  const std::string name = "corpus.bin";
  Bytes body = {'-', 'l', 'h', '1', '-'};
  auto put32 = [&](uint32_t v) {
    for (int s = 0; s < 32; s += 8) body.push_back(static_cast<uint8_t>(v >> s));
  };
  put32(static_cast<uint32_t>(stream.size()));
  put32(static_cast<uint32_t>(original.size()));
  put32(0x5A000000);  // MS-DOS date and time: 1 January 2025
  body.push_back(0x20);  // attribute: archive
  body.push_back(0x00);  // header level 0
  body.push_back(static_cast<uint8_t>(name.size()));
  body.insert(body.end(), name.begin(), name.end());
  const uint16_t crc = Crc16(original);
  body.push_back(static_cast<uint8_t>(crc));
  body.push_back(static_cast<uint8_t>(crc >> 8));
  uint8_t sum = 0;
  for (uint8_t b : body) sum = static_cast<uint8_t>(sum + b);
  Bytes archive = {static_cast<uint8_t>(body.size()), sum};
  archive.insert(archive.end(), body.begin(), body.end());
  archive.insert(archive.end(), stream.begin(), stream.end());
  archive.push_back(0);  // end of archive
  return archive;
}

// Runs `lha -pq archive` with its output to /dev/null; returns its CPU
// seconds, or -1 when it failed.
double RunLha(const std::string& archive) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string prog = "lha", opt = "-pq";
  std::string arch = archive;
  char* argv[] = {prog.data(), opt.data(), arch.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "lha", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_DecrunchPeerLhasa(benchmark::State& state) {
  const Bytes& corpus = Corpus();
  const Bytes& packed = PackedCorpus();
  // The packed file is signature + stream + length; the archive takes the stream.
  const Bytes stream(packed.begin() + 5, packed.end() - 4);
  const fs::path archive = fs::temp_directory_path() / "vexor-bench.lzh";
  {
    const Bytes bytes = Lh1Archive(corpus, stream);
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  double cpu = 0;
  for (auto _ : state) {
    const double seconds = RunLha(archive.string());
    if (seconds < 0) {
      state.SkipWithError("lha -pq failed (is lhasa installed?)");
      break;
    }
    cpu += seconds;
  }
  fs::remove(archive);
  const auto length = static_cast<double>(corpus.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.size()));
  state.counters["MBps"] = benchmark::Counter(length / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  if (cpu > 0) state.counters["peer_cpu_MBps"] = length / 1e6 * static_cast<double>(state.iterations()) / cpu;
}
BENCHMARK(BM_DecrunchPeerLhasa)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Packing ----------------------------------------------------------------

void BM_PackRatio(benchmark::State& state, size_t index) {
  const Sample& sample = Samples()[index];
  size_t ours = 0;
  for (auto _ : state) ours = pack::PackFile(sample.bytes).size();
  const size_t greedy = pack::PackFile(sample.bytes, {.lazy = false, .chainLimit = 1u << 30}).size();
  state.counters["input"] = static_cast<double>(sample.bytes.size());
  state.counters["ours"] = static_cast<double>(ours);
  state.counters["greedy"] = static_cast<double>(greedy);
  state.counters["ratio"] = static_cast<double>(ours) / static_cast<double>(std::max<size_t>(greedy, 1));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sample.bytes.size()));
}
const bool kPackRatioRegistered = [] {
  for (size_t i = 0; i < Samples().size(); ++i) {
    benchmark::RegisterBenchmark(("BM_PackRatio/" + Samples()[i].name).c_str(), BM_PackRatio, i)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  return true;
}();

// All assets in one go: the asset build packs each once.
void BM_PackAllAssets(benchmark::State& state) {
  size_t total = 0;
  for (auto _ : state) {
    for (const Sample& s : Samples()) {
      if (s.name.rfind("asset:", 0) == 0) total += pack::PackFile(s.bytes).size();
    }
  }
  benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_PackAllAssets)->Unit(benchmark::kMillisecond);

}  // namespace

// vexor-pack: packs any file into the show's packed format, and unpacks a
// packed file with the show's own decruncher running on an emulated PC.
//
//   vexor-pack pack IN OUT        write OUT, the packed form of IN
//   vexor-pack unpack PACKED OUT  write OUT, what the show unpacks from PACKED
//
// OUT appears whole under its name or not at all. Exit status: 0 done (a
// stream that ran past the end of its file is warned about, its output is
// as the format defines), 1 the file could not be packed or unpacked (the
// reason on stderr), 2 a bad command line.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "data/decrunch.h"
#include "data/lzhuf.h"
#include "pack/output_file.h"
#include "pack/packer.h"
#include "pc/machine.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

int Usage() {
  std::fputs("usage: vexor-pack pack IN OUT\n       vexor-pack unpack PACKED OUT\n", stderr);
  return 2;
}

int Fail(const fs::path& file, const std::string& why) {
  std::fprintf(stderr, "vexor-pack: %s: %s\n", file.c_str(), why.c_str());
  return 1;
}

// The whole file, or the reason it cannot be had. Files past 4 GiB are
// refused: the packed format and the emulated DOS count in 32 bits.
std::string ReadAll(const fs::path& path, Bytes& bytes) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > UINT32_MAX)
    return "too large (the format's sizes are 32-bit)";
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return errno ? std::strerror(errno) : "cannot be opened";
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return "cannot be read";
  return {};
}

int Pack(const fs::path& in, const fs::path& out) {
  Bytes input;
  if (const std::string why = ReadAll(in, input); !why.empty()) return Fail(in, why);
  if (input.size() > 0x7FFFFFFFu) return Fail(in, "too large to pack (the stored length is 31-bit)");
  const Bytes packed = pack::PackFile(input);
  if (const std::string why = pack::WriteWholeFile(out, packed); !why.empty())
    return Fail(out, "cannot write: " + why);
  return 0;
}

std::string HexBytes(const Bytes& bytes, size_t count) {
  std::string text;
  for (size_t i = 0; i < count && i < bytes.size(); ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%s%02X", i ? " " : "", bytes[i]);
    text += hex;
  }
  return text;
}

// Why a file is no packed file at all, or empty when its signature and
// length field are there.
std::string HeaderProblem(const Bytes& packed) {
  using data::lzhuf::kSignature;
  constexpr size_t kSignatureSize = sizeof kSignature;
  const std::string signature = HexBytes(Bytes(std::begin(kSignature), std::end(kSignature)), kSignatureSize);
  if (packed.empty()) return "not a packed file (it is empty)";
  const size_t compared = std::min(packed.size(), kSignatureSize);
  const bool startsRight = std::equal(packed.begin(), packed.begin() + static_cast<ptrdiff_t>(compared), kSignature);
  if (!startsRight) {
    // The first three bytes name the format, the other two its kind.
    if (compared == kSignatureSize && std::equal(kSignature, kSignature + 3, packed.begin()))
      return "bad signature " + HexBytes(packed, kSignatureSize) + " (this format's is " + signature + ")";
    return "not a packed file (it does not start with the signature " + signature + ")";
  }
  if (packed.size() < kSignatureSize + 4)
    return "truncated: " + std::to_string(packed.size()) + " bytes, too short for the signature and the length field (" +
           std::to_string(kSignatureSize + 4) + " bytes)";
  return {};
}

int32_t StoredLength(const Bytes& packed) {
  const uint8_t* field = packed.data() + packed.size() - 4;
  return static_cast<int32_t>(uint32_t{field[0]} | uint32_t{field[1]} << 8 | uint32_t{field[2]} << 16 |
                              uint32_t{field[3]} << 24);
}

// What a run-time error exit of the unpack means.
std::string RunErrorText(int code) {
  switch (code) {
    case pc::Dos::kFileNotFound: return "file not found";
    case pc::Dos::kPathNotFound: return "path not found";
    case pc::Dos::kTooManyOpenFiles: return "too many open files";
    case pc::Dos::kAccessDenied: return "access denied";
    case pc::Dos::kInvalidHandle: return "invalid file handle";
    case pc::Dos::kReadFault: return "read fault";
    case 100: return "read past the end of a file";
    case 203: return "heap overflow";
    case 204: return "invalid pointer operation";
    default: return "run-time error";
  }
}

// The packed file and the output as working files of the emulated PC,
// under names its DOS takes whatever the host's names are.
constexpr const char* kPackedName = "packed.lzw";
constexpr const char* kOutputName = "unpacked.bin";

int Unpack(const fs::path& packedPath, const fs::path& outPath) {
  Bytes packed;
  if (const std::string why = ReadAll(packedPath, packed); !why.empty()) return Fail(packedPath, why);
  if (const std::string why = HeaderProblem(packed); !why.empty()) return Fail(packedPath, why);
  const int32_t declared = StoredLength(packed);
  if (declared < 0) return Fail(packedPath, "declares a negative length (" + std::to_string(declared) + ")");

  pc::MachineConfig config;
  config.gusBase = 0;
  // Room for both files on the emulated disk: the packed one, and the output
  // at the length it declares, with a last match's overrun (up to a match's
  // length), so that a stream which decodes past its length is told apart
  // from a full disk as it is in the show.
  config.workBudget = packed.size() + static_cast<uint64_t>(declared) + data::lzhuf::kLongestMatch;
  config.workFiles[kPackedName] = std::move(packed);
  pc::Machine machine(std::move(config));
  pc::Machine::Bind bind(machine);
  data::UnpackReport report;
  try {
    data::DecrunchFile(kPackedName, kOutputName, &report);
  } catch (const pc::ProgramExit& exit) {
    return Fail(packedPath, "the unpack ended with run-time error " + std::to_string(exit.code) + " (" +
                                RunErrorText(exit.code) + ")");
  }
  const uint64_t zeros = report.bytesReadAsZeros;
  const std::string endedEarly = "the file ended early: the stream read " + std::to_string(zeros) + " byte" +
                                 (zeros == 1 ? "" : "s") + " past its end as zeros";
  const auto unpacked = machine.dos().workFiles().Find(kOutputName);
  if (!unpacked) {
    if (report.writeFailed)
      return Fail(packedPath, "the output did not fit in the room its declared length gives (" +
                                  std::to_string(declared) + " bytes)");
    return Fail(packedPath, "corrupt: the stream decodes to " + std::to_string(report.produced) +
                                " bytes, not the " + std::to_string(declared) + " it declares" +
                                (zeros > 0 ? " (" + endedEarly + ")" : ""));
  }
  if (zeros > 0) std::fprintf(stderr, "vexor-pack: %s: warning: %s\n", packedPath.c_str(), endedEarly.c_str());
  if (const std::string why = pack::WriteWholeFile(outPath, *unpacked); !why.empty())
    return Fail(outPath, "cannot write: " + why);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  const std::string command = argv[1];
  try {
    if (command == "pack") return Pack(argv[2], argv[3]);
    if (command == "unpack") return Unpack(argv[2], argv[3]);
  } catch (const std::bad_alloc&) {
    return Fail(argv[2], "out of memory");
  } catch (const std::exception& e) {
    return Fail(argv[2], e.what());
  }
  return Usage();
}

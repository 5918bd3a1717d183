// vexor-pack run as the build and a user run it: files larger than the
// show's working-file room, the reason for every failure, the warning for a
// stream that runs past the end of its file, and an output that appears
// whole or not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/lzhuf.h"
#include "host/subprocess.h"
#include "pack/packer.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

std::optional<Bytes> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

host_test::ProcessResult Tool(const std::vector<std::string>& args) {
  return host_test::RunProcess(VEXOR_PACK_BINARY, args);
}

// Numbered lines of text: long repeats, so packing 20 MB takes well under a
// second, and a number that differs on every line.
Bytes Log(size_t size) {
  Bytes out;
  out.reserve(size + 128);
  char line[128];
  for (uint32_t i = 0; out.size() < size; ++i) {
    const int n = std::snprintf(line, sizeof line,
                                "line %08u: the working files have four mebibytes of room; "
                                "vexor-pack unpacks any size.\n",
                                static_cast<unsigned>(i * 7919u % 100000000u));
    out.insert(out.end(), line, line + n);
  }
  out.resize(size);
  return out;
}

// The show's working files have 4 MiB of room; the tool unpacks any size
// its files declare. 20 MB packed by the tool itself, back bit for bit.
TEST(PackTool, TwentyMegabytesRoundTrip) {
  test::TempDir dir;
  const Bytes input = Log(20'000'000);
  WriteFile(dir / "big.bin", input);
  const auto pack = Tool({"pack", (dir / "big.bin").string(), (dir / "big.lzw").string()});
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  EXPECT_EQ(pack.err, "");
  const auto unpack = Tool({"unpack", (dir / "big.lzw").string(), (dir / "big.out").string()});
  EXPECT_EQ(unpack.exitCode, 0) << unpack.err;
  EXPECT_EQ(unpack.err, "");
  const std::optional<Bytes> output = ReadFile(dir / "big.out");
  ASSERT_TRUE(output);
  EXPECT_EQ(output->size(), input.size());
  EXPECT_TRUE(*output == input);
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"big.bin", "big.lzw", "big.out"}));
}

// Host names of any form: the tool's files need not be DOS names.
TEST(PackTool, AnyFileNames) {
  test::TempDir dir;
  const Bytes input = Log(5000);
  WriteFile(dir / "a long name.data", input);
  ASSERT_EQ(Tool({"pack", (dir / "a long name.data").string(), (dir / "packed file.lzw.tmp").string()}).exitCode, 0);
  const auto unpack = Tool({"unpack", (dir / "packed file.lzw.tmp").string(), (dir / "back again").string()});
  EXPECT_EQ(unpack.exitCode, 0) << unpack.err;
  EXPECT_EQ(ReadFile(dir / "back again"), input);
}

Bytes Framed(const Bytes& stream, int32_t length) { return pack::FramePacked(stream, length); }

// Every refusal: exit 1, one line naming the file and the reason, and the
// output as it was (here an earlier file of that name) with nothing beside it.
TEST(PackTool, UnpackFailuresNameTheFileAndTheReason) {
  const Bytes overrun = [] {
    pack::StreamWriter w;
    w.Literal('q');
    w.Match(10, 0);
    return Framed(w.Finish(), 5);
  }();
  struct Case {
    const char* name;
    std::optional<Bytes> packed;  // nullopt: no such file
    const char* reason;
  };
  const Case cases[] = {
      {"missing", std::nullopt, "No such file or directory"},
      {"empty", Bytes{}, "not a packed file (it is empty)"},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'},
       "not a packed file (it does not start with the signature 4C 5A 57 01 00)"},
      {"another kind", [] {
         Bytes b = Framed({1, 2, 3}, 3);
         b[3] = 0x02;
         return b;
       }(),
       "bad signature 4C 5A 57 02 00 (this format's is 4C 5A 57 01 00)"},
      {"cut in the signature", Bytes{0x4C, 0x5A, 0x57}, "truncated: 3 bytes, too short"},
      {"cut in the length", Bytes{0x4C, 0x5A, 0x57, 0x01, 0x00, 0x10, 0x00}, "truncated: 7 bytes, too short"},
      {"negative length", Framed(pack::EncodeStream(Bytes(10, 'x')), -10), "declares a negative length (-10)"},
      {"match past the length", overrun, "corrupt: the stream decodes to 11 bytes, not the 5 it declares"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const fs::path packed = dir / "in.lzw";
    if (c.packed) WriteFile(packed, *c.packed);
    WriteFile(dir / "out.bin", {'o', 'l', 'd'});
    const auto before = Listing(dir.path());
    const auto r = Tool({"unpack", packed.string(), (dir / "out.bin").string()});
    EXPECT_EQ(r.exitCode, 1) << c.name;
    EXPECT_EQ(r.err.rfind("vexor-pack: " + packed.string() + ": " + c.reason, 0), 0u) << c.name << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(ReadFile(dir / "out.bin"), (Bytes{'o', 'l', 'd'})) << c.name;
    EXPECT_EQ(Listing(dir.path()), before) << c.name;
  }
}

// An output that cannot be written is named with the reason; nothing is left
// behind, neither a partial file nor a temporary one.
TEST(PackTool, OutputThatCannotBeWritten) {
  test::TempDir dir;
  const Bytes input = Log(3000);
  WriteFile(dir / "in.bin", input);
  ASSERT_EQ(Tool({"pack", (dir / "in.bin").string(), (dir / "in.lzw").string()}).exitCode, 0);
  fs::create_directory(dir / "taken");
  WriteFile(dir / "taken" / "inside", {1});
  struct Case {
    fs::path out;
    const char* reason;
  };
  for (const Case& c : {Case{dir / "no such folder" / "out.bin", "No such file or directory"},
                        Case{dir / "taken", "Is a directory"}}) {
    for (const char* command : {"unpack", "pack"}) {
      const fs::path in = std::string(command) == "pack" ? dir / "in.bin" : dir / "in.lzw";
      const auto before = Listing(dir.path());
      const auto r = Tool({command, in.string(), c.out.string()});
      EXPECT_EQ(r.exitCode, 1) << command << " " << c.out;
      EXPECT_EQ(r.err, "vexor-pack: " + c.out.string() + ": cannot write: " + c.reason + "\n");
      EXPECT_EQ(Listing(dir.path()), before);
      EXPECT_EQ(Listing(dir / "taken"), std::set<std::string>{"inside"});
    }
  }
}

// A stream that runs past the end of its file reads zeros there, as the show
// does: the output is that of the same file with those zeros written out,
// and the tool says how many bytes it read so.
TEST(PackTool, StreamPastTheEndWarnsAndGivesTheFormatsOutput) {
  test::TempDir dir;
  const Bytes text = Log(6000);
  const Bytes stream = pack::EncodeStream(text);
  // Zeros may decode to a match that runs past the declared length (a
  // corrupt file): the first cut from the middle on whose zeros end exactly.
  Bytes cut;
  host_test::ProcessResult r;
  for (size_t size = stream.size() / 2; size < stream.size() / 2 + 64 && r.exitCode != 0; ++size) {
    cut = Framed(Bytes(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(size)), 6000);
    WriteFile(dir / "cut.lzw", cut);
    r = Tool({"unpack", (dir / "cut.lzw").string(), (dir / "cut.out").string()});
  }
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string prefix = "vexor-pack: " + (dir / "cut.lzw").string() +
                             ": warning: the file ended early: the stream read ";
  ASSERT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
  const size_t zeros = std::stoul(r.err.substr(prefix.size()));
  EXPECT_GT(zeros, 0u);
  EXPECT_NE(r.err.find(" bytes past its end as zeros\n"), std::string::npos) << r.err;
  const std::optional<Bytes> output = ReadFile(dir / "cut.out");
  ASSERT_TRUE(output);
  EXPECT_EQ(output->size(), 6000u);
  EXPECT_TRUE(std::equal(output->begin(), output->begin() + 1000, text.begin()));

  // The stream the decoder read: the cut stream, the length field's bytes,
  // then the zeros, all written into the file ahead of its length field.
  Bytes padded(cut.begin() + sizeof data::lzhuf::kSignature, cut.end());
  padded.insert(padded.end(), zeros, 0);
  WriteFile(dir / "padded.lzw", Framed(padded, 6000));
  const auto full = Tool({"unpack", (dir / "padded.lzw").string(), (dir / "padded.out").string()});
  EXPECT_EQ(full.exitCode, 0) << full.err;
  EXPECT_EQ(full.err, "") << "a stream that ends in its file gets no warning";
  EXPECT_EQ(ReadFile(dir / "padded.out"), output);
}

TEST(PackTool, BadCommandLinesGiveUsageAndCode2) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"unpack", "a"},
                                               {"crunch", "a", "b"}, {"pack", "a", "b", "c"}}) {
    const auto r = Tool(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.rfind("usage: vexor-pack", 0), 0u) << r.err;
  }
}

}  // namespace

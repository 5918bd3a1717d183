// The decruncher against our packer and against streams built item by item:
// round trips, the stream's edge cases, and every failure of DecrunchFile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "data/decrunch.h"
#include "data/lzhuf.h"
#include "data_fixture.h"
#include "pack/packer.h"

namespace {

using datatest::Bytes;
namespace fs = std::filesystem;

// Builds exactly size bytes of word-and-line-break text from a fixed seed. The final resize cuts
// the last word, and because the seed is fixed, Text(n) is always a prefix of Text(m) for n < m,
// so every call with the same size gives identical bytes.
Bytes Text(size_t size) {
  static const char* words[] = {"window ", "match ", "literal ", "tree ", "count ", "the ",
                                "of ",     "a ",     "LZHUF ",   "\r\n",  "1994 ",  "bit "};
  std::mt19937 rng(7);
  Bytes out;
  while (out.size() < size) {
    const char* w = words[rng() % std::size(words)];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(size);
  return out;
}

// Each byte is the low 8 bits of one mt19937 output. The seed picks the stream, so tests that pass
// different seeds get unrelated noise.
Bytes Random(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

// Forty runs where run i holds 1 + 97 * i copies of i * 37 mod 256. For example, run 1 is 98 bytes
// of 25h and run 39 is 3784 bytes of A3h, for 40 + 97 * 780 = 75700 bytes in all.
Bytes Runs() {
  Bytes out;
  for (int i = 0; i < 40; ++i) out.insert(out.end(), static_cast<size_t>(1 + i * 97), uint8_t(i * 37));
  return out;
}

// Pairs the input bytes with a label that is printed on a failure.
struct Corpus {
  const char* name;
  Bytes bytes;
};

std::vector<Corpus> RoundTripCorpus() {
  // 300 spaces in front of text give input that can be matched against the window's initial spaces
  // from the very first symbol, as the edge-case test below relies on.
  Bytes leadingSpaces(300, ' ');
  const Bytes text = Text(2000);
  leadingSpaces.insert(leadingSpaces.end(), text.begin(), text.end());
  Bytes mixed = Text(50000);
  const Bytes noise = Random(20000, 3);
  // 50000 text bytes with 20000 noise bytes inserted at offset 20000, for 70000 bytes:
  // compressible text on both sides of an incompressible stretch.
  mixed.insert(mixed.begin() + 20000, noise.begin(), noise.end());
  return {
      {"empty", {}},
      {"one byte", {0x42}},
      {"two bytes", {0x20, 0x20}},
      {"text", Text(30000)},
      // Incompressible input: far more than 32768 symbols, so the counts
      // are halved several times.
      {"random", Random(150000, 1)},
      {"long runs", Runs()},
      {"leading spaces", leadingSpaces},
      {"text and noise", mixed},
      {"all byte values", [] {
         Bytes b(256 * 8);
         // Since 151 is odd, i * 151 mod 2048 runs through 0..2047 once, so each byte value
         // appears exactly 8 times. For example, i = 1 gives 18 and i = 8 gives 151.
         for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 151 >> 3);
         return b;
       }()},
  };
}

// Runs UnpackStream over memory; records the block sizes it asks for.
struct MemoryUnpack {
  // Packed input, handed to the read callback from readPos on.
  Bytes packed;
  Bytes out;
  size_t readPos = 0;
  // The max argument of each read call. The first entry is the buffer capacity that UnpackStream
  // settled on.
  std::vector<uint16_t> readRequests;
  // The count of each write call as asked, before writeLimit clamps it.
  std::vector<uint16_t> writes;
  size_t writeLimit = SIZE_MAX;  // bytes the "disk" still takes

  // Returns UnpackStream's count unchanged. The report, when given, is filled by UnpackStream
  // itself.
  int32_t Run(int32_t expected, uint16_t capacity = 8192, data::UnpackReport* report = nullptr) {
    const data::ReadBlock read = [this](uint8_t* buffer, uint16_t max) -> uint16_t {
      readRequests.push_back(max);
      // Once the input is used up, reads return 0, and the decoder sees that as the end of the
      // input. A read never returns more than remains.
      const size_t n = std::min<size_t>(max, packed.size() - readPos);
      if (n > 0) std::memcpy(buffer, packed.data() + readPos, n);
      readPos += n;
      return static_cast<uint16_t>(n);
    };
    const data::WriteBlock write = [this](const uint8_t* buffer, uint16_t count) -> uint16_t {
      writes.push_back(count);
      // Accepts at most writeLimit bytes and returns the accepted count, as a full disk would.
      // With a limit of 10000 and 8192-byte writes, the calls accept 8192, then 1808, then 0.
      const size_t n = std::min<size_t>(count, writeLimit);
      writeLimit -= n;
      out.insert(out.end(), buffer, buffer + n);
      return static_cast<uint16_t>(n);
    };
    return data::UnpackStream(expected, read, write, capacity, report);
  }
};

// Wraps a raw code stream in the packer's file framing with the given stored length. That length
// need not match what the stream decodes to, which several tests rely on.
Bytes Framed(const Bytes& stream, int32_t length) { return pack::FramePacked(stream, length); }

class Decrunch : public datatest::DataTest {};

TEST_F(Decrunch, PackerOutputRoundTripsBitForBit) {
  // Every corpus goes through both the lazy and the greedy parse, and each result is decoded with
  // its exact length.
  for (const Corpus& c : RoundTripCorpus()) {
    for (bool lazy : {true, false}) {
      MemoryUnpack m;
      m.packed = pack::PackFile(c.bytes, {.lazy = lazy});
      const auto size = static_cast<int32_t>(c.bytes.size());
      EXPECT_EQ(m.Run(size), size) << c.name;
      EXPECT_TRUE(m.out == c.bytes) << c.name << (lazy ? " (lazy)" : " (greedy)");
    }
  }
  // Checked once after all the runs, so a block leaked by any single UnpackStream call shows up
  // here.
  EXPECT_EQ(t.machine->heap().blocks(), 0u) << "UnpackStream kept a block";
}

TEST_F(Decrunch, PackingIsDeterministicAndCompresses) {
  const Bytes text = Text(30000);
  EXPECT_EQ(pack::PackFile(text), pack::PackFile(text));
  // Text of 30000 bytes must pack to under 10000 bytes.
  EXPECT_LT(pack::PackFile(text).size(), text.size() / 3);
  // Never longer than the plain greedy parse.
  for (const Corpus& c : RoundTripCorpus()) {
    EXPECT_LE(pack::PackFile(c.bytes).size(), pack::PackFile(c.bytes, {.lazy = false}).size()) << c.name;
  }
  // Random data grows only by the framing and a little code overhead.
  const Bytes noise = Random(20000, 9);
  // For 20000 noise bytes the bound is 20400, a growth of under 2%.
  EXPECT_LT(pack::PackFile(noise).size(), noise.size() + noise.size() / 50);
}

TEST_F(Decrunch, StreamEdgeCasesDecodeAsWritten) {
  struct Case {
    const char* name;
    void (*build)(pack::StreamWriter&);
    std::string expected;
  };
  // Distance d copies from d + 1 bytes back, and a copy may overlap its own output. After "ab",
  // Match(5, 1) starts at the 'a' two back and yields "ababa". Distance 0 repeats the byte just
  // written. A match before any output copies the window's initial spaces.
  const Case cases[] = {
      {"overlapping match repeats", [](pack::StreamWriter& w) { w.Literal('a'), w.Literal('b'), w.Match(5, 1); },
       "abababa"},
      {"distance 0 repeats the last byte", [](pack::StreamWriter& w) { w.Literal('x'), w.Match(10, 0); },
       std::string(11, 'x')},
      {"first match copies the initial spaces", [](pack::StreamWriter& w) { w.Match(60, 4035), w.Literal('z'); },
       std::string(60, ' ') + "z"},
      {"farthest distance reaches the byte 4096 back", [](pack::StreamWriter& w) {
         // After 4100 literals, distance 4095 reaches back 4096 bytes to output position 4, hence
         // the substr(4, 3) below.
         for (int i = 0; i < 4100; ++i) w.Literal(static_cast<uint8_t>(i % 251));
         w.Match(3, 4095);
       },
       [] {
         std::string s;
         for (int i = 0; i < 4100; ++i) s += static_cast<char>(i % 251);
         return s + s.substr(4, 3);
       }()},
  };
  for (const Case& c : cases) {
    pack::StreamWriter w;
    c.build(w);
    MemoryUnpack m;
    // The stored length equals the expected output, so each case must decode exactly as written,
    // with no overrun.
    m.packed = Framed(w.Finish(), static_cast<int32_t>(c.expected.size()));
    EXPECT_EQ(m.Run(static_cast<int32_t>(c.expected.size())), static_cast<int32_t>(c.expected.size()))
        << c.name;
    EXPECT_EQ(std::string(m.out.begin(), m.out.end()), c.expected) << c.name;
  }
}

TEST_F(Decrunch, BitsPastTheEndReadAsZero) {
  // Input that ends right after the signature: the all-zero path of the
  // fresh tree ends at symbol 74h ('t').
  MemoryUnpack m;
  m.packed = {0x4C, 0x5A, 0x57, 0x01, 0x00};
  // Asking for one byte stops decoding after the first symbol, which is read entirely from the
  // zero bits past the end.
  EXPECT_EQ(m.Run(1), 1);
  EXPECT_EQ(m.out, Bytes{'t'});
  // In a file, the length field's own bytes come first: 01h 00h 00h 00h
  // turns the eighth bit to 1, which gives symbol 75h ('u').
  MemoryUnpack framed;
  framed.packed = Framed({}, 1);
  EXPECT_EQ(framed.Run(1), 1);
  EXPECT_EQ(framed.out, Bytes{'u'});

  // A stream cut short decodes its whole part the same as before.
  const Bytes text = Text(4000);
  Bytes stream = pack::EncodeStream(text);
  // Only the first half of the code stream remains. Everything after it is read as zero bits.
  stream.resize(stream.size() / 2);
  MemoryUnpack cut;
  cut.packed = Framed(stream, 4000);
  // At least 4000, not equal: symbols decoded from the zero bits still count toward the length,
  // and a last match may run past it.
  EXPECT_GE(cut.Run(4000), 4000);
  ASSERT_GE(cut.out.size(), 1000u);
  // Only the first 1000 bytes are compared, a stretch that the surviving half of the stream is
  // expected to cover intact.
  EXPECT_TRUE(std::equal(cut.out.begin(), cut.out.begin() + 1000, text.begin()));
}

// The bytes past the end that a stream used: none for any packed file; for
// a stream cut short, exactly as many as, written out as zeros, give the
// same output with nothing read past the end.
TEST_F(Decrunch, ReportCountsTheBytesReadAsZeros) {
  for (const Corpus& c : RoundTripCorpus()) {
    MemoryUnpack m;
    // PackFile output must never need a byte read past the end.
    m.packed = pack::PackFile(c.bytes);
    data::UnpackReport report;
    m.Run(static_cast<int32_t>(c.bytes.size()), 8192, &report);
    EXPECT_TRUE(report.signatureMatches) << c.name;
    EXPECT_EQ(report.produced, static_cast<int64_t>(c.bytes.size())) << c.name;
    EXPECT_EQ(report.bytesReadAsZeros, 0u) << c.name;
  }

  const Bytes text = Text(4000);
  // The signature followed directly by half a raw stream, with no length field in between, so
  // every bit decoded after the signature comes from the stream.
  Bytes cut(std::begin(data::lzhuf::kSignature), std::end(data::lzhuf::kSignature));
  const Bytes stream = pack::EncodeStream(text);
  cut.insert(cut.end(), stream.begin(), stream.begin() + static_cast<ptrdiff_t>(stream.size() / 2));
  MemoryUnpack m;
  m.packed = cut;
  data::UnpackReport report;
  m.Run(4000, 8192, &report);
  const uint64_t zeros = report.bytesReadAsZeros;
  ASSERT_GT(zeros, 0u);
  // Padding with exactly `zeros` zero bytes must give the same output with no count left. One byte
  // fewer must leave exactly 1 counted. If zeros were 3, padding 3 leaves 0 and padding 2 leaves
  // 1.
  for (const uint64_t written : {zeros, zeros - 1}) {
    MemoryUnpack padded;
    padded.packed = cut;
    padded.packed.insert(padded.packed.end(), written, 0);
    data::UnpackReport paddedReport;
    padded.Run(4000, 8192, &paddedReport);
    EXPECT_EQ(padded.out, m.out) << written;
    EXPECT_EQ(paddedReport.bytesReadAsZeros, zeros - written) << written;
  }
}

TEST_F(Decrunch, MatchOverrunsTheStoredLengthToItsFullLength) {
  pack::StreamWriter w;
  w.Literal('q');
  // After 'q', this match yields 10 more bytes, 11 in all, while the stored length below is only
  // 5.
  w.Match(10, 0);
  MemoryUnpack m;
  m.packed = Framed(w.Finish(), 5);
  // The match is finished whole, so the returned count, 11, exceeds the 5 that was asked for.
  EXPECT_EQ(m.Run(5), 11);
  EXPECT_EQ(m.out.size(), 11u);
}

TEST_F(Decrunch, SignatureMismatchAndShortInputGiveZero) {
  // Each input either differs from a good header or is too short to hold one. All of them must
  // return 0 before any write.
  for (const Bytes& packed : {Bytes{'L', 'Z', 'W', 0x01, 0x01, 0, 0, 0, 0}, Bytes{'L', 'Z', 'W'}, Bytes{},
                              Bytes{'l', 'Z', 'W', 0x01, 0x00, 1, 0, 0, 0}}) {
    MemoryUnpack m;
    m.packed = packed;
    EXPECT_EQ(m.Run(1), 0);
    EXPECT_TRUE(m.writes.empty()) << "nothing is written after a bad signature";
  }
  EXPECT_EQ(t.machine->heap().blocks(), 0u);
}

TEST_F(Decrunch, BuffersHaveTheRequestedCapacityClamped) {
  const Bytes text = Text(3000);
  struct Case {
    uint16_t asked;
    uint16_t used;
  };
  // The requested capacity is clamped to 256..65520. So 0 and 10 rise to 256, 65535 falls to
  // 65520, and 1000 and 8192 stay as they are.
  for (Case c : {Case{8192, 8192}, Case{10, 256}, Case{0, 256}, Case{65535, 65520}, Case{1000, 1000}}) {
    MemoryUnpack m;
    m.packed = pack::PackFile(text);
    m.Run(3000, c.asked);
    ASSERT_FALSE(m.readRequests.empty());
    EXPECT_EQ(m.readRequests.front(), c.used);
    // Full buffers go out at capacity; the rest in one last write.
    for (size_t i = 0; i + 1 < m.writes.size(); ++i) EXPECT_EQ(m.writes[i], c.used);
    // 3000 bytes with capacity 256 gives 11 full writes and a last one of 184. With 1000 the last
    // write is a full 1000. With 8192 there is a single write of 3000.
    EXPECT_EQ(m.writes.back(), 3000 % c.used == 0 ? c.used : 3000 % c.used);
    EXPECT_EQ(m.out, text);
  }
}

TEST_F(Decrunch, ShortWriteIsReportedThroughTheCount) {
  const Bytes text = Text(30000);
  MemoryUnpack m;
  m.packed = pack::PackFile(text);
  // The write callback accepts only the first 10000 bytes.
  m.writeLimit = 10000;
  const int32_t produced = m.Run(30000);
  EXPECT_LT(produced, 30000);
  // The result counts bytes accepted by the writer, not bytes decoded.
  EXPECT_EQ(produced, 10000) << "the count is what reached the file";
  EXPECT_EQ(t.machine->heap().blocks(), 0u);
}

// ---- DecrunchFile ----------------------------------------------------------

struct FileCase {
  const char* name;
  // Expected return value of DecrunchFile. Damaged input still returns true, and only the working
  // file shows the damage.
  std::optional<Bytes> packed;  // nullopt: no packed file
  bool result;
  // The working file expected afterwards.
  std::optional<Bytes> work;  // nullopt: no working file afterwards
};

std::vector<FileCase> FileCases() {
  const Bytes text = Text(20000);
  // Decodes to "ababa": 'a', 'b', then three bytes copied from two back. A length of 5 ends
  // exactly on the match; a length of 4 is overrun by it.
  auto exact = [] {
    pack::StreamWriter w;
    w.Literal('a'), w.Literal('b'), w.Match(3, 1);
    return w.Finish();
  }();
  return {
      {"missing packed file", std::nullopt, false, std::nullopt},
      {"text", pack::PackFile(text), true, text},
      {"stored length 0", Framed({}, 0), true, Bytes{}},
      {"bad signature", Bytes{'L', 'Z', 'H', 1, 0, 0x12, 5, 0, 0, 0}, true, std::nullopt},
      {"bad signature, length 0", Bytes{'X', 'Z', 'W', 1, 0, 0, 0, 0, 0}, true, Bytes{}},
      {"no length field", Bytes{'L', 'Z', 'W'}, true, std::nullopt},
      {"empty packed file", Bytes{}, true, std::nullopt},
      {"negative length", Framed(exact, -5), true, std::nullopt},
      {"last match ends at the length", Framed(exact, 5), true, Bytes{'a', 'b', 'a', 'b', 'a'}},
      {"last match overruns the length", Framed(exact, 4), true, std::nullopt},
  };
}

TEST_F(Decrunch, DecrunchFileOutcomes) {
  for (const FileCase& c : FileCases()) {
    // Each case starts with neither out.bin nor in.lzw, so nothing is left over from the previous
    // case.
    t.machine->dos().workFiles().Remove("out.bin");
    fs::remove(Packed("in.lzw"));
    if (c.packed) datatest::WriteHostFile(Packed("in.lzw"), *c.packed);
    EXPECT_EQ(data::DecrunchFile("in.lzw", "out.bin"), c.result) << c.name;
    EXPECT_EQ(Work("out.bin"), c.work) << c.name;
    // Every outcome, including failures, must close both files and free every heap block.
    EXPECT_EQ(t.machine->dos().openFiles(), 0u) << c.name;
    EXPECT_EQ(t.machine->heap().blocks(), 0u) << c.name;
    if (c.packed) {
      // DecrunchFile must leave its source untouched.
      EXPECT_EQ(datatest::ReadHostFile(Packed("in.lzw")), c.packed) << "packed file changed";
    }
  }
}

TEST_F(Decrunch, UncreatableTargetClosesThePackedFile) {
  datatest::WriteHostFile(Packed("in.lzw"), pack::PackFile(Text(100)));
  // Creating the target fails because its directory does not exist. The result is false, yet the
  // already opened packed file must still be closed.
  EXPECT_FALSE(data::DecrunchFile("in.lzw", "no/such.dir"));
  EXPECT_EQ(t.machine->dos().openFiles(), 0u);
}

TEST_F(Decrunch, PackedWorkingFileUnpacksAndExistingTargetIsOverwritten) {
  const Bytes text = Text(5000);
  // Among the working files, where the show could write if it asked to.
  t.PutWork("work.lzw", pack::PackFile(text));
  // The old target is 9000 bytes, longer than the 5000 unpacked. An exact match with the text
  // shows it is truncated, not just written over at its start.
  t.PutWork("out.bin", Bytes(9000, 0xEE));
  EXPECT_TRUE(data::DecrunchFile("work.lzw", "out.bin"));
  EXPECT_EQ(Work("out.bin"), text);
}

TEST_F(Decrunch, FullDiskDeletesTheTarget) {
  datatest::WriteHostFile(Packed("in.lzw"), pack::PackFile(Text(30000)));
  // 12000 bytes of space cannot hold the 30000-byte output. The call still returns true, but the
  // partial target is deleted and its space freed.
  t.machine->dos().SetDiskSpace(12000);
  EXPECT_TRUE(data::DecrunchFile("in.lzw", "out.bin"));
  EXPECT_EQ(Work("out.bin"), std::nullopt);
  EXPECT_EQ(t.machine->dos().workFiles().used(), 0u);
  EXPECT_EQ(t.machine->heap().blocks(), 0u);
}

// ---- The adaptive tree and the distance code ----------------------------------

struct TreeTables {
  // The tables own the arrays, and HuffmanTree holds pointers into them. A tree from Tree() is
  // valid only while this object lives and its vectors are not resized.
  std::vector<uint16_t> freq = std::vector<uint16_t>(data::lzhuf::kFreqEntries);
  std::vector<uint16_t> child = std::vector<uint16_t>(data::lzhuf::kChildEntries);
  std::vector<uint16_t> parent = std::vector<uint16_t>(data::lzhuf::kParentEntries);
  data::lzhuf::HuffmanTree Tree() { return {freq.data(), child.data(), parent.data()}; }
  // The leaf for a symbol is found through parent[symbol + kNodes], and its count is the freq at
  // that node.
  uint16_t LeafCount(uint16_t symbol) const { return freq[parent[symbol + data::lzhuf::kNodes]]; }
};

TEST(HuffmanTree, CountsAreHalvedWhenTheRootHasReached8000h) {
  using namespace data::lzhuf;
  TreeTables t;
  HuffmanTree tree = t.Tree();
  InitHuffmanTree(tree);
  // 314 leaves, each starting at count 1, so the root holds their sum.
  EXPECT_EQ(t.freq[kRoot], 314);
  // The root grows by one per update; it reaches 8000h without a rebuild.
  for (int i = 0; i < 0x8000 - 314; ++i) UpdateHuffmanTree(tree, 0);
  EXPECT_EQ(t.freq[kRoot], 0x8000);
  EXPECT_EQ(t.LeafCount(0), 1 + 0x8000 - 314);
  // The next update halves first (rounding up), then counts.
  UpdateHuffmanTree(tree, 5);
  // Leaf 0 had 32455. Halving rounds up, giving (32455 + 1) / 2 = 16228.
  EXPECT_EQ(t.LeafCount(0), (1 + 0x8000 - 314 + 1) / 2);
  EXPECT_EQ(t.LeafCount(5), 2);
  EXPECT_EQ(t.LeafCount(6), 1);
  // Leaf 0's 16228, plus 313 other leaves each halved from 1 back to 1, plus the one count just
  // added to leaf 5, gives 16542.
  EXPECT_EQ(t.freq[kRoot], (1 + 0x8000 - 314 + 1) / 2 + 313 + 1);
}

// The update as the scheme states it, one step at a time: the reference
// for the decoder's faster walk.
void ReferenceUpdate(TreeTables& t, uint16_t symbol) {
  using namespace data::lzhuf;
  // The rebuild happens before the count is added, so the root never goes past 8000h.
  if (t.freq[kRoot] == 0x8000) {
    HuffmanTree tree = t.Tree();
    RebuildHuffmanTree(tree);
  }
  uint32_t c = t.parent[symbol + kNodes];
  do {
    const uint32_t k = ++t.freq[c];
    // freq must stay ascending by node index. When the new count passes its right neighbour, the
    // node moves to the last position l whose count is still below k.
    if (k > t.freq[c + 1]) {
      uint32_t l = c + 1;
      while (t.freq[l + 1] < k) ++l;
      // Swaps the counts of c and l, then their subtrees. Both children's parent links must follow
      // them.
      t.freq[c] = t.freq[l];
      t.freq[l] = static_cast<uint16_t>(k);
      const uint32_t i = t.child[c];
      t.parent[i] = static_cast<uint16_t>(l);
      // A child index below kNodes is an internal node. Its two children sit at i and i + 1, so
      // both parent entries are updated. A leaf has only one entry.
      if (i < kNodes) t.parent[i + 1] = static_cast<uint16_t>(l);
      const uint32_t j = t.child[l];
      t.child[l] = static_cast<uint16_t>(i);
      t.parent[j] = static_cast<uint16_t>(c);
      if (j < kNodes) t.parent[j + 1] = static_cast<uint16_t>(c);
      t.child[c] = static_cast<uint16_t>(j);
      c = l;
    }
    // Carries on from the node's new position up to its parent. The walk ends when the parent read
    // is 0.
    c = t.parent[c];
  } while (c != 0);
}

TEST(HuffmanTree, UpdateMatchesTheStepByStepRule) {
  using namespace data::lzhuf;
  TreeTables fast, reference;
  HuffmanTree tree = fast.Tree();
  InitHuffmanTree(tree);
  HuffmanTree refTree = reference.Tree();
  InitHuffmanTree(refTree);
  std::mt19937 rng(11);
  // Skewed symbols so that long runs of equal counts form and break up;
  // long enough for several rebuilds.
  for (int i = 0; i < 200000; ++i) {
    // The minimum of two draws skews toward small symbols. The rng() % 314 draw keeps every symbol
    // below 314, even though the other draw can reach 399.
    const auto s = static_cast<uint16_t>(std::min(rng() % 400u, rng() % 314u));
    UpdateHuffmanTree(tree, s);
    ReferenceUpdate(reference, s);
    // Full table comparisons about every 5000 updates and at the end keep the test fast while
    // still catching a divergence near where it starts.
    if (i % 4999 == 0 || i == 199999) {
      ASSERT_EQ(fast.freq, reference.freq) << "after " << i;
      ASSERT_EQ(fast.child, reference.child) << "after " << i;
      ASSERT_EQ(fast.parent, reference.parent) << "after " << i;
    }
  }
  // The ascending-count rule must also hold after the last update.
  for (uint32_t n = 0; n + 1 < kNodes; ++n) ASSERT_LE(fast.freq[n], fast.freq[n + 1]);
}

TEST(DistanceCode, TablesFollowTheCodeLengths) {
  using namespace data::lzhuf;
  const DistanceCode& code = DistanceCodes();
  EXPECT_EQ(code.code[0], 0b000);
  EXPECT_EQ(code.codeLength[0], 3);
  EXPECT_EQ(code.code[1], 0b0010);
  EXPECT_EQ(code.code[4], 0b01010);
  EXPECT_EQ(code.code[12], 0b100100);
  EXPECT_EQ(code.code[63], 0xFF);
  const struct {
    uint32_t first, last, length;
  } groups[] = {{0, 0, 3}, {1, 3, 4}, {4, 11, 5}, {12, 23, 6}, {24, 47, 7}, {48, 63, 8}};
  const DistanceDecodeTables& tables = DistanceTables();
  for (const auto& g : groups) {
    for (uint32_t u = g.first; u <= g.last; ++u) {
      EXPECT_EQ(code.codeLength[u], g.length) << u;
      // Every byte that starts with u's code decodes to u.
      const uint32_t spare = 8 - g.length;
      // A code of L bits fills the top of a byte, leaving 2^(8 - L) bytes that share it. Code 000
      // for 0 covers bytes 00h to 1Fh, while FFh for 63 covers only byte FFh.
      for (uint32_t low = 0; low < (1u << spare); ++low) {
        const uint32_t i = uint32_t{code.code[u]} << spare | low;
        EXPECT_EQ(tables.distanceHigh[i], u);
        EXPECT_EQ(tables.distanceCodeLength[i], g.length);
      }
    }
  }
}

}  // namespace

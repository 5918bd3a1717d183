// The reasons `vexor --mod` gives for a module the player refuses, each
// checked against the show's loader itself: a reason exactly when it says no.
#include <gtest/gtest.h>

#include <functional>

#include "host/mod/module_check.h"
#include "music/music_fixture.h"

namespace {

using music_test::ModuleBuilder;
using Bytes = std::vector<uint8_t>;

// Twelve samples of 100 bytes, so that sample 12's data is the file's end.
ModuleBuilder TwelveSamples() {
  // Indices 2 to 11 are samples 3 to 12 as the refusal messages count them: the case that
  // lengthens samples[11] is reported as "sample 12". Each gets 100 bytes of data, and the last is
  // then refilled with a different byte value.
  ModuleBuilder m = ModuleBuilder::WithTwoSamples();
  for (int s = 2; s < 12; ++s) m.samples[s].data.assign(100, 5);
  m.samples[11].data.assign(100, 7);
  return m;
}

// Two separate judgements of the same bytes: Load runs the show's own loader on a freshly powered
// machine, and Explain asks the host's checker for a reason. The test requires the two to agree
// case by case.
class ModuleCheckTest : public music_test::MusicTest {
 protected:
  // The loader's verdict on the bytes: 0 loaded, 1 refused, or the run
  // time's error code when it ended the program.
  int Load(const Bytes& bytes) {
    // Each call powers the machine on, detects the card and stores the bytes as test.mod before
    // loading, so no earlier case's file or state is carried into this one.
    PowerOn();
    music::DetectGus();
    WriteBytes(bytes);
    try {
      // Returns 0 or 1 when the loader finishes. If the run time ends the program instead, the
      // ProgramExit is caught and its code is returned, as with 203 in the pattern-memory case.
      return music::LoadModule("test.mod");
    } catch (const pc::ProgramExit& exit) {
      return exit.code;
    }
  }
  // The checker is handed the default machine's heap size, which it measures the pattern memory of
  // a module against.
  std::string Explain(const Bytes& bytes) const { return host::ExplainModuleRefusal(bytes, pc::MachineConfig{}.heapBytes); }
};

TEST_F(ModuleCheckTest, EachRefusalNamesItsCause) {
  const Bytes intact = TwelveSamples().Bytes();
  // The 1084-byte header plus one pattern of 64 rows by four channels by 4 bytes (1024). Cutting
  // the file here leaves every sample's data missing.
  const size_t sampleData = 1084 + 1024;  // one pattern of four channels
  const struct {
    const char* name;
    std::function<void(ModuleBuilder&)> build;  // changes to the intact module
    std::function<void(Bytes&)> damage;         // then to its bytes
    int loader;                                 // the loader's verdict
    std::string says;
  } cases[] = {
      {"intact", nullptr, nullptr, 0, ""},
      {"three bytes", nullptr, [](Bytes& b) { b.resize(3); }, 1,
       "the file is 3 bytes long, too short for a 31-sample module (its header alone takes 1084)"},
      {"unknown signature", [](ModuleBuilder& m) { m.signature = "M!K!"; }, nullptr, 1,
       "not a 31-sample module (signature \"M!K!\" at offset 1080; the player knows \"M.K.\", \"6CHN\", "
       "\"8CHN\", \"FLT4\", \"4TZ \", \"6TZ \", \"8TZ \", \"OCTA\")"},
      {"signature in lower case, with a byte that does not print",
       [](ModuleBuilder& m) { m.signature = std::string("m.k\x01", 4); }, nullptr, 1,
       "not a 31-sample module (signature \"m.k\\x01\" at offset 1080; the player knows"},
      {"XM module", nullptr,
       [](Bytes& b) {
         // Overwrites the start of the file with the text an XM file begins with. Zeroing offset
         // 1080 turns the signature into "\x00.K.", which the reason quotes after naming the XM
         // format.
         const std::string head = "Extended Module: song";
         std::copy(head.begin(), head.end(), b.begin());
         b[1080] = 0;
       },
       1, "an XM module, not a 31-sample module (signature \"\\x00.K.\")"},
      {"sample longer than the read buffer", [](ModuleBuilder& m) { m.samples[11].lengthWords = 40000; }, nullptr,
       1, "sample 12 is 80000 bytes long; the player takes samples of at most 64000 bytes"},
      {"pattern 255", [](ModuleBuilder& m) { m.orders = {0, 0, 0, 0, 0, 255}; }, nullptr, 1,
       "the order table points at pattern 255 (order position 5); the player takes patterns 0 to 254"},
      {"pattern 200 past the song's end", nullptr, [](Bytes& b) { b[952 + 3] = 200; }, 1,
       "the order table points at pattern 200 (order position 3), but the file ends inside the pattern data "
       "(needs " + std::to_string(1084 + 201 * 1024 - intact.size()) + " more bytes)"},
      {"cut inside sample 12", nullptr, [](Bytes& b) { b.resize(b.size() - 12); }, 1,
       "the file ends inside sample 12's data (needs 12 more bytes)"},
      {"cut before sample 12", nullptr, [](Bytes& b) { b.resize(b.size() - 100); }, 1,
       "the file ends before sample 12's data (needs 100 more bytes)"},
      {"cut one byte into sample 11", nullptr, [](Bytes& b) { b.resize(b.size() - 101); }, 1,
       "the file ends inside sample 11's data (needs 101 more bytes)"},
      {"last byte missing", nullptr, [](Bytes& b) { b.pop_back(); }, 1,
       "the file ends inside sample 12's data (needs 1 more byte)"},
      {"cut at the sample data", nullptr, [sampleData](Bytes& b) { b.resize(sampleData); }, 1,
       "the file ends before sample 1's data (needs " + std::to_string(intact.size() - sampleData) + " more bytes)"},
      {"patterns beyond the heap",
       [](ModuleBuilder& m) {
         // With no stored patterns and order 149, the song needs patterns 0 to 149, so 150 of
         // them. At 8 channels the reason counts 384000 bytes, that is 2560 bytes per pattern. The
         // loader does not refuse this with 1; the run ends with code 203.
         m.signature = "8CHN";
         m.channels = 8;
         m.patterns.clear();
         m.orders = {149};
       },
       nullptr, 203, "its 150 patterns of 8 channels need 384000 bytes of pattern memory; the player has 363520 bytes"},
  };
  // Each case starts from the intact twelve-sample module, applies the builder change, serialises
  // it and then damages the raw bytes. Only after that are the loader and the checker compared.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModuleBuilder m = TwelveSamples();
    if (c.build) c.build(m);
    Bytes bytes = m.Bytes();
    if (c.damage) c.damage(bytes);
    EXPECT_EQ(Load(bytes), c.loader);
    const std::string why = Explain(bytes);
    // Only the expected text is compared as a prefix. The lower-case signature case therefore
    // needs just the start of the message, and a longer list of known signatures still matches.
    EXPECT_EQ(why.substr(0, c.says.size()), c.says);
    // The reason is empty exactly when the case expects no message, which here is only the intact
    // module that the loader accepts.
    EXPECT_EQ(why.empty(), c.says.empty()) << why;
  }
}

}  // namespace

// DOS file services over the shipped files and the working files in memory,
// and the heap budget.
#include <gtest/gtest.h>

#include <fstream>

#include "pc/hardware.h"
#include "support/test_machine.h"

namespace {

// A machine with no card whose data folder is a fresh temp folder. data must be declared before t
// because t's initializer passes data to Config, so data has to be built first. The shipped file
// packed.lzw, holding "shipped", is written after the machine is built; the opens below still find
// it.
class DosTest : public ::testing::Test {
 protected:
  DosTest() : t(Config(data)) {
    std::ofstream(data.path() / "packed.lzw") << "shipped";
  }
  static pc::MachineConfig Config(const test::TempDir& dataDir) {
    pc::MachineConfig c = test::TestMachine::NoCard();
    c.dataDir = dataDir.path();
    return c;
  }
  test::TempDir data;
  test::TestMachine t;
};

// An upper-case name opens the lower-case host file, even with read-write access. Reads succeed,
// but writes and deletes give kAccessDenied and the host file remains.
TEST_F(DosTest, ShippedFilesReadButNeverChange) {
  uint16_t h = 0;
  ASSERT_EQ(hw::DosOpen("PACKED.LZW", hw::Access::ReadWrite, h), 0);
  char buf[16] = {};
  uint16_t done = 0;
  EXPECT_EQ(hw::DosRead(h, buf, sizeof buf, done), 0);
  EXPECT_EQ(std::string(buf, done), "shipped");
  EXPECT_EQ(hw::DosWrite(h, "x", 1, done), pc::Dos::kAccessDenied);
  EXPECT_EQ(hw::DosClose(h), 0);
  EXPECT_EQ(hw::DosDelete("packed.lzw"), pc::Dos::kAccessDenied);
  EXPECT_TRUE(std::filesystem::exists(data.path() / "packed.lzw"));
}

// The working files through the DOS calls, one script of steps per case.
// Each step acts on the handle of the last Open or Create.
struct Step {
  // Room acts on no handle: it sets the working files' disk budget on the case's machine. Open
  // reads number as the access, with 0 read, 1 write and 2 read-write.
  enum Op { Create, Open, Write, Read, Seek, Size, Close, Delete, Room } op;
  std::string text = {};   // name, bytes to write, or bytes expected from a read
  uint32_t number = 0;     // access, read count, seek position, size, bytes written, room
  uint16_t error = 0;      // the DOS result expected
};

// The what text, with the step number appended, labels every failed expectation.
struct ScriptCase {
  const char* what;
  std::vector<Step> steps;
};

// Worked example from the first script: six bytes are written and a seek goes to 2. A read of 3
// gives "cde", a read of 10 gives only "f" with done 1, and the next read gives 0 bytes. In the
// budget script, room 4 lets "abcdef" store only four bytes and "gh" none. Overwriting those four
// bytes from position 0 needs no new room, so it succeeds.
std::vector<ScriptCase> WorkingFileCases() {
  using S = Step;
  return {
      {"create, write, size, seek, read back, close",
       {{S::Create, "work.img"}, {S::Write, "abcdef", 6}, {S::Size, "", 6}, {S::Seek, "", 2},
        {S::Read, "cde", 3}, {S::Read, "f", 10}, {S::Read, "", 10}, {S::Close}}},
      {"reopen read-write: contents kept, writes in place",
       {{S::Create, "work.img"}, {S::Write, "abcdef", 6}, {S::Close}, {S::Open, "WORK.IMG", 2},
        {S::Seek, "", 4}, {S::Write, "XY", 2}, {S::Seek, "", 0}, {S::Read, "abcdXY", 10}, {S::Size, "", 6}}},
      {"create truncates an existing file",
       {{S::Create, "work.img"}, {S::Write, "abcdef", 6}, {S::Close}, {S::Create, "work.img"},
        {S::Size, "", 0}, {S::Read, "", 4}}},
      {"write past the end fills the gap with zeros",
       {{S::Create, "gap.bin"}, {S::Seek, "", 3}, {S::Write, "x", 1}, {S::Seek, "", 0},
        {S::Read, std::string("\0\0\0x", 4), 8}}},
      {"a write-only handle cannot read, a read-only one cannot write",
       {{S::Create, "work.img"}, {S::Close}, {S::Open, "work.img", 1}, {S::Read, "", 1, pc::Dos::kAccessDenied},
        {S::Close}, {S::Open, "work.img", 0}, {S::Write, "x", 0, pc::Dos::kAccessDenied}}},
      {"delete, then the name is gone",
       {{S::Create, "work.img"}, {S::Close}, {S::Delete, "work.img"}, {S::Delete, "work.img", 0, pc::Dos::kFileNotFound},
        {S::Open, "work.img", 0, pc::Dos::kFileNotFound}}},
      {"shipped files are read but never written or deleted",
       {{S::Open, "PACKED.LZW", 2}, {S::Read, "shipped", 16}, {S::Write, "x", 0, pc::Dos::kAccessDenied},
        {S::Close}, {S::Delete, "packed.lzw", 0, pc::Dos::kAccessDenied}}},
      {"a working file of a shipped name hides it until deleted",
       {{S::Create, "packed.lzw"}, {S::Write, "mine", 4}, {S::Close}, {S::Open, "packed.lzw", 0},
        {S::Read, "mine", 16}, {S::Close}, {S::Delete, "packed.lzw"}, {S::Open, "packed.lzw", 0},
        {S::Read, "shipped", 16}}},
      {"names that are not bare 8.3 names",
       {{S::Create, "../escape", 0, pc::Dos::kPathNotFound}, {S::Open, "/etc/passwd", 0, pc::Dos::kPathNotFound},
        {S::Delete, "a/b", 0, pc::Dos::kPathNotFound}, {S::Create, "toolongname.txt", 0, pc::Dos::kPathNotFound},
        {S::Create, "x.abcd", 0, pc::Dos::kPathNotFound}, {S::Open, "", 0, pc::Dos::kPathNotFound},
        {S::Delete, ".", 0, pc::Dos::kPathNotFound}}},
      {"the budget reached mid-write: the write comes up short",
       {{S::Room, "", 4}, {S::Create, "full.bin"}, {S::Write, "abcdef", 4}, {S::Size, "", 4},
        {S::Write, "gh", 0}, {S::Seek, "", 0}, {S::Write, "ABCD", 4}, {S::Seek, "", 0}, {S::Read, "ABCD", 8}}},
      {"deleting gives the room back",
       {{S::Room, "", 4}, {S::Create, "a.bin"}, {S::Write, "abcd", 4}, {S::Close}, {S::Delete, "a.bin"},
        {S::Create, "b.bin"}, {S::Write, "efgh", 4}}},
  };
}

// Each script gets its own TestMachine on the same data folder, so working files never carry from
// one case to the next. h carries the handle of the last Create or Open from step to step.
TEST_F(DosTest, WorkingFilesLiveInMemory) {
  for (const ScriptCase& c : WorkingFileCases()) {
    test::TestMachine m(Config(data));
    uint16_t h = 0;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      const std::string at = std::string(c.what) + ", step " + std::to_string(i + 1);
      uint16_t done = 0;
      uint32_t value = 0;
      // The buffer has exactly number bytes, so the read count passed to DosRead never exceeds it.
      // Only the first done bytes are compared.
      std::string got(s.number, '\0');
      switch (s.op) {
        case Step::Create: EXPECT_EQ(hw::DosCreate(s.text, h), s.error) << at; break;
        case Step::Open:
          EXPECT_EQ(hw::DosOpen(s.text, static_cast<hw::Access>(s.number), h), s.error) << at;
          break;
        case Step::Write:
          EXPECT_EQ(hw::DosWrite(h, s.text.data(), static_cast<uint16_t>(s.text.size()), done), s.error) << at;
          EXPECT_EQ(done, s.number) << at;
          break;
        case Step::Read:
          EXPECT_EQ(hw::DosRead(h, got.data(), static_cast<uint16_t>(s.number), done), s.error) << at;
          EXPECT_EQ(got.substr(0, done), s.text) << at;
          break;
        case Step::Seek: EXPECT_EQ(hw::DosSeek(h, s.number), s.error) << at; break;
        case Step::Size:
          EXPECT_EQ(hw::DosFileSize(h, value), s.error) << at;
          EXPECT_EQ(value, s.number) << at;
          break;
        case Step::Close: EXPECT_EQ(hw::DosClose(h), s.error) << at; break;
        case Step::Delete: EXPECT_EQ(hw::DosDelete(s.text), s.error) << at; break;
        case Step::Room: m.machine->dos().SetDiskSpace(s.number); break;
      }
    }
  }
  // Nothing of it ever reached the host's disk.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data.path()), {}), 1);
}

// With KeepDeleted on, Snapshot still lists a removed file with its last bytes (a.bin: 1, 2, 3).
// Creating the name again replaces the kept copy with the new empty file. used() is 0 because
// a.bin is removed and b.bin is now empty.
TEST(WorkFiles, KeepingRemembersDeletedFilesUnlessCreatedAgain) {
  pc::WorkFiles files;
  files.KeepDeleted(true);
  const uint8_t bytes[] = {1, 2, 3};
  files.WriteAt(files.Create("a.bin"), 0, bytes, 3);
  files.WriteAt(files.Create("b.bin"), 0, bytes, 2);
  files.Remove("a.bin");
  files.Remove("b.bin");
  files.Create("b.bin");
  const auto all = files.Snapshot();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all.at("a.bin"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(all.at("b.bin").empty());
  EXPECT_EQ(files.used(), 0u);
}

// An unknown name gives kFileNotFound. Handles 42 and 7 were never opened, so they give
// kInvalidHandle for both close and read.
TEST_F(DosTest, ErrorsAsDosGivesThem) {
  uint16_t h = 0;
  uint16_t done = 0;
  EXPECT_EQ(hw::DosOpen("missing.qim", hw::Access::Read, h), pc::Dos::kFileNotFound);
  EXPECT_EQ(hw::DosClose(42), pc::Dos::kInvalidHandle);
  EXPECT_EQ(hw::DosRead(7, &h, 1, done), pc::Dos::kInvalidHandle);
}

// kMaxHandles opens of the same file all succeed without any close, and the next open gives
// kTooManyOpenFiles.
TEST_F(DosTest, HandlesRunOut) {
  uint16_t h = 0;
  for (int i = 0; i < pc::Dos::kMaxHandles; ++i) ASSERT_EQ(hw::DosOpen("packed.lzw", hw::Access::Read, h), 0);
  EXPECT_EQ(hw::DosOpen("packed.lzw", hw::Access::Read, h), pc::Dos::kTooManyOpenFiles);
}

// A single block of 65536 bytes is refused: Allocate returns null and sets error to 203, where
// GetMem ends the program instead. GetMem's block reads 0 at its first byte, and freeing it with a
// size other than the one allocated returns 204.
TEST(Heap, BudgetBlockLimitAndSizes) {
  test::TestMachine t;
  pc::Heap& heap = t.machine->heap();
  uint16_t error = 0;
  EXPECT_EQ(heap.Allocate(65536, false, error), nullptr);
  EXPECT_EQ(error, 203);
  uint8_t* a = hw::GetMem(64000);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(heap.used(), 64000u);
  EXPECT_EQ(heap.Free(a, 100), 204);  // a wrong size is an invalid pointer operation
  hw::FreeMem(a, 64000);
  EXPECT_EQ(heap.used(), 0u);
}

// With a heap of 100000 bytes, the first 64000-byte block fits but a second would need 128000.
// GetMem then throws ProgramExit with code 203. The console's last line is "Runtime error 203 at "
// followed by a segment:offset as long as SSSS:OOOO, and ends with a period.
TEST(Heap, RunningOutEndsTheProgramWithError203) {
  pc::MachineConfig c = test::TestMachine::NoCard();
  c.heapBytes = 100000;
  test::TestMachine t(c);
  hw::GetMem(64000);
  try {
    hw::GetMem(64000);
    FAIL() << "no run-time error";
  } catch (const pc::ProgramExit& exit) {
    EXPECT_EQ(exit.code, 203);
  }
  const std::string& line = t.machine->ConsoleLines().back();
  EXPECT_EQ(line.rfind("Runtime error 203 at ", 0), 0u) << line;
  EXPECT_EQ(line.back(), '.');
  EXPECT_EQ(line.size(), std::string("Runtime error 203 at SSSS:OOOO.").size());
}

}  // namespace

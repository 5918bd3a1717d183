// DOS file services over the data and run folders, and the heap budget.
#include <gtest/gtest.h>

#include <fstream>

#include "pc/hardware.h"
#include "support/test_machine.h"

namespace {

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

TEST_F(DosTest, WorkingFilesLiveInTheRunFolder) {
  uint16_t h = 0;
  uint16_t done = 0;
  ASSERT_EQ(hw::DosCreate("work.img", h), 0);
  EXPECT_EQ(hw::DosWrite(h, "abcdef", 6, done), 0);
  uint32_t size = 0;
  EXPECT_EQ(hw::DosFileSize(h, size), 0);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(hw::DosSeek(h, 2), 0);
  char c = 0;
  EXPECT_EQ(hw::DosRead(h, &c, 1, done), 0);
  EXPECT_EQ(c, 'c');
  EXPECT_EQ(hw::DosClose(h), 0);
  EXPECT_TRUE(std::filesystem::exists(t.runDir.path() / "work.img"));
  EXPECT_EQ(hw::DosDelete("work.img"), 0);
  EXPECT_EQ(hw::DosDelete("work.img"), pc::Dos::kFileNotFound);
}

TEST_F(DosTest, ErrorsAsDosGivesThem) {
  uint16_t h = 0;
  uint16_t done = 0;
  EXPECT_EQ(hw::DosOpen("missing.qim", hw::Access::Read, h), pc::Dos::kFileNotFound);
  EXPECT_EQ(hw::DosClose(42), pc::Dos::kInvalidHandle);
  EXPECT_EQ(hw::DosRead(7, &h, 1, done), pc::Dos::kInvalidHandle);
  for (const char* bad : {"../escape", "/etc/passwd", "a/b", "toolongname.txt", "x.abcd", "", "."}) {
    EXPECT_EQ(hw::DosOpen(bad, hw::Access::Read, h), pc::Dos::kPathNotFound) << bad;
    EXPECT_EQ(hw::DosCreate(bad, h), pc::Dos::kPathNotFound) << bad;
  }
}

TEST_F(DosTest, HandlesRunOut) {
  uint16_t h = 0;
  for (int i = 0; i < pc::Dos::kMaxHandles; ++i) ASSERT_EQ(hw::DosOpen("packed.lzw", hw::Access::Read, h), 0);
  EXPECT_EQ(hw::DosOpen("packed.lzw", hw::Access::Read, h), pc::Dos::kTooManyOpenFiles);
}

TEST_F(DosTest, FullDiskWritesFewerBytes) {
  uint16_t h = 0, done = 0;
  ASSERT_EQ(hw::DosCreate("full.bin", h), 0);
  t.machine->dos().SetDiskSpace(4);
  EXPECT_EQ(hw::DosWrite(h, "abcdef", 6, done), 0);
  EXPECT_EQ(done, 4);
  hw::DosClose(h);
}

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

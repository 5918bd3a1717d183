// The run directory goes on every way out, also when something calls exit().
#include "host/run_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "host/temp_dir.h"

namespace {

TEST(RunDirectory, RemovedWithItsFilesWhenItsOwnerGoes) {
  host_test::TempDir base;
  std::filesystem::path made;
  {
    host::RunDirectory dir(base.path());
    made = dir.path();
    std::ofstream(made / "vexor.mod") << "data";
    EXPECT_TRUE(std::filesystem::exists(made / "vexor.mod"));
  }
  EXPECT_FALSE(std::filesystem::exists(made));
}

TEST(RunDirectory, RemovedWhenALibraryEndsTheProcessWithExit) {
  host_test::TempDir base;
  // The exit happens in a forked child so that std::exit cannot end the test process. The parent
  // checks only the exit status and that base is left empty.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    host::RunDirectory dir(base.path());
    std::ofstream(dir.path() / "work.img") << "x";
    std::exit(1);  // as Xlib does when the display goes away: nothing unwinds
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(std::filesystem::is_empty(base.path()));
}

TEST(RunDirectory, UnwritableBaseIsAClearError) {
  try {
    // No directory can be made under /proc, so the constructor must throw a runtime_error whose
    // message names the path.
    host::RunDirectory dir("/proc/no-such-place");
    FAIL() << "made a run directory where none can be";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("/proc/no-such-place"), std::string::npos);
  }
}

}  // namespace

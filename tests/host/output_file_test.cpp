// Output files are all or nothing: seen under their name only once complete,
// an earlier file of that name untouched until then, nothing left by a file
// dropped. Both ways of making them are checked: unnamed files, and the
// hidden names used where a file system has none.
#include "host/outputs/output_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>

#include "host/run/signals.h"
#include "host/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using host::OutputFile;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// Every test runs once with unnamed files and once with hidden names.
class OutputFileTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { OutputFile::UseUnnamedFiles(GetParam()); }
  void TearDown() override { OutputFile::UseUnnamedFiles(true); }
  bool unnamed() const { return GetParam(); }
  // What may be in the folder while a file is open: nothing with unnamed
  // files, one hidden stand-in otherwise.
  void ExpectOnlyStandIns(const fs::path& dir, const std::set<std::string>& others) const {
    std::set<std::string> names = Names(dir);
    size_t standIns = 0;
    for (auto it = names.begin(); it != names.end();) {
      if (others.count(*it)) {
        it = names.erase(it);
        continue;
      }
      EXPECT_EQ(it->front(), '.') << *it;
      EXPECT_NE(it->find(".vexor-"), std::string::npos) << *it;
      ++standIns;
      ++it;
    }
    EXPECT_EQ(standIns, unnamed() ? 0u : 1u);
  }
};

TEST_P(OutputFileTest, TakesItsNameOnlyWhenCommitted) {
  host_test::TempDir dir;
  struct Case {
    const char* what;
    const char* earlier;  // nullptr: no file of that name before
    bool commit;
  };
  const Case cases[] = {
      {"new file, committed", nullptr, true},
      {"new file, dropped", nullptr, false},
      {"over an earlier file, committed", "earlier\n", true},
      {"over an earlier file, dropped", "earlier\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = dir / "out.txt";
    fs::remove(path);
    if (c.earlier) std::ofstream(path) << c.earlier;
    const std::set<std::string> before = Names(dir.path());
    {
      OutputFile file = OutputFile::Open(path, 4);  // a small buffer: writes reach the file early
      file.Write("hello, ");
      file.Write("world");
      file.WriteAt(0, "H", 1);
      EXPECT_TRUE(file.Flush());
      // Written but not named: the folder looks as before.
      ExpectOnlyStandIns(dir.path(), before);
      if (c.earlier) {
        EXPECT_EQ(ReadFile(path), c.earlier);
      }
      if (c.commit) file.Commit();
    }  // a file not committed is dropped here
    if (c.commit) {
      EXPECT_EQ(ReadFile(path), "Hello, world");
      EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.txt"});
    } else {
      EXPECT_EQ(Names(dir.path()), before);
      if (c.earlier) {
        EXPECT_EQ(ReadFile(path), c.earlier);
      }
    }
  }
}

// A link to a file: the file it names gets the new contents, the link stays.
TEST_P(OutputFileTest, ALinkKeepsPointingAtTheNewFile) {
  host_test::TempDir dir;
  std::ofstream(dir / "real.txt") << "old";
  fs::create_symlink("real.txt", dir / "link.txt");
  OutputFile file = OutputFile::Open(dir / "link.txt");
  file.Write("new");
  file.Commit();
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(ReadFile(dir / "real.txt"), "new");
}

// Opening is where a place is refused, naming the path and why.
TEST_P(OutputFileTest, RefusesWhatCouldNeverBeWritten) {
  host_test::TempDir dir;
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "plain") << "x";
  const std::pair<fs::path, const char*> cases[] = {
      {dir / "missing" / "a.wav", "there is no folder"},
      {dir / "plain" / "a.wav", "not a folder"},
      {dir / "folder", "it is a folder"},
      {"/proc/version-new", ""},  // no new files in /proc
  };
  for (const auto& [path, why] : cases) {
    try {
      OutputFile::Open(path);
      ADD_FAILURE() << path << ": no refusal";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(path.string()), std::string::npos) << message;
      EXPECT_NE(message.find(why), std::string::npos) << message;
    }
  }
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"folder", "plain"}));
}

// CommitNew never replaces: the F12 screenshot's next free name.
TEST_P(OutputFileTest, CommitNewLeavesAnExistingNameAlone) {
  host_test::TempDir dir;
  std::ofstream(dir / "shot.png") << "mine";
  OutputFile file = OutputFile::OpenNew(dir / "shot.png");
  file.Write("new");
  EXPECT_FALSE(file.CommitNew(dir / "shot.png"));
  EXPECT_TRUE(file.CommitNew(dir / "shot-1.png"));
  EXPECT_EQ(ReadFile(dir / "shot.png"), "mine");
  EXPECT_EQ(ReadFile(dir / "shot-1.png"), "new");
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"shot.png", "shot-1.png"}));
}

// A second signal ends the process at once; the hidden stand-ins go with
// it (unnamed files need no help).
TEST_P(OutputFileTest, ProcessEndedBySignalsLeavesNothing) {
  host_test::TempDir dir;
  std::ofstream(dir / "a.wav") << "earlier";
  EXPECT_EXIT(
      {
        host::SignalGuard guard;
        OutputFile file = OutputFile::Open(dir / "a.wav");
        OutputFile other = OutputFile::Open(dir / "b.wav");
        file.Write("partial");
        file.Flush();
        raise(SIGTERM);
        raise(SIGTERM);
        std::exit(0);
      },
      testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"a.wav"});
  EXPECT_EQ(ReadFile(dir / "a.wav"), "earlier");
}

INSTANTIATE_TEST_SUITE_P(Both, OutputFileTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                           return param.param ? "Unnamed" : "HiddenName";
                         });

// A pipe or a device is written as it goes: nothing can stand in for it.
TEST(OutputFile, PipesAndDevicesAreWrittenDirectly) {
  OutputFile null = OutputFile::Open("/dev/null");
  EXPECT_TRUE(null.direct());
  EXPECT_FALSE(null.seekable());
  null.Write("gone");
  null.Commit();

  host_test::TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  const int reader = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  OutputFile fifo = OutputFile::Open(dir / "fifo");
  EXPECT_TRUE(fifo.direct());
  fifo.Write("through");
  fifo.Commit();
  char buffer[16] = {};
  EXPECT_EQ(read(reader, buffer, sizeof buffer), 7);
  EXPECT_STREQ(buffer, "through");
  close(reader);
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
}

// A write error is kept and reported when the file is completed; the file
// then takes no name.
TEST(OutputFile, AWriteErrorIsReportedAndNothingIsNamed) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);  // no reader: the write fails (SIGPIPE ignored here)
  const auto previous = signal(SIGPIPE, SIG_IGN);
  OutputFile file = OutputFile::Open("/dev/fd/" + std::to_string(ends[1]));
  close(ends[1]);
  file.Write("x");
  EXPECT_FALSE(file.Flush());
  EXPECT_NE(file.error().find("Broken pipe"), std::string::npos) << file.error();
  EXPECT_THROW(file.Commit(), std::runtime_error);
  signal(SIGPIPE, previous);
}

TEST(OutputFolders, CheckedWithoutBeingMade) {
  host_test::TempDir dir;
  fs::create_directories(dir / "there");
  std::ofstream(dir / "plain") << "x";
  const struct {
    fs::path dir;
    bool ok;
    bool made;  // by MakeLastFolder
  } cases[] = {
      {dir / "there", true, false},
      {dir / "new", true, true},
      {dir / "new-with-slash/", true, true},
      {dir / "missing" / "new", false, false},
      {dir / "plain", false, false},
      {dir / "plain" / "new", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir.string());
    if (!c.ok) {
      EXPECT_THROW(host::CheckFolderWritable(c.dir), std::runtime_error);
      EXPECT_THROW(host::MakeLastFolder(c.dir), std::runtime_error);
      continue;
    }
    const bool existed = fs::exists(c.dir);
    host::CheckFolderWritable(c.dir);
    EXPECT_EQ(fs::exists(c.dir), existed) << "checking made it";
    EXPECT_EQ(host::MakeLastFolder(c.dir), c.made);
    EXPECT_TRUE(fs::is_directory(c.dir));
  }
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"there", "new", "new-with-slash", "plain"}));
}

}  // namespace

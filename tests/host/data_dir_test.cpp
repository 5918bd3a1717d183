#include "host/data_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "host/temp_dir.h"

namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

TEST(DataDir, ChoosesGivenThenExecutableThenInstalledFolder) {
  host_test::TempDir root;
  const fs::path exe = root / "bin", installed = root / "share", given = root / "given";
  for (const auto& d : {exe, installed, given}) fs::create_directories(d);

  // Nothing anywhere: the executable's folder (the warning then names it).
  EXPECT_EQ(host::ChooseDataDir(std::nullopt, exe, installed).dir, exe);
  Touch(installed / "vexor3.lzw");
  EXPECT_EQ(host::ChooseDataDir(std::nullopt, exe, installed).dir, installed);
  Touch(exe / "vexor.lzw");
  EXPECT_EQ(host::ChooseDataDir(std::nullopt, exe, installed).dir, exe);
  // A given folder wins even when it is empty.
  const auto chosen = host::ChooseDataDir(given, exe, installed);
  EXPECT_EQ(chosen.dir, given);
  EXPECT_TRUE(chosen.error.empty());
}

TEST(DataDir, UnreadableGivenFolderIsAnError) {
  host_test::TempDir root;
  const auto missing = host::ChooseDataDir(root / "nope", root.path(), root.path());
  EXPECT_NE(missing.error.find((root / "nope").string()), std::string::npos) << missing.error;
  Touch(root / "file");
  EXPECT_FALSE(host::ChooseDataDir(root / "file", root.path(), root.path()).error.empty());
}

TEST(DataDir, ListsExactlyTheMissingFiles) {
  host_test::TempDir dir;
  Touch(dir / "vexor.lzw");
  Touch(dir / "vexor4.lzw");
  fs::create_directories(dir / "vexor5.lzw");  // a folder is no file
  const auto missing = host::MissingPackedFiles(dir.path());
  EXPECT_EQ(missing, (std::vector<std::string>{"vexor1.lzw", "vexor2.lzw", "vexor3.lzw",
                                               "vexor5.lzw", "vexor6.lzw"}));
  const std::string line = host::MissingFilesWarning(dir.path(), missing);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_NE(line.find("vexor1.lzw, vexor2.lzw"), std::string::npos) << line;
  EXPECT_NE(line.find(dir.path().string()), std::string::npos) << line;
  EXPECT_EQ(host::MissingFilesWarning(dir.path(), {}), "");
  EXPECT_NE(host::MissingFilesWarning(dir.path(), {"vexor6.lzw"}).find("vexor6.lzw is missing"),
            std::string::npos);
}

}  // namespace

/*
 * Tests how the program finds the folder of packed .lzw data files and how it reports the files
 * that are missing. DefaultDataDirs lists the candidate folders in order: the executable's folder,
 * that folder joined with a relative path, and the installed folder. ChooseDataDir picks a folder
 * from an optional given one and those candidates, and returns the folder together with an error
 * text. MissingPackedFiles and MissingFilesWarning turn a folder into the names it lacks and a
 * one-line warning.
 */
#include "host/run/data_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "host/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Creates or overwrites a one-byte file; only the fact that it exists matters.
void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

TEST(DataDir, ChoosesGivenThenExecutableThenInstalledFolder) {
  host_test::TempDir root;
  // An installation put under root/opt: bin/vexor, share/vexor/*.lzw.
  const fs::path exe = root / "opt/bin", relocated = root / "opt/share/vexor";
  const fs::path installed = root / "usr/share/vexor", given = root / "given";
  for (const auto& d : {exe, relocated, installed, given}) fs::create_directories(d);
  // opt/bin joined with ../share/vexor comes out as opt/share/vexor, so the relative part is
  // resolved rather than appended as it is.
  const auto defaults = host::DefaultDataDirs(exe, "../share/vexor", installed);
  ASSERT_EQ(defaults, (std::vector<fs::path>{exe, relocated, installed}));

  // Nothing anywhere: the executable's folder (the warning then names it).
  EXPECT_EQ(host::ChooseDataDir(std::nullopt, defaults).dir, exe);
  // The first candidate in order that holds a packed file wins: first the installed folder alone,
  // then relocated ahead of it, then the executable's folder ahead of both.
  Touch(installed / "vexor3.lzw");
  EXPECT_EQ(host::ChooseDataDir(std::nullopt, defaults).dir, installed);
  Touch(relocated / "vexor3.lzw");
  EXPECT_EQ(host::ChooseDataDir(std::nullopt, defaults).dir, relocated);
  Touch(exe / "vexor.lzw");
  EXPECT_EQ(host::ChooseDataDir(std::nullopt, defaults).dir, exe);
  // A given folder wins even when it is empty.
  const auto chosen = host::ChooseDataDir(given, defaults);
  EXPECT_EQ(chosen.dir, given);
  EXPECT_TRUE(chosen.error.empty());
  // Without a known executable only the installed folder is left.
  EXPECT_EQ(host::DefaultDataDirs({}, "../share/vexor", installed), std::vector<fs::path>{installed});
}

TEST(DataDir, UnreadableGivenFolderIsAnError) {
  host_test::TempDir root;
  const std::vector<fs::path> defaults{root.path()};
  // A given folder that does not exist gives an error naming its path, and a regular file given in
  // its place also gives an error.
  const auto missing = host::ChooseDataDir(root / "nope", defaults);
  EXPECT_NE(missing.error.find((root / "nope").string()), std::string::npos) << missing.error;
  Touch(root / "file");
  EXPECT_FALSE(host::ChooseDataDir(root / "file", defaults).error.empty());
}

TEST(DataDir, ListsExactlyTheMissingFiles) {
  host_test::TempDir dir;
  Touch(dir / "vexor.lzw");
  Touch(dir / "vexor4.lzw");
  fs::create_directories(dir / "vexor5.lzw");  // a folder is no file
  // vexor.lzw and vexor4.lzw exist, so these five names are reported in name order; the folder
  // named vexor5.lzw still counts as missing.
  const auto missing = host::MissingPackedFiles(dir.path());
  EXPECT_EQ(missing, (std::vector<std::string>{"vexor1.lzw", "vexor2.lzw", "vexor3.lzw",
                                               "vexor5.lzw", "vexor6.lzw"}));
  const std::string line = host::MissingFilesWarning(dir.path(), missing);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_NE(line.find("vexor1.lzw, vexor2.lzw"), std::string::npos) << line;
  EXPECT_NE(line.find(dir.path().string()), std::string::npos) << line;
  // With no missing names the warning is empty, and a single name is worded in the singular.
  EXPECT_EQ(host::MissingFilesWarning(dir.path(), {}), "");
  EXPECT_NE(host::MissingFilesWarning(dir.path(), {"vexor6.lzw"}).find("vexor6.lzw is missing"),
            std::string::npos);
}

}  // namespace

// Shared helpers of the data tests: a machine with a folder of packed files
// beside its working files, and access to both from the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/test_machine.h"

namespace datatest {

using Bytes = std::vector<uint8_t>;

inline void WriteHostFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline std::optional<Bytes> ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DataTest : public ::testing::Test {
 protected:
  DataTest() : t(Config(dataDir)) {}

  static pc::MachineConfig Config(const test::TempDir& data) {
    pc::MachineConfig c = test::TestMachine::NoCard();
    c.dataDir = data.path();
    return c;
  }
  std::filesystem::path Packed(const std::string& name) const { return dataDir.path() / name; }
  std::optional<Bytes> Work(const std::string& name) const { return t.Work(name); }
  // Runs code that may end the program; returns the exit code or -1.
  template <typename F>
  int ExitCodeOf(F&& f) {
    try {
      f();
    } catch (const pc::ProgramExit& exit) {
      return exit.code;
    }
    return -1;
  }

  test::TempDir dataDir;
  test::TestMachine t;
};

}  // namespace datatest

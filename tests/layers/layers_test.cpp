// The layers of the source tree: every #include "folder/..." in src/ goes to
// a folder its own folder may use, so that nothing low reaches up. The
// table is the picture of docs/architecture.md in code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Each folder of src/ (the host's by its own folders) and what it may include.
const std::map<std::string, std::set<std::string>>& Allowed() {
  static const std::map<std::string, std::set<std::string>> allowed = [] {
    std::map<std::string, std::set<std::string>> a;
    a["pc"] = {};
    a["runtime"] = {"pc"};
    a["vga"] = {"runtime", "pc"};
    for (const char* subsystem : {"data", "render3d", "music"}) a[subsystem] = {"vga", "runtime", "pc"};
    a["scenes"] = {"data", "render3d", "music", "vga", "runtime", "pc"};
    a["show"] = {"scenes", "data", "render3d", "music", "vga", "runtime", "pc"};
    // The host reaches the show through the programs it runs, the player's
    // row observer and the module file's layout; everything else through pc.
    a["host/picture"] = {"pc"};
    a["host/run"] = {"host/picture", "show", "music", "pc"};
    a["host/mod"] = {"host/run", "host/picture", "music", "pc"};
    // The inspector reads the song's notes as the player view does.
    a["host/inspect"] = {"host/mod", "host/run", "host/picture", "music", "pc"};
    a["host/outputs"] = {"host/inspect", "host/run", "host/picture", "music", "pc"};
    a["host/headless"] = {"host/run", "host/picture", "pc"};
    a["host/sdl"] = {"host/inspect", "host/outputs", "host/run", "host/picture", "pc"};
    a["host/web"] = {"host/inspect", "host/mod", "host/run", "host/picture", "pc"};
    a["host"] = {"host/headless", "host/sdl", "host/inspect", "host/mod", "host/outputs", "host/run", "host/picture",
                 "pc"};
    return a;
  }();
  return allowed;
}

// The layer a path under src/ (or an include's text) belongs to: its first
// folder, or for the host its first two.
std::string LayerOf(const std::string& path) {
  const size_t first = path.find('/');
  if (first == std::string::npos) return {};
  const std::string top = path.substr(0, first);
  if (top != "host") return top;
  const size_t second = path.find('/', first + 1);
  return second == std::string::npos ? "host" : path.substr(0, second);
}

struct Violation {
  std::string file, include;
};

std::vector<Violation> Violations(const fs::path& src) {
  std::vector<Violation> found;
  const std::regex include(R"re(^\s*#\s*include\s+"([^"]+)")re");
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    const std::string file = fs::relative(entry.path(), src).generic_string();
    const std::string from = LayerOf(file);
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string to = LayerOf(m[1].str());
      if (to.empty() || to == from) continue;
      const auto rule = Allowed().find(from);
      if (rule == Allowed().end() || !rule->second.count(to)) found.push_back({file, m[1].str()});
    }
  }
  return found;
}

TEST(Layers, EveryIncludeGoesToALayerItsFolderMayUse) {
  const fs::path src = fs::path(VEXOR_SOURCE_DIR) / "src";
  const std::vector<Violation> found = Violations(src);
  for (const Violation& v : found) ADD_FAILURE() << v.file << " includes " << v.include;
  // Every folder of src/ has a rule, so that a new one is placed on purpose.
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_directory()) continue;
    const std::string dir = fs::relative(entry.path(), src).generic_string() + "/";
    EXPECT_TRUE(Allowed().count(LayerOf(dir))) << dir << " has no place in the layers";
  }
}

// The check itself, on a small tree: an include down, one within a layer,
// one sideways between the host's folders and one up.
TEST(Layers, TheCheckFindsIncludesThatGoUpOrSideways) {
  test::TempDir dir;
  auto write = [&](const std::string& file, const std::string& text) {
    fs::create_directories((dir / file).parent_path());
    std::ofstream(dir / file) << text;
  };
  write("scenes/vector/a.cpp", "#include \"vga/vga.h\"\n#include \"scenes/shared.h\"\n");
  write("host/run/b.cpp", "#include <vector>\n  #include \"host/outputs/wav_writer.h\"\n");
  write("pc/c.h", "#include \"show/main_program.h\" // up\n");
  const std::vector<Violation> found = Violations(dir.path());
  ASSERT_EQ(found.size(), 2u);
  std::set<std::string> files;
  for (const Violation& v : found) files.insert(v.file + " -> " + v.include);
  EXPECT_TRUE(files.count("host/run/b.cpp -> host/outputs/wav_writer.h"));
  EXPECT_TRUE(files.count("pc/c.h -> show/main_program.h"));
}

}  // namespace

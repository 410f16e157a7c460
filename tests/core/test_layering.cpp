// The layers: core/ and platform/ know no feature. No source of theirs
// includes a header of a feature folder (contacts/, letters/, comms/,
// charts/, schedule/); what a piece below needs of a feature comes through a
// piece below the features (a record both read, a routine the program hands
// in). The check reads the sources.
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kFeatures[] = {"contacts", "letters", "comms", "charts", "schedule"};

// The text with its block comments blanked (line ends kept).
std::string withoutBlockComments(const std::string& text) {
  std::string out = text;
  for (size_t at = out.find("/*"); at != std::string::npos; at = out.find("/*", at)) {
    const size_t end = out.find("*/", at + 2);
    const size_t stop = end == std::string::npos ? out.size() : end + 2;
    for (size_t i = at; i < stop; ++i)
      if (out[i] != '\n') out[i] = ' ';
    at = stop;
  }
  return out;
}

// The feature folder whose header the line includes, else empty: the
// included path with its leading "./" and "../" steps dropped, by its first
// folder.
std::string featureIncluded(const std::string& line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return {};
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return {};
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) return {};
  const char close = line[i] == '"' ? '"' : '>';
  const size_t end = line.find(close, i + 1);
  if (end == std::string::npos) return {};
  std::string path = line.substr(i + 1, end - i - 1);
  for (;;) {
    if (path.compare(0, 2, "./") == 0) {
      path.erase(0, 2);
    } else if (path.compare(0, 3, "../") == 0) {
      path.erase(0, 3);
    } else {
      break;
    }
  }
  const std::string first = path.substr(0, path.find('/'));
  for (const char* f : kFeatures)
    if (path.find('/') != std::string::npos && first == f) return first;
  return {};
}

// Each include of a feature's header in the sources below `folder`: "FILE:LINE: LINE".
std::vector<std::string> featureIncludesBelow(const fs::path& root, const std::string& folder) {
  std::vector<std::string> found;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / folder)) {
    if (!e.is_regular_file()) continue;
    const std::string ext = e.path().extension().string();
    if (ext != ".h" && ext != ".hpp" && ext != ".cpp" && ext != ".cc" && ext != ".c") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::istringstream lines(withoutBlockComments(text.str()));
    std::string line;
    for (int n = 1; std::getline(lines, line); ++n)
      if (!featureIncluded(line).empty())
        found.push_back(fs::relative(e.path(), root).string() + ":" + std::to_string(n) + ": " + line);
  }
  return found;
}

}  // namespace

TEST(Layering, FindsAFeaturesHeaderHoweverItIsIncluded) {
  const struct {
    const char* line;
    const char* feature;
  } cases[] = {
      {"#include \"letters/OutsideEdit.h\"", "letters"},
      {"#  include <comms/Email.h>", "comms"},
      {"  #include \"../../schedule/Remind.h\"", "schedule"},
      {"#include \"./contacts/Main.h\"   // the hub", "contacts"},
      {"#include <charts/Meter.h>", "charts"},
      {"#include \"core/HandedOver.h\"", ""},
      {"#include \"platform/sys/OpenFolder.h\"", ""},
      {"#include <QString>", ""},
      {"#include \"letters.h\"", ""},
      {"// #include \"letters/OutsideEdit.h\"", ""},
      {"const char* s = \"#include \\\"letters/X.h\\\"\";", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(featureIncluded(c.line), c.feature) << c.line;
  // One inside a block comment is no include.
  std::istringstream lines(withoutBlockComments("/*\n#include \"letters/X.h\"\n*/\n#include \"comms/Y.h\"\n"));
  std::vector<std::string> found;
  for (std::string line; std::getline(lines, line);)
    if (const std::string f = featureIncluded(line); !f.empty()) found.push_back(f);
  EXPECT_EQ(found, std::vector<std::string>{"comms"});
}

TEST(Layering, CoreAndPlatformIncludeNoFeaturesHeader) {
  const fs::path root = testenv::sourceDir().toStdString();
  ASSERT_TRUE(fs::is_directory(root / "core") && fs::is_directory(root / "platform"))
      << "OMBREX_SOURCE_DIR is not the source tree: " << root;
  std::vector<std::string> found;
  for (const char* folder : {"core", "platform"})
    for (const std::string& f : featureIncludesBelow(root, folder)) found.push_back(f);
  std::string list;
  for (const std::string& f : found) list += "\n  " + f;
  EXPECT_TRUE(found.empty()) << "core/ and platform/ include headers of features:" << list;
}

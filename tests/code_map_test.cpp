// The developer's code map (doc/design.md) names every file under src/, and
// nothing that is gone.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/program_run.h"

namespace stellmark {
namespace {

TEST(CodeMap, NamesEveryFileUnderSrcAndNoOther) {
  namespace fs = std::filesystem;
  const fs::path root(STELLMARK_SOURCE_DIR);
  const std::string map = support::read_file((root / "doc" / "design.md").string());
  std::vector<std::string> unnamed;
  for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
    if (!entry.is_regular_file()) continue;
    const std::string path = fs::relative(entry.path(), root).generic_string();
    if (map.find("`" + path + "`") == std::string::npos) unnamed.push_back(path);
  }
  std::sort(unnamed.begin(), unnamed.end());
  EXPECT_EQ(unnamed, std::vector<std::string>{});
  std::vector<std::string> gone;
  for (size_t at = map.find("`src/"); at != std::string::npos; at = map.find("`src/", at + 1)) {
    const std::string path = map.substr(at + 1, map.find('`', at + 1) - at - 1);
    if (path.find_first_of("{*") == std::string::npos && !path.empty() && path.back() != '/' &&
        !fs::exists(root / path))
      gone.push_back(path);
  }
  EXPECT_EQ(gone, std::vector<std::string>{});
}

}  // namespace
}  // namespace stellmark

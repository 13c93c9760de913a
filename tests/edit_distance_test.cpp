#include "edit_distance.h"

#include <string>

#include <gtest/gtest.h>

namespace stellmark {
namespace {

TEST(EditDistance, CountsEditsAndSwapsUpToTheLimit) {
  const struct {
    const char* a;
    const char* b;
    size_t limit;
    size_t distance;
  } cases[] = {
      {"callsing", "callsign", 5, 1},  // a swap of neighbours
      {"upload_to_aprsis", "upload_to_aprs_is", 5, 1},
      {"", "abc", 5, 3},
      {"server", "server", 5, 0},
      {"sever", "server", 5, 1},
      {"kitten", "sitting", 5, 3},
      {"kitten", "sitting", 2, 3},  // past the limit: limit + 1
      {"a", "abcdefgh", 3, 4},      // lengths too far apart
  };
  for (const auto& c : cases)
    EXPECT_EQ(edit_distance(c.a, c.b, c.limit), c.distance) << c.a << " / " << c.b;
}

TEST(EditDistance, AVeryLongTextIsNotCompared) {
  // A hostile settings file's 4 MB key: answered without a table of its size.
  const std::string huge(4 << 20, 'x');
  EXPECT_EQ(edit_distance(huge, "callsign", 5), 6u);
  EXPECT_EQ(edit_distance("callsign", huge, 5), 6u);
}

}  // namespace
}  // namespace stellmark

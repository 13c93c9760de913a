// Linked into the unit tests: every test starts with the messages a run
// without a language setting gives.
#include <gtest/gtest.h>

#include "messages.h"

namespace {

class ChineseMessages : public ::testing::Environment {
 public:
  void SetUp() override { stellmark::set_language(stellmark::Language::kChinese); }
};

::testing::Environment* const kChineseMessages =
    ::testing::AddGlobalTestEnvironment(new ChineseMessages);

}  // namespace

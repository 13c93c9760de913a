/*
 * Checks the helpers that turn coordinates into APRS text, read whole files, append to a log and
 * print debug lines. The coordinate tests compare literal fields, then set the encoder against a
 * slower reference over a fixed sequence of samples. The logger tests share a fixture that makes a
 * temporary directory the working directory, so relative log paths land there. Console output is
 * checked by capturing standard output around the calls, and the capture must be fetched before
 * the next one starts.
 */
#include "support/config_json.h"
#include "utils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "error.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace stellmark {
namespace {

struct FieldCase {
  double value;
  const char* field;
};

TEST(CoordinateEncoding, LatitudeFields) {
  // Rounding can carry through both units: 45.99999 has 59.9994 minutes, which become 60.00 and so
  // 46 degrees 00.00. The hemisphere comes from the value before rounding, so -0.0000001 gives
  // zeros with S while -0.0 gives N. Values beyond 90 are encoded as they stand, not refused or
  // limited.
  const FieldCase cases[] = {
      {31.2304, "3113.82N"},  {-22.9068, "2254.41S"}, {10.09375, "1005.62N"},  // tie to even
      {10.03125, "1001.88N"},  // tie to even, upward
      {10.49999, "1030.00N"}, {45.99999, "4600.00N"},
      // The poles and what rounds to them: one hundredth short, which the
      // common parsers take (a degree field of 90 they refuse).
      {90.0, "8959.99N"},     {-90.0, "8959.99S"},    {89.999999, "8959.99N"},
      {89.99985, "8959.99N"}, {89.9997, "8959.98N"},
      {0.0, "0000.00N"},      {-0.0, "0000.00N"},     {-0.0000001, "0000.00S"},
      {91.5, "9130.00N"},     {123.5, "12330.00N"},   {5.5, "0530.00N"},
  };
  for (const auto& c : cases) EXPECT_EQ(degrees_to_aprs_lat(c.value), c.field) << c.value;
}

TEST(CoordinateEncoding, LongitudeFields) {
  // Only what rounds to exactly 180 degrees is held one hundredth short: 179.99992 has 59.9952
  // minutes and would become 180, while -179.99991 has 59.9946 and reaches 59.99 by plain
  // rounding.
  const FieldCase cases[] = {
      {121.4737, "12128.42E"}, {-43.1729, "04310.37W"},  {179.999999, "17959.99E"},
      {180.0, "17959.99E"},    {-180.0, "17959.99W"},    {179.99992, "17959.99E"},
      {-179.99991, "17959.99W"},
      {-0.0, "00000.00E"},     {-0.000001, "00000.00W"}, {181.25, "18115.00E"},
      {1234.5, "123430.00E"},  {7.5, "00730.00E"},       {0.0, "00000.00E"},
  };
  for (const auto& c : cases) EXPECT_EQ(degrees_to_aprs_lon(c.value), c.field) << c.value;
}

// The encoder rounds hundredths of a minute by hand (ties to even); the C
// library's nearbyint is the reference.
TEST(CoordinateEncoding, RoundsHundredthsAsNearbyintDoes) {
  // Leaves out the encoder's limit at the poles, so the two agree only while no sample rounds to
  // 90 degrees. A new seed or count has to keep to that.
  auto reference = [](double value) {
    double a = std::fabs(value);
    double degrees = std::trunc(a);
    double minutes = (a - degrees) * 60;
    double whole_minutes = std::trunc(minutes);
    // Ties go to even under the default floating-point rounding mode; the result may be 100, which
    // the next step carries.
    double hundredths = std::nearbyint((minutes - whole_minutes) * 100);
    if (hundredths == 100) {
      hundredths = 0;
      if (++whole_minutes == 60) whole_minutes = 0, degrees += 1;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%02.0f%02d.%02d%c", degrees, static_cast<int>(whole_minutes),
                  static_cast<int>(hundredths), value >= 0 ? 'N' : 'S');
    return std::string(text);
  };
  // The state must not be zero, since xorshift would then yield zero for ever.
  uint64_t state = 88172645463325252u;  // xorshift: the same values every run
  for (int i = 0; i < 200000; ++i) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    // The top 53 bits fill a double exactly; dividing by 2^53 gives 0 up to but not including 1,
    // scaled here to latitudes from -90 to just under 90.
    double value = static_cast<double>(state >> 11) / 9007199254740992.0 * 180 - 90;
    // Every fourth value sits on a tie: a whole number of 1/400 minutes.
    if (i % 4 == 0) value = std::round(value * 24000) / 24000;
    // Stops at the first mismatch instead of reporting up to 200000 of them.
    ASSERT_EQ(degrees_to_aprs_lat(value), reference(value)) << value;
  }
}

TEST(CoordinateEncoding, HugeValuesKeepAllTheirDegreeDigits) {
  EXPECT_EQ(degrees_to_aprs_lat(1e20),
            "100000000000000000000"
            "00.00N");
  // Either side of 2^64, where the whole degrees change how they are written.
  EXPECT_EQ(degrees_to_aprs_lat(18446744073709549568.0), "1844674407370954956800.00N");
  EXPECT_EQ(degrees_to_aprs_lat(18446744073709551616.0), "1844674407370955161600.00N");
  // Half a degree past 2^32: the fraction still gives 30.00 minutes, and the degrees do not wrap
  // at 32 bits.
  EXPECT_EQ(degrees_to_aprs_lon(-4294967296.5), "429496729630.00W");
}

TEST(CoordinateEncoding, NonFiniteValuesFailClearly) {
  EXPECT_THROW(degrees_to_aprs_lat(NAN), Error);
  EXPECT_THROW(degrees_to_aprs_lon(INFINITY), Error);
  try {
    degrees_to_aprs_lat(-INFINITY);
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "无法编码坐标：纬度 -inf 不是有限数值");
  }
}

TEST(PositionField, JoinsFieldsAndSymbolsWithNothingBetween) {
  EXPECT_EQ(format_aprs_position({0, 0}, "/", ">"), "!0000.00N/00000.00E>");
  // An empty symbol table adds no character and no default takes its place; the next case shows
  // that a longer symbol code is not cut.
  EXPECT_EQ(format_aprs_position({31.2304, 121.4737}, "", ">"), "!3113.82N12128.42E>");
  EXPECT_EQ(format_aprs_position({31.2304, 121.4737}, "\\", "ab"), "!3113.82N\\12128.42Eab");
}

TEST(FormatPair, WritesDoublesWithTheirTextForm) {
  EXPECT_EQ(format_pair({31.0, 121.5}), "(31.0, 121.5)");
}

// The buffer is sized by what the file system says; a file whose size it
// does not know (as under /proc) or that is longer than it said is read to
// its end all the same.
TEST(ReadFile, TakesTheWholeFileWhateverItsSizeSays) {
  support::TempDir dir;
  const std::string long_text(70000, 'x');
  dir.write("long.json", long_text);
  EXPECT_EQ(read_file(dir.path() + "/long.json"), long_text);
  dir.write("empty.json", "");
  EXPECT_EQ(read_file(dir.path() + "/empty.json"), "");
  std::FILE* proc = std::fopen("/proc/self/limits", "rb");
  ASSERT_NE(proc, nullptr);
  std::string expected;
  // An int holds every byte value apart from EOF, so a 0xFF byte would not end the loop.
  for (int c; (c = std::fgetc(proc)) != EOF;) expected += static_cast<char>(c);
  std::fclose(proc);
  ASSERT_GT(expected.size(), 1024u);
  EXPECT_EQ(read_file("/proc/self/limits"), expected);
}

class LoggerTest : public ::testing::Test {
 protected:
  support::TempDir dir_;
  // Must stay below dir_: it is built from that directory's path, and reverse destruction ends it
  // before the directory object goes.
  support::ScopedWorkingDirectory cwd_{dir_.path()};
};

TEST_F(LoggerTest, RelativePathIsTakenAgainstTheWorkingDirectoryAndLinesAppend) {
  Settings config = support::settings_of("{\"log_enabled\": true}");
  dir_.write("aprs_log.txt", "[2020-01-01 00:00:00] older\n");
  Logger log = create_logger(config);
  log("第一行");
  log("two\nlines");
  std::string text = dir_.read("aprs_log.txt");
  // One newline from the older line, one from the first message and two from the second, whose
  // inner newline is written unchanged.
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
  EXPECT_EQ(text.substr(0, 28), "[2020-01-01 00:00:00] older\n");
  // "[YYYY-MM-DD HH:MM:SS] " then the message.
  std::string second = text.substr(28, text.find('\n', 28) - 28);
  // The prefix is 22 bytes: 19 of date and time, two brackets and a space. Sizes count UTF-8
  // bytes, not characters. The assertion also guards the fixed indexes below.
  ASSERT_EQ(second.size(), 22 + std::string("第一行").size());
  EXPECT_EQ(second[0], '[');
  EXPECT_EQ(second[5], '-');
  EXPECT_EQ(second[11], ' ');
  EXPECT_EQ(second[14], ':');
  EXPECT_EQ(second.substr(20), "] 第一行");
  EXPECT_NE(text.find("] two\nlines\n"), std::string::npos);
}

TEST_F(LoggerTest, OffMeansNoFileAndNoErrorEvenForABadPath) {
  for (const char* json :
       {"{\"log_path\": \"x.log\"}", "{\"log_enabled\": false, \"log_path\": \"/no/such/dir/x\"}",
        "{\"log_enabled\": 0, \"log_path\": null}"}) {
    ::testing::internal::CaptureStdout();
    // Creating and calling both happen inside the capture, so neither may print.
    create_logger(support::settings_of(json))("message");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << json;
  }
  EXPECT_FALSE(dir_.exists("x.log"));
  EXPECT_FALSE(dir_.exists("aprs_log.txt"));
}

TEST_F(LoggerTest, UnwritablePathPrintsOneLogErrorLinePerCallAndGoesOn) {
  // A missing directory, an empty path, a directory in place of a file, and null.
  const std::vector<std::string> configs = {
      "{\"log_enabled\": true, \"log_path\": \"no/such/dir/x.log\"}",
      "{\"log_enabled\": true, \"log_path\": \"\"}",
      "{\"log_enabled\": true, \"log_path\": \".\"}",
      "{\"log_enabled\": true, \"log_path\": null}",
  };
  for (const auto& json : configs) {
    // Created before the capture starts, so the two lines counted below come from the calls alone.
    Logger log = create_logger(support::settings_of(json));
    ::testing::internal::CaptureStdout();
    log("one");
    log("two");
    std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << json << out;
    // Searching backwards from position 0 can match only at the start, so this tests the prefix of
    // the first line.
    EXPECT_EQ(out.rfind("[LOG ERROR] ", 0), 0u) << out;
  }
}

TEST(DebugPrint, PrefixedLineOnlyWhileDebugModeIsTrue) {
  ::testing::internal::CaptureStdout();
  debug_print(support::settings_of("{\"debug_mode\": \"false\"}"), "shown: text false is true");
  debug_print(support::settings_of("{\"debug_mode\": 0}"), "hidden");
  debug_print(support::settings_of("{}"), "hidden");
  // The exact match also proves that 0 and an absent key print nothing.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[DEBUG] shown: text false is true\n");
}

}  // namespace
}  // namespace stellmark

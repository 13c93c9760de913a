// The simulated track, its target looked up through a fake Nominatim service.
#include "track_simulator.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "error.h"
#include "support/outcome.h"
#include "support/config_json.h"
#include "support/fake_nominatim.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace stellmark {
namespace {

using support::FakeNominatim;
using support::HttpReply;
using support::HttpRequest;
using support::lines_of;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

FakeNominatim::Responder target_at(const std::string& lat, const std::string& lon) {
  return [=](const HttpRequest&, int) { return support::nominatim_match(lat, lon); };
}

class TrackTest : public ::testing::Test {
 protected:
  // A track from the override start; debug output and logging on.
  PositionSource make(FakeNominatim& fake, const support::Settings& changes) {
    setenv("STELLMARK_TEST_NOMINATIM_URL", fake.search_url().c_str(), 1);
    support::Settings all = {
        {"debug_mode", "true"}, {"log_enabled", "true"}, {"track_target_address", "\"目标\""}};
    all.insert(all.end(), changes.begin(), changes.end());
    config_ = support::settings_of(support::dry_run_config(all));
    return simulate_track(config_);
  }

  // Pulls |count| pairs, returning them and the debug lines they wrote.
  static std::vector<Position> pull(const PositionSource& next_coord, int count,
                                    std::vector<std::string>* out) {
    std::vector<Position> pairs;
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < count; ++i) pairs.push_back(next_coord());
    if (out)
      *out = lines_of(::testing::internal::GetCapturedStdout());
    else
      ::testing::internal::GetCapturedStdout();
    return pairs;
  }

  std::vector<std::string> log() const { return support::log_messages(dir_.read("aprs_log.txt")); }

  Settings config_ = support::settings_of("{}");
  support::TempDir dir_;
  support::ScopedWorkingDirectory cwd_{dir_.path()};
};

TEST_F(TrackTest, WorkedExampleWalksThereAndBackHandingOutTheStartTwiceAtTheWrap) {
  FakeNominatim fake(target_at("31.0", "121.0"));
  ::testing::internal::CaptureStdout();
  auto next_coord = make(
      fake, {{"track_steps", "2"}, {"latitude_override", "30.0"}, {"longitude_override", "120.0"}});
  ::testing::internal::GetCapturedStdout();
  std::vector<std::string> out;
  auto pairs = pull(next_coord, 8, &out);
  EXPECT_EQ(out, (std::vector<std::string>{
                     "[DEBUG] 轨迹点 1/5: (30.0, 120.0)", "[DEBUG] 轨迹点 2/5: (30.5, 120.5)",
                     "[DEBUG] 轨迹点 3/5: (31.0, 121.0)", "[DEBUG] 轨迹点 4/5: (30.5, 120.5)",
                     "[DEBUG] 轨迹点 5/5: (30.0, 120.0)", "[DEBUG] 轨迹点 1/5: (30.0, 120.0)",
                     "[DEBUG] 轨迹点 2/5: (30.5, 120.5)", "[DEBUG] 轨迹点 3/5: (31.0, 121.0)"}));
  EXPECT_EQ(pairs[2].latitude, 31.0);
  EXPECT_TRUE(log().empty());
  ASSERT_EQ(fake.requests().size(), 1u);
  EXPECT_EQ(fake.requests()[0].q, "目标");
}

TEST_F(TrackTest, DefaultStepsGiveTwentyOnePoints) {
  FakeNominatim fake(target_at("31", "121"));
  auto next_coord = make(
      fake, {{"latitude_override", "30"}, {"longitude_override", "120"}, {"debug_mode", "false"}});
  auto pairs = pull(next_coord, 22, nullptr);
  EXPECT_EQ(pairs[10].latitude, 31.0);  // the target, once
  EXPECT_EQ(pairs[20].latitude, 30.0);
  EXPECT_EQ(pairs[21].latitude, 30.0);
  EXPECT_EQ(pairs[21].longitude, 120.0);
  // the 21st point of the next cycle is again the start
  EXPECT_EQ(pull(next_coord, 21, nullptr)[20].latitude, 30.0);
}

TEST_F(TrackTest, OneStepOrLessGoesStartTargetStart) {
  for (const char* steps : {"1", "0", "-3", "\"1\""}) {
    FakeNominatim fake(target_at("31", "121"));
    auto next_coord = make(
        fake, {{"track_steps", steps}, {"latitude_override", "30"}, {"longitude_override", "120"}});
    std::vector<std::string> out;
    auto pairs = pull(next_coord, 7, &out);
    const double expected[] = {30, 31, 30, 30, 31, 30, 30};
    for (int i = 0; i < 7; ++i)
      EXPECT_EQ(pairs[i].latitude, expected[i]) << steps << " pull " << i + 1;
    EXPECT_EQ(out[2], "[DEBUG] 轨迹点 3/3: (30.0, 120.0)");
  }
}

TEST_F(TrackTest, WithoutAFoundTargetTheTrackStaysAtItsStart) {
  FakeNominatim none([](const HttpRequest&, int) { return HttpReply{}; });
  struct Case {
    support::Settings settings;
    std::vector<std::string> start_up_out;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {{{"track_target_address", "\"Nowhere\""}},
       {"[DEBUG] 使用坐标覆盖: (30.25, 120)"},
       {"未找到目标地址 Nowhere，使用起点作为目标"}},
      {{{"track_target_address", "null"}},
       {"[DEBUG] 使用坐标覆盖: (30.25, 120)",
        "[DEBUG] 未配置 track_target_address，使用起点作为目标"},
       {}},
      {{{"track_target_address", "\"\""}},
       {"[DEBUG] 使用坐标覆盖: (30.25, 120)",
        "[DEBUG] 未配置 track_target_address，使用起点作为目标"},
       {}},
  };
  for (const auto& c : cases) {
    std::remove(dir_.file("aprs_log.txt").c_str());
    support::Settings settings = c.settings;
    settings.insert(
        settings.end(),
        {{"track_steps", "3"}, {"latitude_override", "30.25"}, {"longitude_override", "120"}});
    ::testing::internal::CaptureStdout();
    auto next_coord = make(none, settings);
    EXPECT_EQ(lines_of(::testing::internal::GetCapturedStdout()), c.start_up_out);
    EXPECT_EQ(log(), c.log);
    std::vector<std::string> out;
    auto pairs = pull(next_coord, 8, &out);
    for (const auto& pair : pairs) {
      EXPECT_EQ(pair.latitude, 30.25);
      EXPECT_EQ(pair.longitude, 120.0);
    }
    EXPECT_EQ(out[0], "[DEBUG] 轨迹点 1/7: (30.25, 120.0)");
    EXPECT_EQ(out[6], "[DEBUG] 轨迹点 7/7: (30.25, 120.0)");
  }
  EXPECT_EQ(none.requests().size(), 1u);
}

TEST_F(TrackTest, TargetLookupThatTimesOutEndsTheStartUpWithoutRetry) {
  HttpReply slow = support::nominatim_match("31", "121");
  slow.delay_seconds = 15;
  FakeNominatim fake([slow](const HttpRequest&, int) { return slow; });
  try {
    make(fake, {{"retry_on_fail", "true"}, {"debug_mode", "false"}});
    FAIL() << "the track was made";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Nominatim 请求超时：", 0), 0u) << e.what();
  }
  EXPECT_EQ(fake.requests().size(), 1u);
  EXPECT_TRUE(log().empty());
}

TEST_F(TrackTest, UnconvertibleStepsFailBeforeAnyLookup) {
  FakeNominatim fake(target_at("31", "121"));
  EXPECT_THROW(
      make(fake, {{"track_steps", "\"ten\""}, {"latitude_override", ""}, {"address", "\"x\""}}),
      Error);
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(TrackTest, LastPointOfALegIsComputedNotCopied) {
  FakeNominatim fake(target_at("0.7", "0"));
  auto next_coord = make(fake, {{"track_steps", "3"},
                                {"latitude_override", "0.1"},
                                {"longitude_override", "0"},
                                {"debug_mode", "false"}});
  auto pairs = pull(next_coord, 8, nullptr);
  const double expected[] = {0.1, 0.3, 0.5, 0.7, 0.5, 0.3, 0.09999999999999998, 0.1};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(format_double(pairs[i].latitude), format_double(expected[i])) << i;
}

TEST(LegPoint, PlainDegreesWithNoWrapAt180) {
  const double expected[] = {89.5, 0.0, -89.5, -179.0};
  for (int64_t i = 1; i <= 4; ++i)
    EXPECT_EQ(_leg_point({0, 179.0}, {0, -179.0}, i, 4).longitude, expected[i - 1]) << i;
  EXPECT_EQ(_leg_point({1, 2}, {3.3, 4.4}, 1, -5).latitude, 3.3);
}

TEST_F(TrackTest, PulledPointsEqualTheBuiltPathBitForBit) {
  struct Case {
    Position start;
    std::string lat, lon;
    int64_t steps;
  };
  const std::vector<Case> cases = {
      {{0.1, -0.3}, "0.7", "179.99999999999997", 7},
      {{-33.868820, 151.209290}, "51.507351", "-0.127758", 997},
      {{1e-300, -1e-300}, "-1e-300", "-180", 3},
      {{45.99999, 10.49999}, "-45.99999", "-10.49999", 1},
  };
  for (const auto& c : cases) {
    FakeNominatim fake(target_at(c.lat, c.lon));
    auto next_coord = make(fake, {{"track_steps", std::to_string(c.steps)},
                                  {"latitude_override", format_double(c.start.latitude)},
                                  {"longitude_override", format_double(c.start.longitude)},
                                  {"debug_mode", "false"}});
    Position target{std::strtod(c.lat.c_str(), nullptr), std::strtod(c.lon.c_str(), nullptr)};
    std::vector<Position> path = {c.start};
    const int64_t leg = c.steps > 1 ? c.steps : 1;
    for (int64_t i = 1; i <= leg; ++i) path.push_back(_leg_point(c.start, target, i, c.steps));
    for (int64_t i = 1; i <= leg; ++i) path.push_back(_leg_point(target, c.start, i, c.steps));
    const int pulls = static_cast<int>(path.size()) * 2 + 3;
    auto pairs = pull(next_coord, pulls, nullptr);
    for (int i = 0; i < pulls; ++i) {
      const Position& want = path[i % path.size()];
      EXPECT_TRUE(same_bits(pairs[i].latitude, want.latitude) &&
                  same_bits(pairs[i].longitude, want.longitude))
          << "steps " << c.steps << " pull " << i + 1;
    }
  }
}

TEST(TrackProgram, PeriodicReportsWalkTheTrackUntilCtrlC) {
  FakeNominatim fake(target_at("31", "121"));
  support::ProgramRun program(support::dry_run_config({{"simulate_track", "true"},
                                                       {"interval_enabled", "true"},
                                                       {"interval_seconds", "1"},
                                                       {"track_steps", "2"},
                                                       {"latitude_override", "30"},
                                                       {"longitude_override", "120"},
                                                       {"track_target_address", "\"目标\""},
                                                       {"debug_mode", "true"}}),
                              STELLMARK_TESTBUILD_BINARY);
  program.start({"STELLMARK_TEST_NOMINATIM_URL=" + fake.search_url()});
  ASSERT_TRUE(program.wait_for_output("轨迹点 3/5", 60));
  program.interrupt();
  auto result = program.wait(10);
  EXPECT_EQ(result.status, 0);
  std::vector<std::string> points;
  for (const auto& line : lines_of(result.out))
    if (line.rfind("[DEBUG] 轨迹点", 0) == 0) points.push_back(line);
  ASSERT_GE(points.size(), 3u);
  EXPECT_EQ(points[0], "[DEBUG] 轨迹点 1/5: (30.0, 120.0)");
  EXPECT_EQ(points[1], "[DEBUG] 轨迹点 2/5: (30.5, 120.5)");
  EXPECT_EQ(points[2], "[DEBUG] 轨迹点 3/5: (31.0, 121.0)");
  EXPECT_NE(result.out.find("N0CALL>APRS,TCPIP*:!3030.00N/12030.00E>\n"), std::string::npos);
  EXPECT_EQ(result.out.substr(result.out.size() - 7), "\n\nBye.\n");
}

}  // namespace
}  // namespace stellmark

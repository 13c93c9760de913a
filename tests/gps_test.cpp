// A moving station: the packet extensions, SmartBeaconing, gpsd's TPV
// reports and the gpsd source over a scripted connection and clock.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>

#include <gtest/gtest.h>

#include "support/config_json.h"
#include "aprs_uploader.h"
#include "error.h"
#include "gps_reports.h"
#include "gpsd.h"
#include "platform/deadline.h"
#include "smart_beaconing.h"
#include "support/message_language.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace stellmark {
namespace {

TEST(PacketExtensions, AmbiguityCourseSpeedAndAltitude) {
  struct Case {
    Position position;
    int ambiguity;
    std::string comment;
    std::string packet;
  };
  Position moving{48.8584, -2.2945};
  moving.course = 90;
  moving.speed = 36;
  moving.altitude = 100;
  Position north = moving;
  north.course = 359.6;  // rounds to 360: north is 360, never 000
  north.speed = 0.4;
  north.altitude = std::nullopt;
  Position below{48.8584, -2.2945};
  below.altitude = -3.2;  // 10.5 ft below sea level
  Position course_only{48.8584, -2.2945};
  course_only.course = 45;  // no speed: no extension
  const std::vector<Case> cases = {
      {{48.8584, -2.2945}, 0, "", "N0CALL>APRS,TCPIP*:!4851.50N/00217.67W>"},
      {{48.8584, -2.2945}, 1, "", "N0CALL>APRS,TCPIP*:!4851.5 N/00217.6 W>"},
      {{48.8584, -2.2945}, 2, "x", "N0CALL>APRS,TCPIP*:!4851.  N/00217.  W> x"},
      {{48.8584, -2.2945}, 3, "", "N0CALL>APRS,TCPIP*:!485 .  N/0021 .  W>"},
      {{48.8584, -2.2945}, 4, "", "N0CALL>APRS,TCPIP*:!48  .  N/002  .  W>"},
      {moving, 0, "hi", "N0CALL>APRS,TCPIP*:!4851.50N/00217.67W>090/036/A=000328 hi"},
      {moving, 0, "", "N0CALL>APRS,TCPIP*:!4851.50N/00217.67W>090/036/A=000328"},
      {north, 0, "", "N0CALL>APRS,TCPIP*:!4851.50N/00217.67W>360/000"},
      {below, 0, "", "N0CALL>APRS,TCPIP*:!4851.50N/00217.67W>/A=-00010"},
      {course_only, 0, "", "N0CALL>APRS,TCPIP*:!4851.50N/00217.67W>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(_build_raw_packet("N0CALL", c.position, "/", ">", c.comment, c.ambiguity), c.packet);
  // Figures that do not fit their fields (or make no sense) leave the
  // extension out; the rounding is half up on the exact fraction.
  const struct {
    double course, speed;
    const char* field;
  } course_speeds[] = {
      {0.2, 999.4, "360/999"},
      {0.2, 999.5, ""},
      {0.2, 9999, ""},
      {0.2, 1e300, ""},
      {0.2, -0.1, ""},
      {0.2, -1e-300, ""},
      {0.49999999999999994, 1, "360/001"},
      {0.5, 1, "001/001"},
      {359.5, 0.5, "360/001"},
      {-90, 1, "270/001"},
  };
  for (const auto& c : course_speeds)
    EXPECT_EQ(course_speed_extension(c.course, c.speed), c.field) << c.course << " " << c.speed;
  const struct {
    double metres;
    const char* field;
  } altitudes[] = {
      {0, "/A=000000"},    {304799.8, "/A=999999"},
      {304800, ""},        {99999999, ""},
      {1e9, ""},           {-30479.8, "/A=-99999"},
      {-40000, ""},        {-0.1, "/A=000000"},
      {-0.2, "/A=-00001"}, {-1e300, ""},
  };
  for (const auto& c : altitudes) EXPECT_EQ(altitude_extension(c.metres), c.field) << c.metres;
}

TEST(PacketExtensions, AmbiguityOutsideZeroToFourFailsWhenRead) {
  EXPECT_EQ(*support::settings_of("{}").position_ambiguity, 0);
  EXPECT_EQ(*support::settings_of(R"({"position_ambiguity": "4"})").position_ambiguity, 4);
  for (const char* bad : {"5", "-1", "\"two\"", "null"})
    EXPECT_THROW(
        *support::settings_of(std::string(R"({"position_ambiguity": )") + bad + "}").position_ambiguity,
        Error)
        << bad;
}

SmartBeaconingRule rule() { return **support::settings_of(R"({"smart_beaconing": {}})").smart_beaconing; }

TEST(SmartBeaconing, RateFollowsSpeedAndCornersPegWithinLimits) {
  const SmartBeaconingRule r = rule();  // defaults: 8..100 km/h, 1800..180 s, 60 s, 30°, 410
  EXPECT_EQ(beacon_rate(r, std::nullopt), 1800);
  EXPECT_EQ(beacon_rate(r, 5.0), 1800);
  EXPECT_EQ(beacon_rate(r, 120.0), 180);
  EXPECT_DOUBLE_EQ(beacon_rate(r, 50.0), 360);  // 180 × 100 ÷ 50
  EXPECT_EQ(heading_change(350, 10), 20);
  EXPECT_EQ(heading_change(10, 350), 20);
  EXPECT_EQ(heading_change(0, 180), 180);

  struct Case {
    std::optional<double> speed_kmh, heading, last_heading;
    double since_last;
    bool due;
  };
  const std::vector<Case> cases = {
      {120.0, 90.0, 90.0, 179, false},  // straight and fast: every 180 s
      {120.0, 90.0, 90.0, 180, true},
      {50.0, 90.0, 90.0, 359, false},  // between: 360 s at 50 km/h
      {50.0, 90.0, 90.0, 360, true},
      {5.0, 90.0, 90.0, 1799, false},  // slow: 1800 s
      {std::nullopt, 90.0, 0.0, 1800, true},
      {50.0, 135.0, 90.0, 61, true},   // 45° > 30 + 410 ÷ 50 = 38.2°
      {50.0, 125.0, 90.0, 61, false},  // 35° is not
      {50.0, 135.0, 90.0, 59, false},  // a corner, but within the minute
      {100.0, 270.0, 90.0, 61, true},  // 180°
      {0.5, 270.0, 90.0, 61, false},   // standing still: heading noise
      {50.0, std::nullopt, 90.0, 61, false},
      {50.0, 135.0, std::nullopt, 61, false},
      {std::nullopt, 135.0, 90.0, 61, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(smart_beacon_due(r, c.since_last, c.speed_kmh, c.heading, c.last_heading) !=
                  BeaconRule::kNone,
              c.due)
        << c.since_last << " s, heading " << c.heading.value_or(-1);
}

TEST(SmartBeaconing, AStopAndAFixBackFromAGapAreReportedAfterTheTurnTime) {
  const SmartBeaconingRule r = rule();  // slow speed 8 km/h, turn time 60 s
  struct Case {
    std::optional<double> speed_kmh, last_speed_kmh;
    bool fix_returned;
    double since_last;
    bool due;
  };
  const std::vector<Case> cases = {
      {0.0, 90.0, false, 60, true},   // came to a stop after a fast report
      {7.0, 30.0, false, 60, true},   // at the slow speed counts as stopped
      {0.0, 90.0, false, 59, false},  // but never within the turn time
      {0.0, 5.0, false, 600, false},  // the last report was slow already
      {0.0, std::nullopt, false, 600, false},
      {std::nullopt, 90.0, false, 600, false},  // an unknown speed is no stop
      {50.0, 50.0, true, 60, true},             // the fix is back after a gap (a tunnel)
      {50.0, 50.0, true, 59, false},
      {50.0, 50.0, false, 60, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(smart_beacon_due(r, c.since_last, c.speed_kmh, 90.0, 90.0, c.last_speed_kmh,
                               c.fix_returned) != BeaconRule::kNone,
              c.due)
        << c.since_last << " s at " << c.speed_kmh.value_or(-1) << " after "
        << c.last_speed_kmh.value_or(-1) << (c.fix_returned ? ", fix back" : "");
}

TEST(SmartBeaconing, BearingsOutliveReportsThatLackThem) {
  // Each step, a second apart: a fix seen, and maybe a report sent with it;
  // then the heading and speed the corner and stop rules compare with, and
  // whether a corner waits for the turn's end (turn time 15 s).
  struct Step {
    bool report;
    std::optional<double> speed_kmh, heading;
    std::optional<double> want_heading, want_speed;
    bool turning;
  };
  const std::nullopt_t none = std::nullopt;
  const std::vector<std::vector<Step>> drives = {
      // Half a cycle reported (no course, no speed): the heading of the
      // moment comes with the next fix, the speed is the last one known.
      {{false, 100.0, 90.0, 90.0, 100.0, false},
       {true, none, none, none, 100.0, false},
       {false, 100.0, 92.0, 92.0, 100.0, false},
       {false, 100.0, 93.0, 92.0, 100.0, false}},
      // A report while crawling, then a stretch at speed and a stop: the
      // stop rule compares with the fastest since the report.
      {{true, 1.0, 0.0, 0.0, 1.0, false},
       {false, 40.0, 0.0, 0.0, 40.0, false},
       {false, 0.0, none, 0.0, 40.0, false}},
      // Stopped at a light: a standing heading is none; the first heading
      // once moving again is the one corners start from.
      {{true, 0.0, 270.0, none, 0.0, false},
       {false, 0.5, 10.0, none, 0.5, false},
       {false, 20.0, 0.0, 0.0, 20.0, false},
       {false, 30.0, 2.0, 0.0, 30.0, false}},
      // A city corner: 30 degrees a second is a turn in progress, straight
      // again is its end; a turn that goes on past the turn time no longer
      // holds a corner back.
      {{true, 20.0, 0.0, 0.0, 20.0, false},
       {false, 20.0, 30.0, 0.0, 20.0, true},
       {false, 20.0, 60.0, 0.0, 20.0, true},
       {false, 20.0, 90.0, 0.0, 20.0, true},
       {false, 20.0, 91.0, 0.0, 20.0, false}},
  };
  for (size_t d = 0; d < drives.size(); ++d) {
    Bearings bearings;
    for (size_t i = 0; i < drives[d].size(); ++i) {
      const Step& step = drives[d][i];
      const double now = static_cast<double>(i);
      bearings.saw(now, step.speed_kmh, step.heading);
      if (step.report) bearings.reported(step.speed_kmh, step.heading);
      EXPECT_EQ(bearings.heading(), step.want_heading) << "drive " << d << " step " << i;
      EXPECT_EQ(bearings.speed_kmh(), step.want_speed) << "drive " << d << " step " << i;
      EXPECT_EQ(bearings.turning(now, 15), step.turning) << "drive " << d << " step " << i;
    }
  }
  // A roundabout that goes on: after the turn time the corner goes out.
  Bearings roundabout;
  for (int i = 0; i <= 16; ++i) roundabout.saw(i, 25.0, 18.0 * i);
  EXPECT_FALSE(roundabout.turning(16, 15));
  EXPECT_TRUE(roundabout.turning(14, 15));
}

TEST(SmartBeaconing, SettingsAreCheckedWhenRead) {
  auto read = [](const std::string& json) {
    return **support::settings_of(json).smart_beaconing;
  };
  EXPECT_EQ(read(R"({"smart_beaconing": {"fast_rate_seconds": 120}})").fast_rate_seconds, 120);
  for (const char* bad : {R"({"fast_speed_kmh": 0})", R"({"turn_slope": "steep"})",
                          R"({"slow_speed_kmh": 100, "fast_speed_kmh": 90})"}) {
    try {
      read(std::string(R"({"smart_beaconing": )") + bad + "}");
      ADD_FAILURE() << bad;
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("smart_beaconing"), std::string::npos) << e.what();
    }
  }
}

TEST(Tpv, WhatCountsAsAFix) {
  auto fix =
      read_gpsd_line(
          R"({"class":"TPV","device":"udp://127.0.0.1:1","mode":3,"time":"2026-12-15T12:00:00.000Z",)"
          R"("lat":48.8584,"lon":-2.2945,"altHAE":150.0,"altMSL":100.0,"alt":100.0,"track":90.0,)"
          R"("speed":18.52})")
          .fix;
  ASSERT_TRUE(fix);
  EXPECT_EQ(fix->latitude, 48.8584);
  EXPECT_EQ(fix->longitude, -2.2945);
  EXPECT_EQ(*fix->course, 90.0);
  EXPECT_NEAR(*fix->speed, 36.0, 1e-9);  // 18.52 m/s in knots
  EXPECT_EQ(*fix->altitude, 100.0);      // above sea level, not the ellipsoid

  // GGA alone: a fix without time, track or speed.
  fix = read_gpsd_line(R"({"class":"TPV","mode":3,"lat":1.5,"lon":2.5,"alt":12.0})").fix;
  ASSERT_TRUE(fix);
  EXPECT_FALSE(fix->course);
  EXPECT_FALSE(fix->speed);
  EXPECT_EQ(*fix->altitude, 12.0);
  // A 2D fix's altitude is held or assumed: none goes on the air.
  fix = read_gpsd_line(R"({"class":"TPV","mode":2,"lat":1.5,"lon":2.5,"altMSL":12.0})").fix;
  ASSERT_TRUE(fix);
  EXPECT_FALSE(fix->altitude);

  struct Other {
    const char* line;
    bool is_tpv;
  };
  for (const Other& other : std::vector<Other>{
           {R"({"class":"TPV","mode":1})", true},
           {R"({"class":"TPV","mode":0,"lat":1.0,"lon":2.0})", true},
           {R"({"class":"TPV","mode":3,"lat":1.0})", true},
           {R"({"class":"TPV","mode":3,"lat":"1.0","lon":2.0})", true},
           // Beyond the globe: no fix, whatever a peer sends.
           {R"({"class":"TPV","mode":3,"lat":-91,"lon":2.0})", true},
           {R"({"class":"TPV","mode":3,"lat":1.0,"lon":181})", true},
           {R"({"class":"TPV","mode":3,"lat":1e308,"lon":2.0})", true},
           {R"({"class":"TPV","mode":3,"lat":1.0,"lon":-180.0000001})", true},
           {R"({"class":"SKY","mode":3,"lat":1.0,"lon":2.0})", false},
           {R"({"class":"VERSION","release":"3.22"})", false},
           {"not json", false},
           {"[1,2]", false},
       }) {
    const GpsdLine read = read_gpsd_line(other.line);
    EXPECT_FALSE(read.fix) << other.line;
    EXPECT_EQ(read.is_tpv, other.is_tpv) << other.line;
  }
}

// A connection that hands out scripted receives, then times out.
class ScriptedConnection : public Connection {
 public:
  explicit ScriptedConnection(std::deque<std::string>* script, std::string* sent)
      : script_(script), sent_(sent) {}
  void set_timeout(double) override {}
  void send_all(const std::string& bytes) override { *sent_ += bytes; }
  std::string receive(size_t) override {
    if (script_->empty()) throw TimedOut();
    std::string next = script_->front();
    script_->pop_front();
    if (next == "RESET") throw Error("Connection reset by peer");
    return next;
  }
  void close() override {}

 private:
  std::deque<std::string>* script_;
  std::string* sent_;
};

const char kFix[] = R"({"class":"TPV","mode":3,"lat":48.8584,"lon":-2.2945,"eph":5.0})"
                    "\n";

class GpsdSourceTest : public ::testing::Test {
 protected:
  GpsdSourceTest()
      : config_(support::settings_of(R"({"log_enabled": true, "log_path": ")" + dir_.file("log.txt") +
                              R"("})")),
        source_(
            config_, "127.0.0.1", "2947", [this] { return open(); }, [this] { return now_; }) {}

  std::unique_ptr<Connection> open() {
    ++connects_;
    if (refuse_) throw Error("Connection refused");
    return std::make_unique<ScriptedConnection>(&script_, &sent_);
  }
  std::vector<std::string> log() {
    std::vector<std::string> messages;
    for (const std::string& line : support::lines_of(dir_.read("log.txt")))
      messages.push_back(line.substr(22));
    return messages;
  }

  support::TempDir dir_;
  Settings config_;
  double now_ = 1000;
  bool refuse_ = false;
  int connects_ = 0;
  std::deque<std::string> script_;
  std::string sent_;
  GpsdSource source_;
};

TEST_F(GpsdSourceTest, WatchesThenKeepsTheNewestFixWhileItIsCurrent) {
  script_ = {R"({"class":"VERSION","release":"3.22"})"
             "\n{\"class\":\"TPV\",\"mode\":3,\"lat\":1.0,",  // a line split across receives
             "\"lon\":2.0,\"eph\":5.0}\n"};
  source_.poll(1);
  EXPECT_EQ(sent_, kGpsdWatch);
  EXPECT_FALSE(source_.current_fix());
  source_.poll(1);
  ASSERT_TRUE(source_.current_fix());
  EXPECT_EQ(source_.current_fix()->longitude, 2.0);
  now_ += kFixLifetimeSeconds;
  EXPECT_TRUE(source_.current_fix());
  now_ += 0.1;  // the receiver went quiet: gpsd says nothing, the fix goes stale
  source_.poll(1);
  EXPECT_FALSE(source_.current_fix());
  script_ = {kFix, kFix,
             R"({"class":"TPV","mode":1})"
             "\n"};
  source_.poll(1);
  source_.poll(1);
  EXPECT_TRUE(source_.current_fix());
  EXPECT_EQ(connects_, 1);
  EXPECT_EQ(log(),
            (std::vector<std::string>{"GPS 已定位：(1.0, 2.0)", "GPS 失去定位：恢复之前不发送报告",
                                      "GPS 已定位：(48.8584, -2.2945)"}));
}

TEST_F(GpsdSourceTest, UnreachableGpsdIsToldOnceAndTriedAgainWithAGrowingPause) {
  refuse_ = true;
  std::vector<double> tries;
  for (int i = 0; i < 100 && tries.size() < 7; ++i) {
    const int before = connects_;
    source_.poll(0);  // a zero wait: the pause is measured on the test's clock
    if (connects_ > before) tries.push_back(now_);
    now_ += 1;
  }
  ASSERT_EQ(tries.size(), 7u);
  std::vector<double> gaps;
  for (size_t i = 1; i < tries.size(); ++i) gaps.push_back(tries[i] - tries[i - 1]);
  EXPECT_EQ(gaps, (std::vector<double>{1, 2, 4, 8, 16, 30}));
  refuse_ = false;
  script_ = {kFix, "RESET"};
  now_ = tries.back() + 30;
  source_.poll(0);
  source_.poll(0);
  EXPECT_TRUE(source_.current_fix());
  source_.poll(0);  // gpsd went away
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "无法连接 gpsd 127.0.0.1:2947：Connection refused；会不断重试",
                       "已连接 gpsd 127.0.0.1:2947",
                       "GPS 已定位：(48.8584, -2.2945)",
                       "gpsd 127.0.0.1:2947 断开了连接：Connection reset by peer；会不断重试",
                   }));
}

TEST(Tpv, TheWholeGlobeCounts) {
  for (const char* line : {R"({"class":"TPV","mode":2,"lat":90,"lon":180})",
                           R"({"class":"TPV","mode":2,"lat":-90,"lon":-180})"})
    EXPECT_TRUE(read_gpsd_line(line).fix) << line;
}

std::string tpv(const char* device, bool fix) {
  return std::string(R"({"class":"TPV","device":")") + device +
         (fix ? R"(","mode":3,"lat":48.8584,"lon":-2.2945,"eph":5.0})" : R"(","mode":1})") + "\n";
}

TEST_F(GpsdSourceTest, EachReceiverKeepsItsOwnFix) {
  // A GPS with a fix and a second receiver without one, on one gpsd.
  script_ = {tpv("/dev/ttyACM0", true) + tpv("/dev/ttyUSB0", false), tpv("/dev/ttyUSB0", false),
             tpv("/dev/ttyACM0", true), tpv("/dev/ttyUSB0", false)};
  for (int i = 0; i < 4; ++i) {
    source_.poll(1);
    EXPECT_TRUE(source_.current_fix()) << i;
    now_ += 0.5;
  }
  script_ = {tpv("/dev/ttyACM0", false)};  // the GPS itself loses it
  source_.poll(1);
  EXPECT_FALSE(source_.current_fix());
  EXPECT_EQ(log(), (std::vector<std::string>{"GPS 已定位：(48.8584, -2.2945)",
                                             "GPS 失去定位：恢复之前不发送报告"}));
}

TEST_F(GpsdSourceTest, APeerThatClosesAtOnceOrFallsSilentIsTriedWithAGrowingPause) {
  // Accepts, then closes before a word: the pause grows as for a refusal.
  std::vector<double> tries;
  for (int i = 0; i < 100 && tries.size() < 6; ++i) {
    const int before = connects_;
    script_ = {""};
    source_.poll(0);
    if (connects_ > before) tries.push_back(now_);
    now_ += 1;
  }
  ASSERT_EQ(tries.size(), 6u);
  std::vector<double> gaps;
  for (size_t i = 1; i < tries.size(); ++i) gaps.push_back(tries[i] - tries[i - 1]);
  EXPECT_EQ(gaps, (std::vector<double>{1, 2, 4, 8, 16}));
  // Connected but silent: dropped once the silence is long, then tried again.
  script_.clear();
  now_ = tries.back() + 30;
  const int before = connects_;
  source_.poll(0);
  EXPECT_EQ(connects_, before + 1);
  now_ += kSilentConnectionSeconds;
  source_.poll(0);
  EXPECT_EQ(connects_, before + 1);  // not yet
  now_ += 1;
  source_.poll(0);  // dropped
  now_ += 30;
  source_.poll(0);
  EXPECT_EQ(connects_, before + 2);
  // A valid line is what makes gpsd count as back.
  script_ = {kFix};
  source_.poll(0);
  EXPECT_TRUE(source_.current_fix());
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "gpsd 127.0.0.1:2947 断开了连接：对方关闭了连接；会不断重试",
                       "已连接 gpsd 127.0.0.1:2947",
                       "GPS 已定位：(48.8584, -2.2945)",
                   }));
}

std::string cycle_tpv(const char* time, const char* figures) {
  return std::string(R"({"class":"TPV","device":"/dev/ttyACM0","mode":3,"time":")") + time +
         R"(","lat":48.1,"lon":11.5,"eph":5.0)" + figures + "}\n";
}

TEST_F(GpsdSourceTest, OneCycleIsOneFixWhateverOrderItsReportsComeIn) {
  const char kAltitude[] = R"(,"altMSL":519.0)";
  const char kMotion[] = R"(,"track":90.0,"speed":30.0)";
  const char* kFirst = "2026-12-15T12:00:00.000Z";
  const char* kSecond = "2026-12-15T12:00:01.000Z";
  for (bool gga_first : {true, false}) {
    SCOPED_TRACE(gga_first ? "GGA first" : "RMC first");
    script_ = {cycle_tpv(kFirst, gga_first ? kAltitude : kMotion),
               cycle_tpv(kFirst, gga_first ? kMotion : kAltitude)};
    source_.poll(1);
    EXPECT_TRUE(source_.settling());  // half a cycle: the rest is on its way
    source_.poll(1);
    EXPECT_FALSE(source_.settling());
    std::optional<Position> fix = source_.current_fix();
    ASSERT_TRUE(fix);
    EXPECT_EQ(fix->altitude, 519.0);
    EXPECT_EQ(fix->course, 90.0);
    EXPECT_NEAR(*fix->speed, 58.3153, 1e-4);
    // The next cycle carries nothing of this one's.
    now_ += 1;
    script_ = {cycle_tpv(kSecond, kAltitude)};
    source_.poll(1);
    fix = source_.current_fix();
    EXPECT_FALSE(fix->course);
    EXPECT_FALSE(fix->speed);
    EXPECT_TRUE(source_.settling());
    // A receiver that never sends the rest: the cycle is taken as it is
    // once its moment has passed (before its cycles are learned, a second).
    now_ += kLongestCycleWait;
    EXPECT_FALSE(source_.settling());
    now_ += 1;
    kFirst = "2026-12-15T12:00:02.000Z";
    kSecond = "2026-12-15T12:00:03.000Z";
  }
  // RMC's TPV first, then GGA's with a speed gpsd worked out from the
  // positions: the speed that came with the course stays.
  script_ = {cycle_tpv("2026-12-15T12:00:09.000Z", kMotion),
             cycle_tpv("2026-12-15T12:00:09.000Z", R"(,"altMSL":519.0,"speed":0.0)")};
  now_ += 1;
  source_.poll(1);
  source_.poll(1);
  EXPECT_NEAR(*source_.current_fix()->speed, 58.3153, 1e-4);
  EXPECT_EQ(source_.current_fix()->altitude, 519.0);
  // Without a time, reports that come together are one cycle.
  script_ = {R"({"class":"TPV","mode":3,"lat":1.0,"lon":2.0,"alt":7.0,"eph":5.0})"
             "\n",
             R"({"class":"TPV","mode":3,"lat":1.0,"lon":2.0,"track":5.0,"speed":1.0,"eph":5.0})"
             "\n"};
  now_ += 1;
  source_.poll(1);
  source_.poll(1);
  EXPECT_FALSE(source_.settling());
  EXPECT_EQ(source_.current_fix()->altitude, 7.0);
  EXPECT_EQ(source_.current_fix()->course, 5.0);
}

// gpsd as a drive sends it: each receive is one TPV at its moment of the
// drive, which becomes the clock's time, unless the wait ends first (the
// clock then moves by the wait); Ctrl+C once the drive is over.
class DriveConnection : public Connection {
 public:
  struct Receive {
    double second;
    std::string line;
  };
  DriveConnection(std::deque<Receive>* drive, double* now) : drive_(drive), now_(now) {}
  void set_timeout(double seconds) override { timeout_ = seconds; }
  void send_all(const std::string&) override {}
  std::string receive(size_t) override {
    if (drive_->empty()) throw Interrupted();
    if (drive_->front().second > *now_ + timeout_) {
      *now_ += std::max(timeout_, 1e-6);  // no wait is shorter than a wake-up
      throw TimedOut();
    }
    *now_ = std::max(*now_, drive_->front().second);
    std::string line = drive_->front().line;
    drive_->pop_front();
    return line;
  }
  void close() override {}

 private:
  std::deque<Receive>* drive_;
  double* now_;
  double timeout_ = 0;
};


// The packet lines of a periodic dry run of |settings| on |script|, its
// clock starting at |start|.
std::vector<std::string> dry_run_drive(const std::string& settings,
                                       std::deque<DriveConnection::Receive> script, double start) {
  double now = start;
  const Settings config = support::settings_of(settings);
  GpsdSource gps(
      config, "127.0.0.1", "2947",
      [&] { return std::make_unique<DriveConnection>(&script, &now); }, [&] { return now; });
  testing::internal::CaptureStdout();
  try {
    run_gps_reports(config, gps, [&] { return now; }, true);
  } catch (const Interrupted&) {
  }
  return support::lines_of(testing::internal::GetCapturedStdout());
}

// Each second of |legs| (speed in km/h, heading or none while standing) as
// gpsd reports it: GGA's TPV (position, altitude), then RMC's (course,
// speed) |rmc_after| seconds later (with SKY reports between, as GSA and
// GSV bring them, when that is long); the drive dry-run with SmartBeaconing.
std::vector<std::string> drive(const std::vector<std::pair<double, std::optional<double>>>& legs,
                               double rmc_after = 0.0005, bool debug = false) {
  std::deque<DriveConnection::Receive> script;
  double latitude = 48.1;
  for (size_t second = 0; second < legs.size(); ++second) {
    char time[48], position[96], motion[64];
    std::snprintf(time, sizeof time, "2026-12-15T12:%02zu:%02zu.000Z", second / 60, second % 60);
    latitude += legs[second].first / 3600 / 111.0;
    std::snprintf(position, sizeof position, R"("lat":%.7f,"lon":11.5)", latitude);
    if (legs[second].second)
      std::snprintf(motion, sizeof motion, R"(,"track":%.1f,"speed":%.3f)", *legs[second].second,
                    legs[second].first / 3.6);
    else
      std::snprintf(motion, sizeof motion, R"(,"speed":%.3f)", legs[second].first / 3.6);
    const std::string head =
        std::string(R"({"class":"TPV","device":"/dev/ttyACM0","mode":3,"eph":5.0,"time":")") +
        time + R"(",)" + position;
    const double at = 1000.0 + static_cast<double>(second);
    script.push_back({at, head + R"(,"altMSL":519.0})" + "\n"});
    for (double sky = 0.1; sky < rmc_after; sky += 0.15)
      script.push_back({at + sky, R"({"class":"SKY","device":"/dev/ttyACM0","hdop":0.9})" "\n"});
    script.push_back({at + rmc_after, head + motion + "}\n"});
  }
  return dry_run_drive(
      std::string(debug ? R"({"debug_mode": true, )" : "{") +
          R"("callsign": "N0CALL-9", "upload_to_aprs_is": false, "symbol": ">",)"
          R"( "interval_enabled": true, "gpsd": {}, "smart_beaconing": {"fast_speed_kmh": 90,)"
          R"( "fast_rate_seconds": 60, "slow_speed_kmh": 5, "slow_rate_seconds": 600,)"
          R"( "min_turn_seconds": 15, "min_turn_degrees": 20, "turn_slope": 386}})",
      std::move(script), 1000);
}

TEST(Drive, EveryReportHasItsWholeCycleAndEveryCornerIsReported) {
  std::vector<std::pair<double, std::optional<double>>> legs;
  auto leg = [&](int seconds, double kmh, std::optional<double> heading) {
    for (int i = 0; i < seconds; ++i) legs.push_back({kmh, heading});
  };
  leg(30, 40, 0.0);           // 0: north through town
  leg(20, 0, std::nullopt);   // 30: a red light; no course while standing
  leg(20, 40, 0.0);           // 50: on north
  leg(20, 40, 90.0);          // 70: a right turn
  const std::vector<std::string> packets = drive(legs);
  ASSERT_EQ(packets.size(), 3u) << testing::PrintToString(packets);
  // Course/speed and altitude from one cycle, the first report included.
  EXPECT_NE(packets[0].find("!4806.01N/01130.00E>360/022/A=001703"), std::string::npos)
      << packets[0];
  // The stop at the light, though no course came with it.
  EXPECT_NE(packets[1].find("!4806.18N/01130.00E>/A=001703"), std::string::npos) << packets[1];
  // The corner after the stop report, which had no heading.
  EXPECT_NE(packets[2].find("!4806.31N/01130.00E>090/022/A=001703"), std::string::npos)
      << packets[2];
}

// A receiver at 4800 baud: GSA and GSV come between GGA and RMC, whose TPV
// follows GGA's by most of half a second. Every report still has its whole
// cycle, the first one and those at speed included.
TEST(Drive, AReceiversSlowCycleIsTakenWhole) {
  std::vector<std::pair<double, std::optional<double>>> legs;
  auto leg = [&](int seconds, double kmh, std::optional<double> heading) {
    for (int i = 0; i < seconds; ++i) legs.push_back({kmh, heading});
  };
  leg(30, 40, 0.0);
  leg(20, 0, std::nullopt);
  leg(20, 40, 0.0);
  leg(20, 40, 90.0);
  for (double rmc_after : {0.2, 0.45, 0.6}) {
    const std::vector<std::string> packets = drive(legs, rmc_after);
    ASSERT_EQ(packets.size(), 3u) << rmc_after << testing::PrintToString(packets);
    EXPECT_NE(packets[0].find(">360/022/A=001703"), std::string::npos) << packets[0];
    EXPECT_NE(packets[1].find("!4806.18N/01130.00E>/A=001703"), std::string::npos) << packets[1];
    EXPECT_NE(packets[2].find(">090/022/A=001703"), std::string::npos) << packets[2];
  }
  // Each report's debug line names the rule that sent it.
  support::LanguageScope english(Language::kEnglish);
  std::vector<std::string> why;
  for (const std::string& line : drive(legs, 0.45, true))
    if (line.rfind("[DEBUG] GPS report: ", 0) == 0) why.push_back(line.substr(20));
  EXPECT_EQ(why, (std::vector<std::string>{"the first of the run", "a stop", "a corner"}));
}

// A receiver standing since the start has no heading: whether it gives a
// course of 0 (which APRS reads as north) or none, the report writes the
// course as unknown, 000; once the station has moved, a stop keeps what
// the receiver gives.
TEST(Drive, AStationParkedSinceItsStartSendsAnUnknownCourse) {
  for (const char* motion : {R"(,"track":0.0,"speed":0.0)", R"(,"speed":0.0)"}) {
    std::deque<DriveConnection::Receive> script;
    for (int second = 0; second < 3; ++second)
      script.push_back({1000.0 + second,
                        std::string(R"({"class":"TPV","device":"/dev/ttyACM0","mode":3,"eph":5.0,)"
                                    R"("time":"2026-12-15T12:00:0)") +
                            std::to_string(second) +
                            R"(.000Z","lat":48.1,"lon":11.5,"altMSL":519.0)" + motion + "}\n"});
    const std::vector<std::string> packets =
        dry_run_drive(R"({"callsign": "N0CALL-9", "upload_to_aprs_is": false, "symbol": ">",)"
                      R"( "interval_enabled": true, "interval_seconds": 600, "gpsd": {}})",
                      std::move(script), 999.5);
    ASSERT_EQ(packets.size(), 1u) << motion;
    EXPECT_NE(packets[0].find("!4806.00N/01130.00E>000/000/A=001703"), std::string::npos)
        << packets[0];
  }
  // After driving north, a stop whose receiver gives course 0 keeps it.
  std::vector<std::pair<double, std::optional<double>>> legs;
  for (int i = 0; i < 20; ++i) legs.push_back({40, 0.0});
  for (int i = 0; i < 20; ++i) legs.push_back({0, 0.0});
  const std::vector<std::string> packets = drive(legs);
  ASSERT_EQ(packets.size(), 2u) << testing::PrintToString(packets);
  EXPECT_NE(packets[1].find(">360/000/A=001703"), std::string::npos) << packets[1];
}

// A report that falls due between a receiver's cycles goes out at that
// moment from the whole cycle at hand, not with the next one: every 2.5 s
// from a receiver whose cycle ends 0.3 s into each second, the fixes of
// seconds 0, 2, 5, 7 and 10 (each second's latitude is its own).
TEST(Drive, ADueReportGoesOutFromTheCycleAtHand) {
  std::deque<DriveConnection::Receive> script;
  for (int second = 0; second < 12; ++second) {
    char head[200];
    std::snprintf(head, sizeof head,
                  R"({"class":"TPV","device":"/dev/ttyACM0","mode":3,"eph":5.0,)"
                  R"("time":"2026-12-15T12:00:%02d.000Z","lat":%.2f,"lon":11.5)",
                  second, 48.0 + 0.01 * second);
    const double at = 1000.0 + second;
    script.push_back({at, std::string(head) + R"(,"altMSL":519.0})" + "\n"});
    script.push_back({at + 0.3, std::string(head) + R"(,"track":10.0,"speed":20.0})" + "\n"});
  }
  std::vector<std::string> latitudes;
  for (const std::string& packet :
       dry_run_drive(R"({"callsign": "N0CALL-9", "upload_to_aprs_is": false, "symbol": ">",)"
                     R"( "interval_enabled": true, "interval_seconds": 2.5, "gpsd": {}})",
                     std::move(script), 999.5))
    latitudes.push_back(packet.substr(packet.find(":!") + 2, 8));
  EXPECT_EQ(latitudes, (std::vector<std::string>{"4800.00N", "4801.20N", "4803.00N", "4804.20N",
                                                 "4806.00N"}));
}

// A 5 Hz or 20 Hz receiver whose whole second alone carries course and
// speed: a new cycle begins every 0.2 s (0.05 s) and each lacks them, so
// some cycle is always settling. A report that falls due still goes out within the receiver's
// cycle time (0.2 s) of falling due, from the newest whole second.
TEST(Drive, ADueReportDoesNotWaitOnCyclesThatKeepBeginning) {
  for (const int hz : {5, 20}) {
    std::deque<DriveConnection::Receive> script;
    for (int second = 0; second < 12; ++second)
      for (int part = 0; part < hz; ++part) {
        char line[240];
        std::snprintf(line, sizeof line,
                      R"({"class":"TPV","device":"/dev/ttyACM0","mode":3,"eph":5.0,)"
                      R"("time":"2026-12-15T12:00:%02d.%03dZ","lat":%.2f,"lon":11.5,"altMSL":519.0%s})"
                      "\n",
                      second, part * 1000 / hz, 48.0 + 0.01 * second,
                      part == 0 ? R"(,"track":10.0,"speed":20.0)" : "");
        script.push_back({1000.0 + second + static_cast<double>(part) / hz, line});
      }
    std::vector<std::string> latitudes;
    for (const std::string& packet :
         dry_run_drive(R"({"callsign": "N0CALL-9", "upload_to_aprs_is": false, "symbol": ">",)"
                       R"( "interval_enabled": true, "interval_seconds": 1.3, "gpsd": {}})",
                       std::move(script), 999.5)) {
      // Each from a whole second: its course and speed.
      EXPECT_NE(packet.find(">010/039/A=001703"), std::string::npos) << packet;
      latitudes.push_back(packet.substr(packet.find(":!") + 2, 8));
    }
    // Due at 1.3, 2.8, 4.3, …: out 0.2 s later from the second at hand, or
    // at once where a whole second has just come (at 3, 6, 9).
    EXPECT_EQ(latitudes, (std::vector<std::string>{"4800.00N", "4800.60N", "4801.80N", "4802.40N",
                                                   "4803.60N", "4804.20N", "4805.40N", "4806.00N"}))
        << hz << " Hz";
  }
}

// The first report goes out within a second of the first fix that counts,
// whatever the receiver's first seconds are like: a 5 Hz or 20 Hz receiver
// whose whole second alone carries course and speed (each part a cycle of
// its own time), and receivers whose seconds come in parts of one time
// (position, then altitude, then course and speed, up to half a second
// apart). The drive ends a second after its first fix, so the report must
// be out by then.
TEST(Drive, TheFirstReportIsOutWithinASecondOfTheFirstFix) {
  struct Part {
    double at;  // seconds into the second
    const char* figures;
    bool own_time = true;  // a cycle of its own, or a part of the second's
  };
  const std::string position = R"("lat":48.1,"lon":11.5)";
  // 20 Hz: the whole second's part first, then 19 without course.
  std::vector<Part> twenty_hz = {{0, R"(,"altMSL":519.0,"track":10.0,"speed":20.0)"}};
  for (int i = 1; i < 20; ++i) twenty_hz.push_back({i * 0.05, R"(,"altMSL":519.0)"});
  const std::vector<std::pair<std::string, std::vector<Part>>> receivers = {
      {"5 Hz", {{0, R"(,"altMSL":519.0,"track":10.0,"speed":20.0)"},
                {0.2, R"(,"altMSL":519.0)"}, {0.4, R"(,"altMSL":519.0)"},
                {0.6, R"(,"altMSL":519.0)"}, {0.8, R"(,"altMSL":519.0)"}}},
      {"20 Hz", twenty_hz},
      {"GGA, then RMC half a second later",
       {{0, R"(,"altMSL":519.0)", false}, {0.5, R"(,"track":10.0,"speed":20.0)", false}}},
      {"a 2D fix, then 3D, then RMC",
       {{0, "", false}, {0.1, R"(,"altMSL":519.0)", false},
        {0.45, R"(,"altMSL":519.0,"track":10.0,"speed":20.0)", false}}},
  };
  for (const auto& [name, parts] : receivers) {
    std::deque<DriveConnection::Receive> script;
    for (int second = 0; second < 2; ++second)
      for (const Part& part : parts) {
        const double at = 1000.0 + second + part.at;
        if (at > 1001.0) break;
        char time[40];
        std::snprintf(time, sizeof time, "2026-12-15T12:00:%02d.%03dZ", second,
                      part.own_time ? static_cast<int>(part.at * 1000 + 0.5) : 0);
        script.push_back({at, std::string(R"({"class":"TPV","device":"/dev/ttyACM0","mode":)") +
                                  (*part.figures ? "3" : "2") +
                                  R"(,"eph":5.0,"time":")" + time + "\"," + position +
                                  part.figures + "}\n"});
      }
    const std::vector<std::string> packets =
        dry_run_drive(R"({"callsign": "N0CALL-9", "upload_to_aprs_is": false, "symbol": ">",)"
                      R"( "interval_enabled": true, "interval_seconds": 600, "gpsd": {}})",
                      std::move(script), 999.9);
    EXPECT_EQ(packets.size(), 1u) << name;
    if (packets.empty()) continue;
    EXPECT_NE(packets[0].find(">010/039"), std::string::npos) << name << ": " << packets[0];
  }
}

// Whether a receiver moved comes from every cycle that counts: one that a
// newer cycle superseded before it was whole showed it moving, so a later
// slow cycle keeps its course rather than being written as parked.
TEST(Drive, AMoveSeenInASupersededCycleCounts) {
  std::deque<DriveConnection::Receive> script;
  const std::string head = R"({"class":"TPV","device":"/dev/ttyACM0","mode":3,"eph":5.0,)";
  script.push_back({1000.0, head + R"("time":"2026-12-15T12:00:00.000Z","lat":48.1,"lon":11.5,)"
                                   R"("track":14.6,"speed":0.67})" "\n"});
  for (int second = 1; second < 4; ++second)
    script.push_back({999.5 + second,
                      head + R"("time":"2026-12-15T12:00:0)" + std::to_string(second) +
                          R"(.000Z","lat":48.1,"lon":11.5,"altMSL":519.0,"track":334.9,"speed":0.1})"
                          "\n"});
  const std::vector<std::string> packets =
      dry_run_drive(R"({"callsign": "N0CALL-9", "upload_to_aprs_is": false, "symbol": ">",)"
                    R"( "interval_enabled": true, "interval_seconds": 600, "gpsd": {}})",
                    std::move(script), 999.9);
  ASSERT_EQ(packets.size(), 1u) << testing::PrintToString(packets);
  EXPECT_NE(packets[0].find(">335/000/A=001703"), std::string::npos) << packets[0];
}

// The line a map draws from the last report, against the drive since: a
// straight road is on it, a bend's farthest point is its sagitta; the rule
// sends a report once that passes the set distance, out of the turn time.
TEST(SmartBeaconing, TheDrawnTrackRuleBoundsTheLineFromTheLastReport) {
  constexpr double kMetresPerDegree = 6371008.8 * 3.14159265358979323846 / 180;
  const double east_per_degree = kMetresPerDegree * std::cos(48.0 * 3.14159265358979323846 / 180);
  auto at = [&](double east_m, double north_m) {
    return Position{48.0 + north_m / kMetresPerDegree, 11.0 + east_m / east_per_degree};
  };
  DrawnTrack drawn;
  EXPECT_EQ(drawn.off_metres(at(100, 0)), 0);  // no report yet
  drawn.reported(at(0, 0));
  for (int m = 10; m <= 500; m += 10) drawn.saw(at(m, 0));
  EXPECT_LT(drawn.off_metres(at(500, 0)), 0.01);
  // A quarter of a circle of 1 km, from its west end: the chord to its
  // north end passes 1000 × (1 − cos 45°) = 292.9 m from the arc's middle.
  drawn.reported(at(0, 0));
  for (int degrees = 1; degrees <= 90; ++degrees) {
    const double a = degrees * 3.14159265358979323846 / 180;
    drawn.saw(at(1000 - 1000 * std::cos(a), 1000 * std::sin(a)));
  }
  EXPECT_NEAR(drawn.off_metres(at(1000, 1000)), 292.9, 0.5);

  SmartBeaconingRule r = rule();  // turn time 60 s; the drawn track 30 m by default
  EXPECT_EQ(r.track_error_m, 30.0);
  EXPECT_EQ(smart_beacon_due(r, 61, 72.0, 20.0, 0.0, 72.0, false, false, 31), BeaconRule::kTrack);
  EXPECT_EQ(smart_beacon_due(r, 61, 72.0, 20.0, 0.0, 72.0, false, false, 29), BeaconRule::kNone);
  // Neither the turn time nor a turn in progress holds it back.
  EXPECT_EQ(smart_beacon_due(r, 12, 72.0, 20.0, 0.0, 72.0, false, false, 31), BeaconRule::kTrack);
  EXPECT_EQ(smart_beacon_due(r, 61, 72.0, 20.0, 0.0, 72.0, false, true, 31), BeaconRule::kTrack);
  EXPECT_EQ(smart_beacon_due(r, 61, 72.0, 80.0, 0.0, 72.0, false, false, 31), BeaconRule::kCorner);
  // Switched off by a value that counts as false.
  for (const char* off : {"false", "null", "0"}) {
    const SmartBeaconingRule without = **support::settings_of(
        std::string(R"({"smart_beaconing": {"track_error_m": )") + off + "}}").smart_beaconing;
    EXPECT_FALSE(without.track_error_m) << off;
    EXPECT_EQ(smart_beacon_due(without, 61, 72.0, 30.0, 0.0, 72.0, false, false, 500),
              BeaconRule::kNone) << off;
  }
}

// A long bend driven at 72 km/h, a quarter of a circle of 1 km: with
// track_error_m the bend is reported as often as the line needs, and no
// line between two reports strays more than a second's drive beyond it.
TEST(Drive, ALongBendIsReportedAsOftenAsTheDrawnTrackNeeds) {
  constexpr double kPi = 3.14159265358979323846;
  constexpr double kMetresPerDegree = 6371008.8 * kPi / 180;
  const double east_per_degree = kMetresPerDegree * std::cos(48.0 * kPi / 180);
  std::vector<Position> drive;  // one fix a second
  for (int second = 0; second < 10; ++second)  // north, straight
    drive.push_back({48.0 + 20.0 * second / kMetresPerDegree, 11.0, 0.0, 20 / 0.514444});
  const double bend_start = 20.0 * 9;
  for (int second = 1; second <= 79; ++second) {  // 20 m/s on a 1 km circle turns 1.15°/s
    const double a = 20.0 * second / 1000;
    drive.push_back({48.0 + (bend_start + 1000 * std::sin(a)) / kMetresPerDegree,
                     11.0 + (1000 - 1000 * std::cos(a)) / east_per_degree, a * 180 / kPi,
                     20 / 0.514444});
  }
  std::deque<DriveConnection::Receive> script;
  for (size_t second = 0; second < drive.size(); ++second) {
    char line[300];
    std::snprintf(line, sizeof line,
                  R"({"class":"TPV","device":"/dev/ttyACM0","mode":3,"eph":5.0,)"
                  R"("time":"2026-12-15T12:%02zu:%02zu.000Z","lat":%.8f,"lon":%.8f,)"
                  R"("altMSL":519.0,"track":%.2f,"speed":%.3f})" "\n",
                  second / 60, second % 60, drive[second].latitude, drive[second].longitude,
                  *drive[second].course, *drive[second].speed * 0.514444);
    script.push_back({1000.0 + static_cast<double>(second), line});
  }
  support::LanguageScope english(Language::kEnglish);
  const std::vector<std::string> lines = dry_run_drive(
      R"({"debug_mode": true, "callsign": "N0CALL-9", "upload_to_aprs_is": false,)"
      R"( "interval_enabled": true, "gpsd": {}, "smart_beaconing": {"min_turn_seconds": 10,)"
      R"( "track_error_m": 30}})",
      std::move(script), 1000);
  int track_reports = 0;
  std::vector<size_t> reported;  // the seconds the reports were made at
  for (const std::string& line : lines) {
    if (line == "[DEBUG] GPS report: the drawn track strays from the drive") ++track_reports;
  }
  EXPECT_GE(track_reports, 3) << testing::PrintToString(lines);
  // Each packet's position, back to the second it was taken at.
  for (const std::string& line : lines) {
    const size_t at = line.find(":!");
    if (at == std::string::npos || line.rfind("[DEBUG]", 0) == 0) continue;
    const std::string field = line.substr(at + 2, 18);
    for (size_t second = 0; second < drive.size(); ++second)
      if (format_aprs_position(drive[second], "/", ">", 0).substr(1, 18) == field) {
        reported.push_back(second);
        break;
      }
  }
  ASSERT_GE(reported.size(), 4u) << testing::PrintToString(lines);
  for (size_t i = 1; i < reported.size(); ++i) {
    DrawnTrack drawn;
    drawn.reported(drive[reported[i - 1]]);
    for (size_t second = reported[i - 1] + 1; second <= reported[i]; ++second)
      drawn.saw(drive[second]);
    EXPECT_LE(drawn.off_metres(drive[reported[i]]), 30 + 5) << reported[i - 1] << " to "
                                                             << reported[i];
  }
}

// A drive the rules were not tuned on, made from |seed|: straight stretches
// at town, country and highway speeds, bends of 80 m to 2 km radius, city
// corners, roundabouts and stops, one fix a second (the speed in knots and
// the course of each), some ten minutes of it. The same seed gives the same
// drive on every machine (its own random numbers, no library distribution).
std::vector<Position> generated_drive(uint32_t seed) {
  constexpr double kPi = 3.14159265358979323846;
  constexpr double kMetresPerDegree = 6371008.8 * kPi / 180;
  const double east_per_degree = kMetresPerDegree * std::cos(48.0 * kPi / 180);
  uint64_t state = seed * 6364136223846793005ULL + 1442695040888963407ULL;
  auto uniform = [&] {  // in [0, 1)
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  auto pick = [&](std::initializer_list<double> choices) {
    return *(choices.begin() + static_cast<size_t>(uniform() * choices.size()));
  };
  std::vector<Position> fixes;
  double east = 0, north = 0, heading = uniform() * 360, speed = 0;  // m/s
  // One second: the speed moves towards |target| by at most 2.5 m/s, the
  // heading by |turn| degrees.
  auto second = [&](double target, double turn) {
    speed += std::max(-2.5, std::min(2.5, target - speed));
    heading = std::fmod(heading + turn + 360, 360);
    east += speed * std::sin(heading * kPi / 180);
    north += speed * std::cos(heading * kPi / 180);
    Position fix{48.0 + north / kMetresPerDegree, 11.0 + east / east_per_degree};
    fix.speed = speed / 0.514444;
    if (speed > 0) fix.course = heading;
    fixes.push_back(fix);
  };
  double cruise = 50 / 3.6;
  while (fixes.size() < 600) {
    const double kind = uniform();
    if (kind < 0.3) {  // a straight stretch at a new speed
      cruise = pick({30, 50, 70, 100, 120}) / 3.6;
      for (int s = static_cast<int>(10 + uniform() * 50); s > 0; --s) second(cruise, 0);
    } else if (kind < 0.6) {  // a bend, at a speed its radius allows
      const double radius = pick({80, 150, 300, 600, 1000, 2000});
      const double v = std::min(cruise, std::sqrt(2.5 * radius));
      const double degrees = 20 + uniform() * 100, sign = uniform() < 0.5 ? -1 : 1;
      while (speed > v + 0.1) second(v, 0);
      const double per_second = v / radius * 180 / kPi;
      for (double turned = 0; turned < degrees; turned += per_second)
        second(v, sign * std::min(per_second, degrees - turned));
    } else if (kind < 0.8) {  // a city corner at 20 km/h
      while (speed > 20 / 3.6 + 0.1) second(20 / 3.6, 0);
      const double sign = uniform() < 0.5 ? -1 : 1;
      for (int s = 0; s < 8; ++s) second(20 / 3.6, sign * 11.25);
    } else if (kind < 0.9) {  // a roundabout, 270° at 25 km/h, radius 15 m
      while (speed > 25 / 3.6 + 0.1) second(25 / 3.6, 0);
      for (int s = 0; s < 9; ++s) second(25 / 3.6, -30);
    } else {  // a stop
      while (speed > 0) second(0, 0);
      for (int s = static_cast<int>(10 + uniform() * 30); s > 0; --s) second(0, 0);
    }
  }
  return fixes;
}

// |drive| fed to a dry run with SmartBeaconing (|rule|, its settings), a
// fix a second as a receiver paced |as_receiver| sends it (GGA's TPV, the
// SKY reports GSA and GSV bring, then RMC's with course and speed half a
// second later) or else as a burst (one TPV with all of it); the seconds the
// reports were made at, read back from their packets.
std::vector<size_t> reported_seconds(const std::vector<Position>& drive, const std::string& rule,
                                     bool as_receiver) {
  std::deque<DriveConnection::Receive> script;
  for (size_t second = 0; second < drive.size(); ++second) {
    char head[240], motion[80] = "";
    std::snprintf(head, sizeof head,
                  R"({"class":"TPV","device":"/dev/ttyACM0","mode":3,"eph":5.0,)"
                  R"("time":"2026-12-15T%02zu:%02zu:%02zu.000Z","lat":%.8f,"lon":%.8f,)"
                  R"("altMSL":519.0)",
                  12 + second / 3600, second / 60 % 60, second % 60, drive[second].latitude,
                  drive[second].longitude);
    if (drive[second].course)
      std::snprintf(motion, sizeof motion, R"(,"track":%.2f)", *drive[second].course);
    const std::string whole =
        head + std::string(motion) + ",\"speed\":" + std::to_string(*drive[second].speed * 0.514444);
    const double at = 1000.0 + static_cast<double>(second);
    if (as_receiver) {
      script.push_back({at, head + std::string("}\n")});
      for (double sky = 0.1; sky < 0.5; sky += 0.15)
        script.push_back({at + sky, R"({"class":"SKY","device":"/dev/ttyACM0","hdop":0.9})" "\n"});
      script.push_back({at + 0.5, whole + "}\n"});
    } else {
      script.push_back({at, whole + "}\n"});
    }
  }
  const std::vector<std::string> lines = dry_run_drive(
      R"({"callsign": "N0CALL-9", "upload_to_aprs_is": false, "interval_enabled": true,)"
      R"( "gpsd": {}, "smart_beaconing": )" + rule + "}",
      std::move(script), 1000);
  std::vector<size_t> reported;
  for (const std::string& line : lines) {
    const size_t at = line.find(":!");
    if (at == std::string::npos || line.rfind("[DEBUG]", 0) == 0) continue;
    // The position, to its hundredth of a minute, and the course, to its
    // degree: a few seconds of a roundabout share a position field.
    const std::string field = line.substr(at + 2, 18);
    const double latitude = std::atof(field.substr(0, 2).c_str()) +
                            std::atof(field.substr(2, 5).c_str()) / 60;
    const double longitude = std::atof(field.substr(9, 3).c_str()) +
                             std::atof(field.substr(12, 5).c_str()) / 60;
    const int course = std::atoi(line.substr(at + 21, 3).c_str());
    for (size_t second = reported.empty() ? 0 : reported.back() + 1; second < drive.size();
         ++second) {
      const Position& fix = drive[second];
      if (std::fabs(fix.latitude - latitude) > 0.0001 ||
          std::fabs(fix.longitude - longitude) > 0.0001)
        continue;
      if (fix.course && heading_change(*fix.course, course) > 1) continue;
      reported.push_back(second);
      break;
    }
  }
  return reported;
}

// How far the line between each two reports passes from the drive between
// them, beyond |threshold| metres, in seconds of that stretch's fastest travel.
struct TrackFigures {
  double worst_m = 0;
  double worst_beyond_s = 0;
};
TrackFigures drawn_track_figures(const std::vector<Position>& drive,
                                 const std::vector<size_t>& reported, double threshold) {
  TrackFigures figures;
  for (size_t i = 1; i < reported.size(); ++i) {
    DrawnTrack drawn;
    drawn.reported(drive[reported[i - 1]]);
    double fastest = 0;
    for (size_t second = reported[i - 1] + 1; second <= reported[i]; ++second) {
      drawn.saw(drive[second]);
      fastest = std::max(fastest, *drive[second].speed * 0.514444);
    }
    const double off = drawn.off_metres(drive[reported[i]]);
    figures.worst_m = std::max(figures.worst_m, off);
    if (off > threshold && fastest > 0)
      figures.worst_beyond_s = std::max(figures.worst_beyond_s, (off - threshold) / fastest);
  }
  return figures;
}

// On drives it was not tuned on, with SmartBeaconing's own figures and the
// usual ones (15 s turn time) and at both pacings, the line between two
// reports passes the drawn-track threshold (30 m by default) by no more
// than a second of that stretch's travel, and the rule costs a few reports
// over SmartBeaconing alone. A drive each, in a process of its own: under
// emulation with the sanitizers, one process's address space holds only a
// few such runs.
struct UnseenDrive {
  uint32_t seed;
  bool usual_figures, as_receiver;
};
void PrintTo(const UnseenDrive& drive, std::ostream* out) {
  *out << "seed " << drive.seed << (drive.as_receiver ? ", receiver" : ", burst")
       << (drive.usual_figures ? ", usual figures" : ", own figures");
}
class DrawnTrackOnUnseenDrives : public ::testing::TestWithParam<UnseenDrive> {};

TEST_P(DrawnTrackOnUnseenDrives, HoldsWithinASecondOfTravelOfTheThreshold) {
  const UnseenDrive& c = GetParam();
  const std::string figures =
      c.usual_figures ? R"("min_turn_seconds": 15, "fast_speed_kmh": 90,)"
                        R"( "fast_rate_seconds": 60, "slow_speed_kmh": 5,)"
                        R"( "slow_rate_seconds": 600, "min_turn_degrees": 20, "turn_slope": 386)"
                      : "";
  const std::vector<Position> drive = generated_drive(c.seed);
  const std::vector<size_t> reported = reported_seconds(drive, "{" + figures + "}", c.as_receiver);
  const TrackFigures drawn = drawn_track_figures(drive, reported, 30);
  EXPECT_LE(drawn.worst_beyond_s, 1.0) << "worst " << drawn.worst_m << " m";
  EXPECT_LE(drawn.worst_m, 45);
  if (c.usual_figures) {  // beside SmartBeaconing alone
    const std::vector<size_t> without =
        reported_seconds(drive, "{" + figures + R"(, "track_error_m": false})", c.as_receiver);
    EXPECT_LE(reported.size(), without.size() + 5);
    EXPECT_GE(reported.size(), without.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Drive, DrawnTrackOnUnseenDrives,
    ::testing::Values(UnseenDrive{1, false, false}, UnseenDrive{2, false, false},
                      UnseenDrive{3, false, false}, UnseenDrive{4, false, false},
                      UnseenDrive{5, false, true}, UnseenDrive{6, false, true},
                      UnseenDrive{7, true, false}, UnseenDrive{8, true, true},
                      UnseenDrive{12, true, false}),
    [](const ::testing::TestParamInfo<UnseenDrive>& info) {
      return "Seed" + std::to_string(info.param.seed) +
             (info.param.as_receiver ? "Receiver" : "Burst") +
             (info.param.usual_figures ? "UsualFigures" : "OwnFigures");
    });

// gpsd's error estimate: eph, or from epx and epy; a poorer fix than
// max_error_m is left out while the last good one ages as before.
TEST_F(GpsdSourceTest, APoorFixIsLeftOutAndTheGoodOneAgesAsBefore) {
  auto tpv = [](double latitude, const char* error) {
    return std::string(R"({"class":"TPV","mode":2,"lat":)") + std::to_string(latitude) +
           R"(,"lon":2.0,"track":1.0,"speed":1.0)" + error + "}\n";
  };
  EXPECT_EQ(read_gpsd_line(tpv(1, R"(,"epx":30.0,"epy":40.0)")).error_m, 50.0);
  EXPECT_EQ(read_gpsd_line(tpv(1, R"(,"eph":17.1,"epx":30.0,"epy":40.0)")).error_m, 17.1);
  EXPECT_FALSE(read_gpsd_line(tpv(1, "")).error_m);

  // One TPV a second, each a cycle of its own.
  auto second_by_second = [&](std::deque<std::string> tpvs) {
    script_ = std::move(tpvs);
    while (!script_.empty()) {
      source_.poll(1);
      now_ += 1;
    }
  };
  second_by_second({tpv(1, R"(,"eph":17.1)"), tpv(2, R"(,"eph":1898.1)"), tpv(3, R"(,"eph":1898.1)")});
  ASSERT_TRUE(source_.current_fix());
  EXPECT_EQ(source_.current_fix()->latitude, 1.0);  // the good one, still current
  now_ += kFixLifetimeSeconds + 0.1;
  script_ = {tpv(4, R"(,"eph":1898.1)")};
  source_.poll(1);
  EXPECT_FALSE(source_.current_fix());  // it aged out; the poor ones never count
  // A cycle without an estimate keeps its receiver's last, while recent.
  second_by_second({tpv(5, R"(,"eph":19.0)"), tpv(6, R"(,"eph":1898.1)"), tpv(7, "")});
  EXPECT_EQ(source_.current_fix()->latitude, 5.0);
  now_ += kFixLifetimeSeconds;
  // No estimate for long (the receiver's fix was forgotten): its fixes
  // count once it has been heard for as long as an estimate is kept.
  second_by_second({tpv(8, ""), tpv(8, ""), tpv(8, ""), tpv(8, ""), tpv(8, "")});
  EXPECT_FALSE(source_.current_fix());
  second_by_second({tpv(9, "")});
  EXPECT_EQ(source_.current_fix()->latitude, 9.0);
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "GPS 已定位：(1.0, 2.0)",
                       "等待更好的 GPS 定位：±1898 米，超过 gpsd.max_error_m（100 米）；这样的定位不发送",
                       "GPS 失去定位：恢复之前不发送报告",
                       "GPS 已定位：(5.0, 2.0)",
                       "等待更好的 GPS 定位：±1898 米，超过 gpsd.max_error_m（100 米）；这样的定位不发送",
                       "GPS 失去定位：恢复之前不发送报告",
                       "GPS 已定位：(9.0, 2.0)",
                   }));
}

// gpsd may begin reading a receiver in the middle of a second: its first
// TPVs are then RMC's alone, with no estimate, and under load they come
// apart from GGA's. A poor receiver's fixes never go out; a receiver that
// gives no estimates at all is taken once it has been heard for as long as
// an estimate is kept.
TEST_F(GpsdSourceTest, FixesWithoutAnEstimateWaitUntilTheReceiverHadTimeToGiveOne) {
  auto rmc_alone = [](int second) {
    char line[256];
    std::snprintf(line, sizeof line,
                  R"({"class":"TPV","device":"/dev/ttyACM0","mode":2,"time":"2026-12-15T12:00:%02d.000Z",)"
                  R"("lat":48.85833,"lon":-2.2945,"track":90.0,"speed":10.0})"
                  "\n",
                  second);
    return std::string(line);
  };
  const std::string poor =
      R"({"class":"TPV","device":"/dev/ttyACM0","mode":3,"time":"2026-12-15T12:00:02.000Z",)"
      R"("lat":48.85833,"lon":-2.2945,"altMSL":100.0,"track":90.0,"speed":10.0,"eph":1898.1})"
      "\n";
  for (int second = 0; second < 2; ++second) {
    script_ = {rmc_alone(second)};
    source_.poll(1);
    now_ += 1;
    EXPECT_FALSE(source_.current_fix()) << second;
  }
  script_ = {poor, rmc_alone(3)};
  source_.poll(1);
  source_.poll(1);
  EXPECT_FALSE(source_.current_fix());
  // No estimates at all: taken once heard for as long as one is kept.
  now_ += kFixLifetimeSeconds + 1;
  for (int second = 10; second < 16; ++second) {
    script_ = {rmc_alone(second)};
    source_.poll(1);
    EXPECT_EQ(static_cast<bool>(source_.current_fix()), second == 15) << second;
    now_ += 1;
  }
}

TEST_F(GpsdSourceTest, AnOverLongLineIsDroppedThroughItsEnd) {
  const std::string spaces(70000, ' ');
  script_ = {spaces.substr(0, 40000), spaces.substr(40000), kFix, "\n", kFix};
  for (int i = 0; i < 3; ++i) {
    source_.poll(1);
    EXPECT_FALSE(source_.current_fix()) << i;  // the fix's text is the long line's tail
  }
  source_.poll(1);
  source_.poll(1);
  EXPECT_TRUE(source_.current_fix());
}

}  // namespace
}  // namespace stellmark

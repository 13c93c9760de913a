// What the world reads in our packets: the FAP parser (the most used map's
// lineage; js-aprs-fap, pinned in tests/decoders and installed into the
// build folder by tests/decoders/install.sh) reads back every kind of packet
// the program builds, and finds what the settings or the GPS meant.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "aprs_uploader.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace stellmark {
namespace {

// FAP's reading of each packet, in order, as JSON objects.
std::vector<std::string> fap_read(const std::vector<std::string>& packets) {
  support::TempDir dir;
  std::string text;
  for (const std::string& packet : packets) text += packet + "\n";
  dir.write("packets.txt", text);
  const std::string command = std::string("node ") + STELLMARK_DECODERS_DIR +
                              "/fap_decode.js < " + dir.file("packets.txt") + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, count);
  pclose(pipe);
  return support::lines_of(out);
}

Position moving(double latitude, double longitude, double course, double knots,
                std::optional<double> metres) {
  Position p{latitude, longitude};
  p.course = course;
  p.speed = knots;
  p.altitude = metres;
  return p;
}

TEST(FapDecoder, ReadsEveryKindOfPacketAsMeant) {
  const std::string module = std::string(STELLMARK_DECODERS_DIR) + "/node_modules/js-aprs-fap";
  if (std::system(("test -d " + module + " && command -v node >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "js-aprs-fap is not installed (tests/decoders/install.sh)";
  struct Case {
    Position position;
    std::string table, symbol, comment;
    int ambiguity;
  };
  Position altitude_only{47.3769, 8.5417};
  altitude_only.altitude = 408;
  const std::vector<Case> cases = {
      // Fixed stations across the globe, each hemisphere.
      {{48.8584, 2.2945}, "/", "-", "Stellmark", 0},
      {{-22.9068, -43.1729}, "/", "-", "", 0},
      {{31.2304, 121.4737}, "/", "-", "QRV 145.500", 0},
      {{-33.8688, 151.2093}, "\\", "k", "", 0},
      {{64.1466, -21.9426}, "D", "&", "overlay D", 0},
      {{0.0, 0.0}, "/", "-", "", 0},
      // The poles and the date line, and what rounds to them.
      {{90.0, 180.0}, "/", "-", "", 0},
      {{-90.0, -180.0}, "/", "-", "", 0},
      {{89.99999, 179.99999}, "/", "-", "", 0},
      {{-89.999999, -179.999999}, "/", "-", "", 0},
      {{0.000001, 179.9999}, "/", "-", "", 0},
      // Every ambiguity.
      {{48.8584, 2.2945}, "/", "-", "", 1},
      {{48.8584, 2.2945}, "/", "-", "", 2},
      {{48.8584, -2.2945}, "/", "-", "", 3},
      {{-48.8584, 2.2945}, "/", "-", "", 4},
      // Moving: course/speed and altitude, north as 360, below sea level,
      // standing, fast, altitude alone.
      {moving(48.8584, -2.2945, 90, 36, 100.0), "/", ">", "Stellmark", 0},
      {moving(48.1, 11.5, 0, 22, 519.0), "/", ">", "", 0},
      {moving(52.37, 4.89, 270, 5, -4.0), "/", ">", "", 0},
      {moving(35.0, 139.0, 359.6, 0.2, std::nullopt), "/", ">", "", 0},
      {moving(40.0, -100.0, 181, 120, 1609.0), "/", ">", "", 2},
      {altitude_only, "/", "[", "hiking", 0},
  };
  std::vector<std::string> packets;
  for (const Case& c : cases)
    packets.push_back(
        _build_raw_packet("N0CALL-9", c.position, c.table, c.symbol, c.comment, c.ambiguity));
  const std::vector<std::string> read = fap_read(packets);
  ASSERT_EQ(read.size(), cases.size()) << testing::PrintToString(read);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(packets[i] + "\n" + read[i]);
    rapidjson::Document d;
    d.Parse(read[i].c_str());
    ASSERT_TRUE(d.IsObject());
    ASSERT_FALSE(d.HasMember("resultCode"));
    // Within the field's resolution: a hundredth of a minute (less at the
    // pole and the date line, one more), or what ambiguity leaves.
    const double resolution[] = {1.0 / 6000, 1.0 / 600, 1.0 / 60, 10.0 / 60, 1.0};
    const double within = resolution[c.ambiguity] + 1e-9;
    EXPECT_NEAR(d["latitude"].GetDouble(), c.position.latitude, within);
    EXPECT_NEAR(d["longitude"].GetDouble(), c.position.longitude, within);
    EXPECT_EQ(d["posambiguity"].GetInt(), c.ambiguity);
    EXPECT_EQ(std::string(d["symboltable"].GetString()), c.table);
    EXPECT_EQ(std::string(d["symbolcode"].GetString()), c.symbol);
    const Position& p = c.position;
    if (p.course && p.speed) {
      double course = std::round(*p.course);  // whole degrees, north as 360
      if (course == 0) course = 360;
      EXPECT_EQ(d["course"].GetDouble(), course);
      EXPECT_NEAR(d["speed"].GetDouble(), *p.speed * 1.852, 1.852 / 2 + 1e-9);
    } else {
      EXPECT_FALSE(d.HasMember("course"));
    }
    if (p.altitude)
      EXPECT_NEAR(d["altitude"].GetDouble(), *p.altitude, 0.3048 / 2 + 1e-9);
    else
      EXPECT_FALSE(d.HasMember("altitude"));
    const std::string comment = d.HasMember("comment") ? d["comment"].GetString() : "";
    EXPECT_EQ(comment, c.comment);
  }
}

}  // namespace
}  // namespace stellmark

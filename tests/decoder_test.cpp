// What the world reads in our packets: the FAP parser (the most used map's
// lineage; js-aprs-fap, pinned in tests/decoders and installed into the
// build folder by tests/decoders/install.sh) and Dire Wolf's decode_aprs
// read back every kind of packet the program builds, and find what the
// settings or the GPS meant.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "aprs_uploader.h"
#include "support/positions.h"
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

bool fap_installed() {
  const std::string module = std::string(STELLMARK_DECODERS_DIR) + "/node_modules/js-aprs-fap";
  return std::system(("test -d " + module + " && command -v node >/dev/null 2>&1").c_str()) == 0;
}

using support::moving;

TEST(FapDecoder, ReadsEveryKindOfPacketAsMeant) {
  if (!fap_installed()) GTEST_SKIP() << "js-aprs-fap is not installed (tests/decoders/install.sh)";
  struct Case {
    Position position;
    std::string table, symbol, comment;
    int ambiguity;
  };
  Position altitude_only{47.3769, 8.5417};
  altitude_only.altitude = 408;
  Position parked = moving(48.1, 11.5, 0, 0, 519.0);
  parked.course_unknown = true;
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
      // Standing since the start: the course unknown, 000.
      {parked, "/", ">", "", 0},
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
    if (p.course_unknown) {
      EXPECT_EQ(d["course"].GetDouble(), 0);  // unknown, not north
      EXPECT_EQ(d["speed"].GetDouble(), 0);
    } else if (p.course && p.speed) {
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

Position fixed_at(double latitude, double longitude) { return Position{latitude, longitude}; }

PacketForm compressed_form() {
  PacketForm form;
  form.compressed = true;
  return form;
}

PacketForm with_dao(std::optional<Phg> phg = std::nullopt) {
  PacketForm form;
  form.dao = true;
  form.phg = phg;
  return form;
}

PacketForm with_phg(const Phg& phg) {
  PacketForm form;
  form.phg = phg;
  return form;
}

// The angle between two courses, in degrees.
double course_gap(double a, double b) {
  const double gap = std::fabs(std::fmod(a - b + 540.0, 360.0) - 180.0);
  return gap;
}

TEST(FapDecoder, ReadsPhgDaoCompressedPositionsAndStatusAsMeant) {
  if (!fap_installed()) GTEST_SKIP() << "js-aprs-fap is not installed (tests/decoders/install.sh)";
  struct Case {
    Position position;
    std::string table;
    PacketForm form;
    std::string comment;
  };
  Position altitude_only = fixed_at(47.3769, 8.5417);
  altitude_only.altitude = 408;
  Position below_sea = fixed_at(52.37, 4.89);
  below_sea.altitude = -4;
  const Phg phg = phg_codes(25, 40, 6, 0);
  const std::vector<Case> cases = {
      // Compressed: fixed, moving (the altitude then in the comment), the
      // altitude alone, below sea level, an overlay, the poles.
      {fixed_at(48.8584, 2.2945), "/", compressed_form(), "Stellmark"},
      {moving(48.8584, -2.2945, 90, 36, 100.0), "/", compressed_form(), "Stellmark"},
      {moving(35.0, 139.0, 359.6, 0.2, std::nullopt), "/", compressed_form(), ""},
      {altitude_only, "/", compressed_form(), "hiking"},
      {below_sea, "/", compressed_form(), ""},
      {fixed_at(-33.8688, 151.2093), "\\", compressed_form(), "overlay"},
      {fixed_at(64.1466, -21.9426), "3", compressed_form(), ""},
      {fixed_at(90, 180), "/", compressed_form(), ""},
      {fixed_at(-90, -180), "/", compressed_form(), ""},
      // DAO: fixed, moving, without a comment, at the pole.
      {fixed_at(48.85837, 2.294481), "/", with_dao(), "Stellmark"},
      {moving(48.85837, -2.294481, 181, 120, 1609.0), "/", with_dao(), ""},
      {fixed_at(-33.868812, 151.209344), "\\", with_dao(), ""},
      {fixed_at(89.999999, -179.999999), "/", with_dao(), ""},
      // PHG: alone, with DAO, and beside course/speed (which win).
      {fixed_at(48.8584, 2.2945), "/", with_phg(phg), "Stellmark"},
      {fixed_at(48.8584, 2.2945), "/", with_phg(phg), ""},
      {fixed_at(-22.9068, -43.1729), "/", with_dao(phg), "QRV"},
      {moving(48.8584, -2.2945, 90, 36, std::nullopt), "/", with_phg(phg), ""},
  };
  std::vector<std::string> packets;
  for (const Case& c : cases)
    packets.push_back(_build_raw_packet("N0CALL-9", c.position, c.table, "-", c.comment, c.form));
  packets.push_back(status_packet("N0CALL-9", "QRV 145.500 / Home"));
  const std::vector<std::string> read = fap_read(packets);
  ASSERT_EQ(read.size(), packets.size()) << testing::PrintToString(read);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const Position& p = c.position;
    SCOPED_TRACE(packets[i] + "\n" + read[i]);
    rapidjson::Document d;
    d.Parse(read[i].c_str());
    ASSERT_TRUE(d.IsObject());
    ASSERT_FALSE(d.HasMember("resultCode"));
    EXPECT_STREQ(d["format"].GetString(), c.form.compressed ? "compressed" : "uncompressed");
    // Base 91 units (about 0.3 m), a thousandth of a minute with DAO (a
    // hundredth, less a thousandth, at the pole), else a hundredth.
    const double within = c.form.compressed ? 6e-6 : c.form.dao ? 1.0 / 60000 + 1e-9 : 1.0 / 6000;
    EXPECT_NEAR(d["latitude"].GetDouble(), p.latitude, within);
    EXPECT_NEAR(d["longitude"].GetDouble(), p.longitude, within);
    EXPECT_EQ(d.HasMember("daodatumbyte"), c.form.dao);
    // The js port leaves an overlay digit as the letter that carries it in a
    // compressed position (Dire Wolf reads the digit, below).
    std::string table = c.table;
    if (c.form.compressed && table[0] >= '0' && table[0] <= '9') table[0] += 'a' - '0';
    EXPECT_EQ(std::string(d["symboltable"].GetString()), table);
    const bool course_speed = p.course && p.speed;
    if (course_speed) {
      EXPECT_LE(course_gap(d["course"].GetDouble(), *p.course), c.form.compressed ? 2.0 : 0.5);
      // Compressed: 1.08^s - 1 knots, within 4 %.
      const double knots = d["speed"].GetDouble() / 1.852;
      EXPECT_NEAR(knots, *p.speed, c.form.compressed ? 0.04 * (*p.speed + 1) : 0.5 + 1e-9);
    } else {
      EXPECT_FALSE(d.HasMember("course"));
    }
    if (p.altitude)
      EXPECT_NEAR(d["altitude"].GetDouble(), *p.altitude, 0.002 * std::fabs(*p.altitude) + 0.16);
    else
      EXPECT_FALSE(d.HasMember("altitude"));
    if (c.form.phg && !course_speed)
      EXPECT_EQ(std::string(d["phg"].GetString()), phg_extension(*c.form.phg).substr(3));
    else
      EXPECT_FALSE(d.HasMember("phg"));
    const std::string comment = d.HasMember("comment") ? d["comment"].GetString() : "";
    EXPECT_EQ(comment, c.comment);
  }
  rapidjson::Document status;
  status.Parse(read.back().c_str());
  EXPECT_STREQ(status["status"].GetString(), "QRV 145.500 / Home") << read.back();
}

// An independent reading: Dire Wolf's decode_aprs (Debian's direwolf
// package), which prints what it understood of each TNC2 line.
std::string decoded(const std::string& packet) {
  support::TempDir dir;
  dir.write("packet.txt", packet + "\n");
  const std::string command = "decode_aprs " + dir.file("packet.txt") + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string text;
  char buffer[512];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, count);
  pclose(pipe);
  return text;
}

TEST(IndependentDecoder, ReadsOurExtensionsAsWeMeanThem) {
  if (std::system("command -v decode_aprs >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "decode_aprs (direwolf) is not installed";
  const Position car = moving(48.8584, -2.2945, 90, 36, 100.0);
  Position altitude_only = fixed_at(47.3769, 8.5417);
  altitude_only.altitude = 408;
  const Phg phg = phg_codes(25, 40, 6, 0);
  PacketForm ambiguous;
  ambiguous.ambiguity = 2;
  struct Case {
    Position position;
    std::string table;
    PacketForm form;
    std::string comment;
    std::vector<std::string> understood;
  };
  const std::vector<Case> cases = {
      {car, "/", {}, "", {"N 48 51.5000, W 002 17.6700, 41 MPH, course 90, alt 328 ft"}},
      {fixed_at(48.8584, -2.2945), "/", ambiguous, "", {"N 48 51.0000, W 002 17.0000"}},
      {fixed_at(-22.9068, -43.1729), "/", {}, "", {"S 22 54.4100, W 043 10.3700"}},
      // Compressed: course/speed (4-degree steps, speed on its log scale)
      // with the altitude from the comment; the altitude alone; an overlay.
      {car, "/", compressed_form(), "Stellmark",
       {"N 48 51.5040, W 002 17.6699, 42 MPH, course 92, alt 328 ft", "\n Stellmark"}},
      {altitude_only, "/", compressed_form(), "", {"N 47 22.6140, E 008 32.5021, alt 1338 ft"}},
      {fixed_at(64.1466, -21.9426), "3", compressed_form(), "", {"w/overlay 3", "N 64 08.7960"}},
      // DAO: the thousandth of a minute, with a comment, figures, or alone.
      {fixed_at(48.85837, 2.294481), "/", with_dao(), "Stellmark",
       {"N 48 51.5020, E 002 17.6690", "\n Stellmark"}},
      {car, "/", with_dao(), "", {"N 48 51.5040, W 002 17.6700, 41 MPH, course 90, alt 328 ft"}},
      {fixed_at(-33.868812, 151.209344), "\\", with_dao(), "", {"S 33 52.1290, E 151 12.5610"}},
      // PHG, alone and with DAO.
      {fixed_at(48.8584, 2.2945), "/", with_phg(phg), "Stellmark",
       {"25 W height=40 6dBi omni", "\n Stellmark"}},
      {fixed_at(48.85837, 2.294481), "/", with_dao(phg), "",
       {"25 W height=40 6dBi omni", "N 48 51.5020, E 002 17.6690"}},
  };
  for (const Case& c : cases) {
    const std::string packet =
        _build_raw_packet("N0CALL", c.position, c.table, "-", c.comment, c.form);
    const std::string text = decoded(packet);
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << packet << "\n" << text;
    for (const std::string& understood : c.understood)
      EXPECT_NE(text.find(understood), std::string::npos) << packet << "\n" << text;
  }
  const std::string status = decoded(status_packet("N0CALL", "QRV 145.500 / Home"));
  EXPECT_NE(status.find("Status Report"), std::string::npos) << status;
  EXPECT_NE(status.find("\nQRV 145.500 / Home"), std::string::npos) << status;
}

}  // namespace
}  // namespace stellmark

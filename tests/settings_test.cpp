#include "settings.h"
#include "settings_record.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "error.h"
#include "support/outcome.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace stellmark {
namespace {

// The value of "v" in {"v": <literal>}, kept alive by a static record.
const Json* value_of(const std::string& literal) {
  static std::vector<Config> keep;
  keep.push_back(Config::parse("{\"v\": " + literal + "}"));
  return keep.back().member("v");
}

using support::error_of;

TEST(ConfigParse, RefusesWhatIsNotOneStrictJsonObjectText) {
  const std::vector<std::string> bad = {
      "\xEF\xBB\xBF{}",                                      // byte-order mark
      "",                                                    // empty file
      "   \n",                                               // only white space
      "{} {}",                                               // text after the value
      "{\"a\": 1,}",                                         // trailing comma
      "{\"a\": \"\xC3\x28\"}",                               // invalid UTF-8 inside a text
      "{\"a\": \"\xED\xA0\x80\"}",                           // an encoded surrogate
      "{\"a\": 1} \xFF",                                     // invalid byte after the value
      "// comment\n{}",                                      // comments are not JSON
      std::string("{}\0{", 4),                               // a NUL byte, and what follows it
      "{\"a\": 1e999}",                                      // too large for a double
      "{\"a\": \"\\ud800\"}",                                // lone high surrogate escape
      "{\"a\": \"x\\udc00\"}",                               // lone low surrogate escape
      "{\"\\udfff\": 1}",                                    // in a key
      "{\"a\": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",  // never closed
  };
  for (const auto& text : bad) EXPECT_THROW(Config::parse(text), Error) << text;
  EXPECT_NE(error_of([] { Config::parse("\xEF\xBB\xBF{}"); }).find("BOM"), std::string::npos);
}

TEST(ConfigParse, HugeAndDeeplyNestedFilesAreReadWithoutHarm) {
  // 8 MiB: far past any settings file, small enough for emulation.
  const std::string padding(8 << 20, 'A');
  Config big = Config::parse("{\"padding\": \"" + padding + "\", \"callsign\": \"N0CALL\"}");
  EXPECT_EQ(text_form(big.member("callsign")), "N0CALL");

  // 100,000 levels: parsed without recursion, written as a short placeholder.
  const std::string nested = std::string(100000, '[') + std::string(100000, ']');
  Config deep = Config::parse("{\"comment\": " + nested + "}");
  EXPECT_TRUE(truth_value(deep.member("comment")));
  EXPECT_EQ(text_form(deep.member("comment")), "[...]");
  Config deep_object = Config::parse("{\"comment\": {\"a\": " + nested + "}}");
  EXPECT_EQ(text_form(deep_object.member("comment")), "{...}");
  EXPECT_THROW(to_integer("comment", deep.member("comment")), Error);

  // A surrogate pair is fine, and -0 is a whole number zero.
  Config fine = Config::parse("{\"a\": \"\\ud83d\\ude00\", \"b\": -0}");
  EXPECT_EQ(text_form(fine.member("a")), "\xF0\x9F\x98\x80");
  EXPECT_FALSE(truth_value(fine.member("b")));
}

TEST(ConfigParse, TopLevelThatIsNotAnObjectFailsAtTheFirstLookup) {
  Config config = Config::parse("[1, 2]");
  EXPECT_EQ(error_of([&] { config.member("debug_mode"); }),
            "config.json 的顶层不是 JSON 对象：[1,2]");
}

TEST(ConfigParse, AcceptsNanAndInfinityAndReadsDoublesExactly) {
  Config config = Config::parse(
      "{\"a\": NaN, \"b\": Infinity, \"c\": -Infinity, \"d\": 0.1, \"e\": 2.2250738585072011e-308, "
      "\"f\": 0e230, \"g\": -0.0e-400, \"h\": 123456789012345678901234567890, \"i\": -0, "
      "\"j\": 9007199254740993.0}");
  EXPECT_TRUE(std::isnan(config.member("a")->GetDouble()));
  EXPECT_EQ(config.member("b")->GetDouble(), HUGE_VAL);
  EXPECT_EQ(config.member("c")->GetDouble(), -HUGE_VAL);
  EXPECT_EQ(config.member("d")->GetDouble(), 0.1);
  EXPECT_EQ(config.member("e")->GetDouble(), 2.2250738585072011e-308);
  // RapidJSON's own conversion reads 0e230 as a huge or tiny non-zero number.
  EXPECT_EQ(config.member("f")->GetDouble(), 0.0);
  EXPECT_TRUE(config.member("g")->IsDouble() && std::signbit(config.member("g")->GetDouble()));
  EXPECT_EQ(config.member("h")->GetDouble(), 123456789012345678901234567890.0);
  EXPECT_TRUE(config.member("i")->IsInt64() && config.member("i")->GetInt64() == 0);
  EXPECT_EQ(config.member("j")->GetDouble(), 9007199254740992.0);  // the tie rounds to even
}

// Numbers are read by from_chars, with strtod for what lies out of its
// range; both round correctly, so every literal must read as strtod reads it.
TEST(ConfigParse, EveryNumberReadsAsTheCLibraryReadsIt) {
  std::vector<std::string> literals = {"2.2250738585072011e-308",
                                       "2.2250738585072012e-308",
                                       "4.9406564584124654e-324",
                                       "2.4703282292062327e-324",
                                       "2.4703282292062328e-324",
                                       "1.7976931348623157e308",
                                       "1.7976931348623158e308",
                                       "1.7976931348623159e308",
                                       "9007199254740993.0",
                                       "9007199254740995.0",
                                       "1e23",
                                       "8.98846567431158e307",
                                       "7.2057594037927933e16",
                                       "0.1",
                                       "-0.0e-400",
                                       "1e-400",
                                       "-1e-330",
                                       "1e309",
                                       "123456789012345678901234567890",
                                       "1.00000000000000011102230246251565404236316680908203125",
                                       "1.00000000000000011102230246251565404236316680908203124",
                                       "1.00000000000000011102230246251565404236316680908203126",
                                       "31.2304",
                                       "-121.4737",
                                       "1E+2",
                                       "1e-05",
                                       "0.000000000000000000000000000000000000001"};
  uint64_t state = 0x9E3779B97F4A7C15u;  // xorshift: the same literals every run
  auto next = [&state] { return state ^= state << 13, state ^= state >> 7, state ^= state << 17; };
  for (int i = 0; i < 20000; ++i) {
    std::string digits = std::to_string(next() % 10 + 1);
    for (uint64_t n = next() % 24; n > 0; --n) digits += static_cast<char>('0' + next() % 10);
    size_t point = next() % digits.size() + 1;
    std::string literal = (next() % 2 ? "-" : "") + digits.substr(0, point);
    if (point < digits.size()) literal += "." + digits.substr(point);
    literal += "e" + std::to_string(static_cast<int>(next() % 660) - 340);
    literals.push_back(literal);
  }
  // One file holding them all; 1e309 and beyond are refused (see above).
  std::vector<std::string> kept;
  std::string text = "{\"v\": [";
  for (const std::string& literal : literals) {
    if (std::isinf(std::strtod(literal.c_str(), nullptr))) continue;
    text += (kept.empty() ? "" : ",") + literal;
    kept.push_back(literal);
  }
  Config config = Config::parse(text + "]}");
  const Json& values = *config.member("v");
  ASSERT_EQ(values.Size(), kept.size());
  for (rapidjson::SizeType i = 0; i < values.Size(); ++i) {
    double expected = std::strtod(kept[i].c_str(), nullptr);
    ASSERT_TRUE(values[i].IsNumber()) << kept[i];
    double read = values[i].GetDouble();
    ASSERT_TRUE(read == expected && std::signbit(read) == std::signbit(expected)) << kept[i];
  }
}

TEST(ConfigLookup, LaterOfTwoEqualKeysWinsAndNullIsNotAbsent) {
  Config config = Config::parse("{\"k\": 1, \"n\": null, \"k\": \"two\", \"K\": 3}");
  EXPECT_STREQ(config.member("k")->GetString(), "two");
  const SettingKey::Rules integer{ValueKind::kInteger, "7", RunStep::kPacket};
  const SettingKey::Doc doc{"", ""};
  const SettingKey n("n", 7, integer, doc), missing("missing", 7, integer, doc),
      missing_without_default("missing", integer, doc);
  EXPECT_TRUE(config.find(n)->IsNull());
  EXPECT_EQ(config.find(missing)->GetInt(), 7);
  EXPECT_EQ(config.find(missing_without_default), nullptr);
  EXPECT_EQ(config.member("K")->GetInt(), 3);  // case matters
}

TEST(Language, TheSettingThenTheLocaleThenChinese) {
  const struct {
    const char* name;
    std::optional<Language> language;
  } locales[] = {
      {"", std::nullopt},           {"C", std::nullopt},     {"C.UTF-8", std::nullopt},
      {"C.utf8", std::nullopt},     {"POSIX", std::nullopt}, {"zh_CN.UTF-8", Language::kChinese},
      {"zh_TW", Language::kChinese},      {"zh-CN", Language::kChinese}, {"en_GB.UTF-8", Language::kEnglish},
      {"de_DE@euro", Language::kEnglish}, {"en-US", Language::kEnglish}, {"fr", Language::kEnglish},
  };
  for (const auto& locale : locales)
    EXPECT_EQ(language_of_locale(locale.name), locale.language) << locale.name;
  // The setting decides whatever the locale says.
  const LanguageChoice set = choose_language(Config::parse(R"({"language": "zh"})"));
  EXPECT_EQ(set.language, Language::kChinese);
  EXPECT_EQ(set.why, LanguageChoice::Why::kSetting);
  EXPECT_THROW(choose_language(Config::parse(R"({"language": null})")), Error);

  // The ways people write a language name it; anything else names none.
  const struct {
    const char* text;
    std::optional<Language> language;
  } written[] = {
      {"en", Language::kEnglish},      {"English", Language::kEnglish},  {"en_US", Language::kEnglish},
      {"en-GB.UTF-8", Language::kEnglish}, {"EN", Language::kEnglish},   {"zh", Language::kChinese},
      {"zh_CN", Language::kChinese},   {"Chinese", Language::kChinese},  {"中文", Language::kChinese},
      {"fr", std::nullopt},      {"eng", std::nullopt},      {"", std::nullopt},
      {"zhongwen", std::nullopt},
  };
  for (const auto& w : written) EXPECT_EQ(language_written(w.text), w.language) << w.text;
}

// Each row's example reads by the row's own kind, and is its default where
// it has one; members name their object.
TEST(SettingKeys, EachRowCarriesRulesThatHoldTogether) {
  auto check_row = [](const SettingKey& key) {
    SCOPED_TRACE(key.full_name());
    // The documents are made from these.
    EXPECT_STRNE(key.doc().en, "");
    EXPECT_STRNE(key.doc().zh, "");
    // Only a text goes on the wire, and a required key is read only where
    // its step is.
    if (key.wire() != Wire::kNo) {
      EXPECT_EQ(key.kind(), ValueKind::kText);
    }
    if (key.need() == Need::kRequired) {
      EXPECT_FALSE(key.fallback());
    }
    if (key.kind() == ValueKind::kObject) {
      EXPECT_FALSE(key.members().empty());
      for (const SettingKey* member : key.members()) EXPECT_EQ(member->parent(), &key);
      return;
    }
    EXPECT_TRUE(key.members().empty());
    if (!key.example()) return;
    rapidjson::Document example;
    example.Parse(key.example());
    const Json* value = example.HasParseError() ? nullptr : &example;
    rapidjson::Value text(key.example(), example.GetAllocator());
    switch (key.kind()) {
      case ValueKind::kInteger:
        EXPECT_NO_THROW(to_integer(key.full_name(), value));
        break;
      case ValueKind::kNumber:
        EXPECT_NO_THROW(to_number(key.full_name(), value));
        break;
      case ValueKind::kSeconds:
        EXPECT_NO_THROW(period_setting(value));
        break;
      case ValueKind::kTruth:
        ASSERT_TRUE(value);
        EXPECT_TRUE(value->IsBool());
        break;
      default:
        break;
    }
    if (key.fallback() && key.kind() == ValueKind::kText && key.name() != std::string("comment")) {
      EXPECT_EQ(text_form(key.fallback()), key.example());
    }
  };
  for (const SettingKey* key : keys::all) {
    check_row(*key);
    for (const SettingKey* member : key->members()) check_row(*member);
  }
  EXPECT_EQ(gpsd_keys::port.full_name(), "gpsd.port");
  EXPECT_EQ(keys::gpsd.full_name(), "gpsd");
}

TEST(SettingKeys, EachManualPageNamesEveryKeyOfTheCatalogue) {
  for (const char* name : {"stellmark.1", "stellmark.zh_CN.1"}) {
    const std::string page =
        support::read_file(std::string(STELLMARK_SOURCE_DIR) + "/packaging/linux/" + name);
    for (const SettingKey* key : keys::all)
      EXPECT_NE(page.find(key->name()), std::string::npos) << name << ": " << key->name();
  }
}

// The record holds each setting's value or the error its step meets, worded
// when asked, in the language of that moment; every catalogue row has its
// field, and only a top level that is not an object stops the reading.
TEST(SettingsRecord, EachFieldHoldsItsValueOrItsErrorInTheLanguageAsked) {
  const Settings settings = read_settings(Config::parse(
      R"({"tcp_port": "port", "max_retry": "2", "gpsd": "localhost", "phg": {"power_w": 5}})"));
  EXPECT_EQ(*settings.max_retry, 2);
  EXPECT_EQ(*settings.server, "rotate.aprs2.net");  // the default
  EXPECT_TRUE(settings.server.absent());
  EXPECT_FALSE(settings.max_retry.absent());
  set_language(Language::kEnglish);
  EXPECT_EQ(error_of([&] { *settings.tcp_port; }), settings.tcp_port.error());
  EXPECT_NE(settings.tcp_port.error().find("tcp_port"), std::string::npos);
  EXPECT_NE(settings.tcp_port.error().find("\"port\""), std::string::npos);
  EXPECT_NE(settings.gpsd.error().find("Setting gpsd"), std::string::npos) << settings.gpsd.error();
  EXPECT_NE(settings.phg.error().find("phg.height_ft"), std::string::npos) << settings.phg.error();
  EXPECT_NE(settings.callsign.error().find("callsign"), std::string::npos);
  set_language(Language::kChinese);
  EXPECT_NE(settings.callsign.error().find("配置"), std::string::npos) << settings.callsign.error();
  // One field for every row, each row's once: a setting left out of one
  // of the lists is caught here.
  std::vector<const SettingKey*> rows, of_fields;
  for (const SettingKey* key : keys::all) {
    rows.push_back(key);
    for (const SettingKey* member : key->members()) rows.push_back(member);
  }
  for (const FieldBase* field : settings.fields()) of_fields.push_back(&field->key());
  std::sort(rows.begin(), rows.end());
  std::sort(of_fields.begin(), of_fields.end());
  EXPECT_EQ(of_fields, rows);
  for (const SettingKey* row : rows) EXPECT_EQ(&settings.field(*row).key(), row);
  EXPECT_THROW(read_settings(Config::parse("[1]")), Error);
}

TEST(SettingsRecord, TlsTakesItsOwnPortOnlyWhereNoneIsWritten) {
  struct Case {
    const char* json;
    int64_t port;
    bool tls;
  };
  const Case cases[] = {
      {R"({})", 14580, false},
      {R"({"aprs_is_tls": null})", 14580, false},
      {R"({"aprs_is_tls": {}})", 24580, true},
      {R"({"aprs_is_tls": {"ca_file": "ca.pem"}, "tcp_port": 24581})", 24581, true},
      {R"({"aprs_is_tls": {}, "tcp_port": 14580})", 14580, true},
  };
  for (const Case& c : cases) {
    const Settings settings = read_settings(Config::parse(c.json));
    EXPECT_EQ(*settings.tcp_port, c.port) << c.json;
    EXPECT_EQ(settings.aprs_is_tls->has_value(), c.tls) << c.json;
  }
  const Settings options = read_settings(Config::parse(
      R"({"aprs_is_tls": {"certificate": "N0ABC.p12", "password": "pw"}, "passcode": "1"})"));
  EXPECT_EQ((*options.aprs_is_tls)->certificate, "N0ABC.p12");
  EXPECT_EQ((*options.aprs_is_tls)->password, "pw");
  EXPECT_EQ((*options.aprs_is_tls)->ca_file, "");  // the system's roots
  set_language(Language::kEnglish);
  const Settings wrong = read_settings(Config::parse(R"({"aprs_is_tls": true})"));
  EXPECT_NE(wrong.aprs_is_tls.error().find("must be an object"), std::string::npos)
      << wrong.aprs_is_tls.error();
  EXPECT_EQ(*wrong.tcp_port, 14580);  // no TLS is taken for granted
}

TEST(ReadConfig, MissingFileOrDirectoryFailsNamingThePath) {
  support::TempDir dir;
  EXPECT_NE(error_of([&] { read_config(dir.file("config.json")); }).find(dir.file("config.json")),
            std::string::npos);
  EXPECT_THROW(read_config(dir.path()), Error);
  dir.write("config.json", "{\"x\": 1}");
  EXPECT_EQ(read_config(dir.file("config.json")).member("x")->GetInt(), 1);
  // Far larger than the first read: every byte arrives.
  const std::string long_comment(300000, 'c');
  dir.write("config.json", "{\"comment\": \"" + long_comment + "\", \"x\": 2}");
  Config big = read_config(dir.file("config.json"));
  EXPECT_EQ(text_form(big.member("comment")), long_comment);
  EXPECT_EQ(big.member("x")->GetInt(), 2);
}

TEST(TruthValue, OnlyEmptyZeroNullAndFalseAreFalse) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"false", false}, {"null", false}, {"0", false},        {"0.0", false},
      {"-0.0", false},  {"\"\"", false}, {"[]", false},       {"{}", false},
      {"true", true},   {"1", true},     {"-2.5", true},      {"\"false\"", true},
      {"\"0\"", true},  {"[0]", true},   {"{\"a\":0}", true}, {"NaN", true},
  };
  for (const auto& [literal, expected] : cases)
    EXPECT_EQ(truth_value(value_of(literal)), expected) << literal;
  EXPECT_FALSE(truth_value(nullptr));
}

TEST(ToInteger, ConvertsNumbersBooleansAndIntegerTexts) {
  const std::vector<std::pair<std::string, int64_t>> cases = {
      {"3", 3},
      {"2.9", 2},
      {"-2.9", -2},
      {"true", 1},
      {"false", 0},
      {"\"4\"", 4},
      {"\" 3 \"", 3},
      {"\"-12\"", -12},
      {"\"+7\"", 7},
      {"-0.0", 0},
      {"9223372036854775807", INT64_MAX},
      {"\"-9223372036854775808\"", INT64_MIN},
  };
  for (const auto& [literal, expected] : cases)
    EXPECT_EQ(to_integer("max_retry", value_of(literal)), expected) << literal;
}

TEST(ToInteger, FailuresNameTheSettingAndTheValue) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\"abc\"", "配置项 max_retry 无法转换为整数：\"abc\""},
      {"\"2.5\"", "配置项 max_retry 无法转换为整数：\"2.5\""},
      {"\"\"", "配置项 max_retry 无法转换为整数：\"\""},
      {"null", "配置项 max_retry 无法转换为整数：null"},
      {"[1]", "配置项 max_retry 无法转换为整数：[1]"},
      {"{}", "配置项 max_retry 无法转换为整数：{}"},
      {"NaN", "配置项 max_retry 无法转换为整数：NaN"},
      {"Infinity", "配置项 max_retry 无法转换为整数：Infinity"},
      {"1e300", "配置项 max_retry 超出 64 位整数范围：1e300"},
      {"18446744073709551615", "配置项 max_retry 超出 64 位整数范围：18446744073709551615"},
      {"\"9223372036854775808\"", "配置项 max_retry 超出 64 位整数范围：\"9223372036854775808\""},
  };
  for (const auto& [literal, message] : cases)
    EXPECT_EQ(error_of([&] { to_integer("max_retry", value_of(literal)); }), message) << literal;
  EXPECT_EQ(error_of([] { to_integer("tcp_port", nullptr); }),
            "配置项 tcp_port 无法转换为整数：null");
  // A huge value is cut, between characters, in the message.
  const std::string long_text = "\"" + std::string(200, 'x') + "\"";
  EXPECT_EQ(error_of([&] { to_integer("max_retry", value_of(long_text)); }),
            "配置项 max_retry 无法转换为整数：\"" + std::string(119, 'x') + "…");
  std::string chinese = "\"";
  for (int i = 0; i < 50; ++i) chinese += "中";
  EXPECT_EQ(error_of([&] { to_number("latitude_override", value_of(chinese + "\"")); }),
            "配置项 latitude_override 无法转换为数值：" + chinese.substr(0, 118) + "…");
}

TEST(ToNumber, ConvertsNumbersBooleansAndDecimalTexts) {
  const std::vector<std::pair<std::string, double>> cases = {
      {"31", 31.0},    {"31.5", 31.5}, {"\"31.5\"", 31.5}, {"\" -1e2 \"", -100.0}, {"\".5\"", 0.5},
      {"\"5.\"", 5.0}, {"true", 1.0},  {"false", 0.0},     {"\"+0.1\"", 0.1},
  };
  for (const auto& [literal, expected] : cases)
    EXPECT_EQ(to_number("latitude_override", value_of(literal)), expected) << literal;
  for (const std::string literal :
       {"null", "\"\"", "\"abc\"", "\"nan\"", "\"0x10\"", "\"1e\"", "[]", "{}"})
    EXPECT_EQ(error_of([&] { to_number("latitude_override", value_of(literal)); }),
              "配置项 latitude_override 无法转换为数值：" + literal);
}

TEST(FormatDouble, ShortestDigitsPositionalFromExponentMinus4To15) {
  const std::vector<std::pair<double, std::string>> cases = {
      {40.0, "40.0"},
      {0.0001, "0.0001"},
      {1e-05, "1e-05"},
      {2.5e+20, "2.5e+20"},
      {31.2304, "31.2304"},
      {-0.0, "-0.0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e16, "1e+16"},
      {1234567890123456.0, "1234567890123456.0"},
      {123.0e-7, "1.23e-05"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {0.09999999999999998, "0.09999999999999998"},
      {-179.0, "-179.0"},
      {39.90, "39.9"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_double(value), text) << text;
}

TEST(TextForm, WritesEachKindOfValue) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\"N0CALL\"", "N0CALL"},
      {"42", "42"},
      {"-7", "-7"},
      {"40.0", "40.0"},
      {"39.90", "39.9"},
      {"true", "true"},
      {"false", "false"},
      {"null", "null"},
      {"[1, \"a\"]", "[1,\"a\"]"},
      {"{\"a\": {}}", "{\"a\":{}}"},
      {"\"中文\"", "中文"},
  };
  for (const auto& [literal, text] : cases)
    EXPECT_EQ(text_form(value_of(literal)), text) << literal;
}

}  // namespace
}  // namespace stellmark

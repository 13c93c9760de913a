// The fixed position: overrides, and the address looked up through a fake
// Nominatim service on 127.0.0.1.
#include "geocode.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <thread>
#include <functional>

#include <gtest/gtest.h>

#include "check.h"
#include "error.h"
#include "support/outcome.h"
#include "geocoding_client.h"
#include "support/config_json.h"
#include "support/fake_nominatim.h"
#include "support/program_run.h"
#include "support/loopback_ports.h"
#include "support/message_language.h"
#include "support/temp_dir.h"
#include "support/untrusted_https_server.h"

namespace stellmark {
namespace {

using support::FakeNominatim;
using support::HttpReply;
using support::HttpRequest;
using support::lines_of;

// What one call of get_coordinates() left behind. On success position is set and error stays
// empty; when an Error was thrown it is the other way round. out and log are filled in both cases.
struct Lookup {
  std::optional<Position> position;
  std::string error;
  std::vector<std::string> out;
  std::vector<std::string> log;  // messages, without timestamps
};

// Runs get_coordinates() inside the test process, each test in a temporary directory of its own,
// so relative names such as aprs_log.txt and cache.json do not meet those of another test.
class GeocodeTest : public ::testing::Test {
 protected:
  // Settings with debug output and logging on and no overrides.
  Lookup lookup(const support::Settings& changes, const std::string& url) {
    // The service's address travels through the environment, not the settings. The final 1
    // overwrites the value a previous lookup left, so a test may use several fakes in turn.
    setenv("STELLMARK_TEST_NOMINATIM_URL", url.c_str(), 1);
    support::Settings all = {{"latitude_override", ""},
                             {"longitude_override", ""},
                             {"debug_mode", "true"},
                             {"log_enabled", "true"}};
    // The changes follow the defaults, so a key can occur twice, as latitude_override does in the
    // override tests. Those tests count on the later entry winning.
    all.insert(all.end(), changes.begin(), changes.end());
    // Built outside the try block: settings that are themselves refused fail the test instead of
    // passing for a lookup error.
    Settings config = support::settings_of(support::dry_run_config(all));
    Lookup result;
    ::testing::internal::CaptureStdout();
    // Only Error becomes text in the result. An exception of another type leaves the function and
    // fails the test.
    try {
      result.position = get_coordinates(config);
    } catch (const Error& e) {
      result.error = e.what();
    }
    // Reached after success and after a caught Error alike, so the capture begun above is ended
    // before the next lookup starts one.
    result.out = lines_of(::testing::internal::GetCapturedStdout());
    // The whole file is read, not just what this call added. A test with several lookups looks at
    // the last line or removes the file in between.
    result.log = support::log_messages(dir_.read("aprs_log.txt"));
    return result;
  }

  // Declared before cwd_, which needs its path. Members are destroyed in reverse order, so cwd_
  // goes while the directory still exists.
  support::TempDir dir_;
  support::ScopedWorkingDirectory cwd_{dir_.path()};
};

// The reply is captured by value, so the responder stays valid after the argument is gone and
// gives the same answer whatever the request or its number.
FakeNominatim::Responder always(HttpReply reply) {
  return [reply](const HttpRequest&, int) { return reply; };
}

HttpReply status(int code) {
  HttpReply reply;
  reply.status = code;
  // Deliberately not JSON: a client that parsed the body before looking at the status would report
  // a format error, and the tests would notice.
  reply.body = "<html>error</html>";
  return reply;
}

// The geocoding cache: an answer (found or not found) is asked once; a
// changed address anew; a corrupt file is rewritten whole; one that cannot
// be written costs a log line, not the run; --check fails on a kept "not
// found".
TEST_F(GeocodeTest, TheCacheAsksEachAddressOnce) {
  FakeNominatim fake([](const HttpRequest& request, int) {
    // A default HttpReply is what the client takes for "not found"; other addresses share one
    // match, so request counts, not coordinates, tell them apart.
    return request.q == "Nowhere" ? HttpReply()
                                  : support::nominatim_match("31.2323437", "121.4737");
  });
  // Values are raw JSON text, hence the inner quotes: "\"Paris\"" is a JSON string, while 39.90,
  // true or null elsewhere in these tests are not.
  const support::Settings paris = {{"address", "\"Paris\""}, {"geocode_cache", "\"cache.json\""}};
  Lookup first = lookup(paris, fake.search_url());
  ASSERT_TRUE(first.position) << first.error;
  Lookup again = lookup(paris, fake.search_url());
  ASSERT_TRUE(again.position) << again.error;
  // Compared exactly: the answer read back must give the same double as the served text, with no
  // digits lost in the cache.
  EXPECT_EQ(again.position->latitude, 31.2323437);
  EXPECT_EQ(fake.requests().size(), 1u);
  // Another address is looked up, and both are kept.
  const support::Settings lyon = {{"address", "\"Lyon\""}, {"geocode_cache", "\"cache.json\""}};
  // Of these three lookups only the first may ask, taking the count from 1 to 2. The last one
  // shows that storing Lyon did not drop Paris.
  EXPECT_TRUE(lookup(lyon, fake.search_url()).position);
  EXPECT_TRUE(lookup(lyon, fake.search_url()).position);
  EXPECT_TRUE(lookup(paris, fake.search_url()).position);
  EXPECT_EQ(fake.requests().size(), 2u);

  // Not found is an answer too: the run stops on it without asking again,
  // and --check says so before a run does.
  const support::Settings nowhere = {{"address", "\"Nowhere\""},
                                     {"geocode_cache", "\"cache.json\""}};
  // The first of the two calls asks and the second must repeat the same error from the cache, so
  // the count rises from 2 to 3.
  EXPECT_EQ(lookup(nowhere, fake.search_url()).error, "地理编码失败：未找到地址 Nowhere");
  EXPECT_EQ(lookup(nowhere, fake.search_url()).error, "地理编码失败：未找到地址 Nowhere");
  EXPECT_EQ(fake.requests().size(), 3u);
  // The checks below run in English, while other tests in this process compare Chinese messages,
  // so that choice must not outlast this test.
  support::LanguageScope restore(Language::kChinese);  // the check chooses its own
  // Writes a fresh config.json and checks it against the same directory, so "cache.json" there is
  // the file the lookups above filled.
  auto check_address = [&](const std::string& address) {
    dir_.write("config.json", support::dry_run_config({{"latitude_override", ""},
                                                       {"longitude_override", ""},
                                                       {"address", "\"" + address + "\""},
                                                       {"geocode_cache", "\"cache.json\""},
                                                       {"language", "\"en\""}}));
    return check_settings(dir_.file("config.json"), dir_.path());
  };
  const CheckReport checked = check_address("Nowhere");
  // Exactly one: the kept "not found" is an error, and the rest of the configuration adds none
  // that could hide it.
  EXPECT_EQ(checked.errors, 1);
  bool named = false;
  // The line goes on with the time of the lookup, which varies, so just its beginning is compared.
  for (const std::string& line : checked.lines)
    named |= line.rfind("error address: Nominatim did not find Nowhere at ", 0) == 0;
  EXPECT_TRUE(named) << ::testing::PrintToString(checked.lines);
  const CheckReport cached = check_address("Paris");
  EXPECT_EQ(cached.errors, 0);
  // Here the varying time stands in the middle, so the text before it and the coordinates after it
  // are matched separately on one line.
  bool shown = false;
  for (const std::string& line : cached.lines)
    shown |= line.rfind("Position: Paris, looked up at ", 0) == 0 &&
             line.find(" and cached: (31.2323437, 121.4737)") != std::string::npos;
  EXPECT_TRUE(shown) << ::testing::PrintToString(cached.lines);
}

TEST_F(GeocodeTest, ACorruptCacheIsRewrittenAndAnUnwritableOneCostsOnlyALogLine) {
  FakeNominatim fake(always(support::nominatim_match("1.5", "2.5")));
  // Four kinds of damage: broken syntax, valid JSON that is no object, an entry whose address is a
  // number, and a well-formed entry for the right address whose latitude of 91 is off the globe.
  // The last would be used if ranges went unchecked.
  for (const char* corrupt : {"{broken", "[]", R"({"format": 1, "answers": [{"address": 1}]})",
                              R"({"format": 1, "answers": [{"address": "Paris", "found": true,
                                 "latitude": 91, "longitude": 0, "time": ""}]})"}) {
    dir_.write("cache.json", corrupt);
    // The fake serves all the rounds, so the count is taken relative to the start of each: the
    // third begins at 2 and must end at 3.
    const size_t before = fake.requests().size();
    Lookup result =
        lookup({{"address", "\"Paris\""}, {"geocode_cache", "\"cache.json\""}}, fake.search_url());
    ASSERT_TRUE(result.position) << corrupt;
    // 1.5 comes from the fake and from none of the cache texts, so it shows that the answer was
    // fetched.
    EXPECT_EQ(result.position->latitude, 1.5);
    EXPECT_EQ(fake.requests().size(), before + 1) << corrupt;
    rapidjson::Document rewritten;
    rewritten.Parse(dir_.read("cache.json").c_str());
    // After a failed parse the document is null, so this refuses broken text as well as a leftover
    // "[]".
    EXPECT_TRUE(rewritten.IsObject()) << dir_.read("cache.json");
    // The cache is written under this name first, as the error message below shows. After a
    // successful save nothing may remain of it.
    EXPECT_FALSE(dir_.exists("cache.json.new"));
  }
  // The folder does not exist, so the save fails after the lookup has succeeded, and the position
  // must still come back.
  Lookup unwritable =
      lookup({{"address", "\"Paris\""}, {"geocode_cache", "\"no-such-folder/cache.json\""}},
             fake.search_url());
  ASSERT_TRUE(unwritable.position);
  ASSERT_FALSE(unwritable.log.empty());
  // The message ends with the system's own reason, which is left out of the comparison.
  EXPECT_EQ(unwritable.log.back().rfind(
                "地理编码缓存未能保存：无法写入文件 no-such-folder/cache.json.new：", 0),
            0u)
      << unwritable.log.back();
}

TEST_F(GeocodeTest, CompleteOverridePairWinsWithoutALookup) {
  // Its answer (1, 2) equals none of the expected pairs, so a lookup made by mistake shows in the
  // coordinates as well as in the request count.
  FakeNominatim fake(always(support::nominatim_match("1", "2")));
  struct Case {
    support::Settings settings;
    double latitude, longitude;
    std::string debug;
  };
  // The pairs cover the forms a value may take. The number 39.90 is printed as 39.9, a string
  // keeps its spelling (" 31.5", "-1e1") though it is read as a number, true counts as 1, and 0, 0
  // is a position like another, not a missing one.
  const std::vector<Case> cases = {
      {{{"latitude_override", "39.90"}, {"longitude_override", "116"}, {"address", "\"北京\""}},
       39.9,
       116.0,
       "[DEBUG] 使用坐标覆盖: (39.9, 116)"},
      {{{"latitude_override", "0"}, {"longitude_override", "0"}},
       0.0,
       0.0,
       "[DEBUG] 使用坐标覆盖: (0, 0)"},
      {{{"latitude_override", "\" 31.5\""}, {"longitude_override", "\"-1e1\""}},
       31.5,
       -10.0,
       "[DEBUG] 使用坐标覆盖: ( 31.5, -1e1)"},
      {{{"latitude_override", "40.0"}, {"longitude_override", "true"}},
       40.0,
       1.0,
       "[DEBUG] 使用坐标覆盖: (40.0, true)"},
  };
  for (const auto& c : cases) {
    auto result = lookup(c.settings, fake.search_url());
    ASSERT_TRUE(result.position) << result.error;
    EXPECT_EQ(result.position->latitude, c.latitude);
    EXPECT_EQ(result.position->longitude, c.longitude);
    // The whole of standard output is compared, so a second debug line would fail the case too.
    EXPECT_EQ(result.out, std::vector<std::string>{c.debug});
  }
  EXPECT_TRUE(fake.requests().empty());
}

// Degrees and minutes typed as decimals: the run refuses the pair in the
// check's words, before any report (printed or uploaded) is built from it.
TEST_F(GeocodeTest, AnOverrideOffTheGlobeIsRefusedInTheChecksWords) {
  // 4045.48 would be 40 degrees 45.48 minutes, about 40.758 as decimal degrees. The second case
  // has a good latitude, so the error must name the longitude; the third is just 0.0001 beyond the
  // pole.
  const struct {
    support::Settings settings;
    std::string error;
  } cases[] = {
      {{{"latitude_override", "4045.48"}, {"longitude_override", "-73.98"}},
       "配置项 latitude_override：4045.48 超出 -90 到 90 度：请写十进制度数，北纬为正"},
      {{{"latitude_override", "40.75"}, {"longitude_override", "-7359.13"}},
       "配置项 longitude_override：-7359.13 超出 -180 到 180 度：请写十进制度数，东经为正"},
      {{{"latitude_override", "-90.0001"}, {"longitude_override", "0"}},
       "配置项 latitude_override：-90.0001 超出 -90 到 90 度：请写十进制度数，北纬为正"},
  };
  for (const auto& c : cases) {
    // No fake runs in this test: the refusal has to come from the overrides themselves, without an
    // answer from a service.
    auto result = lookup(c.settings, "http://127.0.0.1:9/");
    EXPECT_FALSE(result.position);
    EXPECT_EQ(result.error, c.error);
  }
  // The edges themselves are on the globe.
  auto edge = lookup({{"latitude_override", "-90"}, {"longitude_override", "180"}}, "http://127.0.0.1:9/");
  EXPECT_TRUE(edge.position) << edge.error;
}

TEST_F(GeocodeTest, IncompleteOverridePairIsIgnored) {
  FakeNominatim fake(always(support::nominatim_match("31.2323437", "121.4737")));
  // One half of the pair is absent in the first two and an explicit null in the third, which
  // counts the same. With no usable address either, the run has nothing to go on.
  const std::vector<support::Settings> need_address = {
      {{"latitude_override", "31"}},
      {{"longitude_override", "121"}, {"address", "null"}},
      {{"latitude_override", "null"}, {"longitude_override", "121"}, {"address", "\"\""}},
  };
  for (const auto& settings : need_address)
    EXPECT_EQ(lookup(settings, fake.search_url()).error, "配置缺少 address，且未提供坐标覆盖");
  EXPECT_TRUE(fake.requests().empty());

  // With an address, the lone latitude gives way to the lookup: the result must be 31.2323437 from
  // the service, not the 31 typed in.
  auto result = lookup({{"latitude_override", "31"}, {"address", "\"上海\""}}, fake.search_url());
  ASSERT_TRUE(result.position);
  EXPECT_EQ(result.position->latitude, 31.2323437);
  EXPECT_EQ(fake.requests().size(), 1u);
}

TEST_F(GeocodeTest, MatchSendsTheAddressExactlyAndUsesTheFirstResult) {
  FakeNominatim fake(always(support::nominatim_match("31.2323437", "121.0")));
  // Full of characters with a meaning in a URL. Sent unescaped, & would end the parameter, # would
  // cut off the rest of the query, and + could be read as a space. The fake must get back the same
  // text.
  const std::string address = "上海市 黄浦区 人民大道 200号 & #1/2 ?=+%";
  auto result = lookup({{"address", "\"" + address + "\""}}, fake.search_url());
  ASSERT_TRUE(result.position) << result.error;
  EXPECT_EQ(result.position->latitude, 31.2323437);
  EXPECT_EQ(result.position->longitude, 121.0);
  // The longitude is shown as 121.0, in the service's own spelling; printed from the double it
  // could lose the ".0".
  EXPECT_EQ(result.out,
            std::vector<std::string>{"[DEBUG] 地址 '" + address + "' -> 坐标 (31.2323437, 121.0)"});
  EXPECT_TRUE(result.log.empty());
  auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/search");
  EXPECT_EQ(requests[0].q, address);
  EXPECT_EQ(requests[0].format, "jsonv2");
  EXPECT_EQ(requests[0].limit, "1");
  EXPECT_EQ(requests[0].user_agent, "stellmark_geocoder");
}

TEST_F(GeocodeTest, NoMatchFailsAtOnceWithoutALogLine) {
  // An empty result is a final answer about the address, not a failure of the service, so it is
  // neither tried again nor logged as an attempt.
  FakeNominatim fake(always(HttpReply{}));
  auto result = lookup({{"address", "\"Nowhere 1\""}}, fake.search_url());
  EXPECT_EQ(result.error, "地理编码失败：未找到地址 Nowhere 1");
  EXPECT_TRUE(result.log.empty());
  EXPECT_EQ(fake.requests().size(), 1u);
}

TEST_F(GeocodeTest, UnavailableTwiceThenAMatchWithTheDefaults) {
  // Requests are numbered from 1: the first two get 503 and the third the match.
  FakeNominatim fake([](const HttpRequest&, int number) {
    return number < 3 ? status(503) : support::nominatim_match("30", "120");
  });
  auto result = lookup({{"address", "\"上海\""}}, fake.search_url());
  ASSERT_TRUE(result.position) << result.error;
  EXPECT_EQ(result.log, (std::vector<std::string>{
                            "地理编码失败/超时（尝试 1/3）：Nominatim 服务不可用：HTTP 503",
                            "地理编码失败/超时（尝试 2/3）：Nominatim 服务不可用：HTTP 503"}));
  auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 3u);
  // The wait grows from 1 s to 2 s. With the tolerance the first gap may be 0.5 to 1.5 s and the
  // second 1.5 to 2.5 s, so a constant wait of one second would fail the second check.
  EXPECT_NEAR(requests[1].seconds - requests[0].seconds, 1.0, 0.5);
  EXPECT_NEAR(requests[2].seconds - requests[1].seconds, 2.0, 0.5);
}

TEST_F(GeocodeTest, OneLookupWhenRetryingIsOffOrMaxRetryIsZero) {
  // The number after the slash is the configured max_retry, not the tries made: "1/3" with
  // retrying off, and "1/0" where even zero leaves one lookup.
  for (const auto& [settings, count] : std::vector<std::pair<support::Settings, std::string>>{
           {{{"retry_on_fail", "false"}}, "1/3"}, {{{"max_retry", "0"}}, "1/0"}}) {
    FakeNominatim fake(always(status(502)));
    // The log is compared whole below, so the previous round's line has to go first.
    std::remove(dir_.file("aprs_log.txt").c_str());
    support::Settings all = settings;
    all.emplace_back("address", "\"上海\"");
    auto result = lookup(all, fake.search_url());
    // The thrown error is the bare reason; the attempt count appears in the log alone.
    EXPECT_EQ(result.error, "Nominatim 服务不可用：HTTP 502");
    EXPECT_EQ(result.log, std::vector<std::string>{"地理编码失败/超时（尝试 " + count +
                                                   "）：Nominatim 服务不可用：HTTP 502"});
    EXPECT_EQ(fake.requests().size(), 1u);
  }
}

TEST_F(GeocodeTest, RefusedConnectionIsRetriedAsUnavailable) {
  // Holds a port that refuses connections, so the failure comes from connecting, before any HTTP
  // status exists.
  support::RefusingPort refusing;
  auto result = lookup({{"address", "\"上海\""}, {"max_retry", "2"}},
                       "http://127.0.0.1:" + std::to_string(refusing.port()) + "/search");
  EXPECT_EQ(result.error.rfind("Nominatim 服务不可用：", 0), 0u) << result.error;
  // The last attempt is logged as well: two tries give two lines, though one wait lies between
  // them.
  EXPECT_EQ(result.log.size(), 2u);
}

// Answers that a repeat would not improve: statuses below 500, malformed bodies and impossible
// coordinates. Each must end the lookup after one request, unlike the 502 and 503 above.
TEST_F(GeocodeTest, OtherFailuresAreNeitherRetriedNorLogged) {
  struct Case {
    HttpReply reply;
    std::string error;
  };
  HttpReply garbage;
  garbage.body = "<html>not json</html>";
  HttpReply object;
  object.body = "{\"lat\": \"1\"}";
  HttpReply no_lon;
  no_lon.body = "[{\"lat\": \"1\"}]";
  HttpReply redirect = status(302);
  // The client must report the 302 itself and not follow it; the target is a name that cannot
  // resolve.
  redirect.extra_headers = "Location: http://example.invalid/search\r\n";
  HttpReply huge = support::nominatim_match("1", "2");
  // Adds 2,097,152 spaces to a valid answer. Trailing blanks are legal JSON, so it is the limit of
  // 1,048,576 bytes that has to refuse it.
  huge.body += std::string(2 << 20, ' ');
  HttpReply nested;
  // Valid JSON of 200,000 bytes, under the size limit but nested 100,000 deep. A parser that
  // recursed once per level could run out of stack; this one must get through and find that the
  // first result is an array.
  nested.body = std::string(100000, '[') + std::string(100000, ']');
  HttpReply unclosed;
  unclosed.body = std::string(100000, '[');
  // Common number parsers accept "NaN", so the client has to reject it explicitly.
  HttpReply nan = support::nominatim_match("NaN", "121");
  // Correctly written, but beyond the largest double (about 1.8e308), so it would become infinity.
  HttpReply overflow = support::nominatim_match("31", "1e999");
  HttpReply missing;
  missing.body = "[{\"lon\": \"121\"}]";
  // Finite numbers that parse well; the range check on the pair is what must stop them.
  HttpReply off_the_globe = support::nominatim_match("4045.48", "-73.98");
  const std::vector<Case> cases = {
      {status(404), "Nominatim 请求失败：HTTP 404"},
      {status(403), "Nominatim 请求失败：HTTP 403"},
      {status(429), "Nominatim 请求失败：HTTP 429"},
      {redirect, "Nominatim 请求失败：HTTP 302"},
      {garbage, "Nominatim 响应格式不正确：不是 JSON"},
      {object, "Nominatim 响应格式不正确：不是 JSON 数组"},
      {no_lon, "Nominatim 响应格式不正确：缺少 lon"},
      {huge, "Nominatim 请求失败：响应超过 1048576 字节"},
      {nested, "Nominatim 响应格式不正确：第一个结果不是对象"},
      {unclosed, "Nominatim 响应格式不正确：不是 JSON"},
      {nan, "Nominatim 响应格式不正确：lat 不是有限的十进制数：\"NaN\""},
      {overflow, "Nominatim 响应格式不正确：lon 不是有限的十进制数：\"1e999\""},
      {missing, "Nominatim 响应格式不正确：缺少 lat"},
      {off_the_globe,
       "Nominatim 响应格式不正确：坐标 4045.48, -73.98 不在 -90 到 90 度、-180 到 180 度之内"},
  };
  for (const auto& c : cases) {
    FakeNominatim fake(always(c.reply));
    auto result = lookup({{"address", "\"上海\""}}, fake.search_url());
    EXPECT_EQ(result.error, c.error);
    EXPECT_TRUE(result.log.empty());
    EXPECT_EQ(fake.requests().size(), 1u);
  }
}

TEST_F(GeocodeTest, CoordinatesGivenAsNumbersAreUsed) {
  HttpReply numbers;
  // JSON numbers in place of the strings used elsewhere. 31.25 and -0.5 are exact in binary, so
  // comparing with == is sound.
  numbers.body = "[{\"lat\": 31.25, \"lon\": -0.5}]";
  FakeNominatim fake(always(numbers));
  auto result = lookup({{"address", "\"上海\""}}, fake.search_url());
  ASSERT_TRUE(result.position) << result.error;
  EXPECT_EQ(result.position->latitude, 31.25);
  EXPECT_EQ(result.position->longitude, -0.5);
}

TEST_F(GeocodeTest, AnswerTrickledPastTheTimeOutIsATimeOut) {
  HttpReply slow = support::nominatim_match("31", "121");
  // The body arrives bit by bit, so the connection is not silent for long. The time-out must
  // therefore bound the whole request, not the gaps between pieces.
  slow.trickle = true;
  FakeNominatim fake(always(slow));
  auto start = std::chrono::steady_clock::now();
  // Retrying is off so that the measured time covers a single attempt.
  auto result = lookup({{"address", "\"上海\""}, {"retry_on_fail", "false"}}, fake.search_url());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(result.error.rfind("Nominatim 请求超时：", 0), 0u) << result.error;
  // The limit is 10 s: the lower bound shows the client waited it out, the upper leaves 2.5 s for
  // a slow machine.
  EXPECT_GT(seconds, 9.9);
  EXPECT_LT(seconds, 12.5);
  EXPECT_EQ(result.log.size(), 1u);
}

// A connection that opens and then closes without an answer is treated like a refused one:
// retried, with each attempt logged.
TEST_F(GeocodeTest, ServerThatHangsUpIsUnavailable) {
  HttpReply hang_up;
  hang_up.hang_up = true;
  FakeNominatim fake(always(hang_up));
  auto result = lookup({{"address", "\"上海\""}, {"max_retry", "2"}}, fake.search_url());
  EXPECT_EQ(result.error.rfind("Nominatim 服务不可用：", 0), 0u) << result.error;
  EXPECT_EQ(result.log.size(), 2u);
}

// Calls the client directly, because get_coordinates() would leave just a message, and here the
// type of the exception is what decides about a retry.
TEST(NominatimClient, UntrustedCertificateIsAFailureThatIsNotRetried) {
  support::UntrustedHttpsServer server;
  // The refusal comes with the handshake; the long time-out leaves room for a
  // handshake under emulation with the sanitizers.
  auto client = make_nominatim_client(
      "https://127.0.0.1:" + std::to_string(server.port()) + "/search", "stellmark_geocoder", 120);
  // The retryable type is caught ahead of Error; a general handler placed first would also take
  // types derived from it, and the difference would be lost.
  try {
    client->lookup("上海");
    FAIL() << "an untrusted certificate was accepted";
  } catch (const GeocodeRetryable& e) {
    FAIL() << "reported as retryable: " << e.what();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Nominatim 请求失败：", 0), 0u) << e.what();
    // The reason must mention the certificate, so that a failed connection or a plain HTTP error
    // cannot pass for the refusal meant here.
    EXPECT_NE(std::string(e.what()).find("certificate"), std::string::npos) << e.what();
  }
}

// The spacing holds across clients, not within one: the first two requests come from different
// objects and still have to keep apart.
TEST(NominatimClient, KeepsASecondBetweenTheStartsOfTwoRequests) {
  FakeNominatim fake(always(HttpReply{}));
  auto first = make_nominatim_client(fake.search_url(), "stellmark_geocoder", 10);
  auto second = make_nominatim_client(fake.search_url(), "stellmark_geocoder", 10);
  // Timed on our side of the wire: a request's start lies between the call
  // and its return, so from the call of one lookup to the return of the next
  // at least a second passes, whatever delays the fake's own clock sees.
  using Clock = std::chrono::steady_clock;
  std::vector<Clock::time_point> called, returned;
  // The order first, second, first tests the step to another client and the step back.
  for (auto* client : {first.get(), second.get(), first.get()}) {
    called.push_back(Clock::now());
    client->lookup("a");
    returned.push_back(Clock::now());
  }
  ASSERT_EQ(fake.requests().size(), 3u);
  for (size_t i = 1; i < 3; ++i)
    EXPECT_GE(std::chrono::duration<double>(returned[i] - called[i - 1]).count(), 1.0);
}

// The test build of the program asks the fake named in its environment.
class GeocodeProgram : public ::testing::Test {
 protected:
  // Starts the program and returns at once. The reference points into program_, so the next
  // start() replaces the run and invalidates the earlier reference.
  support::ProgramRun& start(FakeNominatim& fake, const support::Settings& changes,
                             const std::string& binary = STELLMARK_TESTBUILD_BINARY,
                             const std::vector<std::string>& environment = {}) {
    support::Settings all = {{"latitude_override", ""},
                             {"longitude_override", ""},
                             {"address", "\"上海市人民广场\""},
                             {"log_enabled", "true"}};
    all.insert(all.end(), changes.begin(), changes.end());
    program_ = std::make_unique<support::ProgramRun>(support::dry_run_config(all), binary);
    std::vector<std::string> all_environment = environment;
    all_environment.push_back("STELLMARK_TEST_NOMINATIM_URL=" + fake.search_url());
    program_->start(all_environment);
    return *program_;
  }
  std::unique_ptr<support::ProgramRun> program_;
};

TEST_F(GeocodeProgram, AddressIsLookedUpOnceForADryRun) {
  FakeNominatim fake(always(support::nominatim_match("31.2304", "121.4737")));
  auto result = start(fake, {}).wait();
  EXPECT_EQ(result.status, 0) << result.err;
  // 31.2304 is 31 degrees and 0.2304 × 60 = 13.82 minutes, written 3113.82N; 121.4737 gives 28.42
  // minutes, hence 12128.42E.
  EXPECT_EQ(result.out, "N0CALL>APRS,TCPIP*:!3113.82N/12128.42E>\n");
  ASSERT_EQ(fake.requests().size(), 1u);
  EXPECT_EQ(fake.requests()[0].q, "上海市人民广场");
}

// glibc's loader says on standard error which libraries it loads.
TEST_F(GeocodeProgram, LibcurlIsLoadedOnlyByARunThatLooksAnAddressUp) {
  FakeNominatim fake(always(support::nominatim_match("31.2304", "121.4737")));
  auto looked_up = start(fake, {}, STELLMARK_TESTBUILD_BINARY, {"LD_DEBUG=libs"}).wait();
  EXPECT_EQ(looked_up.status, 0);
  EXPECT_EQ(looked_up.out, "N0CALL>APRS,TCPIP*:!3113.82N/12128.42E>\n");
  EXPECT_NE(looked_up.err.find("libcurl.so.4"), std::string::npos);

  // The same position through overrides, and in the regular binary. Were libcurl linked directly,
  // the loader would name it at every start, this one included.
  auto fixed = start(fake, {{"latitude_override", "31.2304"}, {"longitude_override", "121.4737"}},
                     STELLMARK_BINARY, {"LD_DEBUG=libs"})
                   .wait();
  EXPECT_EQ(fixed.status, 0);
  EXPECT_EQ(fixed.out, "N0CALL>APRS,TCPIP*:!3113.82N/12128.42E>\n");
  // Guards the next check: with no loader output at all, the absence of libcurl would prove
  // nothing.
  EXPECT_NE(fixed.err.find("calling init"), std::string::npos) << "LD_DEBUG had no effect";
  EXPECT_EQ(fixed.err.find("libcurl"), std::string::npos);
  // Still the one request of the first run.
  EXPECT_EQ(fake.requests().size(), 1u);
}

// A retry cannot install a library: one clear line, status 1, no request.
TEST_F(GeocodeProgram, LibcurlThatCannotBeUsedEndsTheStartUpWithoutRetry) {
  // One build looks for a library that does not exist, the other loads libm, which is there but
  // lacks libcurl's functions. The second message is compared by its beginning alone.
  const std::vector<std::pair<std::string, std::string>> builds = {
      {STELLMARK_TESTBUILD_WITHOUT_LIBCURL_BINARY,
       "无法加载 libcurl-absent.so.4：libcurl-absent.so.4: cannot open shared object file: No "
       "such file or directory\n"},
      {STELLMARK_TESTBUILD_WITH_LIBM_AS_LIBCURL_BINARY, "无法加载 libm.so.6："},
  };
  for (const auto& [binary, error] : builds) {
    FakeNominatim fake(always(support::nominatim_match("31.2304", "121.4737")));
    auto& program = start(fake, {}, binary);
    auto result = program.wait();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.substr(0, error.size()), error);
    // One newline means one line. For the first build, whose expected text ends in a newline, this
    // makes the prefix comparison cover the whole output.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(result.out, "");
    // Logging is on, yet nothing may be written: the failure does not count as a lookup attempt.
    EXPECT_EQ(program.work_file("aprs_log.txt"), "");
    EXPECT_TRUE(fake.requests().empty());
  }
}

TEST_F(GeocodeProgram, ThreeTimeOutsEndTheStartUpWithStatusOne) {
  HttpReply slow;
  // Longer than the 10 s time-out, so no attempt can see the answer.
  slow.delay_seconds = 15;
  FakeNominatim fake(always(slow));
  auto& program = start(fake, {});
  auto result = program.wait(60);
  EXPECT_EQ(result.status, 1);
  EXPECT_GT(result.seconds, 32.5);  // three 10 s time-outs, waits of 1 s and 2 s
  EXPECT_EQ(result.err.rfind("Nominatim 请求超时：", 0), 0u) << result.err;
  EXPECT_EQ(result.out, "");
  auto log = lines_of(program.work_file("aprs_log.txt"));
  ASSERT_EQ(log.size(), 3u);
  // Characters 0 to 21 hold the timestamp. The attempts must be logged in order, from 1/3 to 3/3,
  // the final one included.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(
        log[i].substr(22).rfind(
            "地理编码失败/超时（尝试 " + std::to_string(i + 1) + "/3）：Nominatim 请求超时：", 0),
        0u)
        << log[i];
  EXPECT_EQ(fake.requests().size(), 3u);
}

TEST_F(GeocodeProgram, CtrlCDuringTheLookupEndsTheProcessWithoutBye) {
  HttpReply slow = support::nominatim_match("31", "121");
  // Shorter than the 10 s time-out, so the lookup is still waiting when the interrupt comes and
  // has not failed by itself.
  slow.delay_seconds = 8;
  FakeNominatim fake(always(slow));
  // A periodic run would normally answer Ctrl+C with "Bye."; the lookup comes before that stage.
  auto& program = start(fake, {{"interval_enabled", "true"}, {"interval_seconds", "60"}});
  // Waits up to 60 s (6000 × 10 ms) until the request has reached the fake. An interrupt sent
  // earlier would hit the start-up, not the lookup.
  for (int i = 0; i < 6000 && fake.requests().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(fake.requests().size(), 1u);
  program.interrupt();
  auto result = program.wait(20);
  // The process must die of the signal itself rather than catch it and exit normally.
  EXPECT_EQ(result.signal, SIGINT);
  EXPECT_NE(result.status, 0);
  EXPECT_EQ(result.out, "");
  // A broken-off lookup is not a failed attempt, so it leaves no log line.
  EXPECT_EQ(program.work_file("aprs_log.txt"), "");
}

}  // namespace
}  // namespace stellmark

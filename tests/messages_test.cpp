// The message catalogue: every entry in every language, with the same
// placeholders, and the choice of language.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messages.h"
#include "error.h"
#include "settings.h"
#include "support/config_json.h"
#include "support/loopback_ports.h"
#include "support/message_language.h"
#include "support/program_run.h"

namespace stellmark {
namespace {

// Collects the names between braces; the set merges repeats and ignores order, so languages may
// place the same names differently. "{a} of {b}, {a}" gives a and b. Each search resumes one
// character after the last opening brace, and an opening brace that is never closed ends the scan
// with the names found so far.
std::set<std::string> placeholders(const std::string& text) {
  std::set<std::string> names;
  for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
    size_t close = text.find('}', open);
    if (close == std::string::npos) break;
    names.insert(text.substr(open + 1, close - open - 1));
  }
  return names;
}

// Splits at single spaces. "a b" gives a and b, and empty text gives no words because the loop
// never starts. Two spaces in a row would give an empty word between them.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> found;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    found.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return found;
}

// Takes the set by value, so the erasing touches only this copy. A name that is not in the set is
// passed over.
std::set<std::string> without(std::set<std::string> names, const std::string& optional) {
  for (const std::string& name : words(optional)) names.erase(name);
  return names;
}

TEST(Messages, EveryEntryHasEveryLanguageWithTheSamePlaceholders) {
  // Walks the ids by number up to kCount, so the enumerators must run from zero without gaps and
  // kCount must stay last.
  for (int id = 0; id < static_cast<int>(Msg::kCount); ++id) {
    const Msg entry = static_cast<Msg>(id);
    const std::string optional = message_optional_placeholders(entry);
    // The Chinese text is the yardstick: each language, Chinese included, is compared with it.
    const std::string chinese = message_text(entry, Language::kChinese);
    // Gathers the names used by all languages together, before optional ones are taken out, for
    // the check after the inner loop.
    std::set<std::string> used;
    for (int language = 0; language < static_cast<int>(Language::kCount); ++language) {
      const char* text = message_text(entry, static_cast<Language>(language));
      // Stops the test here on null, since the next line builds a std::string from the pointer.
      ASSERT_NE(text, nullptr) << id;
      EXPECT_NE(std::string(text), "") << id;
      // Optional names are dropped from both sides first. With b optional, "{a} {b}" and "{a}"
      // both come down to a and count as equal.
      EXPECT_EQ(without(placeholders(text), optional), without(placeholders(chinese), optional))
          << id << ": " << text;
      for (const std::string& name : placeholders(text)) used.insert(name);
    }
    // An optional placeholder is one that some language really uses.
    for (const std::string& name : words(optional)) EXPECT_EQ(used.count(name), 1u) << id;
  }
}

TEST(Messages, FillsPlaceholdersInTheChosenLanguage) {
  const MessageArgs args = {{"attempt", "1"}, {"max_retry", "3"}, {"error", "Connection refused"}};
  // Expects Chinese without choosing it, so Chinese must already be in force when this test
  // starts.
  EXPECT_EQ(message(Msg::kUploadFailed, args), "上传失败（尝试 1/3）：Connection refused");
  support::LanguageScope english(Language::kEnglish);
  EXPECT_EQ(message(Msg::kUploadFailed, args), "Upload failed (attempt 1/3): Connection refused");
  // A value is inserted as it is, braces included.
  EXPECT_EQ(message(Msg::kUploaded, {{"packet", "{packet}"}, {"how", ""}}),
            "Uploaded APRS packet: {packet}");
}

TEST(Messages, BeforeALanguageIsChosenEveryLanguageHasItsLine) {
  forget_language();
  // Taken while no language is chosen, which is what joins the Chinese and English lines with a
  // line break. It has to come before set_language.
  const std::string both = message(Msg::kSettingsBom);
  set_language(Language::kChinese);
  EXPECT_EQ(both,
            "config.json 以 UTF-8 字节顺序标记（BOM）开头，请另存为不带 BOM 的 UTF-8\n"
            "config.json starts with a UTF-8 byte-order mark (BOM): save it as UTF-8 without a "
            "BOM");
}

TEST(Messages, LanguageSettingTakesZhOrEnAsWrittenAndRefusesAnythingElse) {
  EXPECT_EQ(support::settings_of("{}").language->language, Language::kChinese);
  EXPECT_EQ(support::settings_of(R"({"language": "zh"})").language->language, Language::kChinese);
  EXPECT_EQ(support::settings_of(R"({"language": "en"})").language->language, Language::kEnglish);
  EXPECT_EQ(support::settings_of(R"({"language": "EN"})").language->language, Language::kEnglish);
  // Each value is raw JSON pasted after the key, so the quotes in "fr" belong to the value, while
  // null, 1 and the array stand bare.
  for (const char* bad : {R"("fr")", R"("")", "null", "1", R"(["en"])"}) {
    // Repeated for each value, because the expected error carries both languages and that needs no
    // language to be in force.
    forget_language();
    try {
      // Reading the setting is part of the attempt: the error may come from the parsing or from
      // get(), and either lands in the catch below.
      support::settings_of(std::string(R"({"language": )") + bad + "}").language.get();
      ADD_FAILURE() << bad;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("配置项 language 只能是 \"zh\"（中文）或 \"en\"（英文）：") + bad +
                    "\nSetting language must be \"zh\" (Chinese) or \"en\" (English): " + bad);
    }
  }
  // The loop leaves no language chosen; tests that expect Chinese text need it set again.
  set_language(Language::kChinese);
}

using support::dry_run_config;
using support::lines_of;
using support::ProgramRun;

// The packet for 31.2304, 121.4737. Degrees stay whole and the fraction becomes minutes: 0.2304 x
// 60 = 13.82, giving 3113.82N, and 0.4737 x 60 = 28.42, giving 12128.42E.
const char kPacket[] = "N0CALL>APRS,TCPIP*:!3113.82N/12128.42E> Stellmark";

TEST(EnglishProgram, DryRunSaysEverythingInEnglishAndPrintsTheSamePacket) {
  ProgramRun program(dry_run_config({{"language", "\"en\""},
                                     {"debug_mode", "true"},
                                     {"log_enabled", "true"},
                                     {"comment", "\"Stellmark\""}}));
  auto result = program.run();
  EXPECT_EQ(result.status, 0) << result.err;
  // Compares the whole output in order: debug lines share stdout with the packet, and the bare
  // packet line comes last.
  EXPECT_EQ(lines_of(result.out),
            (std::vector<std::string>{
                "[DEBUG] Program folder: " + program.app_dir(),
                "[DEBUG] Settings file: " + program.app_dir() + "/config.json",
                "[DEBUG] Using the override coordinates: (31.2304, 121.4737)",
                std::string("[DEBUG] Packet built: ") + kPacket,
                kPacket,
            }));
  auto log = lines_of(program.work_file("aprs_log.txt"));
  ASSERT_EQ(log.size(), 1u);
  // The first 21 characters of a log line are left out of the comparison; the text checked starts
  // with the space after them.
  EXPECT_EQ(log[0].substr(21), std::string(" Dry run, not uploading, only printing -> ") + kPacket);
}

// Where the Chinese line repeats the system's words alone, the English one
// says where it was going.
TEST(EnglishProgram, FailuresNameTheSettingOrTheServer) {
  support::RefusingPort refusing;
  const std::string port = std::to_string(refusing.port());
  // With max_retry at 1 the failure reads "attempt 1/1" and leaves exactly one log line.
  const support::Settings upload = {{"language", "\"en\""},      {"upload_to_aprs_is", "true"},
                                    {"server", "\"127.0.0.1\""}, {"tcp_port", port},
                                    {"max_retry", "1"},          {"log_enabled", "true"}};
  ProgramRun refused(dry_run_config(upload));
  auto result = refused.run();
  EXPECT_EQ(result.status, 1);
  // The attempt count appears only in the log; stderr carries the bare error.
  EXPECT_EQ(result.err, "Connection refused to 127.0.0.1:" + port + "\n");
  auto log = lines_of(refused.work_file("aprs_log.txt"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].substr(21),
            " Upload failed (attempt 1/1): Connection refused to 127.0.0.1:" + port);

  // No language is given here, so the run falls back to Chinese, whose line has no server or port.
  ProgramRun chinese(dry_run_config({{"upload_to_aprs_is", "true"},
                                     {"server", "\"127.0.0.1\""},
                                     {"tcp_port", port},
                                     {"max_retry", "1"}}));
  EXPECT_EQ(chinese.run().err, "Connection refused\n");

  struct Case {
    support::Settings settings;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{{"callsign", ""}}, "Setting callsign is missing from config.json (stellmark --check lists what a run needs)\n"},
      {{{"interval_enabled", ""}}, "Setting interval_enabled is missing from config.json (stellmark --check lists what a run needs)\n"},
      {{{"latitude_override", "\"north\""}},
       "Setting latitude_override is not a number: \"north\"\n"},
      {{{"latitude_override", ""}},
       "config.json has no address and no complete pair of latitude_override and "
       "longitude_override\n"},
  };
  for (const Case& c : cases) {
    // The case is const, so the language is appended to a copy.
    support::Settings settings = c.settings;
    settings.emplace_back("language", "\"en\"");
    ProgramRun program(dry_run_config(settings));
    auto failed = program.run();
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, c.err);
  }
}

TEST(EnglishProgram, AnUnknownLanguageIsRefusedInEveryLanguageBeforeAnyOutput) {
  // Debug mode would print lines to stdout, as the dry run above shows, so the empty stdout proves
  // that the refusal comes before them.
  ProgramRun program(dry_run_config({{"language", "\"fr\""}, {"debug_mode", "true"}}));
  auto result = program.run();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  // The refused value cannot select a language, so stderr carries the error in both.
  EXPECT_EQ(result.err,
            "配置项 language 只能是 \"zh\"（中文）或 \"en\"（英文）：\"fr\"\n"
            "Setting language must be \"zh\" (Chinese) or \"en\" (English): \"fr\"\n");
}

}  // namespace
}  // namespace stellmark

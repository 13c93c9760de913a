// The built program, run as an operator runs it.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <future>

#include <gtest/gtest.h>

#include "support/config_json.h"
#include "support/fake_aprs_server.h"
#include "support/program_run.h"

namespace stellmark {
namespace {

using support::dry_run_config;
using support::lines_of;
using support::ProgramRun;

// Runs the built program as a child process and judges it from outside, by exit status or signal,
// standard output and error, and its log file. A test builds settings text, usually dry_run_config
// with a list of changes, and hands it to ProgramRun. It then calls run(), or start() with an
// environment and arguments followed by wait(). Tests of periodic runs and signals sit between
// those two calls: they wait until the packet has appeared or arrived before they call interrupt()
// or terminate(), so the signal cannot land during startup. Much of the expected text is compared
// byte for byte, Chinese wording included.
const char kPacket[] = "N0CALL>APRS,TCPIP*:!3113.82N/12128.42E>";

TEST(Program, OneShotDryRunReadsConfigBesideTheExecutableAndLogsInTheWorkingDirectory) {
  // Each change is a setting's name and its value as raw JSON text, so a text value carries its
  // own escaped quotes while true and numbers go bare.
  ProgramRun program(dry_run_config(
      {{"debug_mode", "true"}, {"log_enabled", "true"}, {"comment", "\"你好 APRS\""}}));
  auto result = program.run();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  const std::string packet = std::string(kPacket) + " 你好 APRS";
  // Comparing the whole list fixes the order of the debug lines and rules out extra ones. The
  // position in the packet is the override in degrees and minutes: 31.2304 is 31 degrees and
  // 0.2304 * 60 = 13.82 minutes, giving 3113.82N, and 121.4737 gives 12128.42E in the same way.
  EXPECT_EQ(lines_of(result.out),
            (std::vector<std::string>{
                "[DEBUG] 项目根目录: " + program.app_dir(),
                "[DEBUG] 使用的配置路径: " + program.app_dir() + "/config.json",
                "[DEBUG] 使用坐标覆盖: (31.2304, 121.4737)",
                "[DEBUG] 构建报文: " + packet,
                packet,
            }));
  auto log = lines_of(program.work_file("aprs_log.txt"));
  ASSERT_EQ(log.size(), 1u);
  // The first 21 bytes of a log line are skipped without being compared, and the rest must match
  // exactly. The size check above has to be an ASSERT, because log[0] does not exist in an empty
  // log.
  EXPECT_EQ(log[0].substr(21), " 模拟模式：不上传，仅打印 -> " + packet);
  // The relative log name must resolve against the working directory. A log written beside the
  // executable would show up here.
  EXPECT_EQ(support::read_file(program.app_dir() + "/aprs_log.txt"), "");
}

// Without a language setting the messages follow the locale; the setting
// overrides it; no locale, C or POSIX keep today's Chinese, byte for byte.
TEST(Program, MessagesFollowTheLocaleUnlessTheSettingsNameALanguage) {
  // Variables are listed strongest first where two are given: LC_ALL or LC_MESSAGES decides over
  // LANG. In the last two rows the language setting wins over a locale that says the opposite, so
  // neither row could pass on the locale alone.
  const struct {
    std::vector<std::string> environment;
    const char* language;  // the setting, or nullptr
    bool english;
  } cases[] = {
      {{}, nullptr, false},
      {{"LANG=C.UTF-8"}, nullptr, false},
      {{"LANG=POSIX"}, nullptr, false},
      {{"LANG=en_GB.UTF-8"}, nullptr, true},
      {{"LC_MESSAGES=fr_FR.UTF-8", "LANG=zh_CN.UTF-8"}, nullptr, true},
      {{"LC_ALL=zh_CN.UTF-8", "LANG=en_US.UTF-8"}, nullptr, false},
      {{"LC_ALL=", "LANG=de_DE.UTF-8"}, nullptr, true},  // empty counts as unset
      {{"LANG=en_GB.UTF-8"}, "\"zh\"", false},
      {{"LANG=zh_CN.UTF-8"}, "\"en\"", true},
  };
  for (const auto& c : cases) {
    support::Settings changes = {{"debug_mode", "true"}};
    // A nullptr leaves the setting out altogether, which is what lets the locale decide.
    if (c.language) changes.push_back({"language", c.language});
    ProgramRun program(dry_run_config(changes));
    program.start(c.environment);
    auto result = program.wait();
    // back() on an empty vector is undefined, so the row without variables gets a label of its
    // own. With two variables the label is the last one.
    const std::string shown = c.environment.empty() ? "(none)" : c.environment.back();
    EXPECT_EQ(result.status, 0) << shown;
    const std::string first = c.english ? "[DEBUG] Program folder: " : "[DEBUG] 项目根目录: ";
    // rfind with position 0 tries a match at the start of the text and nowhere else, so a result
    // of 0 means "starts with". The same idiom is used throughout these tests.
    EXPECT_EQ(result.out.rfind(first + program.app_dir() + "\n", 0), 0u) << shown << result.out;
  }
  // --check says which and why.
  ProgramRun program(dry_run_config());
  // The same --check is run with a locale and then without one, since the reason it prints
  // differs: the first names the variable that decided, the second says that nothing did.
  program.start({"LANG=en_GB.UTF-8"}, {"--check"});
  auto checked = program.wait();
  EXPECT_NE(checked.out.find("Language: English (from the locale, LANG=en_GB.UTF-8; the "
                             "language setting overrides it)\n"),
            std::string::npos)
      << checked.out;
  ProgramRun plain(dry_run_config());
  plain.start({}, {"--check"});
  checked = plain.wait();
  EXPECT_NE(checked.out.find("语言：中文（没有设置 language，区域设置也没有指定语言）\n"),
            std::string::npos)
      << checked.out;
}

// An argument never starts a run: the settings would upload to a server
// that must see no connection.
TEST(Program, ArgumentsOnlyPrintAndNeverStartARun) {
  support::LoopbackServer server(support::aprs_verified());
  // The server must exist before the settings are built, because its port number goes into them.
  // Uploading is switched on so that a run started by mistake would really connect and be counted.
  const std::string upload = dry_run_config({{"upload_to_aprs_is", "true"},
                                             {"server", "\"127.0.0.1\""},
                                             {"tcp_port", std::to_string(server.port())}});
  // The two result fields split the rows three ways: status 0 with usage is the help, status 0
  // without it is the version, and status 2 is a refusal, which must leave standard output empty.
  struct Case {
    std::vector<std::string> arguments;
    int status;
    bool usage_on_stdout;
  };
  // An option that is right on its own is refused once something follows it that it does not take,
  // as with --help x or --check with two files.
  const std::vector<Case> cases = {
      {{"--help"}, 0, true},       {{"-h"}, 0, true},
      {{"--version"}, 0, false},   {{"foo"}, 2, false},
      {{"--help", "x"}, 2, false}, {{""}, 2, false},
      {{"--check", ""}, 2, false}, {{"--check", "a.json", "b.json"}, 2, false},
  };
  for (const Case& c : cases) {
    ProgramRun program(upload);
    program.start({}, c.arguments);
    auto result = program.wait();
    const std::string shown = c.arguments[0];
    EXPECT_EQ(result.status, c.status) << shown;
    const std::string config_path = program.app_dir() + "/config.json";
    if (c.usage_on_stdout) {
      EXPECT_EQ(result.err, "") << shown;
      // The environment names no language, so the help must give the settings path twice, under a
      // Chinese and an English label. The refusal below is bilingual for the same reason, Chinese
      // first.
      EXPECT_NE(result.out.find("设置文件：" + config_path), std::string::npos) << result.out;
      EXPECT_NE(result.out.find("Settings:      " + config_path), std::string::npos);
      EXPECT_NE(result.out.find("working directory"), std::string::npos);
      EXPECT_NE(result.out.find("manual.md"), std::string::npos);
      EXPECT_NE(result.out.find("  --check "), std::string::npos);
    } else if (c.status == 0) {
      EXPECT_EQ(result.out, "Stellmark 1.0.0\n");
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_EQ(result.out, "") << shown;
      EXPECT_EQ(result.err.rfind("未知参数：", 0), 0u) << result.err;
      EXPECT_NE(result.err.find("\nunknown arguments: "), std::string::npos) << result.err;
      EXPECT_NE(result.err.find("Usage: stellmark [--help | --version | --check [FILE]]"),
                std::string::npos);
    }
    EXPECT_EQ(support::read_file(program.work_dir() + "/aprs_log.txt"), "");
  }
  // Checked after the loop, so a single connection from any of the rows fails the test.
  EXPECT_EQ(server.accepted(), 0u);
}

// A locale that names a language is spoken alone before the settings are
// read: the help, a refused argument, a missing settings file.
TEST(Program, TheLocalesLanguageAloneBeforeTheSettings) {
  ProgramRun help("{}");
  help.start({"LANG=en_US.UTF-8"}, {"--help"});
  auto helped = help.wait();
  EXPECT_EQ(helped.out.rfind("Usage: stellmark", 0), 0u) << helped.out;
  EXPECT_EQ(helped.out.find("用法"), std::string::npos) << helped.out;

  ProgramRun refused("{}");
  // With the language known, the refusal must go straight from the Chinese message to the Chinese
  // usage. The exact prefix and the search for "Usage" together show that no English was mixed in.
  refused.start({"LC_ALL=zh_CN.UTF-8"}, {"foo"});
  auto said = refused.wait();
  EXPECT_EQ(said.err.rfind("未知参数：foo\n\n用法：", 0), 0u) << said.err;
  EXPECT_EQ(said.err.find("Usage"), std::string::npos) << said.err;

  ProgramRun missing("{}");
  // ProgramRun is given settings text when it is built, so the file is deleted afterwards and
  // before start().
  std::remove((missing.app_dir() + "/config.json").c_str());
  missing.start({"LANG=en_GB.UTF-8"});
  auto failed = missing.wait();
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err.rfind("Cannot open the settings file ", 0), 0u) << failed.err;
  EXPECT_EQ(failed.err.find("无法"), std::string::npos) << failed.err;
}

// The settings file is not even read: a broken one does not matter.
TEST(Program, HelpWorksBesideABrokenSettingsFile) {
  // A byte order mark and an unclosed brace each make the settings unreadable, so printing the
  // version with status 0 shows that they were not needed.
  ProgramRun program("\xEF\xBB\xBF{");
  program.start({}, {"--version"});
  auto result = program.wait();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Stellmark 1.0.0\n");
}

TEST(Program, PeriodicDryRunKeepsItsRhythmAndCtrlCEndsWithBye) {
  ProgramRun program(dry_run_config({{"interval_enabled", "true"},
                                     {"interval_seconds", "1"},
                                     {"log_enabled", "true"},
                                     {"log_path", "\"logs.txt\""}}));
  program.start();
  ASSERT_TRUE(program.wait_for_output(kPacket, 60));
  // The clock starts once the first packet has been seen, which keeps the program's startup time
  // out of the measurement.
  auto first = std::chrono::steady_clock::now();
  // Four reports span three intervals, about 3 s at one second each. The lines must follow one
  // another directly, so any other output between reports fails the wait.
  std::string four = std::string(kPacket) + "\n" + kPacket + "\n" + kPacket + "\n" + kPacket + "\n";
  ASSERT_TRUE(program.wait_for_output(four, 10));
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
  EXPECT_GT(elapsed, 2.5);  // reports at 0, 1, 2, 3 s, each up to a poll late
  EXPECT_LT(elapsed, 6.0);  // room for a slow or emulated machine

  program.interrupt();
  auto result = program.wait(10);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  const std::string ending = std::string(kPacket) + "\n\nBye.\n";
  // Without this check a short output would make the unsigned subtraction below wrap round, and
  // substr would throw instead of reporting a plain failure.
  ASSERT_GE(result.out.size(), ending.size());
  EXPECT_EQ(result.out.substr(result.out.size() - ending.size()), ending);
  auto log = lines_of(program.work_file("logs.txt"));
  // Four reports and the shutdown line make five. More are allowed, because another report may
  // fall due before the interrupt takes effect.
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log.back().substr(21), " 收到退出信号，正在优雅退出...");
}

// Only Ctrl+C has a handler: a termination request ends the program at once
// (the service unit stops it with SIGINT to get the shutdown line).
TEST(Program, TerminationRequestHasItsDefaultEffect) {
  // With 60 seconds between reports the program is waiting for its second one when the signal
  // comes, so exactly one packet and one log line are expected.
  ProgramRun program(dry_run_config(
      {{"interval_enabled", "true"}, {"interval_seconds", "60"}, {"log_enabled", "true"}}));
  program.start();
  ASSERT_TRUE(program.wait_for_output(kPacket, 60));
  program.terminate();
  auto result = program.wait(10);
  // The process must be ended by the signal itself. A handler that caught it and exited normally
  // would fail here, and a "Bye." would fail the comparison below.
  EXPECT_EQ(result.signal, SIGTERM);
  EXPECT_EQ(result.out, std::string(kPacket) + "\n");
  EXPECT_EQ(lines_of(program.work_file("aprs_log.txt")).size(), 1u);
}

// A packet the server has is logged as sent, though Ctrl+C comes while the
// program still waits for the server's answer to it.
TEST(Program, APacketSentBeforeCtrlCIsLoggedAsSent) {
  // Declared before the server, whose handler refers to it: locals are destroyed in reverse order,
  // so the promise outlives the server object.
  std::promise<void> packet_arrived;
  // A server that says nothing at all: the program's read of the login's
  // answer ends with its time-out, and nothing can come to end the read of
  // the packet's answer before Ctrl+C does.
  support::LoopbackServer server([&](support::Connection& peer) {
    peer.read_line();  // the login
    peer.read_line();  // the packet
    // Set once the packet line has been read in full, so the interrupt below cannot come before
    // the packet was delivered.
    packet_arrived.set_value();
    // Holds the conversation open without answering, which leaves the program waiting for a reply
    // when the interrupt arrives.
    peer.read_until_closed();
  });
  ProgramRun program(dry_run_config({{"upload_to_aprs_is", "true"},
                                     {"server", "\"127.0.0.1\""},
                                     {"tcp_port", std::to_string(server.port())},
                                     {"log_enabled", "true"}}));
  program.start();
  packet_arrived.get_future().wait();
  program.interrupt();
  auto result = program.wait();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("Bye."), std::string::npos) << result.out;
  const std::string log = program.work_file("aprs_log.txt");
  EXPECT_NE(log.find(std::string("已上传 APRS 包: ") + kPacket), std::string::npos)
      << log << "\n" << result.out << "\n" << result.err;
}

TEST(Program, CtrlCWithAnUnwritableLogStillSaysBye) {
  // The directories in log_path do not exist, so both log writes fail. Each failure becomes a line
  // on standard output, and neither the report nor the exit status suffers from it.
  ProgramRun program(dry_run_config({{"interval_enabled", "true"},
                                     {"interval_seconds", "60"},
                                     {"log_enabled", "true"},
                                     {"log_path", "\"missing/dir/log.txt\""}}));
  program.start();
  ASSERT_TRUE(program.wait_for_output(kPacket, 60));
  program.interrupt();
  auto result = program.wait(10);
  EXPECT_EQ(result.status, 0);
  auto lines = lines_of(result.out);
  ASSERT_EQ(lines.size(), 5u) << result.out;
  EXPECT_EQ(lines[0].rfind("[LOG ERROR] ", 0), 0u);  // the dry-run log line
  EXPECT_EQ(lines[1], kPacket);
  EXPECT_EQ(lines[2].rfind("[LOG ERROR] ", 0), 0u);  // the shutdown log line
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "Bye.");
}

TEST(Program, SimulateTrackNullOrZeroMeansTheFixedPosition) {
  for (const char* value : {"null", "0", "\"\""}) {
    ProgramRun program(dry_run_config({{"simulate_track", value}}));
    auto result = program.run();
    EXPECT_EQ(result.status, 0) << value;
    EXPECT_EQ(result.out, std::string(kPacket) + "\n") << value;
  }
}

// One way to make a run fail: the changes to the dry-run settings, the exact text expected on
// standard error, and how many packets are printed before the run ends.
struct FailureCase {
  support::Settings changes;
  std::string stderr_text;
  int packet_lines;
};

TEST(Program, RequiredSettingsAndBadIntervalsEndTheRunAtTheirStep) {
  // The packet count shows when a setting is judged. A bad interval_seconds is found after the
  // first report, hence 1, while the other faults stop the run before it, hence 0. NaN gets past
  // the JSON reader and is refused by the range rule, and the messages quote a value as written,
  // so the text "60" keeps its quotes.
  const std::vector<FailureCase> cases = {
      {{{"simulate_track", ""}}, "配置缺少 simulate_track\n", 0},
      {{{"interval_enabled", ""}}, "配置缺少 interval_enabled\n", 0},
      {{{"interval_enabled", "true"}}, "配置缺少 interval_seconds\n", 1},
      {{{"interval_enabled", "true"}, {"interval_seconds", "0"}},
       "配置项 interval_seconds 必须是大于 0 的有限秒数：0\n",
       1},
      {{{"interval_enabled", "true"}, {"interval_seconds", "\"60\""}},
       "配置项 interval_seconds 必须是大于 0 的有限秒数：\"60\"\n",
       1},
      {{{"interval_enabled", "true"}, {"interval_seconds", "NaN"}},
       "配置项 interval_seconds 必须是大于 0 的有限秒数：NaN\n",
       1},
      {{{"callsign", ""}}, "配置缺少 callsign\n", 0},
      {{{"latitude_override", ""}}, "配置缺少 address，且未提供坐标覆盖\n", 0},
      {{{"latitude_override", "\"north\""}},
       "配置项 latitude_override 无法转换为数值：\"north\"\n",
       0},
  };
  for (const auto& c : cases) {
    ProgramRun program(dry_run_config(c.changes));
    auto result = program.run();
    EXPECT_EQ(result.status, 1) << c.stderr_text;
    EXPECT_EQ(result.err, c.stderr_text);
    int packets = 0;
    // The comparison yields 0 or 1, so this counts the lines equal to the bare packet. A packet
    // with a comment added would not count.
    for (const auto& line : lines_of(result.out)) packets += line == kPacket;
    EXPECT_EQ(packets, c.packet_lines) << c.stderr_text;
    EXPECT_EQ(result.out.find("Bye."), std::string::npos);
  }
}

TEST(Program, MissingSimulateTrackEndsAfterTheTwoDebugLines) {
  // Debug output is on to show how far the run gets: it names its folder and its settings file,
  // then stops before any line about the position.
  ProgramRun program(dry_run_config({{"simulate_track", ""}, {"debug_mode", "true"}}));
  auto result = program.run();
  EXPECT_EQ(result.status, 1);
  auto lines = lines_of(result.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("[DEBUG] 项目根目录: ", 0), 0u);
  EXPECT_EQ(lines[1].rfind("[DEBUG] 使用的配置路径: ", 0), 0u);
}

TEST(Program, UnreadableSettingsEndTheRunBeforeAnyOutput) {
  // Debug mode is on in the files with content, so a program that accepted one of them would print
  // debug lines and fail the check for empty output.
  const std::vector<std::string> files = {
      "\xEF\xBB\xBF" + dry_run_config({{"debug_mode", "true"}}),
      "",
      "[{\"debug_mode\": true}]",
      dry_run_config({{"debug_mode", "true"}}) + " trailing",
  };
  for (const auto& file : files) {
    ProgramRun program(file);
    auto result = program.run();
    EXPECT_EQ(result.status, 1) << file;
    EXPECT_EQ(result.out, "") << file;
    // Nothing says which language the operator reads: Chinese, then English.
    auto lines = lines_of(result.err);
    ASSERT_EQ(lines.size(), 2u) << result.err;
    EXPECT_EQ(lines[0].rfind("config.json ", 0), 0u) << result.err;
    EXPECT_EQ(lines[1].rfind("config.json ", 0), 0u) << result.err;
    // Both lines begin with the file's name, so this is what catches the same message printed
    // twice.
    EXPECT_NE(lines[0], lines[1]);
  }
}

TEST(Program, HostileSettingsFailClearlyOrGoOn) {
  // 8 MiB: a thousand times any settings file written by hand, and past
  // every limit a reader might have set; what grows worse than linearly
  // with the size shows at this size too.
  const std::string nested = std::string(100000, '[') + std::string(100000, ']');
  ProgramRun deep(
      dry_run_config({{"comment", nested}, {"padding", "\"" + std::string(8 << 20, 'x') + "\""}}));
  auto result = deep.run(300);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, std::string(kPacket) + " [...]\n");

  for (const std::string& bad :
       {std::string("{\"callsign\": \"\\udc00\"}"), std::string("{\"x\": \"\xC0\xAF\"}"),
        std::string("{\"x\": " + std::string(100000, '['))}) {
    ProgramRun program(bad);
    auto failed = program.run();
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err.rfind("config.json 不是有效的 JSON，第 1 行第 ", 0), 0u) << failed.err;
  }
  // The run describes a mistake as the check does, in the locale's language.
  ProgramRun comma("{\n  \"callsign\": \"N0CALL\",\n}\n");
  comma.start({"LANG=en_US.UTF-8"});
  auto told = comma.wait();
  EXPECT_EQ(told.status, 1);
  EXPECT_EQ(told.err,
            "config.json is not valid JSON at line 3, column 1 (byte 26): a comma after the last "
            "item (line 2, column 23), which JSON does not allow: remove it\n");
}

TEST(Program, MissingConfigFileNamesItsPath) {
  ProgramRun program("{}");
  std::remove((program.app_dir() + "/config.json").c_str());
  auto result = program.run();
  EXPECT_EQ(result.status, 1);
  // The message must hold the full path, so the operator sees which folder was searched.
  EXPECT_NE(result.err.find(program.app_dir() + "/config.json"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace stellmark

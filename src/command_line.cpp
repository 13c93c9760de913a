/*
 * Turns the program's arguments into printed text and an exit status. answer_arguments() compares
 * the whole list with a few accepted shapes and returns from the first that fits; a settings check
 * is handed to run_check(), whose status goes back unchanged. What fits no shape falls through to
 * the refusal at the end, which shares usage_text() with the help answer. The settings path is
 * only passed on here, to be shown or checked.
 */
#include "command_line.h"

#include <cstdio>

#include "check.h"
#include "messages.h"
#include "version.h"

namespace stellmark {

namespace {

// Holds the same facts as english_usage(), so a changed option or exit status has to be edited in
// both. The adjacent literals join into one string before the path is added between them.
std::string chinese_usage(const std::string& config_path) {
  return "用法：stellmark [--help | --version | --check [FILE]]\n"
         "Stellmark 把一个业余无线电台站的位置报告给 APRS-IS：坐标取自设置（直接写出的坐标、"
         "经 Nominatim 地理编码的地址、模拟轨迹，或经 gpsd 接入的 GPS 接收机），编码为 APRS 位置报告后上传，试运行时只打印。"
         "不带参数运行即开始工作。\n"
         "  设置文件：" +
         config_path +
         "（程序所在文件夹中的 config.json，链接已解析）\n"
         "  日志文件：log_path 为相对路径时，以启动程序时的工作目录为准\n"
         "  说明文档：README.md 和使用手册 manual.md（Debian 包：/usr/share/doc/stellmark/；"
         "Windows 压缩包：在程序旁边）\n"
         "  --help, -h   显示本说明\n"
         "  --version    显示版本\n"
         "  --check      检查设置文件并说明运行时会做什么，不联网、不写任何东西；"
         "没有错误时退出状态为 0，有错误时为 1\n"
         "  --check FILE 检查另一个设置文件（例如第二个台站的），同样不改动任何东西\n";
}

std::string english_usage(const std::string& config_path) {
  return "Usage: stellmark [--help | --version | --check [FILE]]\n"
         "Stellmark reports one amateur-radio station's position to APRS-IS: coordinates from the\n"
         "settings, an address geocoded through Nominatim, a simulated track, or a GPS receiver\n"
         "through gpsd, encoded as an APRS position report and uploaded (printed instead in a dry\n"
         "run). Run it without arguments to start.\n"
         "  Settings:      " +
         config_path +
         " (config.json in the program's folder, links resolved)\n"
         "  Log file:      a relative log_path is taken against the working directory\n"
         "  Documentation: README.md and the manual, manual.md (Debian package:\n"
         "                 /usr/share/doc/stellmark/; Windows zip: beside the program)\n"
         "  --help, -h     show this text\n"
         "  --version      show the version\n"
         "  --check        check the settings file and tell what a run would do, without the\n"
         "                 network and without writing anything; status 0 with no error, 1 "
         "with one\n"
         "  --check FILE   the same for another settings file (a second station's, say)\n";
}

}  // namespace

std::string usage_text(const std::string& config_path) {
  // In the language chosen from the locale, else in both.
  if (!language_chosen()) return chinese_usage(config_path) + "\n" + english_usage(config_path);
  // Every chosen language other than Chinese gets the English text.
  return chosen_language() == Language::kChinese ? chinese_usage(config_path)
                                           : english_usage(config_path);
}

// The size tests make extra words count: "--version --check" matches nothing and is refused,
// rather than answered by its first word.
int answer_arguments(const std::vector<std::string>& arguments, const std::string& config_path) {
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::fputs(usage_text(config_path).c_str(), stdout);
    std::fflush(stdout);
    return 0;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    std::printf("Stellmark %s\n", kReleaseVersion);
    std::fflush(stdout);
    return 0;
  }
  // Leaves named_file at its default of false, so a relative log_path may be taken against the
  // service's folder; the two-word form below passes true.
  if (arguments.size() == 1 && arguments[0] == "--check") return run_check(config_path);
  // Another settings file, a second station's for instance: relative to
  // where the check is started, as an operator types it.
  if (arguments.size() == 2 && arguments[0] == "--check" && !arguments[1].empty())
    return run_check(arguments[1], true);
  // Also reached by --check with an empty file name, or with more than one.
  std::string refused;
  // Joins the words with single spaces, so "-x" and "y" are shown as "-x y".
  for (const std::string& argument : arguments) refused += (refused.empty() ? "" : " ") + argument;
  // The texts go through "%s" because a typed argument or a path may hold a percent sign, which
  // must not be read as a format.
  std::fprintf(stderr, "%s\n\n%s",
               message(Msg::kUnknownArguments, {{"arguments", refused}}).c_str(),
               usage_text(config_path).c_str());
  // Differs from the 1 of a check that found errors, so a script can tell the two apart.
  return 2;
}

}  // namespace stellmark

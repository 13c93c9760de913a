// Writes the operator's copies of the settings catalogue from its rows
// (src/setting_keys.cpp): the manual's settings table and the settings of
// both man pages, each between its two marker lines.
//
//   settings_docs write FILE...    rewrites each file's part
//   settings_docs verify FILE...   fails when a file's part is not current
//
// A file is taken by its name: *.md the manual, *.zh_CN.1 the Chinese man
// page, any other *.1 the English one.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "setting_keys.h"
#include "value_kinds.h"

namespace stellmark {
namespace {

enum class Form { kManual, kManEnglish, kManChinese };

std::string taken_as(const SettingKey& key) {
  switch (key.kind()) {
    case ValueKind::kTruth:
      return "truth";
    case ValueKind::kInteger:
      return "integer";
    case ValueKind::kNumber:
      return "number";
    case ValueKind::kSeconds:
      return "seconds above 0, written as a number";
    case ValueKind::kText:
      return "text";
    case ValueKind::kLanguage:
      return "`\"zh\"` or `\"en\"`";
    case ValueKind::kObject:
      return "object";
  }
  return "";
}

// Where a required key is required, after "required".
std::string required_where(const SettingKey& key, bool chinese) {
  switch (key.step()) {
    case RunStep::kFixedPosition:
    case RunStep::kTrack:
      return chinese ? "（不用 gpsd 时）" : " unless `gpsd` is set";
    case RunStep::kSchedule:
      return chinese ? "（周期模式）" : " in periodic mode";
    case RunStep::kGps:
      return chinese ? "（使用 gpsd 时）" : " with `gpsd`";
    default:
      return "";
  }
}

std::string absent(const SettingKey& key, bool chinese) {
  if (key.need() == Need::kRequired)
    return (chinese ? "必须写出" : "**required**") + required_where(key, chinese);
  const Json* fallback = key.fallback();
  if (!fallback) return chinese ? "无" : "none";
  const std::string text = text_form(fallback);
  if (text.empty()) return chinese ? "空" : "empty";
  return "`" + text + "`";
}

std::string null_means(const SettingKey& key) {
  if (key.doc().null) return key.doc().null;
  switch (key.kind()) {
    case ValueKind::kTruth:
      return "false";
    case ValueKind::kInteger:
    case ValueKind::kNumber:
    case ValueKind::kSeconds:
    case ValueKind::kLanguage:
      return "fails";
    case ValueKind::kText:
      return key.fallback() ? "written as `null`" : "as absent";
    case ValueKind::kObject:
      return "as absent";
  }
  return "";
}

std::string table_row(const SettingKey& key) {
  return "| `" + std::string(key.name()) + "` | " + key.doc().en + " / " + key.doc().zh + " | " +
         taken_as(key) + " | " + absent(key, false) + " | " + null_means(key) + " |\n";
}

std::string manual_part() {
  const std::string head =
      "| Key | Meaning / 含义 | Taken as | Default (absent) | null |\n|---|---|---|---|---|\n";
  std::string out = head;
  for (const SettingKey* key : keys::all) out += table_row(*key);
  for (const SettingKey* key : keys::all) {
    if (key->members().empty()) continue;
    out += "\nMembers of `" + std::string(key->name()) + "` / `" + key->name() + "` 的成员:\n\n";
    out += "| Member | Meaning / 含义 | Taken as | Default (absent) | null |\n"
           "|---|---|---|---|---|\n";
    for (const SettingKey* member : key->members()) out += table_row(*member);
  }
  return out;
}

// |text| as a man page line: backquotes become bold, backslashes and
// hyphens are escaped, a line may break after Chinese punctuation (troff
// breaks only at spaces), and a line may not start with a control character.
std::string roff(const std::string& text) {
  static const char* const kBreakAfter[] = {"，", "；", "：", "。", "、", "）"};
  std::string out;
  bool bold = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '`') {
      out += bold ? "\\fR" : "\\fB";
      bold = !bold;
    } else if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    auto mark_at = [&](size_t at, size_t end) {
      for (const char* mark : kBreakAfter) {
        const size_t size = std::string(mark).size();
        if (end ? at + 1 >= size && text.compare(at + 1 - size, size, mark) == 0
                : text.compare(at, size, mark) == 0)
          return true;
      }
      return false;
    };
    // After a mark that ends here, unless another follows at once.
    if (i + 1 < text.size() && mark_at(i, 1) && !mark_at(i + 1, 0)) out += "\\:";
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

std::string man_entry(const SettingKey& key, bool chinese) {
  std::string text = chinese ? key.doc().zh : key.doc().en;
  text += chinese ? "。" : ".";
  const std::string when_absent = absent(key, chinese);
  if (key.need() == Need::kRequired)
    text += chinese ? when_absent + "。" : " Required" + when_absent.substr(12) + ".";
  else if (key.fallback())
    text += (chinese ? "默认：" : " Default: ") + when_absent + (chinese ? "。" : ".");
  return ".TP\n.B " + key.full_name() + "\n" + roff(text) + "\n";
}

std::string man_part(bool chinese) {
  std::string out;
  for (const SettingKey* key : keys::all) {
    out += man_entry(*key, chinese);
    for (const SettingKey* member : key->members()) out += man_entry(*member, chinese);
  }
  return out;
}

struct Markers {
  std::string begin, end;
};

Markers markers(Form form) {
  if (form == Form::kManual)
    return {"<!-- begin settings: made from src/setting_keys.cpp by tools/settings_docs.cpp -->\n",
            "<!-- end settings -->\n"};
  return {".\\\" begin settings: made from src/setting_keys.cpp by tools/settings_docs.cpp\n",
          ".\\\" end settings\n"};
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Returns 0 when |path|'s part is current (or was written), 1 otherwise.
int handle(const std::string& path, bool write) {
  const Form form = ends_with(path, ".md")        ? Form::kManual
                    : ends_with(path, ".zh_CN.1") ? Form::kManChinese
                                                  : Form::kManEnglish;
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  const Markers marks = markers(form);
  const size_t begin = text.find(marks.begin);
  const size_t end = begin == std::string::npos ? begin : text.find(marks.end, begin);
  if (!in || end == std::string::npos) {
    std::fprintf(stderr, "%s: no settings markers\n", path.c_str());
    return 1;
  }
  const std::string part = form == Form::kManual ? manual_part() : man_part(form == Form::kManChinese);
  const size_t from = begin + marks.begin.size();
  if (text.compare(from, end - from, part) == 0) return 0;
  if (!write) {
    std::fprintf(stderr,
                 "%s: its settings are not those of src/setting_keys.cpp; run "
                 "scripts/settings_docs.sh\n",
                 path.c_str());
    return 1;
  }
  std::ofstream(path, std::ios::binary) << text.substr(0, from) << part << text.substr(end);
  return 0;
}

}  // namespace
}  // namespace stellmark

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "write" && mode != "verify") {
    std::fprintf(stderr, "usage: settings_docs write|verify FILE...\n");
    return 2;
  }
  int failed = 0;
  for (int i = 2; i < argc; ++i) failed |= stellmark::handle(argv[i], mode == "write");
  return failed;
}

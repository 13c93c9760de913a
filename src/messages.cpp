#include "messages.h"

#include <cstring>

namespace stellmark {

namespace {

struct Entry {
  Msg id;  // the row's own name, so a test can see the table is in order
  const char* text[static_cast<int>(Language::kCount)];
  // Placeholders that a language may leave out, space-separated: context
  // that one language adds where another repeats the system's words alone.
  const char* optional = "";
};

// One row per message, in the order of Msg. The Chinese column is the
// program's original wording and is kept byte for byte: operators, scripts
// and log readers match on it.
constexpr Entry kCatalogue[] = {
    {Msg::program_folder, {"项目根目录: {folder}", "Program folder: {folder}"}},
    {Msg::settings_file_used, {"使用的配置路径: {path}", "Settings file: {path}"}},
    {Msg::setting_missing, {"配置缺少 {key}", "Setting {key} is missing from config.json"}},
    {Msg::interval_not_positive,
     {"配置项 {key} 必须是大于 0 的有限秒数：{value}",
      "Setting {key} must be a finite number of seconds above 0: {value}"}},
    {Msg::shutting_down, {"收到退出信号，正在优雅退出...", "Interrupt received, shutting down..."}},
    {Msg::language_invalid,
     {"配置项 {key} 只能是 \"zh\"（中文）或 \"en\"（英文）：{value}",
      "Setting {key} must be \"zh\" (Chinese) or \"en\" (English): {value}"}},

    {Msg::settings_open_failed,
     {"无法打开配置文件 {path}：{error}", "Cannot open the settings file {path}: {error}"}},
    {Msg::settings_read_failed,
     {"无法读取配置文件 {path}：{error}", "Cannot read the settings file {path}: {error}"}},
    {Msg::settings_bom,
     {"config.json 以 UTF-8 字节顺序标记（BOM）开头，请另存为不带 BOM 的 UTF-8",
      "config.json starts with a UTF-8 byte-order mark (BOM): save it as UTF-8 without a BOM"}},
    {Msg::settings_not_json,
     {"config.json 不是有效的 JSON（第 {offset} 字节）：{error}",
      "config.json is not valid JSON (at byte {offset}): {error}"}},
    {Msg::settings_not_object,
     {"config.json 的顶层不是 JSON 对象：{value}",
      "config.json must hold one JSON object, not: {value}"}},
    {Msg::program_folder_unknown,
     {"无法确定程序所在目录：{error}", "Cannot find the program's folder: {error}"}},

    {Msg::not_an_integer,
     {"配置项 {key} 无法转换为整数：{value}", "Setting {key} is not a whole number: {value}"}},
    {Msg::integer_out_of_range,
     {"配置项 {key} 超出 64 位整数范围：{value}",
      "Setting {key} is outside the 64-bit integer range: {value}"}},
    {Msg::not_a_number,
     {"配置项 {key} 无法转换为数值：{value}", "Setting {key} is not a number: {value}"}},
    {Msg::log_path_not_text,
     {"配置项 {key} 不是文本路径：{value}",
      "Setting {key} is not a path written as text: {value}"}},

    {Msg::interrupt_handler_failed,
     {"无法安装中断处理：{error}", "Cannot install the Ctrl+C handler: {error}"}},
    {Msg::local_time_failed, {"无法读取本地时间", "Cannot read the local time"}},
    {Msg::log_open_failed,
     {"无法打开日志文件 '{path}'：{error}", "Cannot open the log file '{path}': {error}"}},
    {Msg::log_write_failed,
     {"无法写入日志文件 '{path}'：{error}", "Cannot write to the log file '{path}': {error}"}},
    {Msg::port_out_of_range,
     {"端口 {port} 超出 0 到 65535 的范围", "Port {port} is outside the range 0 to 65535"}},
    // The Chinese line repeats the system's words alone, as it always has.
    {Msg::connect_failed, {"{error}", "{error} to {host}:{port}"}, "host port"},
    {Msg::libcurl_load_failed, {"无法加载 {library}：{error}", "Cannot load {library}: {error}"}},
    {Msg::libcurl_start_failed,
     {"libcurl 初始化失败：{error}", "libcurl failed to start: {error}"}},
    {Msg::libcurl_start_failed_plain, {"libcurl 初始化失败", "libcurl failed to start"}},
    {Msg::answer_too_large, {"响应超过 {bytes} 字节", "the answer is larger than {bytes} bytes"}},

    {Msg::latitude_not_finite,
     {"无法编码坐标：纬度 {value} 不是有限数值",
      "Cannot encode the position: latitude {value} is not a finite number"}},
    {Msg::longitude_not_finite,
     {"无法编码坐标：经度 {value} 不是有限数值",
      "Cannot encode the position: longitude {value} is not a finite number"}},
    {Msg::setting_has_line_break,
     {"配置项 {key} 含有换行符，会在 APRS-IS 上拆成两行",
      "Setting {key} holds a line break, which APRS-IS would split into two lines"}},
    {Msg::setting_has_nul,
     {"配置项 {key} 含有 NUL 字符，不能放进 APRS-IS 的一行",
      "Setting {key} holds a NUL character, which cannot go into an APRS-IS line"}},
    {Msg::login_unverified,
     {"APRS-IS 服务器未验证 {callsign} 的登录，数据包不会被转发：请检查 passcode",
      "The APRS-IS server did not verify the login of {callsign} and will not pass its packets "
      "on: check passcode"}},
    {Msg::packet_built, {"构建报文: {packet}", "Packet built: {packet}"}},
    {Msg::dry_run,
     {"模拟模式：不上传，仅打印 -> {packet}", "Dry run, not uploading, only printing -> {packet}"}},
    {Msg::connecting,
     {"连接 APRS-IS {server}:{port} 第 {attempt} 次",
      "Connecting to APRS-IS {server}:{port}, attempt {attempt}"}},
    {Msg::server_greeting, {"服务器返回: {reply}", "Server said: {reply}"}},
    {Msg::no_login_answer,
     {"未收到服务器登录响应（可忽略）", "No answer to the login from the server (harmless)"}},
    {Msg::server_answer, {"服务器响应: {reply}", "Server answered: {reply}"}},
    {Msg::upload_done, {"上传完成: {packet}", "Upload done: {packet}"}},
    {Msg::uploaded, {"已上传 APRS 包: {packet}", "Uploaded APRS packet: {packet}"}},
    {Msg::upload_failed,
     {"上传失败（尝试 {attempt}/{max_retry}）：{error}",
      "Upload failed (attempt {attempt}/{max_retry}): {error}"}},

    {Msg::using_override,
     {"使用坐标覆盖: ({latitude}, {longitude})",
      "Using the override coordinates: ({latitude}, {longitude})"}},
    {Msg::no_address,
     {"配置缺少 address，且未提供坐标覆盖",
      "config.json has no address and no complete pair of latitude_override and "
      "longitude_override"}},
    {Msg::address_not_found,
     {"地理编码失败：未找到地址 {address}", "Geocoding failed: address not found: {address}"}},
    {Msg::address_found,
     {"地址 '{address}' -> 坐标 {position}", "Address '{address}' -> position {position}"}},
    {Msg::geocode_failed,
     {"地理编码失败/超时（尝试 {attempt}/{max_retry}）：{error}",
      "Geocoding failed or timed out (attempt {attempt}/{max_retry}): {error}"}},
    {Msg::nominatim_unavailable,
     {"Nominatim 服务不可用：{error}", "Nominatim is unavailable: {error}"}},
    {Msg::nominatim_timed_out,
     {"Nominatim 请求超时：{error}", "Nominatim request timed out: {error}"}},
    {Msg::nominatim_failed, {"Nominatim 请求失败：{error}", "Nominatim request failed: {error}"}},
    {Msg::nominatim_bad_answer,
     {"Nominatim 响应格式不正确：{why}", "Nominatim's answer is not in the expected form: {why}"}},
    {Msg::answer_lacks, {"缺少 {name}", "{name} is missing"}},
    {Msg::answer_not_decimal,
     {"{name} 不是有限的十进制数：{value}", "{name} is not a finite decimal number: {value}"}},
    {Msg::answer_not_json, {"不是 JSON", "not JSON"}},
    {Msg::answer_not_array, {"不是 JSON 数组", "not a JSON array"}},
    {Msg::answer_first_not_object, {"第一个结果不是对象", "its first result is not an object"}},
    {Msg::track_point,
     {"轨迹点 {index}/{count}: {position}", "Track point {index}/{count}: {position}"}},
    {Msg::no_track_target,
     {"未配置 track_target_address，使用起点作为目标",
      "No track_target_address set: the start is used as the target"}},
    {Msg::track_target_not_found,
     {"未找到目标地址 {address}，使用起点作为目标",
      "Target address not found: {address}; the start is used as the target"}},
};

constexpr bool rows_in_order() {
  for (size_t i = 0; i < sizeof kCatalogue / sizeof kCatalogue[0]; ++i)
    if (static_cast<size_t>(kCatalogue[i].id) != i) return false;
  return true;
}
static_assert(sizeof kCatalogue / sizeof kCatalogue[0] == static_cast<size_t>(Msg::kCount),
              "one catalogue row per message");
static_assert(rows_in_order(), "catalogue rows in the order of Msg");

constexpr int kNoLanguage = -1;
int g_language = kNoLanguage;

std::string fill(const char* text, MessageArgs args) {
  std::string out;
  for (const char* at = text; *at;) {
    const char* close = *at == '{' ? std::strchr(at, '}') : nullptr;
    if (close) {
      const std::string name(at + 1, close);
      const std::string* value = nullptr;
      for (const auto& arg : args)
        if (name == arg.first) value = &arg.second;
      if (value) {
        out += *value;
        at = close + 1;
        continue;
      }
    }
    out += *at++;
  }
  return out;
}

}  // namespace

void set_language(Language language) { g_language = static_cast<int>(language); }

void forget_language() { g_language = kNoLanguage; }

const char* message_optional_placeholders(Msg id) {
  return kCatalogue[static_cast<int>(id)].optional;
}

const char* message_text(Msg id, Language language) {
  return kCatalogue[static_cast<int>(id)].text[static_cast<int>(language)];
}

std::string message(Msg id, MessageArgs args) {
  const Entry& entry = kCatalogue[static_cast<int>(id)];
  if (g_language != kNoLanguage) return fill(entry.text[g_language], args);
  std::string all;
  for (int language = 0; language < static_cast<int>(Language::kCount); ++language) {
    if (language > 0) all += '\n';
    all += fill(entry.text[language], args);
  }
  return all;
}

bool language_from_name(const std::string& name, Language* language) {
  static const char* const kNames[] = {"zh", "en"};
  static_assert(sizeof kNames / sizeof kNames[0] == static_cast<size_t>(Language::kCount),
                "a name per language");
  for (int i = 0; i < static_cast<int>(Language::kCount); ++i) {
    if (name == kNames[i]) {
      *language = static_cast<Language>(i);
      return true;
    }
  }
  return false;
}

}  // namespace stellmark

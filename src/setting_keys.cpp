// The catalogue's rows. The keys are built here once, at start: a definition
// in the header would put a copy of their construction into every file that
// includes it. Members come before their objects, which list them.
//
// A new setting is one row here, in the place where the manual should list
// it; the documents are made from the rows (tools/settings_docs.cpp).
#include "setting_keys.h"

namespace stellmark {

namespace {
using K = ValueKind;
using S = RunStep;
constexpr Need kRequired = Need::kRequired;
constexpr Need kOptional = Need::kOptional;
}  // namespace

namespace gpsd_keys {
const SettingKey host{"host", "127.0.0.1", {K::kText, "127.0.0.1", S::kGps},
                      {"the host gpsd listens on", "gpsd 所在的主机"}, &keys::gpsd};
const SettingKey port{"port", 2947, {K::kInteger, "2947", S::kGps},
                      {"gpsd's TCP port", "gpsd 的 TCP 端口"}, &keys::gpsd};
// An ordinary receiver estimates 3 to 30 m under open sky and in a city; a
// fix of hundreds of metres (a cold start, a receiver indoors) is no position.
const SettingKey max_error_m{
    "max_error_m", 100, {K::kNumber, "100", S::kGps},
    {"a fix whose horizontal error, as gpsd estimates it, is more than this many metres is left "
     "out",
     "gpsd 估计的水平误差超过这么多米的定位不使用"},
    &keys::gpsd};
const SettingKey* const kMembers[] = {&host, &port, &max_error_m};
}  // namespace gpsd_keys

// PHG's figures, as the reference's table takes them.
namespace phg_keys {
const SettingKey power_w{"power_w", {K::kNumber, "25", S::kFixedPosition, kRequired},
                         {"transmitter power in watts (sent as the nearest of 0, 1, 4, 9 … 81 W)",
                          "发射功率，瓦（按 0、1、4、9……81 W 中最近的一个发送）"},
                         &keys::phg};
const SettingKey height_ft{
    "height_ft", {K::kNumber, "80", S::kFixedPosition, kRequired},
    {"antenna height in feet above the average terrain around the station, not above the ground "
     "or the sea (sent as the nearest of 10, 20, 40 … 5120 ft)",
     "天线高出台站周围平均地形的英尺数，不是离地或海拔高度（按 10、20、40……5120 英尺中最近的一个发送）"},
    &keys::phg};
const SettingKey gain_db{"gain_db", {K::kNumber, "6", S::kFixedPosition, kRequired},
                         {"antenna gain in dB (0 to 9, whole)", "天线增益，dB（0 到 9 的整数）"},
                         &keys::phg};
const SettingKey direction{
    "direction", "omni", {K::kText, "omni", S::kFixedPosition},
    {"\"omni\", or where a directional antenna points: \"N\", \"NE\", \"E\", \"SE\", \"S\", "
     "\"SW\", \"W\" or \"NW\"",
     "\"omni\"（全向），或定向天线指向的方向：\"N\"、\"NE\"、\"E\"、\"SE\"、\"S\"、\"SW\"、\"W\"、\"NW\""},
    &keys::phg};
const SettingKey* const kMembers[] = {&power_w, &height_ft, &gain_db, &direction};
}  // namespace phg_keys

// Defaults after the published ones (60 mph every 180 s, 5 mph every
// 1800 s, 30 degrees plus a slope of 255 degrees mph), in km/h, with corners
// no more often than once a minute: the APRS-IS etiquette for mobiles.
namespace smart_beaconing_keys {
namespace {
constexpr SettingKey::Rules kRule{K::kNumber, nullptr, S::kSmartBeaconing};
}  // namespace
const SettingKey fast_speed_kmh{
    "fast_speed_kmh", 100, kRule,
    {"at or above this speed report every fast_rate_seconds; between the two speeds, fast rate × "
     "fast speed ÷ speed",
     "不低于这个速度时每 fast_rate_seconds 秒报告一次；两个速度之间按 快速间隔 × 快速 ÷ 速度"},
    &keys::smart_beaconing};
const SettingKey fast_rate_seconds{"fast_rate_seconds", 180, kRule,
                                   {"seconds between reports at fast_speed_kmh and above",
                                    "快速时两次报告之间的秒数"},
                                   &keys::smart_beaconing};
const SettingKey slow_speed_kmh{
    "slow_speed_kmh", 8, kRule,
    {"at or below this speed (and when the speed is unknown) report every slow_rate_seconds",
     "不高于这个速度（或速度未知）时每 slow_rate_seconds 秒报告一次"},
    &keys::smart_beaconing};
const SettingKey slow_rate_seconds{"slow_rate_seconds", 1800, kRule,
                                   {"seconds between reports at slow_speed_kmh and below",
                                    "慢速时两次报告之间的秒数"},
                                   &keys::smart_beaconing};
const SettingKey min_turn_seconds{
    "min_turn_seconds", 60, kRule,
    {"a corner is reported as the vehicle comes out of it, but never sooner than this after the "
     "last report",
     "转弯在驶出弯道时报告，但距上次报告不少于这么多秒"},
    &keys::smart_beaconing};
const SettingKey min_turn_degrees{
    "min_turn_degrees", 30, kRule,
    {"a corner: the heading changed by more than this + turn_slope ÷ speed (km/h)",
     "航向变化超过 这个值 + turn_slope ÷ 速度（km/h）算作转弯"},
    &keys::smart_beaconing};
const SettingKey turn_slope{"turn_slope", 410, kRule,
                            {"see min_turn_degrees (255 in the usual mph figures)",
                             "见 min_turn_degrees（按常用的 mph 数字是 255）"},
                            &keys::smart_beaconing};
// On with SmartBeaconing, whose purpose is a track that follows the road:
// 30 m keeps the drawn track within a lane or two of it.
const SettingKey track_error_m{
    "track_error_m", 30, {K::kNumber, "30", S::kSmartBeaconing},
    {"a report also goes out once the straight line a map draws from the last report to the "
     "vehicle passes farther than this many metres from where it drove, at once, turn or no turn; "
     "false switches the rule off",
     "从上次报告到当前位置画出的直线偏离实际行驶路线超过这么多米时立即再报告一次（转弯中也是）；"
     "写 false 关闭这条规则"},
    &keys::smart_beaconing};
const SettingKey* const kMembers[] = {&fast_speed_kmh, &fast_rate_seconds, &slow_speed_kmh,
                                      &slow_rate_seconds, &min_turn_seconds, &min_turn_degrees,
                                      &turn_slope, &track_error_m};
}  // namespace smart_beaconing_keys

// APRS-IS over TLS. Paths are taken as log_path's.
namespace aprs_is_tls_keys {
const SettingKey ca_file{
    "ca_file", {K::kText, "/etc/stellmark/ca.pem", S::kUpload},
    {"the CA certificates (PEM) the server's certificate is checked against; absent: the "
     "system's trusted roots",
     "检查服务器证书所用的 CA 证书（PEM）；不写时用系统信任的根证书"},
    &keys::aprs_is_tls};
const SettingKey certificate{
    "certificate", {K::kText, "N0CALL.p12", S::kUpload},
    {"a client certificate that logs the station in instead of the passcode: the .p12 file TQSL "
     "exports for Logbook of the World, or a PEM certificate followed by its chain; absent: login by passcode",
     "代替 passcode 登录的客户端证书：TQSL 为 Logbook of the World 导出的 .p12 文件，或 PEM 证书（后跟其证书链）；不写时用 passcode 登录"},
    &keys::aprs_is_tls};
const SettingKey key{"key", {K::kText, "N0CALL.key", S::kUpload},
                     {"with a PEM certificate: its private key (PEM); absent: the key is in the certificate's "
                      "file",
                      "PEM 证书的私钥（PEM）；不写时私钥在证书文件中"},
                     &keys::aprs_is_tls};
const SettingKey password{
    "password", {K::kText, "secret", S::kUpload},
    {"the password of the .p12 file (or of the key); it is read and never shown",
     "导出 .p12 文件（或私钥）时设的密码；只读取，从不显示"},
    &keys::aprs_is_tls};
const SettingKey* const kMembers[] = {&ca_file, &certificate, &key, &password};
}  // namespace aprs_is_tls_keys

namespace keys {

const SettingKey simulate_track{
    "simulate_track", {K::kTruth, "false", S::kFixedPosition, kRequired},
    {"true: a simulated track from the start position to track_target_address and back; false: a "
     "fixed position",
     "true：从起点到 track_target_address 再返回的模拟轨迹；false：固定位置"}};
const SettingKey interval_enabled{
    "interval_enabled", {K::kTruth, "true", S::kStart, kRequired},
    {"true: a report at start, then every interval_seconds (or as SmartBeaconing decides); false: "
     "one report",
     "true：启动时报告一次，之后每 interval_seconds 秒一次（或由 SmartBeaconing 决定）；false：只报告一次"}};
const SettingKey interval_seconds{
    "interval_seconds", {K::kSeconds, "1800", S::kSchedule, kRequired},
    {"seconds between periodic reports: a JSON number above 0 (a text such as \"600\" is refused)",
     "周期模式下两次报告之间的秒数：大于 0 的 JSON 数字（\"600\" 这样的文本不行）"}};
const SettingKey debug_mode{"debug_mode", false, {K::kTruth, "true", S::kStart},
                            {"print \"[DEBUG] \" lines on standard output",
                             "在标准输出上打印 \"[DEBUG] \" 行"}};
const SettingKey log_enabled{"log_enabled", false, {K::kTruth, "true", S::kStart},
                             {"append time-stamped lines to the log file",
                              "把带时间的行追加到日志文件"}};
const SettingKey log_path{
    "log_path", "aprs_log.txt", {K::kText, "aprs_log.txt", S::kStart},
    {"the log file, relative to the working directory",
     "日志文件，相对于工作目录",
     "every log call prints [LOG ERROR] …"}};
const SettingKey address{
    "address", {K::kText, "Paris", S::kFixedPosition},
    {"a postal address, geocoded once at start unless both overrides are given",
     "邮政地址，启动时地理编码一次，除非两个坐标覆盖都已写出"}};
const SettingKey latitude_override{
    "latitude_override", {K::kNumber, "31.2304", S::kFixedPosition},
    {"fixed latitude in decimal degrees, north positive; used only with longitude_override",
     "十进制度数的固定纬度，北纬为正；只和 longitude_override 一起使用",
     "as absent"}};
const SettingKey longitude_override{
    "longitude_override", {K::kNumber, "121.4737", S::kFixedPosition},
    {"fixed longitude in decimal degrees, east positive; used only with latitude_override",
     "十进制度数的固定经度，东经为正；只和 latitude_override 一起使用",
     "as absent"}};
const SettingKey retry_on_fail{"retry_on_fail", true, {K::kTruth, "true", S::kRetry},
                               {"retry failed uploads and an unavailable or slow geocoding service",
                                "上传失败或地理编码服务不可用、太慢时重试"}};
const SettingKey max_retry{"max_retry", 3, {K::kInteger, "3", S::kRetry},
                           {"attempts in all, the first included (1 or less: one)",
                            "总尝试次数，包括第一次（1 或更小：一次）"}};
const SettingKey track_steps{"track_steps", 10, {K::kInteger, "10", S::kTrack},
                             {"points on each leg of the simulated track",
                              "模拟轨迹每段的点数"}};
const SettingKey track_target_address{
    "track_target_address", {K::kText, "Lyon", S::kTrack},
    {"the far end of the simulated track; without one the track stays put",
     "模拟轨迹的远端；不写时轨迹停在原地"}};
const SettingKey symbol_table{"symbol_table", "/", {K::kText, "/", S::kPacket, kOptional, Wire::kInside},
                              {"the APRS symbol table: \"/\" or \"\\\", or an overlay 0-9, A-Z",
                               "APRS 符号表：\"/\" 或 \"\\\"，或叠加字符 0-9、A-Z"}};
const SettingKey symbol{"symbol", ">", {K::kText, ">", S::kPacket, kOptional, Wire::kPacketEnd},
                        {"the APRS symbol code (\"/\" and \">\" is a car, \"/\" and \"-\" a house)",
                         "APRS 符号（\"/\" 和 \">\" 是汽车，\"/\" 和 \"-\" 是房屋）"}};
const SettingKey comment{"comment", "", {K::kText, "Stellmark", S::kPacket, kOptional, Wire::kPacketEnd},
                         {"text after the position, behind one space",
                          "位置之后的文本，前面加一个空格",
                          "no comment"}};
const SettingKey callsign{
    "callsign", {K::kText, "W1AW-9", S::kPacket, kRequired, Wire::kInside},
    {"your callsign, with its SSID if you use one", "台站的呼号，使用 SSID 时连同 SSID"}};
const SettingKey upload_to_aprs_is{"upload_to_aprs_is", true, {K::kTruth, "true", S::kPacket},
                                   {"true: upload to APRS-IS; false: a dry run that prints the packet",
                                    "true：上传到 APRS-IS；false：试运行，只打印报文"}};
const SettingKey server{"server", "rotate.aprs2.net", {K::kText, "rotate.aprs2.net", S::kUpload},
                        {"the APRS-IS server's host name", "APRS-IS 服务器的主机名"}};
const SettingKey tcp_port{"tcp_port", 14580, {K::kInteger, "14580", S::kUpload},
                          {"the APRS-IS server's port", "APRS-IS 服务器的端口"}};
const SettingKey passcode{
    "passcode", "0", {K::kText, nullptr, S::kUpload, kOptional, Wire::kInside},
    {"the APRS-IS passcode of your callsign; it goes into the login line and nowhere else",
     "该呼号的 APRS-IS passcode；它只出现在登录行中，不写到任何别的地方"}};
const SettingKey aprs_is_tls{
    "aprs_is_tls", {K::kObject, "{}", S::kUpload},
    {"an object: every APRS-IS connection goes over TLS, the server's certificate checked (its "
     "chain and its name), and tcp_port is 24580 unless set; with a certificate, the login is by "
     "certificate (pass -1)",
     "一个对象：所有 APRS-IS 连接都走 TLS，并检查服务器证书（证书链和名称）；未设 tcp_port 时端口为 24580；"
     "设了 certificate 时用证书登录（pass -1）"},
    aprs_is_tls_keys::kMembers};
const SettingKey language{
    "language", {K::kLanguage, "en", S::kStart},
    {"the language of every message, log line and [DEBUG] line: \"zh\" Chinese, \"en\" English "
     "(also written \"english\", \"en_US\", \"chinese\", \"zh_CN\" …); when absent, the locale's (zh… "
     "Chinese, any other named language English; none, C or POSIX Chinese)",
     "所有消息、日志行和 [DEBUG] 行的语言：\"zh\" 中文，\"en\" 英文（也可写 \"chinese\"、\"中文\"、\"zh_CN\"、"
     "\"english\"、\"en_US\" 等）；不写时跟随区域设置（zh 开头为中文，其他有名字的语言为英文，没有、C 或 "
     "POSIX 为中文）"}};
const SettingKey gpsd{
    "gpsd", {K::kObject, "{}", S::kSource},
    {"an object: the position comes from gpsd (a GPS receiver), and simulate_track, the overrides "
     "and address are not used; reports go out only while there is a fix and carry course, speed "
     "and (with a 3D fix) altitude",
     "一个对象：位置来自 gpsd（GPS 接收机），simulate_track、坐标覆盖和 address 都不使用；"
     "只有当前有定位时才发送报告，报文带上航向、速度和高度（3D 定位时）"},
    gpsd_keys::kMembers};
const SettingKey smart_beaconing{
    "smart_beaconing", {K::kObject, "{}", S::kSmartBeaconing},
    {"with gpsd: report as SmartBeaconing decides instead of every interval_seconds",
     "使用 gpsd 时按 SmartBeaconing 决定何时报告，而不是每 interval_seconds 秒"},
    smart_beaconing_keys::kMembers};
const SettingKey position_ambiguity{
    "position_ambiguity", 0, {K::kInteger, "2", S::kPacket},
    {"blank that many trailing digits (0-4) of latitude and longitude, for every source",
     "把纬度和经度最后这么多位数字（0 到 4）写成空格，对每种位置来源都一样"}};
const SettingKey geocode_cache{
    "geocode_cache", {K::kText, "geocode_cache.json", S::kFixedPosition},
    {"a file that keeps each address's answer from Nominatim (found or not, with the time): a "
     "restart uses it instead of asking again; relative paths as log_path; --check reads it, and a "
     "kept \"not found\" is an error",
     "一个文件，保存每个地址从 Nominatim 得到的答案（找到或没找到，带时间）：重启时直接使用，不再重复查询；"
     "相对路径与 log_path 相同；--check 会读取它，缓存里是“没找到”时报错",
     "no cache"}};
const SettingKey confirm_delivery{
    "confirm_delivery", false, {K::kTruth, "true", S::kUpload},
    {"after each upload, look for the report on APRS-IS for up to 10 s through a receive-only "
     "login of its own and log whether it was seen; the text \"required\" makes an unconfirmed "
     "report a failed one",
     "每次上传后用一个自己的只收登录在 APRS-IS 上等这份报告最多 10 秒，记下是否看到；写文本 \"required\" "
     "时未确认算作报告失败"}};

const SettingKey position_format{
    "position_format", "uncompressed", {K::kText, "uncompressed", S::kPacket},
    {"\"uncompressed\": degrees and minutes to a hundredth (about 18 m); \"compressed\": base 91, "
     "about 0.3 m, course and speed or the altitude in two bytes",
     "\"uncompressed\"：度分，精确到百分之一分（约 18 米）；\"compressed\"：base 91 压缩格式，约 0.3 米，"
     "航向速度或高度占两个字节"}};
const SettingKey position_dao{
    "position_dao", false, {K::kTruth, "true", S::kPacket},
    {"add the DAO extension !Wxy! to an uncompressed position: a thousandth of a minute (about "
     "1.85 m)",
     "在非压缩位置后加 DAO 扩展 !Wxy!：精确到千分之一分（约 1.85 米）"}};
const SettingKey phg{
    "phg", {K::kObject, "{\"power_w\": 25, \"height_ft\": 80, \"gain_db\": 6}", S::kFixedPosition},
    {"power, antenna height, gain and direction, sent as PHG after the position so that maps draw "
     "the station's range (not with gpsd: a GPS station's course and speed go there)",
     "功率、天线高度、增益和方向，作为 PHG 跟在位置之后发送，地图据此画出台站的覆盖范围"
     "（gpsd 台站不用：那里放航向和速度）"},
    phg_keys::kMembers};
const SettingKey status{
    "status", {K::kText, "QRV 145.500", S::kPacket, kOptional, Wire::kOwnLine},
    {"a status text sent as a status report on the same login as the position: with the first "
     "report of a run, then at most every 30 minutes",
     "状态文本，作为状态报告和位置报告用同一个登录发送：每次运行的第一份报告时发送，之后最多每 30 分钟一次"}};

}  // namespace keys

}  // namespace stellmark

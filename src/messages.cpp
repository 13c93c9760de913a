/*
 * Holds the text of each message in every language and turns a message id with named values into
 * the finished words. The rows of kCatalogue are checked and packed into one block of characters
 * with offsets while compiling, and at run time text_of() finds a text in that block by row and
 * column. fill() then puts the values in place of the {name} placeholders. The language choice in
 * g_language is shared by the whole program: with one chosen, message() answers in it alone, and
 * with none it gives every language, one after another. in_each_language() borrows that choice for
 * a while so that a text built from several messages comes out whole in each language. one_line()
 * stands apart from the catalogue and only makes control characters visible.
 */
#include "messages.h"

#include <cstdint>
#include <cstring>

namespace stellmark {

namespace {

// One row of the catalogue. It is a plain aggregate, so a row can be written as an id, a braced
// list of texts and, where needed, a third string. It holds only pointers to string literals,
// which lets the functions below read it during compilation.
struct Entry {
  Msg id;  // the row's own name, so a test can see the table is in order
  // Indexed by the value of Language, so the order of the texts in a row is the order of that
  // enum. Values are matched by name, not by place, so each language can order its sentence
  // freely: kLookupFailed puts {host} first in Chinese and {error} first in English. A row with
  // too few texts would leave a null pointer here, and packed_size() reading through it while
  // compiling stops the build.
  const char* text[static_cast<int>(Language::kCount)];
  // Placeholders that a language may leave out, space-separated: context
  // that one language adds where another repeats the system's words alone.
  const char* optional = "";
};

// One row per message, in the order of Msg. The Chinese column is the
// program's original wording and is kept byte for byte: operators, scripts
// and log readers match on it.
constexpr Entry kCatalogue[] = {
    {Msg::kUnknownArguments, {"未知参数：{arguments}", "unknown arguments: {arguments}"}},
    {Msg::kProgramFolder, {"项目根目录: {folder}", "Program folder: {folder}"}},
    {Msg::kSettingsFileUsed, {"使用的配置路径: {path}", "Settings file: {path}"}},
    {Msg::kSettingMissing,
     {"配置缺少 {key}",
      "Setting {key} is missing from config.json (stellmark --check lists what a run needs)"}},
    {Msg::kIntervalNotPositive,
     {"配置项 {key} 必须是大于 0 的有限秒数：{value}",
      "Setting {key} must be a finite number of seconds above 0: {value}"}},
    {Msg::kShuttingDown, {"收到退出信号，正在优雅退出...", "Interrupt received, shutting down..."}},
    {Msg::kLanguageInvalid,
     {"配置项 {key} 只能是 \"zh\"（中文）或 \"en\"（英文）：{value}",
      "Setting {key} must be \"zh\" (Chinese) or \"en\" (English): {value}"}},

    {Msg::kSettingsOpenFailed,
     {"无法打开配置文件 {path}：{error}", "Cannot open the settings file {path}: {error}"}},
    {Msg::kSettingsReadFailed,
     {"无法读取配置文件 {path}：{error}", "Cannot read the settings file {path}: {error}"}},
    {Msg::kSettingsBom,
     {"config.json 以 UTF-8 字节顺序标记（BOM）开头，请另存为不带 BOM 的 UTF-8",
      "config.json starts with a UTF-8 byte-order mark (BOM): save it as UTF-8 without a BOM"}},
    {Msg::kSettingsNotJson,
     {"config.json {description}", "config.json is {description}"}},
    {Msg::kSettingsNotObject,
     {"config.json 的顶层不是 JSON 对象：{value}",
      "config.json must hold one JSON object, not: {value}"}},
    {Msg::kProgramFolderUnknown,
     {"无法确定程序所在目录：{error}", "Cannot find the program's folder: {error}"}},

    {Msg::kNotAnInteger,
     {"配置项 {key} 无法转换为整数：{value}", "Setting {key} is not a whole number: {value}"}},
    {Msg::kIntegerOutOfRange,
     {"配置项 {key} 超出 64 位整数范围：{value}",
      "Setting {key} is outside the 64-bit integer range: {value}"}},
    {Msg::kNotANumber,
     {"配置项 {key} 无法转换为数值：{value}", "Setting {key} is not a number: {value}"}},
    {Msg::kSettingRefused, {"配置项 {key}：{text}", "Setting {key}: {text}"}},
    {Msg::kLogPathNotText,
     {"配置项 {key} 不是文本路径：{value}",
      "Setting {key} is not a path written as text: {value}"}},

    {Msg::kInterruptHandlerFailed,
     {"无法安装中断处理：{error}", "Cannot install the Ctrl+C handler: {error}"}},
    {Msg::kLocalTimeFailed, {"无法读取本地时间", "Cannot read the local time"}},
    {Msg::kLogOpenFailed,
     {"无法打开日志文件 '{path}'：{error}", "Cannot open the log file '{path}': {error}"}},
    {Msg::kLogWriteFailed,
     {"无法写入日志文件 '{path}'：{error}", "Cannot write to the log file '{path}': {error}"}},
    {Msg::kPortOutOfRange,
     {"端口 {port} 超出 0 到 65535 的范围", "Port {port} is outside the range 0 to 65535"}},
    // The Chinese line repeats the system's words alone, as it always has.
    {Msg::kConnectFailed, {"{error}", "{error} to {host}:{port}"}, "host port"},
    {Msg::kConnectFailedSeveral,
     {"{error}（已尝试 {addresses}）", "{error} to {host}:{port} (tried {addresses})"},
     "host port"},
    {Msg::kLookupFailed, {"无法解析 {host}：{error}", "{error} (looking up {host})"}},
    {Msg::kLibcurlLoadFailed, {"无法加载 {library}：{error}", "Cannot load {library}: {error}"}},
    {Msg::kLibcurlStartFailed,
     {"libcurl 初始化失败：{error}", "libcurl failed to start: {error}"}},
    {Msg::kLibcurlStartFailedPlain, {"libcurl 初始化失败", "libcurl failed to start"}},
    {Msg::kAnswerTooLarge, {"响应超过 {bytes} 字节", "the answer is larger than {bytes} bytes"}},

    {Msg::kTlsLoadFailed,
     {"无法加载 TLS 所需的 {library}：{error}（请安装 libssl3）",
      "Cannot load {library} for TLS: {error} (install libssl3)"}},
    {Msg::kTlsUnknownIssuer,
     {"{host}:{port} 的证书由未知的签发者签发（{issuer}），{ca} 中没有它：不是所设的服务器，或 ca_file 不对",
      "The certificate of {host}:{port} comes from an unknown issuer ({issuer}), not among {ca}: "
      "not the server meant, or the wrong ca_file"}},
    {Msg::kTlsNameMismatch,
     {"{host}:{port} 的证书属于 {names}，不是 {host}",
      "The certificate of {host}:{port} is for {names}, not for {host}"}},
    {Msg::kTlsExpired,
     {"{host}:{port} 的证书已于 {date} 过期（系统时钟现在是 {now}）",
      "The certificate of {host}:{port} expired on {date} (the system clock says {now})"}},
    {Msg::kTlsNotYetValid,
     {"{host}:{port} 的证书从 {date} 起才有效，而系统时钟现在是 {now}：时钟是否已校准？",
      "The certificate of {host}:{port} is valid only from {date}, and the system clock says {now}: "
      "is the clock set?"}},
    {Msg::kTlsCheckFailed,
     {"{host}:{port} 的证书未通过检查：{error}",
      "The certificate of {host}:{port} did not pass its check: {error}"}},
    {Msg::kTlsHandshakeFailed,
     {"与 {host}:{port} 的 TLS 握手失败：{error}", "TLS with {host}:{port} failed: {error}"}},
    {Msg::kTlsPlainAnswer,
     {"{host}:{port} 用明文而不是 TLS 回答（{reply}）：这不是 TLS 端口",
      "{host}:{port} answered in plain text, not in TLS ({reply}): it is not a TLS port"}},
    {Msg::kTlsClosedInHandshake,
     {"{host}:{port} 在 TLS 握手时关闭了连接", "{host}:{port} closed the connection during the TLS handshake"}},
    {Msg::kTlsSystemRoots, {"系统信任的根证书", "the system's trusted roots"}},
    {Msg::kTlsFileUnreadable,
     {"无法读取 {path}：{error}", "cannot read {path}: {error}"}},
    {Msg::kTlsCaFileEmpty,
     {"{path} 中没有 PEM 格式的证书", "{path} holds no PEM certificate"}},
    {Msg::kTlsWrongPassword,
     {"密码打不开 {path}", "the password does not open {path}"}},
    {Msg::kTlsPasswordMissing,
     {"没有写出密码：{path} 要用导出时设的密码才能打开",
      "is missing: {path} opens only with its password (the one set when it was exported)"}},
    {Msg::kTlsKeyMismatch,
     {"{path} 中的私钥不属于证书 {certificate}",
      "the key in {path} does not belong to the certificate {certificate}"}},
    {Msg::kTlsNoCertificate,
     {"{path} 中没有证书", "{path} holds no certificate"}},
    {Msg::kTlsNoKey,
     {"{path} 中没有私钥（导出证书时要连同私钥一起导出）",
      "{path} holds no private key (export the certificate with its key)"}},
    {Msg::kTlsNotForServers,
     {"{host}:{port} 的证书不是给服务器用的（它的用途里没有服务器认证）：不是所设的服务器",
      "The certificate of {host}:{port} is not made for a server (its key usage lacks server "
      "authentication): not the server meant"}},
    {Msg::kTlsNotACa,
     {"{host}:{port} 的证书由无权签发证书的 {issuer} 签发：不是所设的服务器",
      "The certificate of {host}:{port} was issued by {issuer}, which may not issue certificates: "
      "not the server meant"}},
    {Msg::kTlsTooWeak,
     {"{host}:{port} 的证书太弱，不能信任（{what}）：服务器需要新的证书",
      "The certificate of {host}:{port} is too weak to trust ({what}): the server needs a new "
      "certificate"}},
    {Msg::kTlsProtocolRefused,
     {"{host}:{port} 只提供过时的 TLS 版本：本程序要求 TLS 1.2 或更新的版本",
      "{host}:{port} offers only an outdated TLS version: this program needs TLS 1.2 or newer"}},
    {Msg::kTlsHandshakeTimedOut,
     {"{host}:{port} 在 {seconds} 秒内没有回应 TLS 握手",
      "no answer to the TLS handshake from {host}:{port} in {seconds} s"}},
    {Msg::kTlsFileIsFolder,
     {"这是一个文件夹，请写出其中文件的名字", "it is a folder: name the file in it"}},
    {Msg::kTlsFileTooLarge, {"文件超过 4 MiB，不是证书文件", "larger than 4 MiB: not a certificate file"}},
    {Msg::kTlsFileEmpty, {"文件是空的：请重新导出或复制它", "the file is empty: export or copy it again"}},
    {Msg::kTlsDerCertificate,
     {"{path} 中是 DER（二进制）格式的证书，不是 PEM：请用 openssl x509 -inform der -in {path} -out {path}.pem "
      "转换，然后写出新文件的名字",
      "{path} holds a certificate in DER (binary) form, not PEM: convert it with openssl x509 -inform "
      "der -in {path} -out {path}.pem and name the new file"}},
    {Msg::kTlsWeakKey, {"密钥只有 {bits} 位", "a key of only {bits} bits"}},
    {Msg::kTlsWeakSignature, {"签名用的是 {algorithm}", "signed with {algorithm}"}},
    {Msg::kTlsNotPkcs12,
     {"不是 PKCS#12（.p12）文件：请写出 TQSL 导出的 .p12 文件，或 PEM 格式的证书",
      "not a PKCS#12 (.p12) file: give the .p12 file TQSL exports, or a PEM certificate"}},
    {Msg::kTlsWindowsKeyEncrypted,
     {"在 Windows 上 PEM 私钥不能加密（或改用 .p12 文件）",
      "on Windows the key must not be encrypted (or use the .p12 file)"}},
    {Msg::kTlsNoPrivateKeyIn, {"其中没有私钥", "no private key in it"}},
    {Msg::kTlsWindowsKeyNotRsa,
     {"在 Windows 上 PEM 私钥必须是 RSA 密钥（或改用 .p12 文件）",
      "on Windows a PEM key must be RSA (or use the .p12 file)"}},
    {Msg::kTlsServerWantsCertificate,
     {"服务器要求客户端证书：请在 aprs_is_tls 中设置 certificate，或改用接受 passcode 的端口",
      "the server wants a client certificate: set aprs_is_tls.certificate, or use a port that takes "
      "a passcode"}},
    {Msg::kTlsServerRefusedCertificate,
     {"服务器拒绝了客户端证书", "the server refused the client certificate"}},
    {Msg::kTlsCredentialsRefused,
     {"系统不接受这个证书或私钥（它们不匹配，或私钥不可用）",
      "the system does not take this certificate or key (they do not match, or the key cannot be "
      "used)"}},
    {Msg::kTlsBrokenMessage,
     {"服务器发来的 TLS 消息无效或被拒绝", "the server's TLS message was broken or refused"}},
    {Msg::kTlsSystemFailure,
     {"系统的 TLS 失败（代码 {code}）", "the system's TLS failed (code {code})"}},
    {Msg::kTlsRenegotiationRefused,
     {"服务器要求重新协商 TLS，已拒绝", "the server asked to renegotiate TLS, which is refused"}},
    {Msg::kTlsNoServerCertificate, {"服务器没有出示证书", "the server presented no certificate"}},
    {Msg::kTlsChainRevoked, {"证书已被吊销", "a certificate is revoked"}},
    {Msg::kTlsChainCyclic, {"证书链是循环的", "the chain goes round in a circle"}},
    {Msg::kTlsChainBadExtension,
     {"证书含有无效或不认识的关键扩展", "a certificate has an invalid or unknown critical extension"}},
    {Msg::kTlsChainConstraints,
     {"证书链违反了 CA 的约束", "the chain breaks a constraint its CA set"}},
    {Msg::kTlsChainDistrusted,
     {"系统明确不信任其中的证书", "the system explicitly distrusts a certificate in it"}},
    {Msg::kTlsChainOther, {"证书链有其他错误", "the chain has another fault"}},
    {Msg::kLoginCertificateRefused,
     {"APRS-IS 服务器拒绝了证书登录：{reason}", "The APRS-IS server refused the certificate login: {reason}"}},
    {Msg::kClosedAtLogin,
     {"{server}:{port} 收到登录行后没有回答就关闭了连接（如果这是 TLS 端口，请设置 aprs_is_tls）",
      "{server}:{port} closed the connection at the login without an answer (if it is a TLS port, "
      "set aprs_is_tls)"}},
    {Msg::kLoginNotVerified,
     {"APRS-IS 服务器没有确认 {callsign} 的证书登录", "The APRS-IS server did not confirm the certificate login of {callsign}"}},

    {Msg::kLatitudeNotFinite,
     {"无法编码坐标：纬度 {value} 不是有限数值",
      "Cannot encode the position: latitude {value} is not a finite number"}},
    {Msg::kLongitudeNotFinite,
     {"无法编码坐标：经度 {value} 不是有限数值",
      "Cannot encode the position: longitude {value} is not a finite number"}},
    {Msg::kSettingHasLineBreak,
     {"配置项 {key} 含有换行符，会在 APRS-IS 上拆成两行",
      "Setting {key} holds a line break, which APRS-IS would split into two lines"}},
    {Msg::kSettingHasNul,
     {"配置项 {key} 含有 NUL 字符，不能放进 APRS-IS 的一行",
      "Setting {key} holds a NUL character, which cannot go into an APRS-IS line"}},
    {Msg::kLoginUnverified,
     {"APRS-IS 服务器未验证 {callsign} 的登录，数据包不会被转发：请检查 passcode",
      "The APRS-IS server did not verify the login of {callsign} and will not pass its packets "
      "on: check passcode"}},
    {Msg::kLoginCertificateNotTaken,
     {"APRS-IS 服务器没有验证 {callsign} 的登录：这个端口不接受证书登录；请改用服务器接受客户端证书的 TLS 端口，"
      "或删去 certificate 改用 passcode",
      "The APRS-IS server did not verify the login of {callsign}: this port does not take "
      "certificate logins; use the server's TLS port for client certificates, or log in by "
      "passcode instead of certificate"}},
    {Msg::kPacketBuilt, {"构建报文: {packet}", "Packet built: {packet}"}},
    {Msg::kDryRun,
     {"模拟模式：不上传，仅打印 -> {packet}", "Dry run, not uploading, only printing -> {packet}"}},
    {Msg::kConnecting,
     {"连接 APRS-IS {server}:{port} 第 {attempt} 次",
      "Connecting to APRS-IS {server}:{port}, attempt {attempt}"}},
    {Msg::kServerGreeting, {"服务器返回: {reply}", "Server said: {reply}"}},
    {Msg::kNoLoginAnswer,
     {"未收到服务器登录响应（可忽略）", "No answer to the login from the server (harmless)"}},
    {Msg::kServerAnswer, {"服务器响应: {reply}", "Server answered: {reply}"}},
    {Msg::kUploadDone, {"上传完成{how}: {packet}", "Upload done{how}: {packet}"}},
    {Msg::kUploaded, {"已上传 APRS 包{how}: {packet}", "Uploaded APRS packet{how}: {packet}"}},
    {Msg::kOverTls, {"（经 TLS）", " over TLS"}},
    {Msg::kOverTlsByCertificate, {"（经 TLS，用证书登录）", " over TLS, by certificate"}},
    {Msg::kUploadFailed,
     {"上传失败（尝试 {attempt}/{max_retry}）：{error}",
      "Upload failed (attempt {attempt}/{max_retry}): {error}"}},
    {Msg::kNotRetried,
     {"{error}（不再重试：再试一次也会同样失败）", "{error} (not retried: another attempt would fail the same way)"}},

    {Msg::kAmbiguityOutOfRange,
     {"配置项 {key} 必须是 0 到 4 的整数：{value}",
      "Setting {key} must be a whole number from 0 to 4: {value}"}},
    {Msg::kPositionFormatBad,
     {"配置项 {key} 只能是 \"uncompressed\"（不压缩）或 \"compressed\"（压缩）：{value}",
      "Setting {key} must be \"uncompressed\" or \"compressed\": {value}"}},
    {Msg::kAmbiguityWithCompressed,
     {"配置项 position_ambiguity 不能用于压缩位置（position_format 为 \"compressed\"），这种格式没有位置模糊：请写 0，或改用 \"uncompressed\"",
      "Setting position_ambiguity cannot be used with a compressed position (position_format "
      "\"compressed\"), which has no ambiguity: write 0, or use \"uncompressed\""}},
    {Msg::kAmbiguityWithDao,
     {"配置项 position_ambiguity 不能和 position_dao 一起用：DAO 多出的数字会把模糊掉的位置又发出去",
      "Setting position_ambiguity cannot be used with position_dao: the DAO digits would give back "
      "what the ambiguity hides"}},
    {Msg::kPhgPowerBad,
     {"配置项 {key} 必须是 0 或更大的瓦数：{value}",
      "Setting {key} must be a power in watts, 0 or more: {value}"}},
    {Msg::kPhgHeightBad,
     {"配置项 {key} 必须是大于 0 的英尺数（高出周围平均地形）：{value}",
      "Setting {key} must be a height in feet above 0 (above the average terrain): {value}"}},
    {Msg::kPhgGainBad,
     {"配置项 {key} 必须是 0 或更大的 dB 数：{value}",
      "Setting {key} must be a gain in dB, 0 or more: {value}"}},
    {Msg::kPhgDirectionBad,
     {"配置项 {key} 只能是 omni 或 N、NE、E、SE、S、SW、W、NW 之一：{value}",
      "Setting {key} must be omni or one of N, NE, E, SE, S, SW, W, NW: {value}"}},

    {Msg::kSettingNotPositive, {"配置项 {key} 必须是大于 0 的有限数：{value}", "Setting {key} must be a finite number above 0: {value}"}},
    {Msg::kSmartBeaconingSpeeds, {"配置项 {key} 中 slow_speed_kmh（{slow}）必须小于 fast_speed_kmh（{fast}）", "In setting {key}, slow_speed_kmh ({slow}) must be below fast_speed_kmh ({fast})"}},
    {Msg::kGpsdUnreachable, {"无法连接 gpsd {host}:{port}：{error}；会不断重试", "Cannot reach gpsd at {host}:{port}: {error}; trying again until it answers"}},
    {Msg::kGpsdClosed, {"gpsd {host}:{port} 断开了连接：{error}；会不断重试", "gpsd at {host}:{port} went away: {error}; trying again until it answers"}},
    {Msg::kNothingReceived, {"{seconds} 秒内没有收到任何数据", "nothing received for {seconds} s"}},
    {Msg::kFileWriteFailed, {"无法写入文件 {path}：{error}", "Cannot write {path}: {error}"}},
    {Msg::kGeocodeCacheNotSaved,
     {"地理编码缓存未能保存：{error}", "The geocoding cache was not saved: {error}"}},
    {Msg::kWatchUploaded,
     {"已上传到 {server}:{port}{how}：{packet}", "Uploaded to {server}:{port}{how}: {packet}"}},
    {Msg::kWatchNextReport,
     {"下一次报告在 {seconds} 秒后；按 Ctrl+C 结束", "Next report in {seconds} s; Ctrl+C ends the program"}},
    {Msg::kWatchGpsdConnecting, {"正在连接 gpsd {host}:{port}", "Connecting to gpsd at {host}:{port}"}},
    {Msg::kWatchGpsdWaiting,
     {"已连接 gpsd {host}:{port}，等待 GPS 定位", "Connected to gpsd at {host}:{port}; waiting for a GPS fix"}},
    {Msg::kServiceStatusUploaded,
     {"最近一次报告 {time} UTC 已上传到 {server}{how}", "last report {time} UTC uploaded to {server}{how}"}},
    {Msg::kServiceStatusPrinted,
     {"最近一次报告 {time} UTC 已打印（试运行）", "last report {time} UTC printed (dry run)"}},
    {Msg::kServiceStatusRetrying, {"正在重试：{error}", "retrying: {error}"}},
    {Msg::kServiceStatusGpsdConnecting, {"正在连接 gpsd {host}:{port}", "connecting to gpsd at {host}:{port}"}},
    {Msg::kServiceStatusWaitingFix,
     {"从 {time} UTC 起等待 GPS 定位", "waiting for a GPS fix since {time} UTC"}},
    {Msg::kServiceStatusGpsdUnreachable,
     {"从 {time} UTC 起无法连接 gpsd {host}:{port}，正在重试",
      "cannot reach gpsd at {host}:{port} since {time} UTC; trying again"}},
    {Msg::kGpsdConnected, {"已连接 gpsd {host}:{port}", "Connected to gpsd at {host}:{port}"}},
    {Msg::kGpsReportStart, {"GPS 报告：启动后的第一份", "GPS report: the first of the run"}},
    {Msg::kGpsReportRate, {"GPS 报告：到了报告间隔", "GPS report: its interval is up"}},
    {Msg::kGpsReportCorner, {"GPS 报告：转弯", "GPS report: a corner"}},
    {Msg::kGpsReportTrack, {"GPS 报告：画出的轨迹偏离行驶路线", "GPS report: the drawn track strays from the drive"}},
    {Msg::kGpsReportStop, {"GPS 报告：停车", "GPS report: a stop"}},
    {Msg::kGpsReportFixBack, {"GPS 报告：定位中断后恢复", "GPS report: the fix is back after a gap"}},
    {Msg::kGpsFix, {"GPS 已定位：{position}", "GPS fix: {position}"}},
    {Msg::kGpsFixLost, {"GPS 失去定位：恢复之前不发送报告", "GPS fix lost: no report until it is back"}},
    {Msg::kGpsFixPoor,
     {"等待更好的 GPS 定位：±{error} 米，超过 {key}（{limit} 米）；这样的定位不发送",
      "Waiting for a better GPS fix: ±{error} m, more than {key} ({limit} m); such fixes are not sent"}},
    {Msg::kGpsFixGoodAgain, {"GPS 定位又足够好：±{error} 米", "GPS fix good again: ±{error} m"}},
    {Msg::kGpsFixGoodAgainUnknown,
     {"GPS 定位又可以使用（gpsd 没有给出误差）", "GPS fix usable again (gpsd gives no error estimate)"}},
    {Msg::kConnectionClosed, {"对方关闭了连接", "the connection was closed"}},
    {Msg::kSessionUp,
     {"已登录 APRS-IS {server}:{port}，会话保持打开", "Logged in to APRS-IS at {server}:{port}; the session stays open"}},
    {Msg::kSessionBack,
     {"与 APRS-IS {server}:{port} 的会话已恢复", "The APRS-IS session with {server}:{port} is back"}},
    {Msg::kSessionLost,
     {"与 APRS-IS {server}:{port} 的会话中断：{error}；{seconds} 秒后重新连接",
      "The APRS-IS session with {server}:{port} ended: {error}; connecting again in {seconds} s"}},
    {Msg::kSessionUnreachable,
     {"无法连接 APRS-IS {server}:{port}：{error}；{seconds} 秒后重试",
      "Cannot reach APRS-IS at {server}:{port}: {error}; trying again in {seconds} s"}},
    {Msg::kReportNotSent,
     {"报告未发送：没有 APRS-IS 会话；会话恢复后发送最新的位置",
      "Report not sent: no APRS-IS session; the newest fix goes out once it is back"}},
    {Msg::kDeliveryConfirmed,
     {"已在 APRS-IS 上确认：发出 {seconds} 秒后从 {server} 读回了这份报告",
      "Confirmed by {server}: read back {seconds} s after it was sent"}},
    {Msg::kDeliveryNotSeen,
     {"{seconds} 秒内未在 APRS-IS 上看到这份报告：30 秒内发过的相同报告会被当作重复丢弃，同一呼号-SSID 在别处登录时也会被丢弃",
      "Not seen on APRS-IS within {seconds} s: a packet the same as one sent in the last 30 s is "
      "dropped as a duplicate, and so is one from a callsign-SSID logged in elsewhere"}},
    {Msg::kDeliveryUnchecked,
     {"无法确认这份报告：没有连到 APRS-IS 的只收会话", "Could not confirm the report: no receive-only session to APRS-IS"}},
    {Msg::kReportUnconfirmedFailed,
     {"报告失败（未确认送达）：{reason}", "Report failed (not confirmed): {reason}"}},
    {Msg::kServiceStatusReportUnconfirmed,
     {"最近一次报告 {time} UTC 未在 APRS-IS 上确认，算作失败",
      "last report {time} UTC failed: not confirmed on APRS-IS"}},

    {Msg::kUsingOverride,
     {"使用坐标覆盖: ({latitude}, {longitude})",
      "Using the override coordinates: ({latitude}, {longitude})"}},
    {Msg::kNoAddress,
     {"配置缺少 address，且未提供坐标覆盖",
      "config.json has no address and no complete pair of latitude_override and "
      "longitude_override"}},
    {Msg::kAddressNotFound,
     {"地理编码失败：未找到地址 {address}", "Geocoding failed: address not found: {address}"}},
    {Msg::kAddressFound,
     {"地址 '{address}' -> 坐标 {position}", "Address '{address}' -> position {position}"}},
    {Msg::kGeocodeFailed,
     {"地理编码失败/超时（尝试 {attempt}/{max_retry}）：{error}",
      "Geocoding failed or timed out (attempt {attempt}/{max_retry}): {error}"}},
    {Msg::kNominatimUnavailable,
     {"Nominatim 服务不可用：{error}", "Nominatim is unavailable: {error}"}},
    {Msg::kNominatimTimedOut,
     {"Nominatim 请求超时：{error}", "Nominatim request timed out: {error}"}},
    {Msg::kNominatimFailed, {"Nominatim 请求失败：{error}", "Nominatim request failed: {error}"}},
    {Msg::kNominatimBadAnswer,
     {"Nominatim 响应格式不正确：{why}", "Nominatim's answer is not in the expected form: {why}"}},
    {Msg::kAnswerLacks, {"缺少 {name}", "{name} is missing"}},
    {Msg::kAnswerNotDecimal,
     {"{name} 不是有限的十进制数：{value}", "{name} is not a finite decimal number: {value}"}},
    {Msg::kAnswerNotJson, {"不是 JSON", "not JSON"}},
    {Msg::kAnswerNotArray, {"不是 JSON 数组", "not a JSON array"}},
    {Msg::kAnswerFirstNotObject, {"第一个结果不是对象", "its first result is not an object"}},
    {Msg::kAnswerOffTheGlobe,
     {"坐标 {position} 不在 -90 到 90 度、-180 到 180 度之内", "its position {position} is off the globe"}},
    {Msg::kTrackPoint,
     {"轨迹点 {index}/{count}: {position}", "Track point {index}/{count}: {position}"}},
    {Msg::kNoTrackTarget,
     {"未配置 track_target_address，使用起点作为目标",
      "No track_target_address set: the start is used as the target"}},
    {Msg::kTrackTargetNotFound,
     {"未找到目标地址 {address}，使用起点作为目标",
      "Target address not found: {address}; the start is used as the target"}},

    {Msg::kCheckSettingsFile, {"设置文件：{path}", "Settings file: {path}"}},
    {Msg::kCheckError, {"错误 {key}：{text}", "error {key}: {text}"}},
    {Msg::kCheckWarning, {"警告 {key}：{text}", "warning {key}: {text}"}},
    {Msg::kCheckNotJson,
     {"不是有效的 JSON，第 {line} 行第 {column} 列（第 {offset} 字节）：{error}",
      "not valid JSON at line {line}, column {column} (byte {offset}): {error}"}},
    {Msg::kCheckTrailingComma,
     {"不是有效的 JSON，第 {line} 行第 {column} 列（第 {offset} 字节）：最后一项后面多了一个逗号（第 {comma_line} 行第 {comma_column} 列），JSON 不允许，删掉它",
      "not valid JSON at line {line}, column {column} (byte {offset}): a comma after the last "
      "item (line {comma_line}, column {comma_column}), which JSON does not allow: remove it"}},
    {Msg::kJsonLineBreakInText,
     {"不是有效的 JSON，第 {line} 行第 {column} 列（第 {offset} 字节）：文本里有一个真正的换行，JSON 不允许：要换行请写 \\n，否则把文本写在一行里",
      "not valid JSON at line {line}, column {column} (byte {offset}): a line break typed "
      "inside a text, which JSON does not allow: write \\n for one, or keep the text on one line"}},
    {Msg::kJsonTabInText,
     {"不是有效的 JSON，第 {line} 行第 {column} 列（第 {offset} 字节）：文本里有一个真正的制表符，JSON 不允许：请写 \\t 或空格",
      "not valid JSON at line {line}, column {column} (byte {offset}): a tab typed inside a "
      "text, which JSON does not allow: write \\t or spaces"}},
    {Msg::kCheckNotObject,
     {"顶层必须是一个 JSON 对象（花括号中的键和值），现在是：{value}",
      "the top level must be one JSON object (keys and values in curly braces), not: {value}"}},
    {Msg::kCheckUnknownNear,
     {"未知的设置，程序不会读它；是不是 {nearest}？", "unknown setting; did you mean {nearest}?"}},
    {Msg::kCheckUnknown, {"未知的设置，程序不会读它", "unknown setting, ignored by the program"}},
    {Msg::kCheckDuplicate,
     {"写了 {count} 次，只有最后一个值有效", "written {count} times; only the last value counts"}},
    {Msg::kCheckRequiredTruth, {"必须填写：true 或 false", "is required: write true or false"}},
    {Msg::kCheckRequiredInterval,
     {"周期模式（interval_enabled 为 true）必须填写：大于 0 的秒数，例如 {example}",
      "is required in periodic mode (interval_enabled true): a number of seconds above 0, such as "
      "{example}"}},
    {Msg::kCheckRequiredCallsign,
     {"必须填写：你的呼号（使用 SSID 时带上，例如 -10）",
      "is required: your callsign (with its SSID, such as -10, if you use one)"}},
    {Msg::kCheckRequired, {"必须填写，例如 {example}", "is required, such as {example}"}},
    {Msg::kCheckNoPosition,
     {"没有 address，也没有完整的 latitude_override 和 longitude_override：请写其中之一",
      "there is no address and no complete pair of latitude_override and longitude_override: write "
      "one of them"}},
    {Msg::kCheckNoTrackTarget,
     {"模拟轨迹没有目标，位置会一直停在起点：请写 track_target_address",
      "the simulated track has no target and would stay at its start: write track_target_address"}},
    {Msg::kCheckHalfOverride,
     {"只写了 {given}，没有 {missing}：两个都写才会使用",
      "{given} is given without {missing}: they are used only together"}},
    {Msg::kCheckTextAsTruth,
     {"文本 {value} 按真值算作 true（不空的文本都算 true）：请写不带引号的 true 或 false",
      "the text {value} counts as true (every text that is not empty does): write true or false "
      "without quotes"}},
    {Msg::kCheckNotTruth,
     {"{value} 不是 true 或 false：按真值算作 {meaning}",
      "{value} is not true or false: it counts as {meaning}"}},
    {Msg::kCheckNotInteger,
     {"{value} 不是整数：请写一个整数，例如 {example}",
      "{value} is not a whole number: write one, such as {example}"}},
    {Msg::kCheckNotNumber,
     {"{value} 不是数值：请写一个十进制数，例如 {example}",
      "{value} is not a number: write a decimal number, such as {example}"}},
    {Msg::kCheckIntervalBad,
     {"{value} 不是大于 0 的秒数：请写不带引号的数，例如 {example}",
      "{value} is not a number of seconds above 0: write a number without quotes, such as "
      "{example}"}},
    {Msg::kCheckLatitudeRange,
     {"{value} 超出 -90 到 90 度：请写十进制度数，北纬为正",
      "{value} is outside -90 to 90 degrees: write decimal degrees, north positive"}},
    {Msg::kCheckLongitudeRange,
     {"{value} 超出 -180 到 180 度：请写十进制度数，东经为正",
      "{value} is outside -180 to 180 degrees: write decimal degrees, east positive"}},
    {Msg::kCheckDegreesMinutes,
     {"{value} 像是“度分”写法（{degrees} 度 {minutes} 分），十进制度数是 {decimal}",
      "{value} looks like degrees and minutes ({degrees} degrees {minutes} minutes), which is "
      "{decimal} in decimal degrees"}},
    {Msg::kCheckSymbolTable,
     {"{value} 不是 APRS 符号表：请写 "
      "\"/\"（主表）、\"\\\\\"（副表），或一个数字或大写字母（叠加）",
      "{value} is not an APRS symbol table: write \"/\" (primary), \"\\\\\" (alternate), or a "
      "digit or capital letter (overlay)"}},
    {Msg::kCheckSymbolBad,
     {"{value} 不是一个可打印的 ASCII 字符：请写一个符号代码，例如 \">\"（汽车）或 \"-\"（房子）",
      "{value} is not one printable ASCII character: write one symbol code, such as \">\" (car) or "
      "\"-\" (house)"}},
    {Msg::kCheckSymbolLong,
     {"{value} 多于一个字符：多出的字符跟在符号代码后面发出（若是有意的数据扩展，可以不管）",
      "{value} is more than one character: the rest goes out after the symbol code (fine if it is "
      "a data extension on purpose)"}},
    {Msg::kCheckSymbolReserved,
     {"{value} 是 APRS 保留的符号代码（TNC 的数据流切换），最常用的地图会丢弃整个报文：请换一个符号代码，例如 \"-\"（房子）、\">\"（汽车）、\"k\"（卡车）或 \"[\"（行人）",
      "{value} is a symbol code APRS reserves (a TNC stream switch), and the most used map drops "
      "the whole packet: write another, such as \"-\" (house), \">\" (car), \"k\" (truck) or "
      "\"[\" (person)"}},
    {Msg::kCheckSymbolWeather,
     {"\"_\" 是气象站符号：地图把注释当作气象数据读，\"{comment}\" 不会显示（Stellmark 不发送气象数据）；请换一个符号，或者不写注释",
      "\"_\" is the weather station symbol: maps read the comment as weather data, and "
      "\"{comment}\" will not show (Stellmark sends no weather data): choose another symbol, or "
      "leave the comment empty"}},
    {Msg::kCheckCommentLong,
     {"注释有 {length} 个字符，超过 APRS 规定的 43 个：有些接收端会截断",
      "the comment has {length} characters, more than the 43 APRS allows: some receivers cut it"}},
    {Msg::kCheckCommentNotAscii,
     {"注释含有可打印 ASCII 以外的字符：很多接收端和电台显示不了",
      "the comment holds characters outside printable ASCII: many receivers and radios cannot show "
      "them"}},
    {Msg::kCheckCommentCourseSpeed,
     {"地图把注释开头的 \"{figures}\" 当作航向和速度显示（不是文字）：在前面加一个词，例如 \"Net {comment}\"",
      "maps read \"{figures}\" at the start of the comment as a course and a speed and show "
      "those figures, not the text: put a word first, such as \"Net {comment}\""}},
    {Msg::kCheckCommentAltitude,
     {"地图把注释中的 \"/A={feet}\" 当作海拔（英尺）显示：换一种写法，例如 \"alt {feet} ft\"",
      "maps read \"/A={feet}\" in the comment as the altitude ({feet} ft) and show that figure: "
      "write it another way, such as \"alt {feet} ft\""}},
    {Msg::kCheckCallsignForm,
     {"{value} 不是 APRS-IS 接受的呼号：1 到 6 个字母或数字，可加上 - 和 1 到 2 个字母或数字的 "
      "SSID（例如 -9）",
      "{value} is not a callsign APRS-IS accepts: 1 to 6 letters or digits, then optionally - and "
      "an SSID of 1 or 2 letters or digits (such as -9)"}},
    {Msg::kCheckCallsignLowerCase,
     {"{value} 含有小写字母：APRS 的呼号用大写字母",
      "{value} has lower-case letters: APRS callsigns are written in capitals"}},
    {Msg::kCheckCallsignPlaceholder,
     {"{value} 是示例呼号，服务器会拒绝：请写你自己的呼号",
      "{value} is a placeholder that servers refuse: write your own callsign"}},
    {Msg::kCheckPasscodeReceiveOnly,
     {"-1 只能接收，不能发送：请写属于 {callsign} 的 passcode",
      "-1 is receive-only and cannot send: write the passcode of {callsign}"}},
    {Msg::kCheckPasscodeWrong,
     {"不属于 {callsign}：服务器会判为未验证并丢弃每个报文；请写这个呼号的 passcode",
      "does not belong to {callsign}: the server would log in unverified and drop every packet; "
      "write the passcode of that callsign"}},
    {Msg::kCheckCertificateNoCallsign,
     {"{path} 中的证书（{subject}）不带呼号（LoTW 证书的 1.3.6.1.4.1.12348.1.1 属性）：服务器会拒绝登录",
      "the certificate in {path} ({subject}) carries no callsign (LoTW's attribute "
      "1.3.6.1.4.1.12348.1.1): the server would refuse the login"}},
    {Msg::kCheckCertificateSsid,
     {"证书中的呼号 {certificate} 带 SSID，服务器不会把它与任何登录匹配：请使用不带 SSID 的证书",
      "the certificate's callsign {certificate} has an SSID, which the server matches with no login: "
      "use a certificate without one"}},
    {Msg::kCheckCertificateCallsign,
     {"证书属于 {certificate}，而 callsign 是 {callsign}：服务器会拒绝登录",
      "the certificate is for {certificate}, but callsign is {callsign}: the server would refuse the "
      "login"}},
    {Msg::kCheckTlsUnusedWithoutCertificate,
     {"没有 certificate 时不会用到：登录用 passcode；要用证书登录，请写出 certificate",
      "is not used without certificate: the login is by passcode; to log in by certificate, "
      "set certificate"}},
    {Msg::kCheckTlsPathHome,
     {"{value}：本程序不展开 ~：请写出完整路径（如 /home/pi/N0ABC.p12），或相对于设置文件所在文件夹的路径",
      "{value}: ~ is not expanded by the program: write the full path (such as /home/pi/N0ABC.p12), "
      "or one from the settings file's folder"}},
    {Msg::kCheckCertificateExpired,
     {"证书已于 {date} 过期（系统时钟为 {now}）：服务器会拒绝登录；请在 TQSL 中续期并重新导出（若时钟有误，请先校正时钟）",
      "the certificate expired on {date} (the system clock says {now}): the server would refuse the "
      "login; renew it in TQSL and export it again (or, if the clock is wrong, set it right)"}},
    {Msg::kCheckCertificateNotYetValid,
     {"证书从 {from} 起才有效（系统时钟为 {now}）：服务器会拒绝登录；若时钟有误，请先校正时钟",
      "the certificate is valid only from {from} (the system clock says {now}): the server would "
      "refuse the login until then; if the clock is wrong, set it right"}},
    {Msg::kCheckCertificateExpiresSoon,
     {"证书将于 {date} 过期（还有 {days} 天）：请及时在 TQSL 中续期并重新导出",
      "the certificate expires on {date} ({days} days from now): renew it in TQSL and export it "
      "again in time"}},
    {Msg::kCheckCertificateChain,
     {"证书由 {issuer} 签发，但文件和 ca_file 中都没有它的证书：只认识根证书的服务器会拒绝登录；请导出带证书链的文件",
      "the certificate is issued by {issuer}, whose certificate neither the file nor ca_file holds: a "
      "server that knows only the root would refuse the login; export the file with its chain"}},
    {Msg::kCheckKeyReadableByAll,
     {"{path} 中有私钥，而这台机器上的每个用户都能读取它：请运行 chmod o-r {path}（服务以用户 stellmark、组 stellmark 运行，组可读即可）",
      "{path} holds the private key and every user of this machine can read it: run chmod o-r "
      "{path} (the service runs as user stellmark, group stellmark: group read is enough)"}},
    {Msg::kCheckKeyReadableByAllWindows,
     {"{path} 中有私钥，而这台机器上的每个用户都能读取它：请在命令提示符中运行 icacls \"{path}\" /inheritance:r /grant:r \"%USERNAME%:F\" \"*S-1-5-19:R\"（开机任务以 LOCAL SERVICE 运行，它需要读取权限）",
      "{path} holds the private key and every user of this machine can read it: run, in a Command "
      "Prompt, icacls \"{path}\" /inheritance:r /grant:r \"%USERNAME%:F\" \"*S-1-5-19:R\" (the start-up task runs as "
      "LOCAL SERVICE, which needs to read it)"}},
    {Msg::kCheckPasscodeNotSent,
     {"用证书登录时不发送 passcode", "is not sent: the certificate logs the station in"}},
    {Msg::kCheckHasLineBreak,
     {"含有换行符，会在 APRS-IS 上拆成两行：请写在一行里（JSON 文本中的 \\n 就是换行）",
      "holds a line break, which APRS-IS would split into two lines: keep it on one line (\\n in "
      "a JSON text is a line break)"}},
    {Msg::kCheckHasNul,
     {"含有 NUL 字符，不能放进 APRS-IS 的一行：请删掉它（JSON 文本中的 \\u0000）",
      "holds a NUL character, which cannot go into an APRS-IS line: remove it (\\u0000 in the "
      "JSON text)"}},
    {Msg::kCheckPasscodeMissing,
     {"没有写：服务器会判为未验证并丢弃每个报文；请写 {callsign} 的 passcode",
      "is missing: the server would log in unverified and drop every packet; write the passcode "
      "of {callsign}"}},
    {Msg::kCheckPasscodeNotNumber,
     {"不是数字：passcode 是最多 5 位的数",
      "is not a number: a passcode is a number of up to 5 digits"}},
    {Msg::kCheckServerBad,
     {"{value} 不是主机名：请写 APRS-IS 服务器的名字，例如 \"{example}\"",
      "{value} is not a host name: write the name of an APRS-IS server, such as \"{example}\""}},
    {Msg::kCheckPortInHost,
     {"{value} 里写了端口：这里只写主机 \"{host}\"，端口 {port} 写在 {port_key}",
      "{value} holds a port: write the host alone here (\"{host}\") and the port {port} in "
      "{port_key}"}},
    {Msg::kCheckGpsdHostBad,
     {"{value} 不是主机名：请写运行 gpsd 的机器的名字或地址，本机为 \"127.0.0.1\"",
      "{value} is not a host name: write the name or address of the machine that runs gpsd, "
      "\"127.0.0.1\" for this one"}},
    {Msg::kCheckGpsdPortRange,
     {"{value} 不在 1 到 65535 之间：gpsd 的端口是 {example}",
      "{value} is not within 1 to 65535: gpsd's port is {example}"}},
    {Msg::kCheckPortRange,
     {"{value} 不在 1 到 65535 之间：APRS-IS 的用户端口是 {example}",
      "{value} is not within 1 to 65535: the APRS-IS user port is {example}"}},
    {Msg::kCheckPlainPortWithTls,
     {"{value} 是 aprsc 的明文登录端口：用 TLS 连接会失败（“用明文而不是 TLS 回答”）；删去 tcp_port（使用 TLS 时默认 "
      "{tls_port}），或写出服务器的 TLS 端口",
      "{value} is aprsc's port for plain logins: over TLS the connection fails (\"answered in plain text\"); "
      "leave tcp_port out ({tls_port} is the default with TLS) or give the server's TLS port"}},
    {Msg::kCheckTlsPortWithoutTls,
     {"{value} 是 aprsc 的 TLS 端口：明文登录会失败；删去 tcp_port（默认 {plain_port}），或设置 aprs_is_tls",
      "{value} is aprsc's port for logins over TLS: a plain login there fails; leave tcp_port out "
      "({plain_port} is the default) or set aprs_is_tls"}},
    {Msg::kCheckIntervalShort,
     {"固定台站每 {seconds} 秒报告一次太频繁：APRS-IS 的惯例是 10 到 30 分钟（600 到 1800 秒）",
      "every {seconds} s is too often for a fixed station: the APRS-IS custom is every 10 to 30 "
      "minutes (600 to 1800 s)"}},
    {Msg::kCheckIntervalTooOften,
     {"固定台站每 {seconds} 秒上传一次，比每分钟一次还频繁：服务器把 30 秒内相同的报文当作重复丢弃，"
      "地图服务也会标记这个台站；请写 600（10 分钟）或更长",
      "every {seconds} s is more often than once a minute for a fixed station: servers drop the "
      "same packet within 30 s as a duplicate and map services flag the station; write 600 (10 "
      "minutes) or more"}},
    {Msg::kCheckIntervalMobile,
     {"每 {seconds} 秒一次比每分钟一次还频繁：APRS-IS 的惯例（aprs-is.net）是移动台站最多每分钟报告一次",
      "every {seconds} s is more often than once a minute: the APRS-IS custom (aprs-is.net) is "
      "at most one report a minute from a mobile station"}},
    {Msg::kCheckSmartFastRate,
     {"{value} 秒比每分钟一次还频繁：APRS-IS 的惯例（aprs-is.net）是移动台站最多每分钟报告一次；"
      "HamHUD 公布的默认值是 180 秒",
      "{value} s is more often than once a minute: the APRS-IS custom (aprs-is.net) is at most "
      "one report a minute from a mobile station; HamHUD's published default is 180 s"}},
    {Msg::kCheckSmartSlowRateTooOften,
     {"{value} 秒：停着的车会每 {value} 秒发送同一个位置，比每分钟一次还频繁：服务器把 30 秒内相同的报文当作重复丢弃，"
      "地图服务也会标记这个台站；请写 600（10 分钟）或更长，HamHUD 公布的默认值是 1800 秒",
      "{value} s: a parked car would send the same position every {value} s, more often than once "
      "a minute: servers drop the same packet within 30 s as a duplicate and map services flag the "
      "station; write 600 (10 minutes) or more (HamHUD's published default is 1800 s)"}},
    {Msg::kCheckSmartSlowRateShort,
     {"{value} 秒对停着的车太频繁：APRS-IS 对不动的台站的惯例是 10 到 30 分钟（600 到 1800 秒）",
      "{value} s is too often for a parked car: the APRS-IS custom for a station that stands is "
      "every 10 to 30 minutes (600 to 1800 s)"}},
    {Msg::kCheckSmartTurnTime,
     {"{value} 秒短于 HamHUD 常用的 15 秒：停车时航向的抖动会每隔几秒触发一次报告（aprs.fi 会标记间隔不足 "
      "5 秒的位置）",
      "{value} s is below the 15 s common with HamHUD's SmartBeaconing: heading noise while "
      "standing would peg a report every few seconds (aprs.fi flags positions less than 5 s "
      "apart)"}},
    {Msg::kCheckExamplePosition,
     {"{position} 是示例设置里的位置（上海），不是你的台站：请写你的台站的位置",
      "{position} is the example settings' position (Shanghai), not your station's: write your "
      "own"}},
    {Msg::kCheckPositionFixed,
     {"位置：固定在 {decimal}（{degrees_minutes}）", "Position: fixed at {decimal} ({degrees_minutes})"}},
    {Msg::kCheckLanguageSetting, {"语言：中文（设置项 language）", "Language: English (the language setting)"}},
    {Msg::kCheckLanguageLocale,
     {"语言：中文（来自区域设置 {locale}；可用 language 改变）",
      "Language: English (from the locale, {locale}; the language setting overrides it)"}},
    {Msg::kCheckLanguageDefault,
     {"语言：中文（没有设置 language，区域设置也没有指定语言）",
      "Language: Chinese (no language setting, and the locale names no language)"}},
    {Msg::kCheckCachedNotFound,
     {"Nominatim 在 {time} 没有找到地址 {address}（缓存 {cache}）：运行会立即停止；请换一种写法，或写坐标",
      "Nominatim did not find {address} at {time} (cache {cache}): a run would stop at once; "
      "write the address another way, or coordinates"}},
    {Msg::kCheckCachedTargetNotFound,
     {"Nominatim 在 {time} 没有找到轨迹目标 {address}（缓存 {cache}）：模拟轨迹会一直停在起点；"
      "请换一种写法",
      "Nominatim did not find the track's target {address} at {time} (cache {cache}): the "
      "simulated track would stay at its start; write the address another way"}},
    {Msg::kCheckPositionCached,
     {"位置：地址 {address}，{time} 查到并缓存：{position}",
      "Position: {address}, looked up at {time} and cached: {position}"}},
    {Msg::kCheckLogFolder,
     {"日志文件 {path} 的文件夹 {folder} 不存在或当前用户不能写入",
      "the folder {folder} of the log file {path} does not exist or cannot be written by this "
      "user"}},
    {Msg::kCheckPacket, {"报文：{packet}", "Packet: {packet}"}},
    {Msg::kCheckPositionAddress,
     {"位置：启动时查询地址 {address}", "Position: looked up at start: {address}"}},
    {Msg::kCheckPositionTrack,
     {"位置：模拟轨迹，从 {start} 到 {target}，每段 {steps} 步",
      "Position: a simulated track from {start} to {target}, {steps} steps a leg"}},
    {Msg::kCheckPositionTrackStill,
     {"位置：模拟轨迹，没有目标，停在起点 {start}",
      "Position: a simulated track with no target, standing at its start {start}"}},
    {Msg::kCheckUploadTo, {"上传到：{server}:{port}", "Upload to: {server}:{port}"}},
    {Msg::kCheckUploadTls,
     {"上传到：{server}:{port}，使用 TLS，服务器证书按 {ca} 检查，用 passcode 登录",
      "Upload to: {server}:{port} over TLS, the server checked against {ca}, logged in by passcode"}},
    {Msg::kCheckUploadTlsCertificate,
     {"上传到：{server}:{port}，使用 TLS，服务器证书按 {ca} 检查，用证书以 {callsign} 登录（证书有效期至 {date}）",
      "Upload to: {server}:{port} over TLS, the server checked against {ca}, logged in as {callsign} by "
      "certificate valid until {date}"}},
    {Msg::kCheckUploadTlsCertificateUnfit,
     {"上传到：{server}:{port}，使用 TLS，服务器证书按 {ca} 检查，用证书登录——但证书还不能用（见上面的错误）",
      "Upload to: {server}:{port} over TLS, the server checked against {ca}, by certificate, once the "
      "errors above are mended"}},
    {Msg::kCheckConfirmWarning,
     {"确认送达：每份报告发出后，用只收登录 {name} 在 APRS-IS 上等它最多 {seconds} 秒；未确认时只是警告",
      "Confirmation: each report is looked for on APRS-IS for up to {seconds} s through the "
      "receive-only login {name}; an unconfirmed report is a warning"}},
    {Msg::kCheckConfirmRequired,
     {"确认送达：每份报告发出后，用只收登录 {name} 在 APRS-IS 上等它最多 {seconds} 秒；未确认的报告算作失败",
      "Confirmation: each report is looked for on APRS-IS for up to {seconds} s through the "
      "receive-only login {name}; an unconfirmed report counts as a failed one"}},
    {Msg::kCheckConfirmRequiredGoesOn,
     {"确认送达：每份报告发出后，用只收登录 {name} 在 APRS-IS 上等它最多 {seconds} 秒；未确认的报告在日志和服务状态中记为失败，台站继续报告",
      "Confirmation: each report is looked for on APRS-IS for up to {seconds} s through the "
      "receive-only login {name}; an unconfirmed report is logged as a failed one (in the log "
      "and the service status) and the station goes on"}},
    {Msg::kCheckDryRun,
     {"试运行：只打印报文，不发送任何东西", "Dry run: the packet is printed, nothing is sent"}},
    {Msg::kCheckOneShot, {"报告一次后结束", "One report, then the program ends"}},
    {Msg::kCheckPeriodic,
     {"每 {seconds} 秒报告一次，直到停止", "A report every {seconds} s until stopped"}},
    {Msg::kCheckLogTo, {"日志：{path}", "Log: {path}"}},
    {Msg::kCheckLogOff, {"日志：关闭", "Log: off"}},
    {Msg::kCheckLogToStartedIn,
     {"日志：{path}（相对路径以启动程序时所在的文件夹为准）",
      "Log: {path} (a relative log_path is taken against the folder the program is started in)"}},
    {Msg::kCheckLogToService,
     {"日志：{path}（服务写日志的位置：服务在这个文件夹中运行）",
      "Log: {path} (where the service writes it: the service runs in that folder)"}},
    {Msg::kCheckGpsdNotObject, {"必须是一个对象（可含 host 和 port），例如写成空对象使用默认的 {example}", "must be an object (with host and port if not the defaults); an empty object means {example}"}},
    {Msg::kCheckNotUsedWithGpsd, {"位置来自 gpsd，这一项不会被使用", "not used: the position comes from gpsd"}},
    {Msg::kCheckSmartWithoutGpsd, {"只用于 gpsd 位置来源，这里不会被使用", "used only with gpsd, so not used here"}},
    {Msg::kCheckSmartNotObject, {"必须是一个对象，成员见使用手册 manual.md（fast_speed_kmh 等）", "must be an object; its members (fast_speed_kmh, ...) are in the manual, manual.md"}},
    {Msg::kCheckSettingNotObject,
     {"必须是一个对象，成员可以是 {members}", "must be an object, with members among {members}"}},
    {Msg::kCheckPhg,
     {"{code}：{watts} W，{feet} 英尺，{gain} dB，{direction}",
      "{code}: {watts} W, {feet} ft, {gain} dB, {direction}"}},
    {Msg::kCheckPhgRounded,
     {"{value} 按最近的 PHG 代码发送为 {sent}", "{value} goes out as {sent}, the nearest PHG code"}},
    {Msg::kCheckPhgWithGpsd,
     {"不会发送：gpsd 台站的报告在 PHG 的位置上放航向和速度",
      "not sent: a GPS station's reports carry course and speed where PHG would go"}},
    {Msg::kCheckPhgCompressed,
     {"不会发送：压缩位置之后的 PHG，Dire Wolf 读不出来；要发送 PHG 请用 \"uncompressed\"",
      "not sent: Dire Wolf reads no PHG after a compressed position; use \"uncompressed\" to send it"}},
    {Msg::kCheckDaoCompressed,
     {"不会使用：压缩位置本身已精确到约 0.3 米", "not used: a compressed position is precise to about 0.3 m already"}},
    {Msg::kCheckStatus,
     {"状态报告：“{text}”，随第一份报告发送，之后最多每 30 分钟一次",
      "Status report: \"{text}\" with the first report, then at most every 30 minutes"}},
    {Msg::kCheckStatusOnce,
     {"状态报告：“{text}”，随这份报告发送", "Status report: \"{text}\" with the report"}},
    {Msg::kCheckStatusLong,
     {"长 {length} 个字符：状态报告最多 62 个字符（APRS 规范），更长的会被一些接收端截断",
      "{length} characters long: a status report holds at most 62 (the APRS reference); some "
      "receivers cut longer ones"}},
    {Msg::kCheckStatusNotAscii,
     {"状态文本含有可打印 ASCII 以外的字符：很多接收端和电台显示不了",
      "the status text holds characters outside printable ASCII: many receivers and radios cannot "
      "show them"}},
    {Msg::kCheckStatusTimestamp,
     {"以 {figures} 开头，解码器会把它读成报告的时间（DDHHMMz），而不是文字",
      "starts with {figures}, which decoders read as the report's time (DDHHMMz), not as text"}},
    {Msg::kCheckPositionGpsd, {"位置：来自 gpsd {host}:{port}，有定位时才发送报告，第一次定位时发出第一份", "Position: from gpsd at {host}:{port}; reports only while there is a fix, the first with the first fix"}},
    {Msg::kCheckSmartBeaconing, {"按 SmartBeaconing 报告：低于 {slow_speed} km/h 时每 {slow} 秒，高于 {fast_speed} km/h 时每 {fast} 秒，转弯时立即报告", "Reports as SmartBeaconing decides: every {slow} s below {slow_speed} km/h, every {fast} s above {fast_speed} km/h, and at corners"}},
    {Msg::kCheckDrawnTrack, {"另外，从上次报告画出的直线偏离行驶路线超过 {metres} 米时报告", "Also a report once the line drawn from the last report strays more than {metres} m from the drive"}},
    {Msg::kCheckOk, {"OK", "OK"}},
    {Msg::kCheckOneError, {"1 个错误", "1 error"}},
    {Msg::kCheckErrors, {"{count} 个错误", "{count} errors"}},
    {Msg::kLibraryNotOpened, {"无法打开该库", "the library could not be opened"}},
    {Msg::kNoAddressTried, {"没有地址", "no address"}},
    {Msg::kHttpTimedOutPlain, {"操作超时", "the operation timed out"}},
    {Msg::kTimedOutPlain, {"超时", "timed out"}},
    {Msg::kTlsSendFailed, {"TLS 发送失败", "sending over TLS failed"}},
    {Msg::kTlsReceiveFailed, {"TLS 接收失败", "receiving over TLS failed"}},
    {Msg::kTlsPeerClosed, {"连接已关闭", "the connection closed"}},
    {Msg::kTlsFileUnreadablePlain, {"无法读取", "unreadable"}},
    {Msg::kTlsHandshakeFailedPlain, {"握手失败", "the handshake failed"}},
    {Msg::kTlsSetUpFailed, {"无法准备 TLS 连接", "the TLS connection could not be set up"}},
};

// Runs only while compiling, for the static_assert below. text_of() uses a Msg value directly as a
// row number and never looks at the row's id, so a row out of place would silently show another
// message's words. Here that becomes a build error.
constexpr bool rows_in_order() {
  // The expected id of a row is its own position. If the first two rows changed places, row 0
  // would carry kProgramFolder, whose value is 1, and the comparison of 1 with 0 would end the
  // check with false.
  for (size_t i = 0; i < sizeof kCatalogue / sizeof kCatalogue[0]; ++i)
    if (static_cast<size_t>(kCatalogue[i].id) != i) return false;
  // Reached only when each row's id equals its index, which also rules out a message written
  // twice: the second copy would stand at an index that its id does not match.
  return true;
}
// A new Msg without a row would let text_of() index past the end of the offsets table, and a row
// too many would answer to no id. Msg::kCount has to stay the last enumerator for this comparison
// to mean the number of messages.
static_assert(sizeof kCatalogue / sizeof kCatalogue[0] == static_cast<size_t>(Msg::kCount),
              "one catalogue row per message");
// The count alone would accept two rows that were swapped, and the order alone would accept rows
// missing at the end. Only both checks together make every Msg below kCount a valid row number
// that leads to its own texts.
static_assert(rows_in_order(), "catalogue rows in the order of Msg");

// The catalogue as the program keeps it: every text one after another, each
// ending in a NUL, and where each begins. Offsets need no relocation when
// the program is loaded, where a table of pointers needs one per text (a
// thousand, which cost every start-up its time and its pages); the table of
// pointers above is read only here, while compiling.
constexpr size_t kRows = sizeof kCatalogue / sizeof kCatalogue[0];
// The optional placeholder names travel as one more column after the languages, so they are packed
// and looked up by the same code as the texts. With the two languages that rows carry now this is
// 3: columns 0 and 1 are texts, and column 2 is the optional list.
constexpr size_t kColumns = static_cast<size_t>(Language::kCount) + 1;  // the texts, optional

// Makes a row look like one array of kColumns strings, so that packed_size() and pack() can walk
// it with a single loop. Both must go through this function: if they saw the columns differently,
// the size counted and the characters written would no longer agree.
constexpr const char* column(const Entry& entry, size_t at) {
  // The index equal to Language::kCount is the first one past the texts and selects the optional
  // list. Without this test, that index would read beyond the end of entry.text.
  return at < static_cast<size_t>(Language::kCount) ? entry.text[at] : entry.optional;
}

// Counts the characters that pack() will write, terminators included, because the array in Packed
// needs its size before anything can be copied. It counts bytes, not visible characters, so a
// Chinese character in UTF-8 adds three. The kCheckOk row, for example, needs 3 for "OK" with its
// NUL, 3 for the second "OK" and 1 for the empty optional list, 7 in all.
constexpr size_t packed_size() {
  size_t size = 0;
  // The nesting is the same as in pack(): rows, then columns, then characters. A change to what is
  // packed has to be made in both places. If pack() wrote more than was counted here, the write
  // past the array would be refused while compiling. If it wrote less, unused zero bytes would
  // stay at the end.
  for (const Entry& entry : kCatalogue)
    for (size_t at = 0; at < kColumns; ++at)
      for (const char* c = column(entry, at);; ++c) {
        // Counted before the test for the end, so that the NUL is included. With the two steps the
        // other way round there would be no room for the terminators, one per column of every row.
        ++size;
        // The loop header has no condition of its own, so this is the way out at the end of a
        // string. An empty string still passes the count once, which is why an empty optional list
        // takes one byte.
        if (!*c) break;
      }
  return size;
}

// The run-time form of the catalogue. It contains characters and numbers and no addresses, so it
// can be a constant that is the same wherever the program is loaded. The two members belong
// together: an offset in begins has a meaning only within the texts of the same object.
struct Packed {
  // Exactly as long as all strings with their terminators. Using packed_size() as an array bound
  // forces it to be evaluated while compiling, so a catalogue it cannot read through, such as one
  // with a null text, does not build.
  char texts[packed_size()];
  // The row is the Msg value and the column is the Language value, with the optional list last.
  // Each entry is the distance from the start of texts to the first character of that string. No
  // length is stored, since every string ends at its own NUL.
  uint32_t begins[kRows][kColumns];
};

// Copies the strings end to end and notes where each begins. For kCheckOk, starting at some offset
// S, the columns begin at S, S + 3 and S + 6, and the next row begins at S + 7. Everything happens
// on a local object that is returned as a whole, which is what allows the result to be a
// compile-time constant.
constexpr Packed pack() {
  // The empty braces set every byte and offset to zero first. Before C++20 a constexpr function
  // may not declare a variable without initializing it, so they are needed even though the loops
  // go on to fill the object.
  Packed packed{};
  // The next free position in packed.texts, and so also the offset of the next string. It only
  // grows, and after the last row it equals packed_size().
  size_t size = 0;
  for (size_t row = 0; row < kRows; ++row)
    for (size_t at = 0; at < kColumns; ++at) {
      // Noted before the copy moves size on, so it points at the string's first character. 32 bits
      // are plenty for offsets into a block this small, and they take half the space of a size_t
      // on a 64-bit machine. An empty string also gets an offset, that of its lone NUL.
      packed.begins[row][at] = static_cast<uint32_t>(size);
      for (const char* c = column(kCatalogue[row], at);; ++c) {
        // Copies first and tests afterwards, so the terminator is written as well. text_of() hands
        // out bare pointers into this block, and without that NUL a reader would run on into the
        // following text.
        packed.texts[size++] = *c;
        if (!*c) break;
      }
    }
  return packed;
}

// Being constexpr, it is computed while compiling, so no packing work is done when the program
// starts and no order of initialization has to be watched: messages can be asked for even from the
// constructors of other global objects.
constexpr Packed kPacked = pack();

// The one place where packed texts are looked up at run time: an offset read and an addition, with
// no search. Neither argument is checked, so id must be below Msg::kCount and at below kColumns.
// The result ends in a NUL, lives as long as the program and must not be freed. It still has its
// placeholders unfilled.
const char* text_of(Msg id, size_t at) {
  return kPacked.texts + kPacked.begins[static_cast<size_t>(id)][at];
}

// Lies outside the values of Language that serve as column numbers, which start at 0. It therefore
// cannot be confused with a real choice, but it must never reach text_of(), where the conversion
// to size_t would turn it into a huge index. Code that uses g_language as a column tests for it
// first.
constexpr int kNoLanguage = -1;
// One choice for the whole program, kept as an int so that it can also hold kNoLanguage. It starts
// without a language, so an error raised before any choice is made is told in all of them. It is a
// plain variable without a lock: whatever sets it, in_each_language() included, must not run at
// the same time as another thread that sets it or composes messages.
int g_language = kNoLanguage;

// Builds the text in one pass from left to right. Values are copied to the output and never
// scanned again, so a path or server reply that itself contains "{error}" appears as it is. A
// value without a matching placeholder is ignored: the Chinese text of kConnectFailed takes only
// {error} and leaves host and port out. A placeholder that occurs twice, like {path} in
// kTlsDerCertificate, is filled both times.
std::string fill(const char* text, MessageArgs args) {
  std::string out;
  // The step is left out of the loop header because the distance varies: one character for
  // ordinary text, the whole placeholder when it has been replaced.
  for (const char* at = text; *at;) {
    // Looks for the closing brace only at an opening one. A brace that is never closed gives a
    // null pointer here and is treated as ordinary text.
    const char* close = *at == '{' ? std::strchr(at, '}') : nullptr;
    if (close) {
      // The characters strictly between the braces. For "{host}:{port}" at the first brace this is
      // "host", since close points at the nearest closing brace and the end of the range is not
      // included.
      const std::string name(at + 1, close);
      // A pointer rather than a string, so that "no such name" stays distinct from "an empty
      // value". An empty value must remove its placeholder: with an empty how, "Upload done{how}:
      // {packet}" begins "Upload done: ".
      const std::string* value = nullptr;
      // Runs through all the arguments without stopping at a match, so if a name is given twice
      // the last one counts. The loop variable has to stay a reference: value keeps the address of
      // the argument's text, and a copy would be gone by the time it is used.
      for (const auto& arg : args)
        if (name == arg.first) value = &arg.second;
      if (value) {
        out += *value;
        // Moves past the closing brace in the template, not into the inserted value, which is what
        // keeps values from being expanded themselves.
        at = close + 1;
        continue;
      }
    }
    // Ordinary characters end up here, and so does a brace whose name is unknown. In the latter
    // case only the brace is copied and the scan goes on right behind it, so "{other}" stays
    // readable in the output and a known placeholder further inside is still found. Copying byte
    // by byte is harmless to Chinese text, because no byte of a multi-byte UTF-8 character equals
    // a brace.
    out += *at++;
  }
  return out;
}

}  // namespace

// Takes effect for every message composed from now on; texts already built do not change. main()
// calls it first from the locale, before the settings are read. The argument must be a real
// language: Language::kCount would select the column of optional names, and message() would print
// those instead of a sentence.
void set_language(Language language) { g_language = static_cast<int>(language); }

// Returns to the state at program start, in which message() and in_each_language() give all
// languages. This differs from choosing the default: after it, language_chosen() is false, while
// chosen_language() still names Chinese.
void forget_language() { g_language = kNoLanguage; }

// Needed beside chosen_language(), whose answer of Chinese may be a choice or merely the fallback.
// While in_each_language() runs its callback this is true, since a language is then set for that
// moment.
bool language_chosen() { return g_language != kNoLanguage; }

// For callers that need exactly one language. Without a choice it falls back to Chinese, which
// agrees with what the kCheckLanguageDefault message tells the user. message() does not use this
// fallback: in the same state it speaks every language.
Language chosen_language() {
  return g_language == kNoLanguage ? Language::kChinese : static_cast<Language>(g_language);
}

// Gives the names separated by spaces, or an empty string for a row that lists none. For
// kConnectFailed it is "host port", the two names that the English text uses and the Chinese one
// omits.
const char* message_optional_placeholders(Msg id) {
  // Language::kCount serves as a column number here: it is the one just after the last language,
  // where column() placed the optional list.
  return text_of(id, static_cast<size_t>(Language::kCount));
}

// The text as written in the catalogue, placeholders included and whatever language is chosen at
// the moment. The pointer leads into the packed constant, so it stays valid without being copied.
const char* message_text(Msg id, Language language) {
  return text_of(id, static_cast<size_t>(language));
}

// Composes a message for the user in the current language, or in all of them when none is chosen.
// In that second case the result has several lines: kCheckOneError gives the Chinese line, a line
// break and then "1 error". A caller that puts such a result into another message as a value would
// get both languages inside each sentence. in_each_language() is there for that.
std::string message(Msg id, MessageArgs args) {
  if (g_language != kNoLanguage) return fill(text_of(id, static_cast<size_t>(g_language)), args);
  std::string all;
  // Follows the order of Language, so the Chinese column, written first in every row, comes first.
  // Each round fills its own text from the same arguments, and a language that leaves a
  // placeholder out does not affect the next.
  for (size_t language = 0; language < static_cast<size_t>(Language::kCount); ++language) {
    // Put between the texts rather than after each, so the result has no line break at its end and
    // the caller decides how to close the line.
    if (language > 0) all += '\n';
    all += fill(text_of(id, language), args);
  }
  return all;
}

// Runs say once per language with that language chosen, and joins the results by line breaks. It
// is meant for texts made of several messages. Take message(kOverTls) used as the {how} of
// kUploadDone: with no language chosen it would already hold both versions, and each upload line
// would repeat both. Called within say, each step sees a single language, giving one clean line in
// each.
std::string in_each_language(const std::function<std::string()>& say) {
  // With a language chosen, say runs once and nothing has to be restored. This also makes nested
  // calls work: an inner call finds the language set by the outer one and adds only that version,
  // instead of starting all languages again.
  if (g_language != kNoLanguage) return say();
  std::string all;
  // Since say is run once for each language here, it should do nothing that must happen only once,
  // such as sending or counting; it should just build and return its text.
  for (int language = 0; language < static_cast<int>(Language::kCount); ++language) {
    if (language > 0) all += '\n';
    // Changes the shared choice for as long as say runs, so everything it calls follows, message()
    // and chosen_language() alike. A call to set_language() inside say would not last, because the
    // next round or the reset at the end overwrites it.
    g_language = language;
    try {
      all += say();
    } catch (...) {
      // Must happen before the exception travels on. Otherwise the program would stay in whichever
      // language was being tried, and the handler's own error message, and all later ones, would
      // appear in that language only.
      g_language = kNoLanguage;
      // Passes on the same exception with its type intact, so a caller's handler for a particular
      // error still matches. The text gathered so far is dropped.
      throw;
    }
  }
  // The function gets this far only when no language was chosen on entry, so resetting to none
  // restores exactly the state the caller had.
  g_language = kNoLanguage;
  return all;
}

// Rewrites control characters as visible escapes so that text from elsewhere cannot break a line
// in two or disturb a terminal. A line break between a and b comes out as the four characters a,
// backslash, n, b. Backslashes already in the text are left as they are, so the result is for
// reading and cannot be turned back with certainty. An empty text stays empty.
std::string one_line(const std::string& text) {
  std::string out;
  for (char c : text) {
    // char may be signed, and then a byte such as 0xE4, the start of many Chinese characters in
    // UTF-8, would be negative. It would count as less than 0x20 and be escaped, with a negative
    // index into the digits.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      // Lower-case digits indexed by a value from 0 to 15. The array is static, so it is not built
      // anew for each character.
      static const char kHex[] = "0123456789abcdef";
      // The form JSON uses, with four hexadecimal digits. The first two are always 00, since only
      // bytes up to 0x7f come this way, so the two digits that follow are enough.
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      // Printable ASCII and all bytes from 0x80 up pass unchanged, so UTF-8 text such as Chinese
      // stays whole and readable.
      out += c;
    }
  }
  return out;
}

}  // namespace stellmark

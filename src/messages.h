// The one catalogue of what the program says: an entry per message, a column
// per language (messages.cpp). Code names the entry, never the text:
//   message(Msg::kUploaded, {{"packet", packet}})
// Placeholders are written {name} in every column, so a translation may put
// them in another order. A third language is one more column and one more
// Language value.
//
// The language is chosen once per process, right after config.json is read,
// and never changes afterwards. It is process-wide rather than passed along
// because some messages are made where no settings exist (opening the log
// file, reading the settings themselves). Until it is chosen every message
// is given in all languages, one line each: nothing is known of the
// operator's choice before the settings are read.
#ifndef STELLMARK_MESSAGES_H_
#define STELLMARK_MESSAGES_H_

#include <initializer_list>
#include <functional>
#include <string>
#include <utility>

namespace stellmark {

enum class Language { kChinese, kEnglish, kCount };

enum class Msg {
  // Start-up and the driver.
  kUnknownArguments,
  kProgramFolder,
  kSettingsFileUsed,
  kSettingMissing,
  kIntervalNotPositive,
  kShuttingDown,
  kLanguageInvalid,
  // Reading config.json.
  kSettingsOpenFailed,
  kSettingsReadFailed,
  kSettingsBom,
  kSettingsNotJson,
  kSettingsNotObject,
  kProgramFolderUnknown,
  // Taking values.
  kNotAnInteger,
  kIntegerOutOfRange,
  kNotANumber,
  kSettingRefused,
  kLogPathNotText,
  // The platform.
  kInterruptHandlerFailed,
  kLocalTimeFailed,
  kLogOpenFailed,
  kLogWriteFailed,
  kPortOutOfRange,
  kConnectFailed,
  kConnectFailedSeveral,
  kLookupFailed,
  kLibcurlLoadFailed,
  kLibcurlStartFailed,
  kLibcurlStartFailedPlain,
  kAnswerTooLarge,
  // APRS-IS over TLS.
  kTlsLoadFailed,
  kTlsUnknownIssuer,
  kTlsNameMismatch,
  kTlsExpired,
  kTlsNotYetValid,
  kTlsCheckFailed,
  kTlsHandshakeFailed,
  kTlsPlainAnswer,
  kTlsClosedInHandshake,
  kTlsSystemRoots,
  kTlsFileUnreadable,
  kTlsCaFileEmpty,
  kTlsWrongPassword,
  kTlsPasswordMissing,
  kTlsKeyMismatch,
  kTlsNoCertificate,
  kTlsNoKey,
  kTlsNotForServers,
  kTlsNotACa,
  kTlsTooWeak,
  kTlsProtocolRefused,
  kTlsHandshakeTimedOut,
  kTlsFileIsFolder,
  kTlsFileTooLarge,
  kTlsFileEmpty,
  kTlsDerCertificate,
  kTlsWeakKey,
  kTlsWeakSignature,
  kTlsNotPkcs12,
  kTlsWindowsKeyEncrypted,
  kTlsNoPrivateKeyIn,
  kTlsWindowsKeyNotRsa,
  kTlsServerWantsCertificate,
  kTlsServerRefusedCertificate,
  kTlsCredentialsRefused,
  kTlsBrokenMessage,
  kTlsSystemFailure,
  kTlsRenegotiationRefused,
  kTlsNoServerCertificate,
  kTlsChainRevoked,
  kTlsChainCyclic,
  kTlsChainBadExtension,
  kTlsChainConstraints,
  kTlsChainDistrusted,
  kTlsChainOther,
  kLoginCertificateRefused,
  kClosedAtLogin,
  kLoginNotVerified,
  // The packet and the upload.
  kLatitudeNotFinite,
  kLongitudeNotFinite,
  kSettingHasLineBreak,
  kSettingHasNul,
  kLoginUnverified,
  kLoginCertificateNotTaken,
  kPacketBuilt,
  kDryRun,
  kConnecting,
  kServerGreeting,
  kNoLoginAnswer,
  kServerAnswer,
  kUploadDone,
  kUploaded,
  kOverTls,
  kOverTlsByCertificate,
  kUploadFailed,
  kNotRetried,
  kAmbiguityOutOfRange,
  kPositionFormatBad,
  kAmbiguityWithCompressed,
  kAmbiguityWithDao,
  kPhgPowerBad,
  kPhgHeightBad,
  kPhgGainBad,
  kPhgDirectionBad,
  kSettingNotPositive,
  kSmartBeaconingSpeeds,
  kGpsdUnreachable,
  kGpsdClosed,
  kNothingReceived,
  kFileWriteFailed,
  kGeocodeCacheNotSaved,
  kWatchUploaded,
  kWatchNextReport,
  kWatchGpsdConnecting,
  kWatchGpsdWaiting,
  kServiceStatusUploaded,
  kServiceStatusPrinted,
  kServiceStatusRetrying,
  kServiceStatusGpsdConnecting,
  kServiceStatusWaitingFix,
  kServiceStatusGpsdUnreachable,
  kGpsdConnected,
  kGpsReportStart,
  kGpsReportRate,
  kGpsReportCorner,
  kGpsReportTrack,
  kGpsReportStop,
  kGpsReportFixBack,
  kGpsFix,
  kGpsFixLost,
  kGpsFixPoor,
  kGpsFixGoodAgain,
  kGpsFixGoodAgainUnknown,
  kConnectionClosed,
  kSessionUp,
  kSessionBack,
  kSessionLost,
  kSessionUnreachable,
  kReportNotSent,
  kDeliveryConfirmed,
  kDeliveryNotSeen,
  kDeliveryUnchecked,
  kReportUnconfirmedFailed,
  kServiceStatusReportUnconfirmed,
  // Position sources.
  kUsingOverride,
  kNoAddress,
  kAddressNotFound,
  kAddressFound,
  kGeocodeFailed,
  kNominatimUnavailable,
  kNominatimTimedOut,
  kNominatimFailed,
  kNominatimBadAnswer,
  kAnswerLacks,
  kAnswerNotDecimal,
  kAnswerNotJson,
  kAnswerNotArray,
  kAnswerFirstNotObject,
  kAnswerOffTheGlobe,
  kTrackPoint,
  kNoTrackTarget,
  kTrackTargetNotFound,
  // The settings check (--check).
  kCheckSettingsFile,
  kCheckError,
  kCheckWarning,
  kCheckNotJson,
  kCheckTrailingComma,
  kJsonLineBreakInText,
  kJsonTabInText,
  kCheckNotObject,
  kCheckUnknownNear,
  kCheckUnknown,
  kCheckDuplicate,
  kCheckRequiredTruth,
  kCheckRequiredInterval,
  kCheckRequiredCallsign,
  kCheckRequired,
  kCheckNoPosition,
  kCheckNoTrackTarget,
  kCheckHalfOverride,
  kCheckTextAsTruth,
  kCheckNotTruth,
  kCheckNotInteger,
  kCheckNotNumber,
  kCheckIntervalBad,
  kCheckLatitudeRange,
  kCheckLongitudeRange,
  kCheckDegreesMinutes,
  kCheckSymbolTable,
  kCheckSymbolBad,
  kCheckSymbolLong,
  kCheckSymbolReserved,
  kCheckSymbolWeather,
  kCheckCommentLong,
  kCheckCommentNotAscii,
  kCheckCommentCourseSpeed,
  kCheckCommentAltitude,
  kCheckCallsignForm,
  kCheckCallsignLowerCase,
  kCheckCallsignPlaceholder,
  kCheckPasscodeReceiveOnly,
  kCheckPasscodeWrong,
  kCheckCertificateNoCallsign,
  kCheckCertificateSsid,
  kCheckCertificateCallsign,
  kCheckTlsUnusedWithoutCertificate,
  kCheckTlsPathHome,
  kCheckCertificateExpired,
  kCheckCertificateNotYetValid,
  kCheckCertificateExpiresSoon,
  kCheckCertificateChain,
  kCheckKeyReadableByAll,
  kCheckKeyReadableByAllWindows,
  kCheckPasscodeNotSent,
  kCheckHasLineBreak,
  kCheckHasNul,
  kCheckPasscodeMissing,
  kCheckPasscodeNotNumber,
  kCheckServerBad,
  kCheckPortInHost,
  kCheckGpsdHostBad,
  kCheckGpsdPortRange,
  kCheckPortRange,
  kCheckPlainPortWithTls,
  kCheckTlsPortWithoutTls,
  kCheckIntervalShort,
  kCheckIntervalTooOften,
  kCheckIntervalMobile,
  kCheckSmartFastRate,
  kCheckSmartSlowRateTooOften,
  kCheckSmartSlowRateShort,
  kCheckSmartTurnTime,
  kCheckExamplePosition,
  kCheckPositionFixed,
  kCheckLanguageSetting,
  kCheckLanguageLocale,
  kCheckLanguageDefault,
  kCheckCachedNotFound,
  kCheckCachedTargetNotFound,
  kCheckPositionCached,
  kCheckLogFolder,
  kCheckPacket,
  kCheckPositionAddress,
  kCheckPositionTrack,
  kCheckPositionTrackStill,
  kCheckUploadTo,
  kCheckUploadTls,
  kCheckUploadTlsCertificate,
  kCheckUploadTlsCertificateUnfit,
  kCheckConfirmWarning,
  kCheckConfirmRequired,
  kCheckConfirmRequiredGoesOn,
  kCheckDryRun,
  kCheckOneShot,
  kCheckPeriodic,
  kCheckLogTo,
  kCheckLogOff,
  kCheckLogToStartedIn,
  kCheckLogToService,
  kCheckGpsdNotObject,
  kCheckNotUsedWithGpsd,
  kCheckSmartWithoutGpsd,
  kCheckSmartNotObject,
  kCheckSettingNotObject,
  kCheckPhg,
  kCheckPhgRounded,
  kCheckPhgWithGpsd,
  kCheckPhgCompressed,
  kCheckDaoCompressed,
  kCheckStatus,
  kCheckStatusOnce,
  kCheckStatusLong,
  kCheckStatusNotAscii,
  kCheckStatusTimestamp,
  kCheckPositionGpsd,
  kCheckSmartBeaconing,
  kCheckDrawnTrack,
  kCheckOk,
  kCheckOneError,
  kCheckErrors,
  // Words for a failure the system or a library gave no text of its own for.
  kLibraryNotOpened,
  kNoAddressTried,
  kHttpTimedOutPlain,
  kTimedOutPlain,
  kTlsSendFailed,
  kTlsReceiveFailed,
  kTlsPeerClosed,
  kTlsFileUnreadablePlain,
  kTlsHandshakeFailedPlain,
  kTlsSetUpFailed,
  kCount
};

using MessageArgs = std::initializer_list<std::pair<const char*, std::string>>;

// Chooses the language of every message from now on.
void set_language(Language language);

// True once a language is chosen.
bool language_chosen();

// The language chosen; Chinese before a choice.
Language chosen_language();

// Back to the state before any choice: every message in every language.
// For tests, which choose a language per case.
void forget_language();

// The entry in the chosen language with each {name} replaced by its value;
// before a language is chosen, the entry in every language, one per line.
// A placeholder without a value stays as written.
std::string message(Msg id, MessageArgs args = {});

// |say| in the chosen language or, before a choice, once in each language,
// one per line: for a message built from others.
std::string in_each_language(const std::function<std::string()>& say);

// The raw text of an entry in one language, placeholders unfilled.
const char* message_text(Msg id, Language language);

// The placeholders of an entry that a language may leave out, separated by
// spaces: where one language adds context (a host and port) to words that
// another gives as the system said them.
const char* message_optional_placeholders(Msg id);

// |text| as one line inside a message: control characters written as JSON
// writes them (\r, \n, \u0000, \u001b), so that a setting holding a line
// break, or a server's text, cannot look like a line of its own on the
// console or in the log, nor move the cursor.
std::string one_line(const std::string& text);

}  // namespace stellmark

#endif  // STELLMARK_MESSAGES_H_

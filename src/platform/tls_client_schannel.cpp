/*
 * Runs TLS over an already open connection with Windows' Schannel, and reads the CA and client
 * certificate files it needs. start_tls() builds a SchannelConnection, whose constructor loads the
 * files, gets credentials, shakes hands, checks the server and asks for the record sizes, in that
 * order. After that, send_all() and receive() turn the caller's bytes into TLS records and back.
 * Received bytes gather in encrypted_, which the handshake and receive() share, and decrypted ones
 * wait in plain_. read_ca_file() and read_client_certificate() use the same file loaders without
 * any connection. What is wrong with a file is thrown as TlsFilesRefused with the setting's name,
 * and what goes wrong in setting up the session as TlsFailed.
 */
#include "platform/tls_client.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "messages.h"
#include "platform/deadline.h"
#include "platform/files.h"
#include "platform/windows_text.h"
#include "setting_keys.h"

namespace stellmark {

namespace {

// The subject attribute from which read_client_certificate() takes the callsign.
constexpr char kCallsignOid[] = "1.3.6.1.4.1.12348.1.1";

namespace tls = aprs_is_tls_keys;

// Turns a read error into a refusal that names the setting as well as the path, since the caller
// may be reading any of three files.
std::string read_whole(const std::string& path, const SettingKey& key) {
  try {
    return read_file(path);
  } catch (const Error& e) {
    throw TlsFilesRefused(key.full_name(),
                          message(Msg::kTlsFileUnreadable,
                                  {{"key", key.full_name()}, {"path", path}, {"error", e.what()}}));
  }
}

// A certificate store, closed when it goes.
struct Store {
  explicit Store(HCERTSTORE handle = nullptr) : handle(handle) {}
  // No copies: two owners of one handle would close it twice.
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  ~Store() {
    if (handle) CertCloseStore(handle, 0);
  }
  // Null means nothing is owned. Code here also sets it directly, to take a store over or, with
  // null, to give one up without closing it.
  HCERTSTORE handle;
};

// The client certificate's store: PFXImportCertStore keeps the key in a
// key container of the user's for as long as it is used, and this deletes
// it when the store goes, so that nothing of it stays behind.
struct Identity : Store {
  using Store::Store;
  // Runs before ~Store, so the store is still open while its certificates are walked. Each context
  // goes back into the enumeration call, which frees it, so the loop must run to its end and not
  // break out.
  ~Identity() {
    if (!handle) return;
    PCCERT_CONTEXT found = nullptr;
    while ((found = CertEnumCertificatesInStore(handle, found)) != nullptr) {
      DWORD size = 0;
      // The first call asks for the size, the second for the data. A certificate without this
      // property, such as an issuer from the chain, has no key container and is passed over.
      if (!CertGetCertificateContextProperty(found, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size))
        continue;
      std::vector<BYTE> bytes(size);
      if (!CertGetCertificateContextProperty(found, CERT_KEY_PROV_INFO_PROP_ID, bytes.data(), &size))
        continue;
      const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(bytes.data());
      HCRYPTPROV provider = 0;
      // With CRYPT_DELETEKEYSET this call deletes the container instead of opening it, so there is
      // no provider to release afterwards. The machine flag is carried over from the property
      // because a container is looked up separately for the user and for the machine.
      CryptAcquireContextW(&provider, info->pwszContainerName, info->pwszProvName, info->dwProvType,
                           CRYPT_DELETEKEYSET | (info->dwFlags & CRYPT_MACHINE_KEYSET));
    }
  }
};

// Every PEM certificate in |bytes|, added to |store|; how many. |first|,
// when given, gets the first of them (the caller frees it).
int add_pem_certificates(const std::string& bytes, HCERTSTORE store,
                         PCCERT_CONTEXT* first = nullptr) {
  int count = 0;
  const std::string begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
  // Text between blocks is ignored, and a block without its END line stops the search. For a block
  // that starts at 0 with its END line at 1200, the 25 characters of that line are taken too, so
  // pem is 1225 characters long and the next search starts at 1225.
  for (size_t at = bytes.find(begin); at != std::string::npos; at = bytes.find(begin, at)) {
    const size_t stop = bytes.find(end, at);
    if (stop == std::string::npos) break;
    const std::string pem = bytes.substr(at, stop + end.size() - at);
    // Moved on before the decoding, so that the continue of a block that fails does not find the
    // same block again for ever.
    at = stop + end.size();
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              nullptr, &size, nullptr, nullptr))
      continue;
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              der.data(), &size, nullptr, nullptr))
      continue;
    // Counted only when it was really added, so count stays 0 past unusable blocks and first gets
    // the first certificate that went in. Repeated certificates are each added and counted.
    if (CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                         CERT_STORE_ADD_ALWAYS,
                                         first && count == 0 ? first : nullptr))
      ++count;
  }
  return count;
}

// The CA file's certificates in a store of their own; none when the
// system's roots are meant.
HCERTSTORE ca_store(const TlsOptions& options) {
  if (options.ca_file.empty()) return nullptr;
  const std::string bytes = read_whole(options.ca_file, tls::ca_file);
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
  if (add_pem_certificates(bytes, store) == 0) {
    // Still a bare handle with no owner, so it has to be closed by hand before the throw.
    CertCloseStore(store, 0);
    throw TlsFilesRefused(tls::ca_file.full_name(),
                          message(Msg::kTlsCaFileEmpty,
                                  {{"key", tls::ca_file.full_name()}, {"path", options.ca_file}}));
  }
  return store;
}

// The client certificate: on Windows, the PKCS#12 file that TQSL exports.
[[noreturn]] void refuse_key(const std::string& path, const std::string& why) {
  throw TlsFilesRefused(tls::key.full_name(),
                        message(Msg::kTlsFileUnreadable,
                                {{"key", tls::key.full_name()}, {"path", path}, {"error", why}}));
}

// The DER of the first PEM block of |bytes| that begins with |label|; empty
// when there is none.
std::vector<BYTE> pem_block(const std::string& bytes, const std::string& label) {
  // The dashes right before the label make the match exact: "PRIVATE KEY" finds neither an "RSA
  // PRIVATE KEY" block nor an "ENCRYPTED PRIVATE KEY" one.
  const size_t at = bytes.find("-----BEGIN " + label + "-----");
  const size_t stop = bytes.find("-----END " + label + "-----", at);
  // Without a BEGIN line the search for END started at npos and found nothing either, so this one
  // test covers both.
  if (at == std::string::npos || stop == std::string::npos) return {};
  // The END line is 14 characters plus the label: 9 for "-----END " and 5 for the closing dashes.
  // For "PRIVATE KEY" that makes 25.
  const std::string pem = bytes.substr(at, stop + 14 + label.size() - at);
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            nullptr, &size, nullptr, nullptr))
    return {};
  std::vector<BYTE> der(size);
  CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                       der.data(), &size, nullptr, nullptr);
  return der;
}

// The RSAPrivateKey inside a PKCS#8 PrivateKeyInfo (SEQUENCE { version,
// SEQUENCE { rsaEncryption, NULL }, OCTET STRING key }); empty for any
// other key or a malformed one. (Not every CryptoAPI decodes PKCS#8.)
std::vector<BYTE> rsa_key_of(const std::vector<BYTE>& der) {
  // Where the reader stands, shared with enter(). It stays at or below der.size(), because enter()
  // lets through only lengths that fit in what is left; the subtraction in its last check depends
  // on that.
  size_t at = 0;
  // The tag at |at|, then its length; the content's start, or npos.
  auto enter = [&](BYTE tag, size_t* length) -> bool {
    if (at + 2 > der.size() || der[at] != tag) return false;
    size_t size = der[at + 1];
    at += 2;
    // With the high bit set, the low seven bits count the length bytes that follow, most
    // significant first. 0x82 0x04 0xbd means two bytes and a length of 0x04bd, or 1213. A count
    // of 0, which is DER's forbidden indefinite length, and more than four bytes are refused.
    if (size & 0x80) {
      const size_t bytes = size & 0x7f;
      if (bytes == 0 || bytes > 4 || at + bytes > der.size()) return false;
      size = 0;
      for (size_t i = 0; i < bytes; ++i) size = (size << 8) | der[at++];
    }
    if (size > der.size() - at) return false;
    *length = size;
    return true;
  };
  static const BYTE kRsaEncryption[] = {0x06, 0x09, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x01};
  size_t length = 0;
  if (!enter(0x30, &length)) return {};            // PrivateKeyInfo
  if (!enter(0x02, &length)) return {};            // version
  // Steps over the version's content. The two SEQUENCEs are different: for the outer one the
  // reader goes on inside it, and the inner one is skipped whole once its start has been compared.
  at += length;
  if (!enter(0x30, &length)) return {};            // AlgorithmIdentifier
  // The length is tested first, so that the comparison does not run past the algorithm's own
  // content. Whatever follows the identifier there, such as the NULL, is not looked at.
  if (length < sizeof kRsaEncryption ||
      !std::equal(kRsaEncryption, kRsaEncryption + sizeof kRsaEncryption, der.begin() + at))
    return {};
  at += length;
  if (!enter(0x04, &length)) return {};            // the key
  return std::vector<BYTE>(der.begin() + at, der.begin() + at + length);
}

// A PEM certificate (its chain after it) and its RSA key, unencrypted: the
// key goes into a key container of its own, named on the certificate, as
// PFXImportCertStore would put it (Identity deletes it again).
HCERTSTORE pem_identity_store(const TlsOptions& options, const std::string& bytes) {
  const std::string& key_path = options.key.empty() ? options.certificate : options.key;
  const std::string key_bytes = options.key.empty() ? bytes : read_whole(options.key, tls::key);
  // The bare RSA form is tried first because it can be decoded as it is. A PKCS#8 block has to be
  // unwrapped by rsa_key_of() before it reaches the same decoder.
  std::vector<BYTE> rsa = pem_block(key_bytes, "RSA PRIVATE KEY");
  if (rsa.empty()) {
    const std::vector<BYTE> pkcs8 = pem_block(key_bytes, "PRIVATE KEY");
    if (pkcs8.empty()) {
      refuse_key(key_path, key_bytes.find("ENCRYPTED") != std::string::npos
                               ? "on Windows the key must not be encrypted (or use the .p12 file)"
                               : "no private key");
    }
    rsa = rsa_key_of(pkcs8);
    if (rsa.empty()) refuse_key(key_path, "on Windows a PEM key must be RSA (or use the .p12 file)");
  }
  BYTE* blob = nullptr;
  DWORD blob_size = 0;
  // Decodes the key into the blob form that CryptImportKey takes. The flag makes the call allocate
  // the blob, so each way on from here has to LocalFree it.
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, PKCS_RSA_PRIVATE_KEY, rsa.data(),
                           static_cast<DWORD>(rsa.size()), CRYPT_DECODE_ALLOC_FLAG, nullptr, &blob,
                           &blob_size))
    refuse_key(key_path, system_error_text(GetLastError()));

  Store store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
  PCCERT_CONTEXT leaf = nullptr;  // the file's first: the station's own
  // leaf is a reference of its own beside the store's, and is freed further down once the key has
  // been compared with it.
  if (add_pem_certificates(bytes, store.handle, &leaf) == 0) {
    LocalFree(blob);
    throw TlsFilesRefused(tls::certificate.full_name(),
                          message(Msg::kTlsNoCertificate, {{"key", tls::certificate.full_name()},
                                                           {"path", options.certificate}}));
  }
  // Together with the process id this gives each load its own container: process 4242 makes
  // stellmark-4242-1, then stellmark-4242-2. If two loads shared a name, the Identity that went
  // first would delete the other's key.
  static int made = 0;
  const std::wstring container =
      L"stellmark-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++made);
  HCRYPTPROV provider = 0;
  HCRYPTKEY key = 0;
  // CRYPT_NEWKEYSET refuses a container that exists already, so no foreign key is overwritten.
  // When it fails, the import is not tried and provider stays 0, which the steps below test for.
  const bool imported =
      CryptAcquireContextW(&provider, container.c_str(), nullptr, PROV_RSA_AES, CRYPT_NEWKEYSET) &&
      CryptImportKey(provider, blob, blob_size, 0, 0, &key);
  LocalFree(blob);
  // The provider the key went to, by name, for SChannel to find it.
  std::wstring provider_name;
  if (provider) {
    DWORD size = 0;
    CryptGetProvParam(provider, PP_NAME, nullptr, &size, 0);
    // The size counts the terminating zero, so the name is read through c_str(), which stops
    // before it.
    std::string name(size, '\0');
    if (size && CryptGetProvParam(provider, PP_NAME, reinterpret_cast<BYTE*>(&name[0]), &size, 0))
      provider_name = to_wide(name.c_str());
  }
  // Schannel finds the private key through this record. It must name the container and key slot
  // the import used; an RSA key exchange blob goes to AT_KEYEXCHANGE.
  CRYPT_KEY_PROV_INFO info{const_cast<wchar_t*>(container.c_str()),
                           provider_name.empty() ? nullptr : &provider_name[0], PROV_RSA_AES, 0, 0,
                           nullptr, AT_KEYEXCHANGE};
  // Named on the certificate first, so that the container goes with the
  // store whatever happens next.
  CertSetCertificateContextProperty(leaf, CERT_KEY_PROV_INFO_PROP_ID, 0, &info);
  // Whether key and certificate are a pair: the public half of the imported key is exported and
  // compared with the one in the certificate. Without this a mixed-up pair of files would show
  // itself only during a handshake.
  bool belongs = false;
  if (imported) {
    DWORD size = 0;
    CryptExportPublicKeyInfo(provider, AT_KEYEXCHANGE, X509_ASN_ENCODING, nullptr, &size);
    std::vector<BYTE> exported(size);
    auto* public_key = reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(exported.data());
    belongs = CryptExportPublicKeyInfo(provider, AT_KEYEXCHANGE, X509_ASN_ENCODING, public_key,
                                       &size) &&
              CertComparePublicKeyInfo(X509_ASN_ENCODING, &leaf->pCertInfo->SubjectPublicKeyInfo,
                                       public_key);
  }
  if (key) CryptDestroyKey(key);
  if (provider) CryptReleaseContext(provider, 0);
  CertFreeCertificateContext(leaf);
  // The store changes owner here, from a Store, which only closes it, to an Identity, which also
  // deletes the container. Clearing the old handle keeps it from being closed twice.
  HCERTSTORE handle = store.handle;
  store.handle = nullptr;
  Identity identity(handle);  // deletes the container if this fails
  if (!imported) refuse_key(key_path, system_error_text(GetLastError()));
  if (!belongs)
    throw TlsFilesRefused(tls::key.full_name(),
                          message(Msg::kTlsKeyMismatch, {{"key", tls::key.full_name()},
                                                         {"path", key_path},
                                                         {"certificate", options.certificate}}));
  // Both checks have passed, so the handle is let go and the container stays. From here on the
  // caller's Identity has to delete it.
  identity.handle = nullptr;
  return handle;
}

// Chooses by content, not by file extension: a "-----BEGIN" anywhere in the file makes it PEM, and
// anything else must be PKCS#12. The password and the separate key setting each matter to one form
// only, the password to PKCS#12 and the key to PEM.
HCERTSTORE identity_store(const TlsOptions& options) {
  const std::string bytes = read_whole(options.certificate, tls::certificate);
  if (bytes.find("-----BEGIN") != std::string::npos) return pem_identity_store(options, bytes);
  CRYPT_DATA_BLOB blob{static_cast<DWORD>(bytes.size()),
                       reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
  // Asked before the import, so that a file of quite another kind is not reported as a wrong
  // password.
  if (!PFXIsPFXBlob(&blob))
    throw TlsFilesRefused(tls::certificate.full_name(),
                          message(Msg::kTlsFileUnreadable, {{"key", tls::certificate.full_name()},
                                                            {"path", options.certificate},
                                                            {"error", "not a PKCS#12 file"}}));
  const std::wstring password = to_wide(options.password);
  HCERTSTORE store = PFXImportCertStore(&blob, password.c_str(), CRYPT_USER_KEYSET);
  if (!store)
    throw TlsFilesRefused(tls::password.full_name(),
                          message(Msg::kTlsWrongPassword, {{"key", tls::password.full_name()},
                                                           {"path", options.certificate}}));
  return store;
}

// The certificate in |store| that has its private key.
PCCERT_CONTEXT certificate_with_key(HCERTSTORE store, const TlsOptions& options) {
  PCCERT_CONTEXT found = nullptr;
  while ((found = CertEnumCertificatesInStore(store, found)) != nullptr) {
    DWORD size = 0;
    if (CertGetCertificateContextProperty(found, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size))
      return CertDuplicateCertificateContext(found);
  }
  throw TlsFilesRefused(tls::certificate.full_name(),
                        message(Msg::kTlsNoCertificate, {{"key", tls::certificate.full_name()},
                                                         {"path", options.certificate}}));
}

// Gives the name in X.500 form, as attribute=value pairs, for use in messages and in the
// certificate's facts.
std::string name_text(const CERT_NAME_BLOB* name) {
  wchar_t text[512];
  CertNameToStrW(X509_ASN_ENCODING, const_cast<CERT_NAME_BLOB*>(name), CERT_X500_NAME_STR, text,
                 512);
  return to_utf8(text);
}

// Always in UTC and cut to the minute, so the dates in one message can be compared directly with
// the clock_now() beside them.
std::string time_text(const FILETIME& time) {
  SYSTEMTIME utc;
  FileTimeToSystemTime(&time, &utc);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u UTC", utc.wYear, utc.wMonth, utc.wDay,
                utc.wHour, utc.wMinute);
  return text;
}

std::string clock_now() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return time_text(now);
}

// A FILETIME counts steps of 100 nanoseconds, 10,000,000 to the second. The result is negative for
// a time that has passed, and the division drops fractions toward zero: 25,000,000 steps ahead
// gives 2.
int64_t seconds_until(const FILETIME& time) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  auto ticks = [](const FILETIME& t) {
    return (static_cast<int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return (ticks(time) - ticks(now)) / 10000000;
}

// The DNS names and IP addresses (as text) a server certificate is for.
std::vector<std::string> alternative_names(PCCERT_CONTEXT certificate, bool addresses) {
  std::vector<std::string> names;
  const CERT_EXTENSION* extension =
      CertFindExtension(szOID_SUBJECT_ALT_NAME2, certificate->pCertInfo->cExtension,
                        certificate->pCertInfo->rgExtension);
  CERT_ALT_NAME_INFO* info = nullptr;
  DWORD size = 0;
  if (!extension ||
      !CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                           extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &info, &size))
    return names;
  for (DWORD i = 0; i < info->cAltEntry; ++i) {
    const CERT_ALT_NAME_ENTRY& entry = info->rgAltEntry[i];
    if (!addresses && entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME) {
      names.push_back(to_utf8(entry.pwszDNSName));
    } else if (addresses && entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS) {
      // IPv6 is written as eight groups without leading zeros and without the "::" shortening, so
      // 2001:db8::1 becomes 2001:db8:0:0:0:0:0:1. address_of() must write it in exactly the same
      // way, because check_server() compares the two as strings. An address of any other length
      // stays an empty text.
      char text[64] = "";
      const BYTE* bytes = entry.IPAddress.pbData;
      if (entry.IPAddress.cbData == 4)
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
      else if (entry.IPAddress.cbData == 16)
        for (int k = 0; k < 16; k += 2)
          std::snprintf(text + std::strlen(text), sizeof text - std::strlen(text), "%s%x",
                        k ? ":" : "", (bytes[k] << 8) | bytes[k + 1]);
      names.push_back(text);
    }
  }
  LocalFree(info);
  return names;
}

// The DNS names first, then the addresses, joined by commas for the name mismatch message.
std::string certificate_names(PCCERT_CONTEXT certificate) {
  std::string text;
  for (bool addresses : {false, true})
    for (const std::string& name : alternative_names(certificate, addresses))
      text += (text.empty() ? "" : ", ") + name;
  return text.empty() ? "?" : text;
}

// |host| as an IP address's canonical text, or "" for a name.
std::string address_of(const std::string& host) {
  // Takes the brackets off an address written as in a URL, so that "[::1]" is read as ::1 and
  // comes out as 0:0:0:0:0:0:0:1.
  const std::string bare =
      host.size() > 2 && host.front() == '[' && host.back() == ']' ? host.substr(1, host.size() - 2)
                                                                   : host;
  char text[64] = "";
  unsigned char bytes[16];
  if (InetPtonA(AF_INET, bare.c_str(), bytes) == 1) {
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
  } else if (InetPtonA(AF_INET6, bare.c_str(), bytes) == 1) {
    for (int k = 0; k < 16; k += 2)
      std::snprintf(text + std::strlen(text), sizeof text - std::strlen(text), "%s%x", k ? ":" : "",
                    (bytes[k] << 8) | bytes[k + 1]);
  }
  return text;
}

// Once built, the session is ready for use, and no other method has to be called first. The
// wrapped connection carries only TLS bytes from then on.
class SchannelConnection : public Connection {
 public:
  SchannelConnection(std::unique_ptr<Connection> connection, const std::string& host, int64_t port,
                     const TlsOptions& options, double timeout_seconds)
      : connection_(std::move(connection)), timeout_seconds_(timeout_seconds) {
    // The files first: a mistake in them is told before anything is sent.
    roots_.handle = ca_store(options);
    if (!options.certificate.empty()) {
      identity_.handle = identity_store(options);
      client_ = certificate_with_key(identity_.handle, options);
    }
    SCHANNEL_CRED credentials;
    std::memset(&credentials, 0, sizeof credentials);
    credentials.dwVersion = SCHANNEL_CRED_VERSION;
    credentials.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT | 0x00002000 /* TLS 1.3 */;
    // The server is checked below, by the same rules as everywhere else.
    credentials.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    if (client_) {
      credentials.cCreds = 1;
      credentials.paCred = &client_;
    }
    SECURITY_STATUS status = AcquireCredentialsHandleW(
        nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr, &credentials,
        nullptr, nullptr, &credentials_, nullptr);
    if (status != SEC_E_OK)
      throw TlsFailed(message(Msg::kTlsHandshakeFailed,
                              {{"host", host},
                               {"port", std::to_string(port)},
                               {"error", system_error_text(static_cast<unsigned long>(status))}}));
    have_credentials_ = true;
    handshake(host, port);
    // Needs the finished handshake, which supplies the server's certificate. It runs inside the
    // constructor, so none of the caller's data goes out to a server that fails the check.
    check_server(host, port, options);
    // These sizes are fixed only once the handshake has settled the cipher. send_all() lays out
    // its records by them.
    QueryContextAttributesW(&context_, SECPKG_ATTR_STREAM_SIZES, &sizes_);
  }

  // This body runs before the members are destroyed: the context, the credentials and the
  // certificate are released first, and only then does identity_ delete the key container behind
  // them.
  ~SchannelConnection() override {
    if (have_context_) DeleteSecurityContext(&context_);
    if (have_credentials_) FreeCredentialsHandle(&credentials_);
    if (client_) CertFreeCertificateContext(client_);
  }

  // Takes effect with the next send or receive, as each works out its own deadline when it starts.
  void set_timeout(double seconds) override { timeout_seconds_ = seconds; }

  void send_all(const std::string& bytes) override {
    // One deadline for the whole call: each record gets only the time that is left, so a long text
    // does not get the full timeout again for every part.
    const Deadline deadline = deadline_after(timeout_seconds_);
    for (size_t at = 0; at < bytes.size();) {
      // A record holds at most cbMaximumMessage bytes. If that is 16384, a text of 40000 bytes
      // goes out as 16384, 16384 and 7232.
      const size_t part = std::min<size_t>(bytes.size() - at, sizes_.cbMaximumMessage);
      std::string record(sizes_.cbHeader + part + sizes_.cbTrailer, '\0');
      std::memcpy(&record[sizes_.cbHeader], bytes.data() + at, part);
      // EncryptMessage works in place, so header, data and trailer have to lie next to each other
      // in one string.
      SecBuffer buffers[4] = {
          {sizes_.cbHeader, SECBUFFER_STREAM_HEADER, &record[0]},
          {static_cast<unsigned long>(part), SECBUFFER_DATA, &record[sizes_.cbHeader]},
          {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, &record[sizes_.cbHeader + part]},
          {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
      const SECURITY_STATUS status = EncryptMessage(&context_, 0, &description, 0);
      if (status != SEC_E_OK) throw Error(system_error_text(static_cast<unsigned long>(status)));
      // The trailer can come out shorter than the room kept for it. The sizes written back by the
      // call say how much is to be sent, and spare bytes would spoil the stream.
      record.resize(buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
      connection_->set_timeout(seconds_left(deadline));
      connection_->send_all(record);
      at += part;
    }
  }

  // Returns at least one byte, given room for it, or an empty string once the stream has ended.
  // That is why a record that decrypts to nothing leads to another turn of the loop and not to a
  // return.
  std::string receive(size_t max_bytes) override {
    const Deadline deadline = deadline_after(timeout_seconds_);
    for (;;) {
      // Looked at before closed_, so that text which came ahead of the close is still handed out.
      // With 5000 bytes waiting and a limit of 4096, this call returns 4096 and the next one 904,
      // without touching the network.
      if (!plain_.empty()) {
        const std::string part = plain_.substr(0, max_bytes);
        plain_.erase(0, part.size());
        return part;
      }
      if (closed_) return std::string();
      if (!encrypted_.empty()) {
        // Decrypts in place. The first buffer brings in everything received, and the three empty
        // ones give the call room to describe header, data, trailer and surplus by rewriting all
        // four.
        SecBuffer buffers[4] = {{static_cast<unsigned long>(encrypted_.size()), SECBUFFER_DATA,
                                 &encrypted_[0]},
                                {0, SECBUFFER_EMPTY, nullptr},
                                {0, SECBUFFER_EMPTY, nullptr},
                                {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
        const SECURITY_STATUS status = DecryptMessage(&context_, &description, 0, nullptr);
        if (status == SEC_E_OK || status == SEC_I_RENEGOTIATE) {
          std::string extra;
          for (const SecBuffer& buffer : buffers) {
            if (buffer.BufferType == SECBUFFER_DATA)
              plain_.append(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
            // Surplus is the start of the next record, at the end of what was received. If the
            // first record takes 1800 of 3000 bytes, the last 1200 are kept and tried on the next
            // turn.
            if (buffer.BufferType == SECBUFFER_EXTRA)
              extra.assign(encrypted_.end() - buffer.cbBuffer, encrypted_.end());
          }
          // Done after the loop because the data buffers point into encrypted_, so the text must
          // be copied to plain_ before the string is replaced.
          encrypted_ = extra;
          continue;
        }
        if (status == SEC_I_CONTEXT_EXPIRED) {  // close_notify
          closed_ = true;
          continue;
        }
        // Part of a record is no error: encrypted_ is kept as it is, more is read and added to it,
        // and the whole is tried again.
        if (status != SEC_E_INCOMPLETE_MESSAGE)
          throw Error(system_error_text(static_cast<unsigned long>(status)));
      }
      connection_->set_timeout(seconds_left(deadline));
      const std::string bytes = connection_->receive(16384);
      // aprsc never sends close_notify: the end of the stream is an
      // ordinary close.
      if (bytes.empty()) return std::string();
      encrypted_ += bytes;
    }
  }

  void close() override { connection_->close(); }

 private:
  // Turns what is left into seconds, 1500 ms into 1.5, and stops at 0 so that a deadline already
  // passed does not become a negative timeout.
  static double seconds_left(Deadline deadline) {
    return std::max(0.0, static_cast<double>(milliseconds_left(deadline)) / 1000.0);
  }

  // Passes tokens back and forth until Schannel reports SEC_E_OK, all under one deadline. Bytes
  // that the handshake did not use stay in encrypted_ for receive().
  void handshake(const std::string& host, int64_t port) {
    const Deadline deadline = deadline_after(timeout_seconds_);
    const std::wstring name = to_wide(host);
    // With ISC_REQ_ALLOCATE_MEMORY Schannel allocates each outgoing token, which is why it is
    // freed with FreeContextBuffer. ISC_REQ_USE_SUPPLIED_CREDS keeps it from looking for a client
    // certificate by itself, so that a request for one comes back as SEC_I_INCOMPLETE_CREDENTIALS.
    const unsigned long wanted = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                 ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY |
                                 ISC_REQ_STREAM | ISC_REQ_USE_SUPPLIED_CREDS;
    bool first = true;
    int asked_for_certificate = 0;
    for (;;) {
      SecBuffer in[2] = {{static_cast<unsigned long>(encrypted_.size()), SECBUFFER_TOKEN,
                          encrypted_.empty() ? nullptr : &encrypted_[0]},
                         {0, SECBUFFER_EMPTY, nullptr}};
      SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
      SecBufferDesc in_description{SECBUFFER_VERSION, 2, in};
      SecBufferDesc out_description{SECBUFFER_VERSION, 1, out};
      unsigned long got = 0;
      const SECURITY_STATUS status = InitializeSecurityContextW(
          &credentials_, first ? nullptr : &context_, const_cast<wchar_t*>(name.c_str()), wanted,
          0, 0, first ? nullptr : &in_description, 0, &context_, &out_description, &got, nullptr);
      if (first) have_context_ = true;
      first = false;
      // Sent before the status is looked at, because the call that ends the handshake can also
      // leave a last token that the server waits for. It is copied so that Schannel's buffer is
      // already freed if sending throws.
      if (out[0].cbBuffer && out[0].pvBuffer) {
        const std::string token(static_cast<const char*>(out[0].pvBuffer), out[0].cbBuffer);
        FreeContextBuffer(out[0].pvBuffer);
        connection_->set_timeout(seconds_left(deadline));
        connection_->send_all(token);
      }
      // Nothing was used up, so encrypted_ stays whole and the same bytes are offered again with
      // more behind them.
      if (status == SEC_E_INCOMPLETE_MESSAGE) {
        feed(deadline, host, port);
        continue;
      }
      if (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED) {
        // The second buffer tells how many bytes at the end were not used: with 5000 received and
        // 1200 left over, the text from 3800 on is kept. After SEC_E_OK these can already be the
        // server's first data, and dropping them would break the stream.
        encrypted_ = in[1].BufferType == SECBUFFER_EXTRA
                         ? encrypted_.substr(encrypted_.size() - in[1].cbBuffer)
                         : std::string();
        if (status == SEC_E_OK) return;
        // Reads only when nothing is left, since the next handshake message may already be here
        // and waiting for more could then last until the deadline.
        if (encrypted_.empty()) feed(deadline, host, port);
        continue;
      }
      // Asked for a certificate we do not have: on without one, once.
      if (status == SEC_I_INCOMPLETE_CREDENTIALS && ++asked_for_certificate == 1) continue;
      // A server that answers in plain text ("# aprsc 2.1.21 ...").
      if (!encrypted_.empty() && encrypted_[0] == '#') {
        const std::string line = encrypted_.substr(0, encrypted_.find_first_of("\r\n"));
        throw TlsFailed(message(Msg::kTlsPlainAnswer,
                                {{"host", host}, {"port", std::to_string(port)}, {"reply", line}}));
      }
      throw TlsFailed(message(Msg::kTlsHandshakeFailed,
                              {{"host", host},
                               {"port", std::to_string(port)},
                               {"error", system_error_text(static_cast<unsigned long>(status))}}));
    }
  }

  // Adds at least one byte to encrypted_ or throws, so the handshake loop gets further with every
  // call. An empty read means that the server closed the connection.
  void feed(Deadline deadline, const std::string& host, int64_t port) {
    connection_->set_timeout(seconds_left(deadline));
    const std::string bytes = connection_->receive(16384);
    if (bytes.empty())
      throw TlsFailed(
          message(Msg::kTlsClosedInHandshake, {{"host", host}, {"port", std::to_string(port)}}));
    encrypted_ += bytes;
    // A TLS record never starts with "#": a server that answers in plain
    // text ("# aprsc 2.1.21 ...") has said its line.
    const size_t end = encrypted_.find_first_of("\r\n");
    if (encrypted_[0] == '#' && end != std::string::npos)
      throw TlsFailed(message(Msg::kTlsPlainAnswer, {{"host", host},
                                                     {"port", std::to_string(port)},
                                                     {"reply", encrypted_.substr(0, end)}}));
  }

  // The chain up to a trusted root (the CA file's, when one is set), the
  // name, the dates: as the OpenSSL build tells them.
  void check_server(const std::string& host, int64_t port, const TlsOptions& options) {
    PCCERT_CONTEXT server = nullptr;
    if (QueryContextAttributesW(&context_, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &server) != SEC_E_OK ||
        !server)
      throw TlsFailed(message(Msg::kTlsHandshakeFailed, {{"host", host},
                                                         {"port", std::to_string(port)},
                                                         {"error", "no server certificate"}}));
    // Set up as soon as the certificate is held, so that the throws below, and there are many, all
    // release it and the chain.
    struct Release {
      PCCERT_CONTEXT certificate;
      PCCERT_CHAIN_CONTEXT chain = nullptr;
      ~Release() {
        if (chain) CertFreeCertificateChain(chain);
        CertFreeCertificateContext(certificate);
      }
    } release{server};
    const std::string at_port = std::to_string(port);
    CERT_CHAIN_PARA parameters;
    std::memset(&parameters, 0, sizeof parameters);
    parameters.cbSize = sizeof parameters;
    if (!CertGetCertificateChain(nullptr, server, nullptr, roots_.handle ? roots_.handle : server->hCertStore,
                                 &parameters, 0, nullptr, &release.chain))
      throw TlsFailed(message(Msg::kTlsCheckFailed,
                              {{"host", host},
                               {"port", at_port},
                               {"error", system_error_text(GetLastError())}}));
    // With a CA file, its certificates are the only roots: the chain must
    // end at one of them.
    bool root_from_file = false;
    const CERT_SIMPLE_CHAIN* simple = release.chain->rgpChain[0];
    // Elements run from the server's own certificate at 0 to the top: with a server, an
    // intermediate and a root, cElement is 3 and the root is at 2. In an incomplete chain this is
    // just the highest certificate that was found.
    const PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
    if (roots_.handle) {
      PCCERT_CONTEXT known = nullptr;
      while ((known = CertEnumCertificatesInStore(roots_.handle, known)) != nullptr)
        if (CertCompareCertificate(X509_ASN_ENCODING, known->pCertInfo, root->pCertInfo))
          root_from_file = true;
    }
    const std::wstring name = to_wide(host);
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl;
    std::memset(&ssl, 0, sizeof ssl);
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = const_cast<wchar_t*>(name.c_str());
    if (roots_.handle) ssl.fdwChecks |= 0x00000100;  // SECURITY_FLAG_IGNORE_UNKNOWN_CA
    // An address is matched here, against the certificate's addresses: the
    // policy knows names only.
    const std::string address = address_of(host);
    if (!address.empty()) ssl.fdwChecks |= 0x00001000;  // SECURITY_FLAG_IGNORE_CERT_CN_INVALID
    CERT_CHAIN_POLICY_PARA policy;
    std::memset(&policy, 0, sizeof policy);
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS result;
    std::memset(&result, 0, sizeof result);
    result.cbSize = sizeof result;
    CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, release.chain, &policy, &result);
    // The CERT_E_ codes are negative as long values, so the unsigned status is converted for the
    // comparisons and the switch to match them.
    long error = static_cast<long>(result.dwError);
    // The chain's own findings, whatever the policy made of them.
    const DWORD trust = release.chain->TrustStatus.dwErrorStatus;
    // One error is reported, and the order here decides which. Dates come before an untrusted
    // system root, a missing CA file root replaces whatever was found earlier, and the address is
    // compared only when nothing else was wrong.
    if (error == 0 && (trust & CERT_TRUST_IS_NOT_TIME_VALID)) error = CERT_E_EXPIRED;
    if (error == 0 && !roots_.handle &&
        (trust & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN)))
      error = CERT_E_UNTRUSTEDROOT;
    if (roots_.handle && !root_from_file) error = CERT_E_UNTRUSTEDROOT;
    if (error == 0 && !address.empty()) {
      // This stands in for the policy's own name check, which was switched off above for
      // addresses. The server's certificate must list the address itself; a DNS entry with the
      // same text does not count.
      const std::vector<std::string> listed =
          alternative_names(simple->rgpElement[0]->pCertContext, true);
      if (std::find(listed.begin(), listed.end(), address) == listed.end()) error = CERT_E_CN_NO_MATCH;
    }
    if (error == 0) return;
    PCCERT_CONTEXT failed = simple->rgpElement[0]->pCertContext;
    // Sorts the codes into messages that a user can act on. An unexpected code still fails, with
    // the system's text for it.
    switch (error) {
      case CERT_E_UNTRUSTEDROOT:
      case CERT_E_CHAINING:
        throw TlsFailed(message(
            Msg::kTlsUnknownIssuer,
            {{"host", host},
             {"port", at_port},
             {"issuer", name_text(&root->pCertInfo->Issuer)},
             {"ca", options.ca_file.empty() ? message(Msg::kTlsSystemRoots) : options.ca_file}}));
      case CERT_E_CN_NO_MATCH:
        throw TlsFailed(message(Msg::kTlsNameMismatch,
                                {{"host", host}, {"port", at_port}, {"names", certificate_names(failed)}}));
      case CERT_E_EXPIRED: {
        const bool early = seconds_until(failed->pCertInfo->NotBefore) > 0;
        throw TlsFailed(message(
            early ? Msg::kTlsNotYetValid : Msg::kTlsExpired,
            {{"host", host},
             {"port", at_port},
             {"date", time_text(early ? failed->pCertInfo->NotBefore : failed->pCertInfo->NotAfter)},
             {"now", clock_now()}}));
      }
      default:
        throw TlsFailed(message(Msg::kTlsCheckFailed,
                                {{"host", host},
                                 {"port", at_port},
                                 {"error", system_error_text(static_cast<unsigned long>(error))}}));
    }
  }

  std::unique_ptr<Connection> connection_;
  double timeout_seconds_;
  // Empty when no CA file is set, which check_server() takes to mean the system's roots.
  Store roots_;
  Identity identity_;
  PCCERT_CONTEXT client_ = nullptr;
  CredHandle credentials_;
  bool have_credentials_ = false;
  CtxtHandle context_;
  bool have_context_ = false;
  SecPkgContext_StreamSizes sizes_{};
  std::string encrypted_;  // received, not yet decrypted
  std::string plain_;      // decrypted, not yet handed out
  // Set once the server's close_notify has been read. receive() then returns empty strings without
  // going to the network.
  bool closed_ = false;
};

}  // namespace

// Nothing to do here: the Windows functions above are called directly, with no library to load
// first.
void load_tls() {}

// Takes the connection over, and closes nothing itself when it fails. It returns only after the
// handshake and the server check have both succeeded; otherwise an exception leaves the
// constructor.
std::unique_ptr<Connection> start_tls(std::unique_ptr<Connection> connection,
                                      const std::string& host, int64_t port,
                                      const TlsOptions& options, double timeout_seconds) {
  return std::make_unique<SchannelConnection>(std::move(connection), host, port, options,
                                              timeout_seconds);
}

// Only tests the file: ca_store() throws if it cannot be read or holds no certificate, and the
// store itself is not needed. Without a CA file it does nothing.
void read_ca_file(const TlsOptions& options) {
  HCERTSTORE store = ca_store(options);
  if (store) CertCloseStore(store, 0);
}

ClientCertificate read_client_certificate(const TlsOptions& options) {
  // The key is imported just for this call; when identity goes, its container is deleted again.
  Identity identity(identity_store(options));
  PCCERT_CONTEXT certificate = certificate_with_key(identity.handle, options);
  ClientCertificate facts;
  // Stays empty when the subject has no such attribute, and facts.callsign is then empty too.
  wchar_t callsign[256] = L"";
  CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(kCallsignOid), callsign,
                     256);
  facts.callsign = to_utf8(callsign);
  facts.subject = name_text(&certificate->pCertInfo->Subject);
  facts.not_after = time_text(certificate->pCertInfo->NotAfter);
  facts.seconds_left = seconds_until(certificate->pCertInfo->NotAfter);

  // Up the chain the file gives, then into the CA file.
  Store known;
  // If the CA file is refused, known stays empty and the walk goes on with the certificate file
  // alone, so the other facts are still returned.
  try {
    known.handle = ca_store(options);
  } catch (const Error&) {
    // Told as the CA file's own finding.
  }
  auto issuer_in = [](PCCERT_CONTEXT child, HCERTSTORE store) -> PCCERT_CONTEXT {
    if (!store) return nullptr;
    PCCERT_CONTEXT one = nullptr;
    while ((one = CertEnumCertificatesInStore(store, one)) != nullptr)
      if (one != child &&
          CertCompareCertificateName(X509_ASN_ENCODING, &child->pCertInfo->Issuer,
                                     &one->pCertInfo->Subject))
        return one;  // the enumeration's reference passes to the caller
    return nullptr;
  };
  PCCERT_CONTEXT at = CertDuplicateCertificateContext(certificate);
  // Limited to eight steps because two certificates that name each other as issuer would otherwise
  // keep the walk going for ever.
  for (int steps = 0; steps < 8; ++steps) {
    // Issuer and subject are the same, so there is nothing further up to look for and
    // missing_issuer is left unset.
    if (CertCompareCertificateName(X509_ASN_ENCODING, &at->pCertInfo->Issuer,
                                   &at->pCertInfo->Subject))
      break;  // a root
    // Takes over the reference that issuer_in() returns and frees the one it replaces, so exactly
    // one is held at a time. With the station's certificate and an intermediate in the file and
    // the root in the CA file, step 0 moves to the intermediate and step 1 finds the root below.
    if (PCCERT_CONTEXT up = issuer_in(at, identity.handle)) {
      CertFreeCertificateContext(at);
      at = up;
      continue;
    }
    // An issuer in the CA file ends the walk, and only its presence matters. If neither store has
    // it, the name reported is that of the first certificate missing on the way up.
    if (PCCERT_CONTEXT root = issuer_in(at, known.handle))
      CertFreeCertificateContext(root);
    else
      facts.missing_issuer = name_text(&at->pCertInfo->Issuer);
    break;
  }
  CertFreeCertificateContext(at);
  CertFreeCertificateContext(certificate);
  return facts;
}

}  // namespace stellmark

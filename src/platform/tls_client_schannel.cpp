#include "platform/tls_client.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#define SECURITY_WIN32
// SCH_CREDENTIALS and TLS_PARAMETERS, which need UNICODE_STRING.
#define SCHANNEL_USE_BLACKLISTS
#include <subauth.h>
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#include "messages.h"
#include "platform/deadline.h"
#include "platform/tls_system.h"
#include "platform/windows_text.h"

namespace stellmark {

namespace {

// The subject attribute from which read_client_certificate() takes the callsign.
constexpr char kCallsignOid[] = "1.3.6.1.4.1.12348.1.1";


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
  const std::string bytes = read_tls_file(options.ca_file, TlsFile::kCaFile);
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
  if (add_pem_certificates(bytes, store) == 0) {
    CertCloseStore(store, 0);
    throw unusable_file(TlsFile::kCaFile, options.ca_file, bytes,
                        message(Msg::kTlsCaFileEmpty, {{"path", options.ca_file}}));
  }
  return store;
}

// The client certificate: on Windows, the PKCS#12 file that TQSL exports.
[[noreturn]] void refuse_key(const std::string& path, const std::string& why) {
  throw TlsFilesRefused(TlsFile::kKey,
                        message(Msg::kTlsFileUnreadable,
                                {{"path", path}, {"error", why}}));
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
  const std::string key_bytes = options.key.empty() ? bytes : read_tls_file(options.key, TlsFile::kKey);
  std::vector<BYTE> rsa = pem_block(key_bytes, "RSA PRIVATE KEY");
  if (rsa.empty()) {
    const std::vector<BYTE> pkcs8 = pem_block(key_bytes, "PRIVATE KEY");
    if (pkcs8.empty()) {
      refuse_key(key_path, key_bytes.find("ENCRYPTED") != std::string::npos
                               ? message(Msg::kTlsWindowsKeyEncrypted)
                               : message(Msg::kTlsNoPrivateKeyIn));
    }
    rsa = rsa_key_of(pkcs8);
    if (rsa.empty()) refuse_key(key_path, message(Msg::kTlsWindowsKeyNotRsa));
  }
  BYTE* blob = nullptr;
  DWORD blob_size = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, PKCS_RSA_PRIVATE_KEY, rsa.data(),
                           static_cast<DWORD>(rsa.size()), CRYPT_DECODE_ALLOC_FLAG, nullptr, &blob,
                           &blob_size))
    refuse_key(key_path, system_error_text(GetLastError()));

  Store store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
  PCCERT_CONTEXT leaf = nullptr;  // the file's first: the station's own
  if (add_pem_certificates(bytes, store.handle, &leaf) == 0) {
    LocalFree(blob);
    throw TlsFilesRefused(TlsFile::kCertificate,
                          message(Msg::kTlsNoCertificate, {{"path", options.certificate}}));
  }
  static int made = 0;
  const std::wstring container =
      L"stellmark-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++made);
  HCRYPTPROV provider = 0;
  HCRYPTKEY key = 0;
  const bool imported =
      CryptAcquireContextW(&provider, container.c_str(), nullptr, PROV_RSA_AES, CRYPT_NEWKEYSET) &&
      CryptImportKey(provider, blob, blob_size, 0, 0, &key);
  LocalFree(blob);
  // The provider the key went to, by name, for SChannel to find it.
  std::wstring provider_name;
  if (provider) {
    DWORD size = 0;
    CryptGetProvParam(provider, PP_NAME, nullptr, &size, 0);
    std::string name(size, '\0');
    if (size && CryptGetProvParam(provider, PP_NAME, reinterpret_cast<BYTE*>(&name[0]), &size, 0))
      provider_name = to_wide(name.c_str());
  }
  CRYPT_KEY_PROV_INFO info{const_cast<wchar_t*>(container.c_str()),
                           provider_name.empty() ? nullptr : &provider_name[0], PROV_RSA_AES, 0, 0,
                           nullptr, AT_KEYEXCHANGE};
  // Named on the certificate first, so that the container goes with the
  // store whatever happens next.
  CertSetCertificateContextProperty(leaf, CERT_KEY_PROV_INFO_PROP_ID, 0, &info);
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
  HCERTSTORE handle = store.handle;
  store.handle = nullptr;
  Identity identity(handle);  // deletes the container if this fails
  if (!imported) refuse_key(key_path, system_error_text(GetLastError()));
  if (!belongs)
    throw TlsFilesRefused(TlsFile::kKey,
                          message(Msg::kTlsKeyMismatch, {{"path", key_path},
                                                         {"certificate", options.certificate}}));
  identity.handle = nullptr;
  return handle;
}

HCERTSTORE identity_store(const TlsOptions& options) {
  const std::string bytes = read_tls_file(options.certificate, TlsFile::kCertificate);
  if (bytes.find("-----BEGIN") != std::string::npos) return pem_identity_store(options, bytes);
  CRYPT_DATA_BLOB blob{static_cast<DWORD>(bytes.size()),
                       reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
  if (!PFXIsPFXBlob(&blob))
    throw unusable_file(TlsFile::kCertificate, options.certificate, bytes,
                        message(Msg::kTlsFileUnreadable, {{"path", options.certificate},
                                                          {"error", message(Msg::kTlsNotPkcs12)}}));
  // The password as UTF-16, as PKCS#12 takes it (and OpenSSL makes of the
  // same UTF-8 on Linux).
  std::wstring password = to_wide(options.password);
  HCERTSTORE store = PFXImportCertStore(&blob, password.c_str(), CRYPT_USER_KEYSET);
  SecureZeroMemory(&password[0], password.size() * sizeof(wchar_t));
  if (!store)
    throw password_refusal(options, options.certificate);
  return store;
}

// Whether the private key |certificate| names (its key container) is
// there and is the one for its public key.
bool key_belongs(PCCERT_CONTEXT certificate) {
  DWORD size = 0;
  if (!CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size))
    return false;
  std::vector<BYTE> bytes(size);
  if (!CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, bytes.data(), &size))
    return false;
  const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(bytes.data());
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextW(&provider, info->pwszContainerName, info->pwszProvName, info->dwProvType,
                            CRYPT_SILENT | (info->dwFlags & CRYPT_MACHINE_KEYSET)))
    return false;
  bool belongs = false;
  size = 0;
  if (CryptExportPublicKeyInfo(provider, info->dwKeySpec, X509_ASN_ENCODING, nullptr, &size)) {
    std::vector<BYTE> exported(size);
    auto* public_key = reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(exported.data());
    belongs = CryptExportPublicKeyInfo(provider, info->dwKeySpec, X509_ASN_ENCODING, public_key,
                                       &size) &&
              CertComparePublicKeyInfo(X509_ASN_ENCODING,
                                       &certificate->pCertInfo->SubjectPublicKeyInfo, public_key);
  }
  CryptReleaseContext(provider, 0);
  return belongs;
}

bool is_ca(PCCERT_CONTEXT certificate) {
  const CERT_EXTENSION* extension =
      CertFindExtension(szOID_BASIC_CONSTRAINTS2, certificate->pCertInfo->cExtension,
                        certificate->pCertInfo->rgExtension);
  if (!extension) return false;
  CERT_BASIC_CONSTRAINTS2_INFO info{};
  DWORD size = sizeof info;
  return CryptDecodeObjectEx(X509_ASN_ENCODING, szOID_BASIC_CONSTRAINTS2, extension->Value.pbData,
                             extension->Value.cbData, 0, nullptr, &info, &size) &&
         info.fCA;
}

bool names_a_key(PCCERT_CONTEXT certificate) {
  DWORD size = 0;
  return CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size);
}

// The station's own certificate in |store|: the one whose private key the
// file holds, a CA's only when no other has its key (a file that holds
// the chain, as TQSL exports it, may name keys on more than one). Where
// the system cannot open the key to compare it (wine's import), the
// certificates that name a key stand in, the station's own before a CA's.
PCCERT_CONTEXT certificate_with_key(HCERTSTORE store, const TlsOptions& options) {
  PCCERT_CONTEXT chosen = nullptr;
  bool any = false;
  for (bool (*has_key)(PCCERT_CONTEXT) : {key_belongs, names_a_key}) {
    PCCERT_CONTEXT found = nullptr;
    while ((found = CertEnumCertificatesInStore(store, found)) != nullptr) {
      any = true;
      if (!has_key(found)) continue;
      if (chosen && (is_ca(found) || !is_ca(chosen))) continue;
      if (chosen) CertFreeCertificateContext(chosen);
      chosen = CertDuplicateCertificateContext(found);
    }
    if (chosen) return chosen;
  }
  throw TlsFilesRefused(TlsFile::kCertificate,
                        message(any ? Msg::kTlsNoKey : Msg::kTlsNoCertificate,
                                {{"path", options.certificate}}));
}

// Gives the name in X.500 form, as attribute=value pairs, for use in messages and in the
// certificate's facts.
std::string name_text(const CERT_NAME_BLOB* name) {
  wchar_t text[512];
  CertNameToStrW(X509_ASN_ENCODING, const_cast<CERT_NAME_BLOB*>(name), CERT_X500_NAME_STR, text,
                 512);
  return to_utf8(text);
}

std::string time_text(const FILETIME& time) {
  SYSTEMTIME utc;
  FileTimeToSystemTime(&time, &utc);
  return utc_text(utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute);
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

// The DNS names (|addresses| false) or the IP addresses' bytes a server
// certificate is for.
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
      names.push_back(std::string(reinterpret_cast<const char*>(entry.IPAddress.pbData),
                                  entry.IPAddress.cbData));
    }
  }
  LocalFree(info);
  return names;
}

std::string common_name(PCCERT_CONTEXT certificate) {
  wchar_t name[512] = L"";
  CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(szOID_COMMON_NAME),
                     name, 512);
  return to_utf8(name);
}

// The names a server certificate is for, as the check reads them: its DNS
// names, or its common name when it has none.
std::vector<std::string> dns_names(PCCERT_CONTEXT certificate) {
  std::vector<std::string> names = alternative_names(certificate, false);
  if (names.empty()) {
    const std::string name = common_name(certificate);
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

// As the messages show them: its DNS names and addresses, or its common
// name when it has neither.
std::string certificate_names(PCCERT_CONTEXT certificate) {
  std::string text;
  for (const std::string& name : alternative_names(certificate, false))
    text += (text.empty() ? "" : ", ") + name;
  for (const std::string& address : alternative_names(certificate, true))
    text += (text.empty() ? "" : ", ") + address_text(address);
  if (text.empty()) text = common_name(certificate);
  return text.empty() ? "?" : text;
}

bool same_bytes(PCCERT_CONTEXT a, PCCERT_CONTEXT b) {
  return a->cbCertEncoded == b->cbCertEncoded &&
         std::memcmp(a->pbCertEncoded, b->pbCertEncoded, a->cbCertEncoded) == 0;
}

// The signature algorithms too weak to trust, as OpenSSL's security level
// 2 holds them on Linux: MD2, MD5 and SHA-1.
bool weak_signature(PCCERT_CONTEXT certificate) {
  const char* oid = certificate->pCertInfo->SignatureAlgorithm.pszObjId;
  static const char* const kWeak[] = {szOID_RSA_MD2RSA, szOID_RSA_MD5RSA, szOID_RSA_SHA1RSA,
                                      szOID_ECDSA_SHA1, szOID_OIWSEC_sha1RSASign,
                                      szOID_X957_SHA1DSA};
  for (const char* weak : kWeak)
    if (std::strcmp(oid, weak) == 0) return true;
  return false;
}

std::string algorithm_name(PCCERT_CONTEXT certificate) {
  const char* oid = certificate->pCertInfo->SignatureAlgorithm.pszObjId;
  PCCRYPT_OID_INFO info = CryptFindOIDInfo(CRYPT_OID_INFO_OID_KEY, const_cast<char*>(oid), 0);
  return info && info->pwszName ? to_utf8(info->pwszName) : oid;
}

// The weakest a key may be, by its kind, as security level 2 has it: RSA
// and DSA of 2048 bits, elliptic curves of 224.
bool weak_key(PCCERT_CONTEXT certificate, DWORD* bits) {
  const CERT_PUBLIC_KEY_INFO& key = certificate->pCertInfo->SubjectPublicKeyInfo;
  *bits = CertGetPublicKeyLength(X509_ASN_ENCODING, const_cast<CERT_PUBLIC_KEY_INFO*>(&key));
  const bool elliptic = std::strcmp(key.Algorithm.pszObjId, szOID_ECC_PUBLIC_KEY) == 0;
  return *bits < (elliptic ? 224u : 2048u);
}

// A name in a certificate (|pattern|) matches |host| when it is the same
// name, case ignored, or "*." and the same name after the first label: a
// wildcard stands for one whole label, never part of one ("a*.example"),
// and never for the last two ("*.com").
bool name_matches(std::string pattern, std::string host) {
  auto lower = [](std::string text) {
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
  };
  pattern = lower(pattern);
  host = lower(host);
  if (!pattern.empty() && pattern.back() == '.') pattern.pop_back();
  if (!host.empty() && host.back() == '.') host.pop_back();
  if (pattern.empty() || host.empty()) return false;
  if (pattern.find('*') == std::string::npos) return pattern == host;
  if (pattern.compare(0, 2, "*.") != 0 || pattern.find('*', 1) != std::string::npos) return false;
  const std::string rest = pattern.substr(1);  // ".example.org"
  if (std::count(rest.begin(), rest.end(), '.') < 2) return false;
  const size_t dot = host.find('.');
  return dot != std::string::npos && dot > 0 && host.substr(dot) == rest;
}

// Words for what SChannel said, where it said a number: the cases an
// operator meets, else the system's text.
std::string status_words(SECURITY_STATUS status) {
  switch (status) {
    case SEC_E_INCOMPLETE_CREDENTIALS:
    case SEC_I_INCOMPLETE_CREDENTIALS:
      return message(Msg::kTlsServerWantsCertificate);
    case SEC_E_CERT_UNKNOWN:
    case SEC_E_CERT_EXPIRED:
    case SEC_E_UNTRUSTED_ROOT:
    case SEC_E_WRONG_PRINCIPAL:
      return message(Msg::kTlsServerRefusedCertificate);
    case SEC_E_NO_CREDENTIALS:
    case SEC_E_UNKNOWN_CREDENTIALS:
      return message(Msg::kTlsCredentialsRefused);
    case SEC_E_DECRYPT_FAILURE:
    case SEC_E_MESSAGE_ALTERED:
    case SEC_E_ILLEGAL_MESSAGE:
      return message(Msg::kTlsBrokenMessage);
    default: {
      // The system's words, where it has words for the code (wine often
      // has none, and says "error 2148074244").
      const unsigned long code = static_cast<unsigned long>(status);
      const std::string text = system_error_text(code);
      if (text != "error " + std::to_string(code)) return text;
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08lx", code);
      return message(Msg::kTlsSystemFailure, {{"code", hex}});
    }
  }
}

// Whether |status| says that the two sides share no protocol version or
// cipher (a server of TLS 1.1 or older).
bool no_common_protocol(SECURITY_STATUS status) {
  return status == SEC_E_ALGORITHM_MISMATCH || status == SEC_E_UNSUPPORTED_FUNCTION;
}

// The chain engine whose only roots are the CA file's, where the system
// has them (Windows 7 and later); wine has not, and builds with the
// default engine: the root is then matched to the file's below, byte for
// byte, either way.
struct ExclusiveEngine {
  explicit ExclusiveEngine(HCERTSTORE roots) {
    if (!roots) return;  // the system's roots: its default engine
    // CERT_CHAIN_ENGINE_CONFIG as Windows 7 has it, whatever the headers'
    // target version.
    struct Config {
      DWORD cbSize;
      HCERTSTORE hRestrictedRoot, hRestrictedTrust, hRestrictedOther;
      DWORD cAdditionalStore;
      HCERTSTORE* rghAdditionalStore;
      DWORD dwFlags, dwUrlRetrievalTimeout, MaximumCachedCertificates, CycleDetectionModulus;
      HCERTSTORE hExclusiveRoot, hExclusiveTrustedPeople;
    } config{};
    config.cbSize = sizeof config;
    config.dwFlags = CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL;
    config.hExclusiveRoot = roots;
    if (!CertCreateCertificateChainEngine(reinterpret_cast<CERT_CHAIN_ENGINE_CONFIG*>(&config),
                                          &handle))
      handle = nullptr;
  }
  ~ExclusiveEngine() {
    if (handle) CertFreeCertificateChainEngine(handle);
  }
  HCERTCHAINENGINE handle = nullptr;
};

class SchannelConnection : public Connection {
 public:
  SchannelConnection(std::unique_ptr<Connection> connection, const TlsPeer& peer,
                     const TlsOptions& options, double timeout_seconds)
      : connection_(std::move(connection)), timeout_seconds_(timeout_seconds) {
    // The files first: a mistake in them is told before anything is sent.
    roots_.handle = ca_store(options);
    if (!options.certificate.empty()) {
      identity_.handle = identity_store(options);
      client_ = certificate_with_key(identity_.handle, options);
    }
    acquire_credentials(peer);
    handshake(peer, options);
    // The version the handshake came to, whatever the system made of the
    // versions asked for (wine takes TLS 1.1 past SCH_CREDENTIALS).
    SecPkgContext_ConnectionInfo info{};
    if (QueryContextAttributesW(&context_, SECPKG_ATTR_CONNECTION_INFO, &info) != SEC_E_OK ||
        (info.dwProtocol & (SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT)) == 0)
      throw_check_failure(peer, options, {TlsProblem::kProtocolRefused, ""});
    tls13_ = (info.dwProtocol & SP_PROT_TLS1_3_CLIENT) != 0;
    check_server(peer, options);
    const SECURITY_STATUS sizes = QueryContextAttributesW(&context_, SECPKG_ATTR_STREAM_SIZES, &sizes_);
    if (sizes != SEC_E_OK || sizes_.cbMaximumMessage == 0)
      throw TlsFailed(message(Msg::kTlsHandshakeFailed,
                              {{"host", peer.host}, {"port", peer.port}, {"error", status_words(sizes)}}));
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
    const Deadline deadline = deadline_after(timeout_seconds_);
    for (size_t at = 0; at < bytes.size();) {
      const size_t part = std::min<size_t>(bytes.size() - at, sizes_.cbMaximumMessage);
      std::string record(sizes_.cbHeader + part + sizes_.cbTrailer, '\0');
      std::memcpy(&record[sizes_.cbHeader], bytes.data() + at, part);
      SecBuffer buffers[4] = {
          {sizes_.cbHeader, SECBUFFER_STREAM_HEADER, &record[0]},
          {static_cast<unsigned long>(part), SECBUFFER_DATA, &record[sizes_.cbHeader]},
          {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, &record[sizes_.cbHeader + part]},
          {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
      const SECURITY_STATUS status = EncryptMessage(&context_, 0, &description, 0);
      if (status != SEC_E_OK) throw Error(status_words(status));
      record.resize(buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
      connection_->set_timeout(seconds_left(deadline));
      connection_->send_all(record);
      at += part;
    }
  }

  std::string receive(size_t max_bytes) override {
    const Deadline deadline = deadline_after(timeout_seconds_);
    for (;;) {
      if (!plain_.empty()) {
        const std::string part = plain_.substr(0, max_bytes);
        plain_.erase(0, part.size());
        return part;
      }
      if (closed_) return std::string();
      if (!encrypted_.empty()) {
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
            if (buffer.BufferType == SECBUFFER_EXTRA)
              extra.assign(encrypted_.end() - buffer.cbBuffer, encrypted_.end());
          }
          encrypted_ = extra;
          // Under TLS 1.3 this is a message after the handshake (a new
          // session ticket, a key update), which goes back through the
          // handshake call; under TLS 1.2 it is a server asking to
          // renegotiate, which is refused.
          if (status == SEC_I_RENEGOTIATE) {
            if (!tls13_) throw Error(message(Msg::kTlsRenegotiationRefused));
            continue_handshake(deadline);
          }
          continue;
        }
        if (status == SEC_I_CONTEXT_EXPIRED) {  // close_notify
          closed_ = true;
          continue;
        }
        if (status != SEC_E_INCOMPLETE_MESSAGE) throw Error(status_words(status));
      }
      connection_->set_timeout(seconds_left(deadline));
      const std::string bytes = connection_->receive(16384);
      // aprsc never sends close_notify: the end of the stream is an
      // ordinary close.
      if (bytes.empty()) return std::string();
      encrypted_ += bytes;
    }
  }

  void close() override {
    // close_notify, as far as it goes out at once; the close below is what
    // counts.
    try {
      DWORD type = SCHANNEL_SHUTDOWN;
      SecBuffer token{sizeof type, SECBUFFER_TOKEN, &type};
      SecBufferDesc description{SECBUFFER_VERSION, 1, &token};
      if (ApplyControlToken(&context_, &description) == SEC_E_OK) {
        SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
        SecBufferDesc out_description{SECBUFFER_VERSION, 1, &out};
        unsigned long got = 0;
        InitializeSecurityContextW(&credentials_, &context_, nullptr, kWanted, 0, 0, nullptr, 0,
                                   nullptr, &out_description, &got, nullptr);
        if (out.cbBuffer && out.pvBuffer) {
          const std::string notify(static_cast<const char*>(out.pvBuffer), out.cbBuffer);
          FreeContextBuffer(out.pvBuffer);
          connection_->set_timeout(1.0);
          connection_->send_all(notify);
        }
      }
    } catch (const Error&) {
    }
    connection_->close();
  }

 private:
  static constexpr unsigned long kWanted = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                           ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY |
                                           ISC_REQ_STREAM | ISC_REQ_USE_SUPPLIED_CREDS;

  // Turns what is left into seconds, 1500 ms into 1.5, and stops at 0 so that a deadline already
  // passed does not become a negative timeout.
  static double seconds_left(Deadline deadline) {
    return std::max(0.0, static_cast<double>(milliseconds_left(deadline)) / 1000.0);
  }

  // TLS 1.2 and 1.3 where the system has SCH_CREDENTIALS (Windows 10 1809
  // and later: SCHANNEL_CRED is refused with TLS 1.3 asked for); TLS 1.2
  // alone through SCHANNEL_CRED where it has not. Never older.
  void acquire_credentials(const TlsPeer& peer) {
    // The server is checked below, by the same rules as everywhere else.
    const DWORD flags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    TLS_PARAMETERS parameters{};
    parameters.grbitDisabledProtocols =
        static_cast<DWORD>(~(SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT));
    SCH_CREDENTIALS modern{};
    modern.dwVersion = SCH_CREDENTIALS_VERSION;
    modern.dwFlags = flags;
    modern.cTlsParameters = 1;
    modern.pTlsParameters = &parameters;
    SCHANNEL_CRED older{};
    older.dwVersion = SCHANNEL_CRED_VERSION;
    older.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    older.dwFlags = flags;
    if (client_) {
      modern.cCreds = older.cCreds = 1;
      modern.paCred = older.paCred = &client_;
    }
    SECURITY_STATUS status = SEC_E_INTERNAL_ERROR;
    for (void* credentials : {static_cast<void*>(&modern), static_cast<void*>(&older)}) {
      status = AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W),
                                         SECPKG_CRED_OUTBOUND, nullptr, credentials, nullptr,
                                         nullptr, &credentials_, nullptr);
      if (status == SEC_E_OK) {
        have_credentials_ = true;
        return;
      }
    }
    throw TlsFailed(message(Msg::kTlsHandshakeFailed,
                            {{"host", peer.host}, {"port", peer.port}, {"error", status_words(status)}}));
  }

  // One call of InitializeSecurityContext on what has come (encrypted_):
  // sends what it writes, keeps what it left over, and says what it said.
  SECURITY_STATUS step(const wchar_t* name, bool first, Deadline deadline) {
    SecBuffer in[2] = {{static_cast<unsigned long>(encrypted_.size()), SECBUFFER_TOKEN,
                        encrypted_.empty() ? nullptr : &encrypted_[0]},
                       {0, SECBUFFER_EMPTY, nullptr}};
    SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
    SecBufferDesc in_description{SECBUFFER_VERSION, 2, in};
    SecBufferDesc out_description{SECBUFFER_VERSION, 1, out};
    unsigned long got = 0;
    const SECURITY_STATUS status = InitializeSecurityContextW(
        &credentials_, first ? nullptr : &context_, const_cast<wchar_t*>(name), kWanted, 0, 0,
        first ? nullptr : &in_description, 0, &context_, &out_description, &got, nullptr);
    if (first) have_context_ = true;
    if (out[0].cbBuffer && out[0].pvBuffer) {
      const std::string token(static_cast<const char*>(out[0].pvBuffer), out[0].cbBuffer);
      FreeContextBuffer(out[0].pvBuffer);
      connection_->set_timeout(seconds_left(deadline));
      connection_->send_all(token);
    }
    if (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED)
      encrypted_ = in[1].BufferType == SECBUFFER_EXTRA
                       ? encrypted_.substr(encrypted_.size() - in[1].cbBuffer)
                       : std::string();
    return status;
  }

  void handshake(const TlsPeer& peer, const TlsOptions& options) {
    const Deadline deadline = deadline_after(timeout_seconds_);
    // The name the server is asked for (SNI) and nothing for an address.
    const std::wstring name = to_wide(peer.name);
    bool first = true;
    int asked_for_certificate = 0;
    for (;;) {
      const SECURITY_STATUS status = step(name.empty() ? nullptr : name.c_str(), first, deadline);
      first = false;
      if (status == SEC_E_INCOMPLETE_MESSAGE) {
        feed(deadline, peer);
        continue;
      }
      if (status == SEC_E_OK) return;
      if (status == SEC_I_CONTINUE_NEEDED) {
        if (encrypted_.empty()) feed(deadline, peer);
        continue;
      }
      // Asked for a certificate we do not have: on without one, once.
      if (status == SEC_I_INCOMPLETE_CREDENTIALS && ++asked_for_certificate == 1) continue;
      if (answers_in_plain_text(encrypted_)) throw_plain_answer(peer, encrypted_);
      if (no_common_protocol(status))
        throw_check_failure(peer, options, {TlsProblem::kProtocolRefused, ""});
      throw TlsFailed(message(Msg::kTlsHandshakeFailed,
                              {{"host", peer.host}, {"port", peer.port}, {"error", status_words(status)}}));
    }
  }

  // A message after the handshake (TLS 1.3), in encrypted_, through
  // InitializeSecurityContext until it has taken it.
  void continue_handshake(Deadline deadline) {
    for (;;) {
      const SECURITY_STATUS status = step(nullptr, false, deadline);
      if (status == SEC_E_OK) return;
      if (status == SEC_E_INCOMPLETE_MESSAGE || (status == SEC_I_CONTINUE_NEEDED && encrypted_.empty())) {
        connection_->set_timeout(seconds_left(deadline));
        const std::string bytes = connection_->receive(16384);
        if (bytes.empty()) throw Error(message(Msg::kConnectionClosed));
        encrypted_ += bytes;
        continue;
      }
      if (status != SEC_I_CONTINUE_NEEDED) throw Error(status_words(status));
    }
  }

  void feed(Deadline deadline, const TlsPeer& peer) {
    connection_->set_timeout(seconds_left(deadline));
    const std::string bytes = connection_->receive(16384);
    if (bytes.empty()) {
      if (answers_in_plain_text(encrypted_)) throw_plain_answer(peer, encrypted_);
      throw TlsFailed(
          message(Msg::kTlsClosedInHandshake, {{"host", peer.host}, {"port", peer.port}}));
    }
    encrypted_ += bytes;
    // A server that answers in plain text has said its line.
    if (answers_in_plain_text(encrypted_) && encrypted_.find_first_of("\r\n") != std::string::npos)
      throw_plain_answer(peer, encrypted_);
  }

  // The chain up to a trusted root (with a CA file, exactly one of its
  // certificates), built from the certificates the server sent and never
  // fetched from anywhere; the purpose, the name, the dates, the strength:
  // by the same rules as OpenSSL holds them to on Linux.
  void check_server(const TlsPeer& peer, const TlsOptions& options) {
    PCCERT_CONTEXT server = nullptr;
    if (QueryContextAttributesW(&context_, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &server) != SEC_E_OK ||
        !server)
      throw TlsFailed(message(Msg::kTlsHandshakeFailed,
                              {{"host", peer.host},
                               {"port", peer.port},
                               {"error", message(Msg::kTlsNoServerCertificate)}}));
    struct Release {
      PCCERT_CONTEXT certificate;
      PCCERT_CHAIN_CONTEXT chain = nullptr;
      HCERTSTORE sent = nullptr;
      ~Release() {
        if (chain) CertFreeCertificateChain(chain);
        if (sent) CertCloseStore(sent, 0);
        CertFreeCertificateContext(certificate);
      }
    } release{server};
    // What the server sent, and the CA file's certificates, for the
    // chain's intermediates and roots.
    release.sent = CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr);
    CertAddStoreToCollection(release.sent, server->hCertStore, 0, 0);
    if (roots_.handle) CertAddStoreToCollection(release.sent, roots_.handle, 0, 0);
    ExclusiveEngine engine(roots_.handle);
    LPSTR server_auth = const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH);
    CERT_CHAIN_PARA parameters{};
    parameters.cbSize = sizeof parameters;
    parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    parameters.RequestedUsage.Usage.cUsageIdentifier = 1;
    parameters.RequestedUsage.Usage.rgpszUsageIdentifier = &server_auth;
    const DWORD no_fetching = CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL | CERT_CHAIN_DISABLE_AIA |
                              CERT_CHAIN_DISABLE_AUTH_ROOT_AUTO_UPDATE;
    if (!CertGetCertificateChain(engine.handle, server, nullptr,
                                 release.sent, &parameters, no_fetching, nullptr, &release.chain))
      throw TlsFailed(message(Msg::kTlsCheckFailed, {{"host", peer.host},
                                                     {"port", peer.port},
                                                     {"error", system_error_text(GetLastError())}}));
    if (const std::optional<TlsCheckFailure> failure = judge(*release.chain, peer))
      throw_check_failure(peer, options, *failure);
  }

  // What is wrong with |chain| for |peer|, if anything.
  std::optional<TlsCheckFailure> judge(const CERT_CHAIN_CONTEXT& chain, const TlsPeer& peer) const {
    const CERT_SIMPLE_CHAIN* simple = chain.rgpChain[0];
    const DWORD count = simple->cElement;
    const PCCERT_CONTEXT leaf = simple->rgpElement[0]->pCertContext;
    const PCCERT_CONTEXT top = simple->rgpElement[count - 1]->pCertContext;
    DWORD trust = chain.TrustStatus.dwErrorStatus;
    // Revocation is not checked here (nor on Linux).
    trust &= ~static_cast<DWORD>(CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION);
    auto element_with = [&](DWORD bit) -> PCCERT_CONTEXT {
      for (DWORD i = 0; i < count; ++i)
        if (simple->rgpElement[i]->TrustStatus.dwErrorStatus & bit)
          return simple->rgpElement[i]->pCertContext;
      return leaf;
    };
    const std::string unknown_issuer = name_text(&top->pCertInfo->Issuer);
    if (trust & (CERT_TRUST_IS_NOT_SIGNATURE_VALID | CERT_TRUST_IS_PARTIAL_CHAIN))
      return TlsCheckFailure{TlsProblem::kUnknownIssuer, unknown_issuer};
    if (roots_.handle) {
      // Exactly one of the file's certificates, every byte of it: a root
      // with the CA's name and serial and another key is not the CA.
      bool from_file = false;
      PCCERT_CONTEXT known = nullptr;
      while ((known = CertEnumCertificatesInStore(roots_.handle, known)) != nullptr)
        if (same_bytes(known, top)) from_file = true;
      if (!from_file) return TlsCheckFailure{TlsProblem::kUnknownIssuer, unknown_issuer};
      trust &= ~static_cast<DWORD>(CERT_TRUST_IS_UNTRUSTED_ROOT);
    }
    if (trust & CERT_TRUST_IS_UNTRUSTED_ROOT) return TlsCheckFailure{TlsProblem::kUnknownIssuer, unknown_issuer};
    if (trust & CERT_TRUST_INVALID_BASIC_CONSTRAINTS) {
      const PCCERT_CONTEXT issuer = element_with(CERT_TRUST_INVALID_BASIC_CONSTRAINTS);
      return TlsCheckFailure{TlsProblem::kNotACa, name_text(&issuer->pCertInfo->Subject)};
    }
    if (trust & CERT_TRUST_IS_NOT_TIME_VALID) {
      const PCCERT_CONTEXT dated = element_with(CERT_TRUST_IS_NOT_TIME_VALID);
      if (seconds_until(dated->pCertInfo->NotBefore) > 0)
        return TlsCheckFailure{TlsProblem::kNotYetValid, time_text(dated->pCertInfo->NotBefore)};
      return TlsCheckFailure{TlsProblem::kExpired, time_text(dated->pCertInfo->NotAfter)};
    }
    if (trust & CERT_TRUST_IS_NOT_VALID_FOR_USAGE)
      return TlsCheckFailure{TlsProblem::kNotForServers, ""};
    if (trust != 0) return TlsCheckFailure{TlsProblem::kOther, trust_words(trust)};
    for (DWORD i = 0; i < count; ++i) {
      const PCCERT_CONTEXT one = simple->rgpElement[i]->pCertContext;
      DWORD bits = 0;
      if (weak_key(one, &bits))
        return TlsCheckFailure{TlsProblem::kTooWeak, message(Msg::kTlsWeakKey, {{"bits", std::to_string(bits)}})};
      // The root's own signature proves nothing: it is trusted as it is.
      if (i + 1 < count && weak_signature(one))
        return TlsCheckFailure{TlsProblem::kTooWeak,
                message(Msg::kTlsWeakSignature, {{"algorithm", algorithm_name(one)}})};
    }
    bool matches = false;
    if (!peer.address.empty()) {
      for (const std::string& address : alternative_names(leaf, true))
        if (address == peer.address) matches = true;
    } else {
      for (const std::string& name : dns_names(leaf))
        if (name_matches(name, peer.name)) matches = true;
    }
    if (!matches) return TlsCheckFailure{TlsProblem::kNameMismatch, certificate_names(leaf)};
    return std::nullopt;
  }

  // Words for the chain's other findings, one after another.
  static std::string trust_words(DWORD trust) {
    struct Word {
      DWORD bit;
      Msg words;
    };
    static const Word kWords[] = {
        {CERT_TRUST_IS_REVOKED, Msg::kTlsChainRevoked},
        {CERT_TRUST_IS_CYCLIC, Msg::kTlsChainCyclic},
        {CERT_TRUST_INVALID_EXTENSION, Msg::kTlsChainBadExtension},
        {CERT_TRUST_HAS_NOT_SUPPORTED_CRITICAL_EXT, Msg::kTlsChainBadExtension},
        {CERT_TRUST_INVALID_POLICY_CONSTRAINTS, Msg::kTlsChainConstraints},
        {CERT_TRUST_INVALID_NAME_CONSTRAINTS, Msg::kTlsChainConstraints},
        {CERT_TRUST_HAS_NOT_PERMITTED_NAME_CONSTRAINT, Msg::kTlsChainConstraints},
        {CERT_TRUST_HAS_EXCLUDED_NAME_CONSTRAINT, Msg::kTlsChainConstraints},
        {CERT_TRUST_IS_EXPLICIT_DISTRUST, Msg::kTlsChainDistrusted},
    };
    std::string text;
    for (const Word& word : kWords)
      if (trust & word.bit) {
        const std::string one = message(word.words);
        if (text.find(one) == std::string::npos) text += (text.empty() ? "" : "; ") + one;
      }
    return text.empty() ? message(Msg::kTlsChainOther) : text;
  }

  std::unique_ptr<Connection> connection_;
  double timeout_seconds_;
  Store roots_;
  Identity identity_;
  PCCERT_CONTEXT client_ = nullptr;
  CredHandle credentials_;
  bool have_credentials_ = false;
  CtxtHandle context_;
  bool have_context_ = false;
  bool tls13_ = false;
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

std::unique_ptr<Connection> system_start_tls(std::unique_ptr<Connection> connection,
                                             const TlsPeer& peer, const TlsOptions& options,
                                             double timeout_seconds) {
  return std::make_unique<SchannelConnection>(std::move(connection), peer, options,
                                              timeout_seconds);
}

// Only tests the file: ca_store() throws if it cannot be read or holds no certificate, and the
// store itself is not needed. Without a CA file it does nothing.
void read_ca_file(const TlsOptions& options) {
  HCERTSTORE store = ca_store(options);
  if (store) CertCloseStore(store, 0);
}

namespace {

CertificateNames names_of(PCCERT_CONTEXT certificate) {
  const CERT_INFO& info = *certificate->pCertInfo;
  return {std::string(reinterpret_cast<const char*>(info.Subject.pbData), info.Subject.cbData),
          std::string(reinterpret_cast<const char*>(info.Issuer.pbData), info.Issuer.cbData),
          name_text(&info.Issuer)};
}

}  // namespace

ClientCertificate system_read_client_certificate(const TlsOptions& options,
                                                 std::vector<CertificateNames>* file_chain,
                                                 std::vector<CertificateNames>* ca) {
  Identity identity(identity_store(options));
  PCCERT_CONTEXT certificate = certificate_with_key(identity.handle, options);
  ClientCertificate facts;
  wchar_t callsign[256] = L"";
  CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(kCallsignOid), callsign,
                     256);
  facts.callsign = to_utf8(callsign);
  facts.subject = name_text(&certificate->pCertInfo->Subject);
  facts.not_before = time_text(certificate->pCertInfo->NotBefore);
  facts.not_after = time_text(certificate->pCertInfo->NotAfter);
  facts.seconds_to_start = seconds_until(certificate->pCertInfo->NotBefore);
  facts.seconds_left = seconds_until(certificate->pCertInfo->NotAfter);
  file_chain->push_back(names_of(certificate));
  PCCERT_CONTEXT one = nullptr;
  while ((one = CertEnumCertificatesInStore(identity.handle, one)) != nullptr)
    if (!same_bytes(one, certificate)) file_chain->push_back(names_of(one));
  CertFreeCertificateContext(certificate);
  try {
    Store known(ca_store(options));
    while (known.handle && (one = CertEnumCertificatesInStore(known.handle, one)) != nullptr)
      ca->push_back(names_of(one));
  } catch (const Error&) {
    // Told as the CA file's own finding.
  }
  return facts;
}

}  // namespace stellmark

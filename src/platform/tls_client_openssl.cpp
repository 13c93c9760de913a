#include "platform/tls_client.h"

#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "messages.h"
#include "platform/deadline.h"
#include "platform/https_get.h"
#include "platform/tls_system.h"

namespace stellmark {

namespace {

constexpr char kLibssl[] = "libssl.so.3";
constexpr char kLibcrypto[] = "libcrypto.so.3";
constexpr char kSystemRoots[] = "/etc/ssl/certs/ca-certificates.crt";
// LoTW's callsign attribute in a certificate's subject.
constexpr char kCallsignOid[] = "1.3.6.1.4.1.12348.1.1";

// OpenSSL is loaded the first time TLS is used, and only then: a station
// without TLS never maps it. The types and constants come from its headers;
// every call goes through these pointers (the headers' macros expand to the
// ctrl calls below, which are called by hand).
struct Openssl {
  decltype(&OPENSSL_init_ssl) init_ssl;
  decltype(&TLS_client_method) client_method;
  decltype(&SSL_CTX_new) ctx_new;
  decltype(&SSL_CTX_free) ctx_free;
  decltype(&SSL_CTX_ctrl) ctx_ctrl;
  decltype(&SSL_CTX_set_verify) ctx_set_verify;
  decltype(&SSL_CTX_load_verify_locations) ctx_load_verify_locations;
  decltype(&SSL_CTX_use_cert_and_key) ctx_use_cert_and_key;
  decltype(&SSL_new) ssl_new;
  decltype(&SSL_free) ssl_free;
  decltype(&SSL_set_bio) set_bio;
  decltype(&SSL_ctrl) ssl_ctrl;
  decltype(&X509_VERIFY_PARAM_set1_host) param_set1_host;
  decltype(&SSL_get0_param) get0_param;
  decltype(&SSL_connect) connect;
  decltype(&SSL_read) read;
  decltype(&SSL_write) write;
  decltype(&SSL_shutdown) shutdown;
  decltype(&SSL_get_error) get_error;
  decltype(&SSL_get_verify_result) get_verify_result;
  decltype(&SSL_CTX_set_security_level) ctx_set_security_level;
  decltype(&SSL_CTX_set_options) ctx_set_options;

  decltype(&BIO_new) bio_new;
  decltype(&BIO_s_mem) bio_s_mem;
  decltype(&BIO_new_mem_buf) bio_new_mem_buf;
  decltype(&BIO_read) bio_read;
  decltype(&BIO_write) bio_write;
  decltype(&BIO_ctrl_pending) bio_pending;
  decltype(&BIO_free) bio_free;
  decltype(&ERR_get_error) err_get;
  decltype(&ERR_peek_last_error) err_peek_last;
  decltype(&ERR_error_string_n) err_string;
  decltype(&ERR_clear_error) err_clear;
  decltype(&X509_verify_cert_error_string) verify_error_string;
  decltype(&X509_VERIFY_PARAM_set1_ip) param_set1_ip;
  decltype(&X509_VERIFY_PARAM_set_hostflags) param_set_hostflags;
  decltype(&X509_get_signature_nid) signature_nid;
  decltype(&X509_get0_pubkey) get0_pubkey;
  decltype(&EVP_PKEY_get_bits) pkey_bits;
  decltype(&OBJ_nid2ln) nid2ln;
  decltype(&i2d_X509_NAME) name_der;
  decltype(&CRYPTO_free) crypto_free;
  decltype(&X509_free) x509_free;
  decltype(&X509_up_ref) x509_up_ref;
  decltype(&X509_STORE_CTX_get_current_cert) store_current_cert;
  decltype(&X509_get_subject_name) subject_name;
  decltype(&X509_get_issuer_name) issuer_name;
  decltype(&X509_get0_notBefore) not_before;
  decltype(&X509_get0_notAfter) not_after;
  decltype(&X509_get_ext_d2i) get_ext_d2i;
  decltype(&X509_check_private_key) check_private_key;
  decltype(&X509_NAME_oneline) name_oneline;
  decltype(&X509_NAME_cmp) name_cmp;
  decltype(&X509_NAME_get_index_by_OBJ) name_index_by_obj;
  decltype(&X509_NAME_get_index_by_NID) name_index_by_nid;
  decltype(&X509_NAME_get_entry) name_entry;
  decltype(&X509_NAME_ENTRY_get_data) entry_data;
  decltype(&ASN1_STRING_get0_data) string_data;
  decltype(&ASN1_STRING_length) string_length;
  decltype(&ASN1_TIME_to_tm) time_to_tm;
  decltype(&OBJ_txt2obj) txt2obj;
  decltype(&ASN1_OBJECT_free) object_free;
  decltype(&GENERAL_NAMES_free) general_names_free;
  decltype(&OPENSSL_sk_num) stack_count;
  decltype(&OPENSSL_sk_value) stack_value;
  decltype(&OPENSSL_sk_free) stack_free;
  decltype(&PEM_read_bio_X509) pem_read_x509;
  decltype(&PEM_read_bio_PrivateKey) pem_read_key;
  decltype(&EVP_PKEY_free) pkey_free;
  decltype(&d2i_PKCS12_bio) d2i_pkcs12;
  decltype(&PKCS12_parse) pkcs12_parse;
  decltype(&PKCS12_free) pkcs12_free;
  decltype(&OSSL_PROVIDER_load) provider_load;
};

[[noreturn]] void fail_to_load(const char* library, const char* why) {
  throw LibraryUnavailable(message(Msg::kTlsLoadFailed, {{"library", library}, {"error", why}}));
}

void* open_library(const char* name) {
  // Never unloaded: the handle lives as long as the process.
  void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    fail_to_load(name, why ? why : message(Msg::kLibraryNotOpened).c_str());
  }
  return library;
}

template <class Function>
void resolve(void* library, const char* library_name, const char* name, Function* function) {
  void* symbol = dlsym(library, name);
  if (!symbol) {
    const char* why = dlerror();
    fail_to_load(library_name, why ? why : name);
  }
  *function = reinterpret_cast<Function>(symbol);
}

Openssl load_openssl() {
  void* ssl = open_library(kLibssl);
  void* crypto = open_library(kLibcrypto);
  Openssl o;
#define STELLMARK_SSL(field, name) resolve(ssl, kLibssl, #name, &o.field)
#define STELLMARK_CRYPTO(field, name) resolve(crypto, kLibcrypto, #name, &o.field)
  STELLMARK_SSL(init_ssl, OPENSSL_init_ssl);
  STELLMARK_SSL(client_method, TLS_client_method);
  STELLMARK_SSL(ctx_new, SSL_CTX_new);
  STELLMARK_SSL(ctx_free, SSL_CTX_free);
  STELLMARK_SSL(ctx_ctrl, SSL_CTX_ctrl);
  STELLMARK_SSL(ctx_set_verify, SSL_CTX_set_verify);
  STELLMARK_SSL(ctx_load_verify_locations, SSL_CTX_load_verify_locations);
  STELLMARK_SSL(ctx_use_cert_and_key, SSL_CTX_use_cert_and_key);
  STELLMARK_SSL(ssl_new, SSL_new);
  STELLMARK_SSL(ssl_free, SSL_free);
  STELLMARK_SSL(set_bio, SSL_set_bio);
  STELLMARK_SSL(ssl_ctrl, SSL_ctrl);
  STELLMARK_SSL(get0_param, SSL_get0_param);
  STELLMARK_SSL(connect, SSL_connect);
  STELLMARK_SSL(read, SSL_read);
  STELLMARK_SSL(write, SSL_write);
  STELLMARK_SSL(shutdown, SSL_shutdown);
  STELLMARK_SSL(get_error, SSL_get_error);
  STELLMARK_SSL(get_verify_result, SSL_get_verify_result);
  STELLMARK_SSL(ctx_set_security_level, SSL_CTX_set_security_level);
  STELLMARK_SSL(ctx_set_options, SSL_CTX_set_options);
  STELLMARK_CRYPTO(bio_new, BIO_new);
  STELLMARK_CRYPTO(bio_s_mem, BIO_s_mem);
  STELLMARK_CRYPTO(bio_new_mem_buf, BIO_new_mem_buf);
  STELLMARK_CRYPTO(bio_read, BIO_read);
  STELLMARK_CRYPTO(bio_write, BIO_write);
  STELLMARK_CRYPTO(bio_pending, BIO_ctrl_pending);
  STELLMARK_CRYPTO(bio_free, BIO_free);
  STELLMARK_CRYPTO(err_get, ERR_get_error);
  STELLMARK_CRYPTO(err_peek_last, ERR_peek_last_error);
  STELLMARK_CRYPTO(err_string, ERR_error_string_n);
  STELLMARK_CRYPTO(err_clear, ERR_clear_error);
  STELLMARK_CRYPTO(verify_error_string, X509_verify_cert_error_string);
  STELLMARK_CRYPTO(param_set1_ip, X509_VERIFY_PARAM_set1_ip);
  STELLMARK_CRYPTO(param_set1_host, X509_VERIFY_PARAM_set1_host);
  STELLMARK_CRYPTO(param_set_hostflags, X509_VERIFY_PARAM_set_hostflags);
  STELLMARK_CRYPTO(signature_nid, X509_get_signature_nid);
  STELLMARK_CRYPTO(get0_pubkey, X509_get0_pubkey);
  STELLMARK_CRYPTO(pkey_bits, EVP_PKEY_get_bits);
  STELLMARK_CRYPTO(nid2ln, OBJ_nid2ln);
  STELLMARK_CRYPTO(name_der, i2d_X509_NAME);
  STELLMARK_CRYPTO(crypto_free, CRYPTO_free);
  STELLMARK_CRYPTO(x509_free, X509_free);
  STELLMARK_CRYPTO(x509_up_ref, X509_up_ref);
  STELLMARK_CRYPTO(store_current_cert, X509_STORE_CTX_get_current_cert);
  STELLMARK_CRYPTO(subject_name, X509_get_subject_name);
  STELLMARK_CRYPTO(issuer_name, X509_get_issuer_name);
  STELLMARK_CRYPTO(not_before, X509_get0_notBefore);
  STELLMARK_CRYPTO(not_after, X509_get0_notAfter);
  STELLMARK_CRYPTO(get_ext_d2i, X509_get_ext_d2i);
  STELLMARK_CRYPTO(check_private_key, X509_check_private_key);
  STELLMARK_CRYPTO(name_oneline, X509_NAME_oneline);
  STELLMARK_CRYPTO(name_cmp, X509_NAME_cmp);
  STELLMARK_CRYPTO(name_index_by_obj, X509_NAME_get_index_by_OBJ);
  STELLMARK_CRYPTO(name_index_by_nid, X509_NAME_get_index_by_NID);
  STELLMARK_CRYPTO(name_entry, X509_NAME_get_entry);
  STELLMARK_CRYPTO(entry_data, X509_NAME_ENTRY_get_data);
  STELLMARK_CRYPTO(string_data, ASN1_STRING_get0_data);
  STELLMARK_CRYPTO(string_length, ASN1_STRING_length);
  STELLMARK_CRYPTO(time_to_tm, ASN1_TIME_to_tm);
  STELLMARK_CRYPTO(txt2obj, OBJ_txt2obj);
  STELLMARK_CRYPTO(object_free, ASN1_OBJECT_free);
  STELLMARK_CRYPTO(general_names_free, GENERAL_NAMES_free);
  STELLMARK_CRYPTO(stack_count, OPENSSL_sk_num);
  STELLMARK_CRYPTO(stack_value, OPENSSL_sk_value);
  STELLMARK_CRYPTO(stack_free, OPENSSL_sk_free);
  STELLMARK_CRYPTO(pem_read_x509, PEM_read_bio_X509);
  STELLMARK_CRYPTO(pem_read_key, PEM_read_bio_PrivateKey);
  STELLMARK_CRYPTO(pkey_free, EVP_PKEY_free);
  STELLMARK_CRYPTO(d2i_pkcs12, d2i_PKCS12_bio);
  STELLMARK_CRYPTO(pkcs12_parse, PKCS12_parse);
  STELLMARK_CRYPTO(pkcs12_free, PKCS12_free);
  STELLMARK_CRYPTO(provider_load, OSSL_PROVIDER_load);
#undef STELLMARK_SSL
#undef STELLMARK_CRYPTO
  if (o.init_ssl(0, nullptr) != 1) fail_to_load(kLibssl, "OPENSSL_init_ssl failed");
  return o;
}

// Loaded once, on first use; a load that failed is tried again next time.
const Openssl& openssl() {
  static const Openssl o = load_openssl();
  return o;
}

// The library's last error, in its words; |otherwise| when it has none.
std::string library_error(const std::string& otherwise) {
  const Openssl& o = openssl();
  unsigned long code = o.err_peek_last();
  o.err_clear();
  if (code == 0) return otherwise;
  char text[256];
  o.err_string(code, text, sizeof text);
  // "error:0A000086:SSL routines::certificate verify failed": its reason.
  const char* reason = std::strrchr(text, ':');
  return reason && reason[1] ? reason + 1 : text;
}

std::string time_text(const ASN1_TIME* time) {
  struct tm when;
  std::memset(&when, 0, sizeof when);
  if (!time || openssl().time_to_tm(time, &when) != 1) return "?";
  return utc_text(when.tm_year + 1900, when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min);
}

int64_t seconds_until(const ASN1_TIME* time) {
  struct tm when;
  std::memset(&when, 0, sizeof when);
  if (!time || openssl().time_to_tm(time, &when) != 1) return 0;
  return static_cast<int64_t>(timegm(&when)) - static_cast<int64_t>(::time(nullptr));
}

std::string name_text(const X509_NAME* name) {
  if (!name) return "?";
  char text[512];
  openssl().name_oneline(name, text, sizeof text);
  return text;
}

// The first value of |oid| in |name|, as text; empty when there is none.
std::string name_value(const X509_NAME* name, int nid, const char* oid = nullptr) {
  const Openssl& o = openssl();
  int index = -1;
  if (oid) {
    ASN1_OBJECT* object = o.txt2obj(oid, 1);
    if (!object) return "";
    index = o.name_index_by_obj(name, object, -1);
    o.object_free(object);
  } else {
    index = o.name_index_by_nid(name, nid, -1);
  }
  if (index < 0) return "";
  const ASN1_STRING* data = o.entry_data(o.name_entry(name, index));
  return std::string(reinterpret_cast<const char*>(o.string_data(data)),
                     static_cast<size_t>(o.string_length(data)));
}

// The names a server certificate is for: its DNS names and IP addresses,
// or its common name when it has neither.
std::string certificate_names(X509* certificate) {
  const Openssl& o = openssl();
  std::string names;
  auto* general =
      static_cast<GENERAL_NAMES*>(o.get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
  const int count = general ? o.stack_count(reinterpret_cast<OPENSSL_STACK*>(general)) : 0;
  for (int i = 0; i < count; ++i) {
    const auto* entry =
        static_cast<const GENERAL_NAME*>(o.stack_value(reinterpret_cast<OPENSSL_STACK*>(general), i));
    std::string one;
    if (entry->type == GEN_DNS) {
      one.assign(reinterpret_cast<const char*>(o.string_data(entry->d.dNSName)),
                 static_cast<size_t>(o.string_length(entry->d.dNSName)));
    } else if (entry->type == GEN_IPADD) {
      one = address_text(std::string(reinterpret_cast<const char*>(o.string_data(entry->d.iPAddress)),
                                     static_cast<size_t>(o.string_length(entry->d.iPAddress))));
    }
    if (!one.empty()) names += (names.empty() ? "" : ", ") + one;
  }
  if (general) o.general_names_free(general);
  if (names.empty()) names = name_value(o.subject_name(certificate), NID_commonName);
  return names.empty() ? "?" : names;
}

// Every PEM certificate in |bytes|, in order.
std::vector<X509*> pem_certificates(const std::string& bytes) {
  const Openssl& o = openssl();
  std::vector<X509*> certificates;
  BIO* bio = o.bio_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
  while (X509* certificate = o.pem_read_x509(bio, nullptr, nullptr, nullptr))
    certificates.push_back(certificate);
  o.bio_free(bio);
  o.err_clear();  // the end of the file reads as an error
  return certificates;
}

// Gives the password to a PEM key without ever asking on the terminal.
int give_password(char* buffer, int size, int, void* password) {
  const std::string& text = *static_cast<const std::string*>(password);
  const int length = static_cast<int>(std::min<size_t>(text.size(), static_cast<size_t>(size)));
  std::memcpy(buffer, text.data(), static_cast<size_t>(length));
  return length;
}

// A client certificate, its key and the chain given with it.
struct Identity {
  Identity() = default;
  Identity(const Identity&) = delete;
  Identity& operator=(const Identity&) = delete;
  ~Identity() {
    const Openssl& o = openssl();
    if (certificate) o.x509_free(certificate);
    if (key) o.pkey_free(key);
    for (X509* one : chain) o.x509_free(one);
  }
  X509* certificate = nullptr;
  EVP_PKEY* key = nullptr;
  std::vector<X509*> chain;
};

void read_pkcs12(const TlsOptions& options, const std::string& bytes, Identity* identity) {
  const Openssl& o = openssl();
  auto parse = [&]() -> bool {
    BIO* bio = o.bio_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    PKCS12* p12 = o.d2i_pkcs12(bio, nullptr);
    o.bio_free(bio);
    if (!p12) {
      o.err_clear();
      throw unusable_file(TlsFile::kCertificate, options.certificate, bytes,
                          message(Msg::kTlsFileUnreadable, {{"path", options.certificate},
                                                            {"error", message(Msg::kTlsNotPkcs12)}}));
    }
    STACK_OF(X509)* chain = nullptr;
    const bool parsed = o.pkcs12_parse(p12, options.password.c_str(), &identity->key,
                                       &identity->certificate, &chain) == 1;
    o.pkcs12_free(p12);
    if (chain) {
      const int count = o.stack_count(reinterpret_cast<OPENSSL_STACK*>(chain));
      for (int i = 0; i < count; ++i)
        identity->chain.push_back(
            static_cast<X509*>(o.stack_value(reinterpret_cast<OPENSSL_STACK*>(chain), i)));
      // The certificates now belong to |identity|: only the stack goes.
      o.stack_free(reinterpret_cast<OPENSSL_STACK*>(chain));
    }
    return parsed;
  };
  // A file of certificates alone (the CA's, or one exported without its
  // key) opens, and logs nobody in.
  auto complete = [&] {
    if (!identity->key)
      throw TlsFilesRefused(TlsFile::kCertificate,
                            message(Msg::kTlsNoKey, {{"path", options.certificate}}));
    if (!identity->certificate)
      throw TlsFilesRefused(TlsFile::kCertificate,
                            message(Msg::kTlsNoCertificate, {{"path", options.certificate}}));
  };
  if (parse()) return complete();
  // Older exports (TQSL among them) protect the file with algorithms that
  // OpenSSL 3 keeps in its legacy provider.
  o.err_clear();
  // Loaded once, for the life of the process.
  static OSSL_PROVIDER* const legacy = o.provider_load(nullptr, "legacy");
  static OSSL_PROVIDER* const standard = o.provider_load(nullptr, "default");
  if (legacy && standard && parse()) return complete();
  o.err_clear();
  throw password_refusal(options, options.certificate);
}

void read_identity(const TlsOptions& options, Identity* identity) {
  const Openssl& o = openssl();
  const std::string bytes = read_tls_file(options.certificate, TlsFile::kCertificate);
  if (bytes.find("-----BEGIN") == std::string::npos) return read_pkcs12(options, bytes, identity);
  std::vector<X509*> certificates = pem_certificates(bytes);
  if (certificates.empty())
    throw TlsFilesRefused(TlsFile::kCertificate, message(Msg::kTlsNoCertificate,
                                  {{"path", options.certificate}}));
  identity->certificate = certificates.front();
  identity->chain.assign(certificates.begin() + 1, certificates.end());
  const std::string& key_path = options.key.empty() ? options.certificate : options.key;
  const std::string key_bytes = options.key.empty() ? bytes : read_tls_file(options.key, TlsFile::kKey);
  BIO* bio = o.bio_new_mem_buf(key_bytes.data(), static_cast<int>(key_bytes.size()));
  std::string password = options.password;
  identity->key = o.pem_read_key(bio, nullptr, give_password, &password);
  wipe(&password);
  o.bio_free(bio);
  if (!identity->key) {
    const bool encrypted = key_bytes.find("ENCRYPTED") != std::string::npos;
    o.err_clear();
    if (encrypted)
      throw password_refusal(options, key_path);
    throw TlsFilesRefused(TlsFile::kKey,
                          message(Msg::kTlsNoKey, {{"path", key_path}}));
  }
  if (o.check_private_key(identity->certificate, identity->key) != 1) {
    o.err_clear();
    throw TlsFilesRefused(TlsFile::kKey, message(Msg::kTlsKeyMismatch, {{"path", key_path},
                                                          {"certificate", options.certificate}}));
  }
}

std::string ca_path(const TlsOptions& options) {
  return options.ca_file.empty() ? kSystemRoots : options.ca_file;
}

// The CA file's certificates; TlsFilesRefused when it holds none.
std::vector<X509*> ca_certificates(const TlsOptions& options) {
  const std::string path = ca_path(options);
  const std::string bytes = read_tls_file(path, TlsFile::kCaFile);
  std::vector<X509*> certificates = pem_certificates(bytes);
  if (certificates.empty())
    throw unusable_file(TlsFile::kCaFile, path, bytes,
                        message(Msg::kTlsCaFileEmpty, {{"path", path}}));
  return certificates;
}

// Where the check's callback keeps the first certificate that failed the
// server check (its reason is SSL_get_verify_result()'s), while this
// thread's handshake runs.
thread_local X509** g_failed = nullptr;

int note_failure(int passed, X509_STORE_CTX* store) {
  if (!passed && g_failed && !*g_failed) {
    const Openssl& o = openssl();
    *g_failed = o.store_current_cert(store);
    if (*g_failed) o.x509_up_ref(*g_failed);
  }
  return passed;
}

// What a connection holds of OpenSSL, freed however the connection ends,
// its constructor's failures included.
struct Handles {
  Handles() = default;
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;
  ~Handles() {
    const Openssl& o = openssl();
    if (ssl) o.ssl_free(ssl);  // and both BIOs with it
    if (context) o.ctx_free(context);
    if (failed) o.x509_free(failed);
  }
  SSL_CTX* context = nullptr;
  SSL* ssl = nullptr;
  X509* failed = nullptr;
};

class TlsConnection : public Connection {
 public:
  TlsConnection(std::unique_ptr<Connection> connection, const TlsPeer& peer,
                const TlsOptions& options, double timeout_seconds)
      : connection_(std::move(connection)), timeout_seconds_(timeout_seconds) {
    const Openssl& o = openssl();
    o.err_clear();
    // The files first: a mistake in them is told before anything is sent.
    for (X509* certificate : ca_certificates(options)) o.x509_free(certificate);
    Identity identity;
    if (!options.certificate.empty()) read_identity(options, &identity);

    context_ = o.ctx_new(o.client_method());
    if (!context_) throw TlsFailed(library_error(message(Msg::kTlsSetUpFailed)));
    o.ctx_ctrl(context_, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
    // Keys of 112 bits' strength or more, no SHA-1 signatures: the same
    // whatever the system's openssl.cnf says.
    o.ctx_set_security_level(context_, 2);
    // A server that asks to renegotiate is refused: nothing it could want
    // of a station needs it.
    o.ctx_set_options(context_, SSL_OP_NO_RENEGOTIATION);
    o.ctx_set_verify(context_, SSL_VERIFY_PEER, note_failure);
    if (o.ctx_load_verify_locations(context_, ca_path(options).c_str(), nullptr) != 1)
      throw TlsFilesRefused(TlsFile::kCaFile, message(Msg::kTlsFileUnreadable,
                                    {{"path", ca_path(options)},
                                     {"error", library_error(message(Msg::kTlsFileUnreadablePlain))}}));
    if (identity.certificate) {
      STACK_OF(X509)* chain = nullptr;  // added one by one below
      if (o.ctx_use_cert_and_key(context_, identity.certificate, identity.key, chain, 1) != 1)
        throw TlsFilesRefused(TlsFile::kKey, message(Msg::kTlsKeyMismatch,
                                      {{"path", options.key.empty() ? options.certificate : options.key},
                                       {"certificate", options.certificate}}));
      // The whole chain goes to the server, which may know only the root.
      for (X509* one : identity.chain)
        o.ctx_ctrl(context_, SSL_CTRL_EXTRA_CHAIN_CERT, 0, one);
      identity.chain.clear();  // the context owns them now
    }

    ssl_ = o.ssl_new(context_);
    if (!ssl_) throw TlsFailed(library_error(message(Msg::kTlsSetUpFailed)));
    in_ = o.bio_new(o.bio_s_mem());
    out_ = o.bio_new(o.bio_s_mem());
    o.set_bio(ssl_, in_, out_);  // the connection owns both now
    // An address is checked as an address, read once (tls_peer()); a name
    // as a name, whole labels only for a wildcard, and sent (SNI) for a
    // server that keeps several.
    X509_VERIFY_PARAM* check = o.get0_param(ssl_);
    if (!peer.address.empty()) {
      o.param_set1_ip(check, reinterpret_cast<const unsigned char*>(peer.address.data()),
                      peer.address.size());
    } else {
      o.param_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      // (SSL_set1_host would read an address-like name as an address.)
      o.param_set1_host(check, peer.name.c_str(), peer.name.size());
      o.ssl_ctrl(ssl_, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                 const_cast<char*>(peer.name.c_str()));
    }
    handshake(peer, options);
  }


  void set_timeout(double seconds) override { timeout_seconds_ = seconds; }

  void send_all(const std::string& bytes) override {
    const Deadline deadline = deadline_after(timeout_seconds_);
    const Openssl& o = openssl();
    size_t sent = 0;
    while (sent < bytes.size()) {
      const int count = o.write(ssl_, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
      if (count > 0) {
        sent += static_cast<size_t>(count);
        continue;
      }
      if (o.get_error(ssl_, count) != SSL_ERROR_WANT_READ) fail(Msg::kTlsSendFailed);
      flush(deadline);
      if (!feed(deadline)) fail(Msg::kTlsPeerClosed);
    }
    flush(deadline);
  }

  std::string receive(size_t max_bytes) override {
    const Deadline deadline = deadline_after(timeout_seconds_);
    const Openssl& o = openssl();
    std::string buffer(max_bytes, '\0');
    for (;;) {
      const int count = o.read(ssl_, &buffer[0], static_cast<int>(max_bytes));
      if (count > 0) {
        buffer.resize(static_cast<size_t>(count));
        return buffer;
      }
      const int error = o.get_error(ssl_, count);
      if (error == SSL_ERROR_ZERO_RETURN) return std::string();  // close_notify
      if (error != SSL_ERROR_WANT_READ) fail(Msg::kTlsReceiveFailed);
      flush(deadline);
      // aprsc never sends close_notify: the end of the stream is an
      // ordinary close.
      if (!feed(deadline)) return std::string();
    }
  }

  void close() override {
    const Openssl& o = openssl();
    try {
      o.shutdown(ssl_);  // close_notify, as far as it goes out at once
      flush(deadline_after(1.0));
    } catch (const Error&) {
      // The close below is what counts.
    }
    o.err_clear();
    connection_->close();
  }

 private:
  // Sends what TLS has written.
  void flush(Deadline deadline) {
    const Openssl& o = openssl();
    char buffer[16384];
    while (o.bio_pending(out_) > 0) {
      const int count = o.bio_read(out_, buffer, sizeof buffer);
      if (count <= 0) break;
      connection_->set_timeout(seconds_left(deadline));
      connection_->send_all(std::string(buffer, static_cast<size_t>(count)));
    }
  }

  // Hands TLS what the peer sends next: false when it closed. The first
  // bytes are kept for a failed handshake's message.
  bool feed(Deadline deadline) {
    connection_->set_timeout(seconds_left(deadline));
    const std::string bytes = connection_->receive(16384);
    if (bytes.empty()) return false;
    if (first_bytes_.size() < 64) first_bytes_ += bytes.substr(0, 64 - first_bytes_.size());
    openssl().bio_write(in_, bytes.data(), static_cast<int>(bytes.size()));
    return true;
  }

  static double seconds_left(Deadline deadline) {
    return std::max(0.0, static_cast<double>(milliseconds_left(deadline)) / 1000.0);
  }

  [[noreturn]] void fail(Msg otherwise) { throw Error(library_error(message(otherwise))); }

  void handshake(const TlsPeer& peer, const TlsOptions& options) {
    const Openssl& o = openssl();
    const Deadline deadline = deadline_after(timeout_seconds_);
    g_failed = &handles_.failed;
    struct Done {
      ~Done() { g_failed = nullptr; }
    } done;
    for (;;) {
      const int status = o.connect(ssl_);
      flush(deadline);
      if (status == 1) return;
      const int error = o.get_error(ssl_, status);
      if (error == SSL_ERROR_WANT_READ) {
        if (feed(deadline)) continue;
        if (answers_in_plain_text(first_bytes_)) throw_plain_answer(peer, first_bytes_);
        throw TlsFailed(
            message(Msg::kTlsClosedInHandshake, {{"host", peer.host}, {"port", peer.port}}));
      }
      break;
    }
    if (answers_in_plain_text(first_bytes_)) throw_plain_answer(peer, first_bytes_);
    const long verify = o.get_verify_result(ssl_);
    if (verify == X509_V_OK) {
      const unsigned long code = o.err_peek_last();
      const int reason = ERR_GET_REASON(code);
      if (reason == SSL_R_TLSV1_ALERT_PROTOCOL_VERSION || reason == SSL_R_UNSUPPORTED_PROTOCOL ||
          reason == SSL_R_NO_PROTOCOLS_AVAILABLE || reason == SSL_R_WRONG_SSL_VERSION) {
        o.err_clear();
        throw_check_failure(peer, options, {TlsProblem::kProtocolRefused, ""});
      }
      throw TlsFailed(message(Msg::kTlsHandshakeFailed,
                              {{"host", peer.host},
                               {"port", peer.port},
                               {"error", library_error(message(Msg::kTlsHandshakeFailedPlain))}}));
    }
    o.err_clear();
    throw_check_failure(peer, options, failure_of(verify, handles_.failed));
  }

  // What the check found wrong with |peer|, the first certificate that
  // failed it.
  static TlsCheckFailure failure_of(long verify, X509* peer) {
    const Openssl& o = openssl();
    switch (verify) {
      case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
      case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
      case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
      case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        return {TlsProblem::kUnknownIssuer, peer ? name_text(o.issuer_name(peer)) : "?"};
      case X509_V_ERR_HOSTNAME_MISMATCH:
      case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return {TlsProblem::kNameMismatch, peer ? certificate_names(peer) : "?"};
      case X509_V_ERR_CERT_HAS_EXPIRED:
        return {TlsProblem::kExpired, peer ? time_text(o.not_after(peer)) : "?"};
      case X509_V_ERR_CERT_NOT_YET_VALID:
        return {TlsProblem::kNotYetValid, peer ? time_text(o.not_before(peer)) : "?"};
      case X509_V_ERR_INVALID_PURPOSE:
        return {TlsProblem::kNotForServers, ""};
      case X509_V_ERR_INVALID_CA:
        return {TlsProblem::kNotACa, peer ? name_text(o.subject_name(peer)) : "?"};
      case X509_V_ERR_EE_KEY_TOO_SMALL:
      case X509_V_ERR_CA_KEY_TOO_SMALL: {
        const EVP_PKEY* key = peer ? o.get0_pubkey(peer) : nullptr;
        return {TlsProblem::kTooWeak,
                message(Msg::kTlsWeakKey, {{"bits", key ? std::to_string(o.pkey_bits(key)) : "?"}})};
      }
      case X509_V_ERR_CA_MD_TOO_WEAK: {
        const char* digest = peer ? o.nid2ln(o.signature_nid(peer)) : nullptr;
        return {TlsProblem::kTooWeak,
                message(Msg::kTlsWeakSignature, {{"algorithm", digest ? digest : "?"}})};
      }
      default:
        return {TlsProblem::kOther, o.verify_error_string(verify)};
    }
  }

  std::unique_ptr<Connection> connection_;
  double timeout_seconds_;
  Handles handles_;
  SSL_CTX*& context_ = handles_.context;
  SSL*& ssl_ = handles_.ssl;
  BIO* in_ = nullptr;   // what the peer sent, for TLS to read
  BIO* out_ = nullptr;  // what TLS wrote, for the peer
  std::string first_bytes_;
};

}  // namespace

void load_tls() { openssl(); }

std::unique_ptr<Connection> system_start_tls(std::unique_ptr<Connection> connection,
                                             const TlsPeer& peer, const TlsOptions& options,
                                             double timeout_seconds) {
  return std::make_unique<TlsConnection>(std::move(connection), peer, options, timeout_seconds);
}

void read_ca_file(const TlsOptions& options) {
  for (X509* certificate : ca_certificates(options)) openssl().x509_free(certificate);
}

namespace {

std::string name_bytes(const X509_NAME* name) {
  unsigned char* der = nullptr;
  const int size = openssl().name_der(name, &der);
  if (size <= 0) return "";
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<size_t>(size));
  openssl().crypto_free(der, __FILE__, __LINE__);
  return bytes;
}

CertificateNames names_of(X509* certificate) {
  const Openssl& o = openssl();
  return {name_bytes(o.subject_name(certificate)), name_bytes(o.issuer_name(certificate)),
          name_text(o.issuer_name(certificate))};
}

}  // namespace

ClientCertificate system_read_client_certificate(const TlsOptions& options,
                                                 std::vector<CertificateNames>* file_chain,
                                                 std::vector<CertificateNames>* ca) {
  const Openssl& o = openssl();
  Identity identity;
  read_identity(options, &identity);
  ClientCertificate facts;
  const X509_NAME* subject = o.subject_name(identity.certificate);
  facts.callsign = name_value(subject, 0, kCallsignOid);
  facts.subject = name_text(subject);
  facts.not_before = time_text(o.not_before(identity.certificate));
  facts.not_after = time_text(o.not_after(identity.certificate));
  facts.seconds_to_start = seconds_until(o.not_before(identity.certificate));
  facts.seconds_left = seconds_until(o.not_after(identity.certificate));
  file_chain->push_back(names_of(identity.certificate));
  for (X509* one : identity.chain) file_chain->push_back(names_of(one));
  try {
    for (X509* one : ca_certificates(options)) {
      ca->push_back(names_of(one));
      o.x509_free(one);
    }
  } catch (const Error&) {
    // Told as the CA file's own finding.
  }
  return facts;
}

}  // namespace stellmark

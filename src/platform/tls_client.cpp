#include "platform/tls_client.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "messages.h"
#include "platform/deadline.h"
#include "platform/file_open.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "platform/tls_system.h"

namespace stellmark {

namespace {

// The four bytes of a dotted decimal IPv4 address, strictly: four numbers
// of 0 to 255, each of one to three digits and without a leading zero.
bool parse_ipv4(const std::string& text, std::string* bytes) {
  std::string out;
  size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != '.') return false;
      ++at;
    }
    const size_t start = at;
    int value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 3)
      value = value * 10 + (text[at++] - '0');
    const size_t digits = at - start;
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
    out += static_cast<char>(value);
  }
  if (at != text.size()) return false;
  *bytes = out;
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The sixteen bytes of an IPv6 address as RFC 4291 writes it: eight groups
// of one to four hex digits, one "::" for a run of zero groups, and the
// last 32 bits in dotted decimal if written so. No zone ("%eth0").
bool parse_ipv6(const std::string& text, std::string* bytes) {
  std::vector<int> before, after;
  std::vector<int>* groups = &before;
  bool gap = false;
  size_t at = 0;
  if (text.compare(0, 2, "::") == 0) {
    gap = true;
    groups = &after;
    at = 2;
  }
  std::string tail;  // an embedded IPv4 address's bytes
  while (at < text.size()) {
    const size_t start = at;
    int value = 0;
    while (at < text.size() && hex_value(text[at]) >= 0 && at - start < 4)
      value = value * 16 + hex_value(text[at++]);
    if (at < text.size() && text[at] == '.') {
      if (!parse_ipv4(text.substr(start), &tail)) return false;
      at = text.size();
      break;
    }
    if (at == start) return false;
    groups->push_back(value);
    if (at == text.size()) break;
    if (text[at] != ':') return false;
    ++at;
    if (at < text.size() && text[at] == ':') {
      if (gap) return false;
      gap = true;
      groups = &after;
      ++at;
    } else if (at == text.size()) {
      return false;  // a single ':' at the end
    }
  }
  const size_t count = before.size() + after.size() + tail.size() / 2;
  if (gap ? count > 7 : count != 8) return false;
  std::string out;
  auto put = [&](int group) {
    out += static_cast<char>(group >> 8);
    out += static_cast<char>(group & 0xff);
  };
  for (int group : before) put(group);
  for (size_t zero = count; zero < 8; ++zero) put(0);
  for (int group : after) put(group);
  out += tail;
  *bytes = out;
  return true;
}

}  // namespace

TlsPeer tls_peer(const std::string& host, int64_t port) {
  TlsPeer peer;
  peer.host = host;
  peer.port = std::to_string(port);
  const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
  const std::string bare = bracketed ? host.substr(1, host.size() - 2) : host;
  if (!(!bracketed && parse_ipv4(bare, &peer.address)) && !parse_ipv6(bare, &peer.address))
    peer.name = host;
  return peer;
}

std::string address_text(const std::string& bytes) {
  char text[64] = "";
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() == 4) {
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  } else if (bytes.size() == 16) {
    for (int k = 0; k < 16; k += 2)
      std::snprintf(text + std::strlen(text), sizeof text - std::strlen(text), "%s%x",
                    k ? ":" : "", (b[k] << 8) | b[k + 1]);
  }
  return text;
}

void throw_check_failure(const TlsPeer& peer, const TlsOptions& options,
                         const TlsCheckFailure& failure) {
  const std::string detail = one_line(failure.detail);
  const std::string& host = peer.host;
  const std::string& port = peer.port;
  switch (failure.problem) {
    case TlsProblem::kUnknownIssuer:
      throw TlsFailed(message(
          Msg::kTlsUnknownIssuer,
          {{"host", host},
           {"port", port},
           {"issuer", detail},
           {"ca", options.ca_file.empty() ? message(Msg::kTlsSystemRoots) : options.ca_file}}));
    case TlsProblem::kNameMismatch:
      throw TlsFailed(
          message(Msg::kTlsNameMismatch, {{"host", host}, {"port", port}, {"names", detail}}));
    case TlsProblem::kExpired:
      throw TlsFailed(message(Msg::kTlsExpired, {{"host", host},
                                                 {"port", port},
                                                 {"date", detail},
                                                 {"now", utc_now_text()}}));
    case TlsProblem::kNotYetValid:
      throw TlsFailed(message(Msg::kTlsNotYetValid, {{"host", host},
                                                     {"port", port},
                                                     {"date", detail},
                                                     {"now", utc_now_text()}}));
    case TlsProblem::kNotForServers:
      throw TlsFailed(message(Msg::kTlsNotForServers, {{"host", host}, {"port", port}}));
    case TlsProblem::kNotACa:
      throw TlsFailed(
          message(Msg::kTlsNotACa, {{"host", host}, {"port", port}, {"issuer", detail}}));
    case TlsProblem::kTooWeak:
      throw TlsFailed(message(Msg::kTlsTooWeak, {{"host", host}, {"port", port}, {"what", detail}}));
    case TlsProblem::kProtocolRefused:
      throw TlsFailed(message(Msg::kTlsProtocolRefused, {{"host", host}, {"port", port}}));
    case TlsProblem::kOther:
      break;
  }
  throw TlsFailed(
      message(Msg::kTlsCheckFailed, {{"host", host}, {"port", port}, {"error", detail}}));
}

bool answers_in_plain_text(const std::string& first_bytes) {
  return !first_bytes.empty() && first_bytes[0] == '#';
}

void throw_plain_answer(const TlsPeer& peer, const std::string& first_bytes) {
  const std::string line = first_bytes.substr(0, first_bytes.find_first_of("\r\n"));
  throw TlsFailed(message(Msg::kTlsPlainAnswer,
                          {{"host", peer.host}, {"port", peer.port}, {"reply", one_line(line)}}));
}

std::string read_tls_file(const std::string& path, TlsFile which) {
  auto refuse = [&](const std::string& why) {
    return TlsFilesRefused(which, message(Msg::kTlsFileUnreadable, {{"path", path}, {"error", why}}));
  };
  // A folder fails to open on Windows, and at its first read on Linux.
  if (is_folder(path)) throw refuse(message(Msg::kTlsFileIsFolder));
  std::FILE* file = open_file(path, "rb");
  if (!file) throw refuse(std::strerror(errno));
  constexpr size_t kLargestFile = 4 << 20;
  std::string bytes;
  char buffer[4096];
  size_t count;
  while (bytes.size() <= kLargestFile && (count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    bytes.append(buffer, count);
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed) throw refuse(std::strerror(error));
  if (bytes.size() > kLargestFile) throw refuse(message(Msg::kTlsFileTooLarge));
  if (bytes.empty()) throw refuse(message(Msg::kTlsFileEmpty));
  return bytes;
}

TlsFilesRefused unusable_file(TlsFile which, const std::string& path, const std::string& bytes,
                              const std::string& otherwise) {
  // DER: a SEQUENCE whose first member is a SEQUENCE (an X.509
  // certificate's tbsCertificate; a .p12 starts with its version number).
  auto byte = [&](size_t at) { return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0; };
  size_t inner = 2;
  if (byte(1) & 0x80) inner += byte(1) & 0x7f;
  const bool der_certificate = byte(0) == 0x30 && byte(1) != 0x80 && byte(inner) == 0x30;
  return TlsFilesRefused(which, der_certificate ? message(Msg::kTlsDerCertificate, {{"path", path}})
                                                : otherwise);
}

TlsFilesRefused password_refusal(const TlsOptions& options, const std::string& path) {
  return TlsFilesRefused(TlsFile::kPassword,
                         message(options.password.empty() ? Msg::kTlsPasswordMissing
                                                          : Msg::kTlsWrongPassword,
                                 {{"path", path}}));
}

void wipe(std::string* secret) {
  volatile char* bytes = secret->empty() ? nullptr : &(*secret)[0];
  for (size_t i = 0; i < secret->size(); ++i) bytes[i] = 0;
  secret->clear();
}

std::string utc_text(int year, int month, int day, int hour, int minute) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d UTC", year, month, day, hour, minute);
  return text;
}

std::string missing_issuer(const std::vector<CertificateNames>& file_chain,
                           const std::vector<CertificateNames>& ca) {
  if (file_chain.empty()) return "";
  size_t at = 0;
  for (size_t steps = 0; steps < file_chain.size(); ++steps) {
    const CertificateNames& here = file_chain[at];
    if (here.issuer == here.subject) return "";  // a root
    size_t up = 0;
    while (up < file_chain.size() && (up == at || file_chain[up].subject != here.issuer)) ++up;
    if (up == file_chain.size()) break;
    at = up;
  }
  const CertificateNames& top = file_chain[at];
  for (const CertificateNames& known : ca)
    if (known.subject == top.issuer) return "";
  return at == 0 ? top.issuer_text : "";
}

std::unique_ptr<Connection> start_tls(std::unique_ptr<Connection> connection,
                                      const std::string& host, int64_t port,
                                      const TlsOptions& options, double timeout_seconds) {
  const TlsPeer peer = tls_peer(host, port);
  try {
    return system_start_tls(std::move(connection), peer, options, timeout_seconds);
  } catch (const TimedOut&) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", timeout_seconds);
    throw TlsFailed(message(Msg::kTlsHandshakeTimedOut,
                            {{"host", host}, {"port", peer.port}, {"seconds", seconds}}));
  }
}

ClientCertificate read_client_certificate(const TlsOptions& options) {
  std::vector<CertificateNames> file_chain, ca;
  ClientCertificate facts = system_read_client_certificate(options, &file_chain, &ca);
  facts.subject = one_line(facts.subject);
  facts.now = utc_now_text();
  facts.missing_issuer = one_line(missing_issuer(file_chain, ca));
  return facts;
}

}  // namespace stellmark

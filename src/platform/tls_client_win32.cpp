#include "platform/tls_client.h"

#include "messages.h"
#include "setting_keys.h"

namespace stellmark {

// The Windows build does not speak TLS yet: --check refuses the setting,
// so a run never gets here.
bool tls_available() { return false; }

namespace {

[[noreturn]] void refuse() {
  throw TlsFilesRefused(keys::aprs_is_tls.full_name(),
      message(Msg::kTlsNotAvailable, {{"key", keys::aprs_is_tls.full_name()}}));
}

}  // namespace

std::unique_ptr<Connection> start_tls(std::unique_ptr<Connection>, const std::string&, int64_t,
                                      const TlsOptions&, double) {
  refuse();
}

ClientCertificate read_client_certificate(const TlsOptions&) { refuse(); }

void read_ca_file(const TlsOptions&) { refuse(); }

}  // namespace stellmark

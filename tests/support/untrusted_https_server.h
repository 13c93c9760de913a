// An HTTPS server on 127.0.0.1 whose certificate nobody trusts: a fresh
// self-signed one, served by the openssl command-line tool.
#ifndef STELLMARK_TESTS_SUPPORT_UNTRUSTED_HTTPS_SERVER_H_
#define STELLMARK_TESTS_SUPPORT_UNTRUSTED_HTTPS_SERVER_H_

#include <sys/types.h>

#include "support/temp_dir.h"

namespace stellmark::support {

class UntrustedHttpsServer {
 public:
  UntrustedHttpsServer();  // throws std::runtime_error when it cannot start
  ~UntrustedHttpsServer();
  int port() const { return port_; }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  int output_ = -1;
};

}  // namespace stellmark::support

#endif  // STELLMARK_TESTS_SUPPORT_UNTRUSTED_HTTPS_SERVER_H_

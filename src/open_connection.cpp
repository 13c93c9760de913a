#include "open_connection.h"

#include "platform/tcp_client.h"

namespace stellmark {

std::unique_ptr<Connection> open_connection(const std::string& host, int64_t port,
                                            double timeout_seconds) {
  return std::make_unique<TcpConnection>(host, port, timeout_seconds);
}

}  // namespace stellmark

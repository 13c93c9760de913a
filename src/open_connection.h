// Where the uploader and the gpsd source get their connections: a plain TCP
// connection (open_connection.cpp). Kept in a file of its own so that a test
// build can put a scripted peer in its place at link time.
#ifndef STELLMARK_OPEN_CONNECTION_H_
#define STELLMARK_OPEN_CONNECTION_H_

#include <cstdint>
#include <memory>
#include <string>

#include "connection.h"

namespace stellmark {

// How long a connection attempt may take, name lookup included, for every
// peer (APRS-IS, gpsd); it also bounds each send.
constexpr double kConnectTimeoutSeconds = 10.0;

// Connects to |host| and |port| within |timeout_seconds|, as TcpConnection
// does, and throws as it does.
std::unique_ptr<Connection> open_connection(const std::string& host, int64_t port,
                                            double timeout_seconds);

}  // namespace stellmark

#endif  // STELLMARK_OPEN_CONNECTION_H_

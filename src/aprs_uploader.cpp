#include "aprs_uploader.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "aprs_is.h"
#include "connection.h"
#include "delivery_check.h"
#include "error.h"
#include "messages.h"
#include "platform/interrupt.h"
#include "open_connection.h"
#include "platform/local_time.h"
#include "watch.h"
#include "retry.h"
#include "run_plan.h"
#include "scheduler.h"
#include "server_reply.h"
#include "version.h"

namespace stellmark {

namespace {

// How long the server may take to say something after the packet (it owes
// no answer, but an unverified login may be told late).
constexpr double kExchangeTimeout = 5.0;
constexpr size_t kReadBytes = 1024;

}  // namespace

int ambiguity_setting(const Config& config) {
  const int64_t digits = integer_setting(config, keys::position_ambiguity);
  if (digits < 0 || digits > 4)
    throw Error(message(Msg::ambiguity_out_of_range, {{"key", keys::position_ambiguity.name()},
                                                      {"value", std::to_string(digits)}}));
  return static_cast<int>(digits);
}

std::string after_symbol(const Position& position, const std::string& comment) {
  std::string tail = course_speed_extension(position.course, position.speed) +
                     altitude_extension(position.altitude);
  if (!comment.empty()) tail += " " + comment;
  return tail;
}

std::string _build_raw_packet(const std::string& callsign, const Position& position,
                              const std::string& symbol_table, const std::string& symbol,
                              const std::string& comment, int ambiguity) {
  return callsign +
         ">APRS,TCPIP*:" + format_aprs_position(position, symbol_table, symbol, ambiguity) +
         after_symbol(position, comment);
}

std::string comment_setting(const Config& config) {
  const Json* comment = config.find(keys::comment);
  return truth_value(comment) ? text_form(comment) : std::string();
}

std::string build_report(const Config& config, const Position& position) {
  std::string symbol_table = text_setting(config, keys::symbol_table);
  std::string symbol = text_setting(config, keys::symbol);
  const std::string callsign_text = text_form(require_setting(config, keys::callsign));
  const std::string comment_text = comment_setting(config);

  // Checked in a dry run too, so that the preview fails where the upload would.
  refuse_split_lines(config, !after_symbol(position, "").empty());

  std::string packet = _build_raw_packet(callsign_text, position, symbol_table, symbol,
                                         comment_text, ambiguity_setting(config));
  debug_print(config, message(Msg::packet_built, {{"packet", packet}}));
  return packet;
}

void send_aprs_packet(const Config& config, const PositionSource& coords_source) {
  Logger log = create_logger(config);
  const std::string packet = build_report(config, coords_source());
  if (truth_setting(config, keys::upload_to_aprs_is)) {
    const ConfirmMode confirm = confirm_mode(config);
    if (confirm == ConfirmMode::kOff) {
      _send_via_aprsis(config, packet);
      return;
    }
    // The receive-only session is there before the report goes out, so that it
    // hears the server pass it on.
    DeliveryCheck check(config, steady_seconds, system_jitter());
    check.tend();
    const double went_out = _send_via_aprsis(config, packet);
    check.sent(packet, went_out);
    wait_for_confirmation(check);
    if (confirm == ConfirmMode::kRequired && !check.last_confirmed())
      throw Error(check.last_told());
    return;
  }
  log(message(Msg::dry_run, {{"packet", packet}}));
  print_line(packet);
  if (status_wanted())
    tell_watchers("", message(Msg::status_printed, {{"time", utc_hours_minutes()}}));
}

double _send_via_aprsis(const Config& config, std::string packet) {
  Logger log = create_logger(config);
  const std::string server = text_setting(config, keys::server);
  const int64_t port = integer_setting(config, keys::tcp_port);
  const std::string callsign = text_setting(config, keys::callsign);
  const std::string login = login_line(config);
  const RetryRule rule = read_retry_rule(config);

  double went_out = 0;
  run_with_retries<Error>(rule, log, Msg::upload_failed, [&](int64_t attempt) {
    debug_print(config, message(Msg::connecting, {{"server", server},
                                                  {"port", std::to_string(port)},
                                                  {"attempt", std::to_string(attempt)}}));
    std::unique_ptr<Connection> connection =
        open_connection(server, port, kConnectTimeoutSeconds);
    // The login line goes out before we read anything: servers greet first,
    // but waiting for the greeting gains nothing. A one-shot report reads
    // one buffer of the answer, as it always has (its [DEBUG] lines show
    // exactly that); the sessions read on until "# logresp" (log_in()).
    connection->send_all(login);
    connection->set_timeout(kExchangeTimeout);

    // Whatever the first read brings (greeting, login answer, nothing) is
    // only shown, except an unverified login, which would make every packet
    // vanish silently.
    std::string reply;
    try {
      reply = decode_utf8_lossy(connection->receive(kReadBytes));
      if (!reply.empty())
        debug_print(config, message(Msg::server_greeting, {{"reply", strip_white_space(reply)}}));
    } catch (const Error&) {
      debug_print(config, message(Msg::no_login_answer));
    }
    refuse_unverified(reply, callsign);

    pause(0.2);
    packet = terminate_line(packet);
    connection->send_all(packet);
    went_out = steady_seconds();

    reply.clear();
    try {
      reply = decode_utf8_lossy(connection->receive(kReadBytes));
      if (!reply.empty())
        debug_print(config, message(Msg::server_answer, {{"reply", strip_white_space(reply)}}));
    } catch (const Error&) {
      // The server owes us no answer to a packet; silence is normal.
    }
    refuse_unverified(reply, callsign);

    tell_uploaded(config, server, port, strip_white_space(packet));
    connection->close();
  });
  return went_out;
}

}  // namespace stellmark

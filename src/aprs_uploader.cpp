#include "aprs_uploader.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "aprs_is.h"
#include "connection.h"
#include "delivery_confirmation.h"
#include "error.h"
#include "messages.h"
#include "platform/deadline.h"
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

// The position field and what comes between the symbol code and the
// comment.
struct Written {
  std::string field, figures;
  bool dao = false;  // the figures end with a DAO extension
};

Written written(const Position& position, const std::string& symbol_table,
                const std::string& symbol, const PacketForm& form) {
  const std::string course_speed =
      course_speed_extension(position.course, position.speed, position.course_unknown);
  // PHG takes the place course/speed would have.
  const std::string phg = form.phg && course_speed.empty() ? phg_extension(*form.phg) : "";
  if (form.compressed) {
    const CompressedField compressed = compressed_position(position, symbol_table, symbol);
    return {compressed.field, phg + compressed.altitude_in_comment};
  }
  std::string field, dao;
  if (form.dao) {
    const PreciseFields precise = precise_fields(position, symbol_table, symbol);
    field = precise.field;
    dao = precise.dao;
    // Decoders add the DAO digits with the sign of the field's own value:
    // on the south or west side of 00.00 minutes that is none, and the
    // point would land north or east. There the field goes alone.
    // (The field is "!", the latitude, the table, the longitude, the symbol.)
    if (field.compare(1, 8, "0000.00S") == 0 || field.compare(10, 9, "00000.00W") == 0) {
      field = format_aprs_position(position, symbol_table, symbol, form.ambiguity);
      dao.clear();
    }
  } else {
    field = format_aprs_position(position, symbol_table, symbol, form.ambiguity);
  }
  return {field, course_speed + phg + altitude_extension(position.altitude) + dao, !dao.empty()};
}

std::string packet_line(const std::string& callsign, const Written& parts,
                        const std::string& comment) {
  std::string tail = parts.figures + (comment.empty() ? "" : " " + comment);
  // Dire Wolf reads what follows the symbol code for extensions only when it
  // is 7 characters or more: a DAO extension on its own is padded to that
  // (decoders trim the spaces).
  if (parts.dao && tail.size() < 7) tail.append(7 - tail.size(), ' ');
  return callsign + ">APRS,TCPIP*:" + parts.field + tail;
}

}  // namespace

std::string _build_raw_packet(const std::string& callsign, const Position& position,
                              const std::string& symbol_table, const std::string& symbol,
                              const std::string& comment, const PacketForm& form) {
  return packet_line(callsign, written(position, symbol_table, symbol, form), comment);
}

std::string _build_raw_packet(const std::string& callsign, const Position& position,
                              const std::string& symbol_table, const std::string& symbol,
                              const std::string& comment, int ambiguity) {
  PacketForm form;
  form.ambiguity = ambiguity;
  return _build_raw_packet(callsign, position, symbol_table, symbol, comment, form);
}

PacketForm packet_form(const Settings& settings) {
  PacketForm form;
  form.ambiguity = *settings.position_ambiguity;
  form.compressed = *settings.position_format;
  form.dao = !form.compressed && *settings.position_dao;
  if (std::optional<Msg> conflict = form_conflict(form.ambiguity, form.compressed, form.dao))
    throw Error(message(*conflict));
  // Dire Wolf reads no PHG after a compressed position: it is sent only
  // after an uncompressed one (and read, mistakes and all, either way).
  if (reaches(settings, keys::phg.step())) {
    std::optional<Phg> phg = *settings.phg;
    if (!form.compressed) form.phg = phg;
  }
  return form;
}

std::optional<Msg> form_conflict(int ambiguity, bool compressed, bool dao) {
  if (ambiguity > 0 && compressed) return Msg::kAmbiguityWithCompressed;
  if (ambiguity > 0 && dao) return Msg::kAmbiguityWithDao;
  return std::nullopt;
}

bool figures_may_follow_symbol(const Settings& settings) {
  if (uses_gpsd(settings)) return true;
  try {
    const PacketForm form = packet_form(settings);
    return form.compressed || form.dao || form.phg;
  } catch (const Error&) {
    return false;
  }
}

std::string status_packet(const std::string& callsign, const std::string& text) {
  return callsign + ">APRS,TCPIP*:>" + text;
}

StatusReports::StatusReports(const Settings& settings) {
  if (!settings.status->empty()) line_ = status_packet(*settings.callsign, *settings.status);
}

std::string StatusReports::due(double now) const {
  if (line_.empty() || (last_ && now - *last_ < kStatusSeconds)) return "";
  return line_;
}

namespace {

// Whether anything comes between the symbol code and the comment.
bool figures_follow_symbol(const Written& parts, const PacketForm& form) {
  return !parts.figures.empty() || form.compressed;
}

}  // namespace

std::vector<LineBreakProblem> report_line_problems(const Settings& settings,
                                                   const Position& position) {
  const PacketForm form = packet_form(settings);
  const Written parts = written(position, *settings.symbol_table, *settings.symbol, form);
  return line_break_problems(settings, figures_follow_symbol(parts, form));
}

std::string report_line(const Settings& settings, const Position& position) {
  const std::string& symbol_table = *settings.symbol_table;
  const std::string& symbol = *settings.symbol;
  const std::string& callsign_text = *settings.callsign;
  const std::string& comment_text = *settings.comment;
  const PacketForm form = packet_form(settings);

  const Written parts = written(position, symbol_table, symbol, form);

  // Checked in a dry run too, so that the preview fails where the upload would.
  refuse_split_lines(settings, figures_follow_symbol(parts, form));

  return packet_line(callsign_text, parts, comment_text);
}

std::string build_report(const Settings& settings, const Position& position) {
  std::string packet = report_line(settings, position);
  debug_print(settings, Msg::kPacketBuilt, {{"packet", packet}});
  return packet;
}

void send_aprs_packet(const Settings& settings, const PositionSource& coords_source,
                      StatusReports& status) {
  Logger log = create_logger(settings);
  const std::string packet = build_report(settings, coords_source());
  // The clock is read for a status report only: a run without one reads no
  // clock at all, and the first read costs page faults at start-up.
  const double now = status.wanted() ? steady_seconds() : 0;
  const std::string status_line = status.due(now);
  if (*settings.upload_to_aprs_is) {
    const ConfirmMode confirm = confirm_mode(settings);
    if (confirm == ConfirmMode::kOff) {
      _send_via_aprsis(settings, packet, status_line);
      if (!status_line.empty()) status.sent(now);
      return;
    }
    // The receive-only session is there before the report goes out, so that it
    // hears the server pass it on.
    DeliveryConfirmation confirmation(settings, steady_seconds, system_jitter());
    confirmation.tend();
    const double went_out = _send_via_aprsis(settings, packet, status_line);
    if (!status_line.empty()) status.sent(now);
    confirmation.sent(packet, went_out);
    wait_for_confirmation(confirmation);
    if (confirm == ConfirmMode::kRequired && !confirmation.last_confirmed())
      throw Error(confirmation.last_told());
    return;
  }
  log(Msg::kDryRun, {{"packet", packet}});
  print_line(packet);
  if (!status_line.empty()) {
    log(Msg::kDryRun, {{"packet", status_line}});
    print_line(status_line);
    status.sent(now);
  }
  if (service_status_wanted())
    tell_watchers("", message(Msg::kServiceStatusPrinted, {{"time", utc_hours_minutes()}}));
}

double _send_via_aprsis(const Settings& settings, std::string packet,
                        const std::string& status_line) {
  Logger log = create_logger(settings);
  const std::string server = *settings.server;
  const int64_t port = *settings.tcp_port;
  const std::string callsign = *settings.callsign;
  const std::string login = login_line(settings);
  const bool tls = over_tls(settings);
  RetryRule rule = read_retry_rule(settings);
  rule.refusal_said_once = tls;
  const bool by_certificate = logs_in_by_certificate(settings);

  double went_out = 0;
  run_with_retries<Error>(rule, log, Msg::kUploadFailed, [&](int64_t attempt) {
    debug_print(
        settings, Msg::kConnecting,
        {{"server", server}, {"port", std::to_string(port)}, {"attempt", std::to_string(attempt)}});
    std::unique_ptr<Connection> connection = open_aprs_is(settings);
    std::string reply;
    if (tls) {
      // Over TLS the login answer is waited for, as the sessions do: a
      // server that takes certificates refuses one only after the login.
      reply = log_in(*connection, login, steady_seconds);
      connection->set_timeout(kLoginAnswerSeconds);
    } else {
      // The login line goes out before we read anything: servers greet
      // first, but waiting for the greeting gains nothing. A one-shot report
      // reads one buffer of the answer, as it always has (its [DEBUG] lines
      // show exactly that); the sessions read on until "# logresp".
      connection->send_all(login);
      // The server's time to answer, for the login and, after it, the
      // packet (it owes no answer to a packet, but an unverified login may
      // be told late).
      connection->set_timeout(kLoginAnswerSeconds);

      // Whatever the first read brings (greeting, login answer, nothing) is
      // only shown, except an unverified login, which would make every
      // packet vanish silently.
      bool closed = false;
      try {
        const std::string bytes = connection->receive(kOneShotReadBytes);
        closed = bytes.empty();
        reply = decode_utf8_lossy(bytes);
      } catch (const TimedOut&) {
        debug_print(settings, Msg::kNoLoginAnswer);
      }
      // A server that hangs up (or resets the connection) at the login takes no packet: a TLS port
      // does, reading our plain login as a broken handshake.
      if (closed)
        throw Error(message(Msg::kClosedAtLogin,
                            {{"server", server}, {"port", std::to_string(port)}}));
    }
    if (!reply.empty())
      debug_print(settings, Msg::kServerGreeting, {{"reply", strip_white_space(reply)}});
    if (by_certificate)
      refuse_certificate_login(reply, callsign);
    else
      refuse_unverified(reply, callsign);

    pause(0.2);
    packet = terminate_line(packet);
    connection->send_all(packet);
    went_out = steady_seconds();
    const std::string sent_at = time_of_day();

    reply.clear();
    try {
      reply = decode_utf8_lossy(connection->receive(kOneShotReadBytes));
      if (!reply.empty())
        debug_print(settings, Msg::kServerAnswer, {{"reply", strip_white_space(reply)}});
    } catch (const Error&) {
      // The server owes us no answer to a packet; silence is normal.
    } catch (const Interrupted&) {
      // The packet is out: it is logged as sent whatever comes after.
      tell_uploaded(settings, server, port, strip_white_space(packet), sent_at);
      throw;
    }
    refuse_unverified(reply, callsign);

    tell_uploaded(settings, server, port, strip_white_space(packet), sent_at);
    if (!status_line.empty()) {
      const std::string line = terminate_line(status_line);
      connection->send_all(line);
      tell_uploaded(settings, server, port, strip_white_space(line));
    }
    connection->close();
  });
  return went_out;
}

}  // namespace stellmark

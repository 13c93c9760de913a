#include "support/fake_nominatim.h"

#include <map>

namespace stellmark::support {

namespace {

std::string percent_decode(const std::string& text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      decoded += text[i] == '+' ? ' ' : text[i];
    }
  }
  return decoded;
}

std::map<std::string, std::string> query_parameters(const std::string& query) {
  std::map<std::string, std::string> parameters;
  size_t at = 0;
  while (at <= query.size()) {
    size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    std::string pair = query.substr(at, end - at);
    size_t equals = pair.find('=');
    if (equals != std::string::npos)
      parameters[pair.substr(0, equals)] = percent_decode(pair.substr(equals + 1));
    at = end + 1;
  }
  return parameters;
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

}  // namespace

HttpReply nominatim_match(const std::string& lat, const std::string& lon) {
  HttpReply reply;
  reply.body =
      "[{\"place_id\":123456,\"licence\":\"Data © OpenStreetMap contributors\","
      "\"lat\":\"" +
      lat + "\",\"lon\":\"" + lon +
      "\","
      "\"display_name\":\"人民广场, 黄浦区, 上海市, 中国\",\"boundingbox\":"
      "[\"31.22\",\"31.24\",\"121.46\",\"121.48\"]}]";
  return reply;
}

FakeNominatim::FakeNominatim(Responder respond)
    : respond_(std::move(respond)),
      start_(std::chrono::steady_clock::now()),
      server_([this](Connection& peer) { serve(peer); }) {}

std::string FakeNominatim::search_url() const {
  return "http://127.0.0.1:" + std::to_string(server_.port()) + "/search";
}

std::vector<HttpRequest> FakeNominatim::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void FakeNominatim::serve(Connection& peer) {
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos) {
    std::string more = peer.receive(15);
    if (more.empty()) return;
    head += more;
  }
  HttpRequest request;
  request.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  size_t target_begin = head.find(' ') + 1;
  std::string target = head.substr(target_begin, head.find(' ', target_begin) - target_begin);
  size_t question = target.find('?');
  request.path = target.substr(0, question);
  if (question != std::string::npos) {
    auto parameters = query_parameters(target.substr(question + 1));
    request.q = parameters["q"];
    request.format = parameters["format"];
    request.limit = parameters["limit"];
  }
  size_t agent = head.find("\r\nUser-Agent: ");
  if (agent != std::string::npos) {
    size_t begin = agent + 14;
    request.user_agent = head.substr(begin, head.find("\r\n", begin) - begin);
  }
  int number;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    number = static_cast<int>(requests_.size());
  }
  HttpReply reply = respond_(request, number);
  if (reply.delay_seconds > 0 && !peer.sleep(reply.delay_seconds)) return;
  if (reply.hang_up) return;
  const std::string answer =
      "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
      "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
      std::to_string(reply.body.size()) + "\r\nConnection: close\r\n" + reply.extra_headers +
      "\r\n" + reply.body;
  if (!reply.trickle) {
    peer.send(answer);
    return;
  }
  for (char byte : answer) {
    peer.send(std::string(1, byte));
    if (!peer.sleep(1)) return;
  }
}

}  // namespace stellmark::support

#include "platform/https_get.h"

#include <cmath>
#include <memory>

#include <curl/curl.h>

namespace stellmark {

namespace {

struct Body {
  std::string text;
  size_t limit;
  bool too_long = false;
};

size_t on_data(char* data, size_t size, size_t count, void* user) {
  Body* body = static_cast<Body*>(user);
  size_t bytes = size * count;
  if (body->text.size() + bytes > body->limit) {
    body->too_long = true;
    return 0;  // makes libcurl stop with a write error
  }
  body->text.append(data, bytes);
  return bytes;
}

void init_curl_once() {
  static const CURLcode status = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (status != CURLE_OK)
    throw Error(std::string("libcurl 初始化失败：") + curl_easy_strerror(status));
}

}  // namespace

HttpResponse https_get(const std::string& url, const std::string& user_agent,
                       double timeout_seconds, size_t max_body_bytes) {
  init_curl_once();
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw Error("libcurl 初始化失败");

  Body body;
  body.limit = max_body_bytes;
  char error_text[CURL_ERROR_SIZE] = "";
  long timeout_ms = static_cast<long>(std::ceil(timeout_seconds * 1000));
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent.c_str());
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);

  CURLcode status = curl_easy_perform(handle);
  if (status != CURLE_OK) {
    std::string message = error_text[0] ? error_text : curl_easy_strerror(status);
    switch (status) {
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
      case CURLE_COULDNT_CONNECT:
      case CURLE_SEND_ERROR:
      case CURLE_RECV_ERROR:
      case CURLE_GOT_NOTHING:
        throw HttpUnreachable(message);
      case CURLE_OPERATION_TIMEDOUT:
        throw HttpTimedOut(message);
      default:
        if (body.too_long) throw Error("响应超过 " + std::to_string(max_body_bytes) + " 字节");
        throw Error(message);
    }
  }
  HttpResponse response{0, std::move(body.text)};
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

}  // namespace stellmark

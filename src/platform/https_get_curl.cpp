#include "platform/https_get.h"

#include <dlfcn.h>

#include <cmath>
#include <memory>

#include <curl/curl.h>

#include "messages.h"

// The test build of a missing library names one that does not exist.
#ifndef STELLMARK_LIBCURL_SONAME
#define STELLMARK_LIBCURL_SONAME "libcurl.so.4"
#endif

namespace stellmark {

namespace {

// libcurl is loaded the first time an address is looked up, and only then:
// the dry runs, the override coordinates and every upload never need it, and
// linking it would load some thirty shared objects into every run. The
// types and constants still come from libcurl's own header.
struct Libcurl {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_strerror) easy_strerror;
};

[[noreturn]] void fail_to_load(const char* why) {
  throw LibraryUnavailable(
      message(Msg::kLibcurlLoadFailed, {{"library", STELLMARK_LIBCURL_SONAME}, {"error", why}}));
}

template <class Function>
void resolve(void* library, const char* name, Function* function) {
  void* symbol = dlsym(library, name);
  if (!symbol) {
    const char* why = dlerror();
    fail_to_load(why ? why : name);
  }
  *function = reinterpret_cast<Function>(symbol);
}

Libcurl load_libcurl() {
  // Never unloaded: the handle lives as long as the process.
  void* library = dlopen(STELLMARK_LIBCURL_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    fail_to_load(why ? why : message(Msg::kLibraryNotOpened).c_str());
  }
  Libcurl curl;
  resolve(library, "curl_global_init", &curl.global_init);
  resolve(library, "curl_easy_init", &curl.easy_init);
  resolve(library, "curl_easy_setopt", &curl.easy_setopt);
  resolve(library, "curl_easy_perform", &curl.easy_perform);
  resolve(library, "curl_easy_getinfo", &curl.easy_getinfo);
  resolve(library, "curl_easy_cleanup", &curl.easy_cleanup);
  resolve(library, "curl_easy_strerror", &curl.easy_strerror);
  CURLcode status = curl.global_init(CURL_GLOBAL_DEFAULT);
  if (status != CURLE_OK)
    throw Error(message(Msg::kLibcurlStartFailed, {{"error", curl.easy_strerror(status)}}));
  return curl;
}

// Loaded once, on first use. A load that failed is tried again by the next
// lookup: nothing is kept that could hide a library installed meanwhile.
const Libcurl& libcurl() {
  static const Libcurl curl = load_libcurl();
  return curl;
}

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

}  // namespace

HttpResponse https_get(const std::string& url, const std::string& user_agent,
                       double timeout_seconds, size_t max_body_bytes) {
  const Libcurl& lib = libcurl();
  std::unique_ptr<CURL, void (*)(CURL*)> curl(lib.easy_init(), lib.easy_cleanup);
  if (!curl) throw Error(message(Msg::kLibcurlStartFailedPlain));

  Body body;
  body.limit = max_body_bytes;
  char error_text[CURL_ERROR_SIZE] = "";
  const long timeout_ms = static_cast<long>(std::ceil(timeout_seconds * 1000));
  CURL* handle = curl.get();
  lib.easy_setopt(handle, CURLOPT_URL, url.c_str());
  lib.easy_setopt(handle, CURLOPT_USERAGENT, user_agent.c_str());
  lib.easy_setopt(handle, CURLOPT_TIMEOUT_MS, timeout_ms);
  lib.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  lib.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  lib.easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  lib.easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  lib.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https,http");
  lib.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  lib.easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
  lib.easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_data);
  lib.easy_setopt(handle, CURLOPT_WRITEDATA, &body);

  CURLcode status = lib.easy_perform(handle);
  if (status != CURLE_OK) {
    std::string failure = error_text[0] ? error_text : lib.easy_strerror(status);
    switch (status) {
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
      case CURLE_COULDNT_CONNECT:
      case CURLE_SEND_ERROR:
      case CURLE_RECV_ERROR:
      case CURLE_GOT_NOTHING:
        throw HttpUnreachable(failure);
      case CURLE_OPERATION_TIMEDOUT:
        throw HttpTimedOut(failure);
      default:
        if (body.too_long)
          throw Error(message(Msg::kAnswerTooLarge, {{"bytes", std::to_string(max_body_bytes)}}));
        throw Error(failure);
    }
  }
  HttpResponse response{0, std::move(body.text)};
  lib.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

}  // namespace stellmark

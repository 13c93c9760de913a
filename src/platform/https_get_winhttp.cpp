#include "platform/https_get.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cmath>

#include "platform/deadline.h"
#include "platform/windows_text.h"
#include "messages.h"

namespace stellmark {

namespace {

struct Handle {
  HINTERNET handle;
  explicit Handle(HINTERNET h) : handle(h) {}
  ~Handle() {
    if (handle) WinHttpCloseHandle(handle);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

[[noreturn]] void fail(DWORD code) {
  std::string text = system_error_text(code, L"winhttp.dll");
  switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_CONNECTION_ERROR:
      throw HttpUnreachable(text);
    case ERROR_WINHTTP_TIMEOUT:
      throw HttpTimedOut(text);
    default:
      throw Error(text);
  }
}

// WinHTTP's time-outs bound each step; the whole request gets what is left
// of one overall bound, so an answer that trickles in still times out.
void limit_to(HINTERNET request, Deadline deadline) {
  long long left = milliseconds_left(deadline);
  if (left <= 0) throw HttpTimedOut(message(Msg::kHttpTimedOutPlain));
  int ms = static_cast<int>(std::min<long long>(left, 0x7fffffff));
  WinHttpSetTimeouts(request, ms, ms, ms, ms);
}

}  // namespace

HttpResponse https_get(const std::string& url, const std::string& user_agent,
                       double timeout_seconds, size_t max_body_bytes) {
  const Deadline deadline = deadline_after(timeout_seconds);
  std::wstring wide_url = to_wide(url);
  URL_COMPONENTS parts = {};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts)) fail(GetLastError());
  std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring target = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                        std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

  // The system's proxy settings (automatic where Windows offers it, 8.1 and
  // later) and certificate store; certificate checks stay on.
  const std::wstring agent = to_wide(user_agent);
  Handle session(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                             WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session.handle)
    session.handle = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                 WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session.handle) fail(GetLastError());
  Handle connection(WinHttpConnect(session.handle, host.c_str(), parts.nPort, 0));
  if (!connection.handle) fail(GetLastError());
  Handle request(WinHttpOpenRequest(connection.handle, L"GET", target.c_str(), nullptr,
                                    WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                    secure ? WINHTTP_FLAG_SECURE : 0));
  if (!request.handle) fail(GetLastError());
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(request.handle, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);

  limit_to(request.handle, deadline);
  if (!WinHttpSendRequest(request.handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA,
                          0, 0, 0))
    fail(GetLastError());
  limit_to(request.handle, deadline);
  if (!WinHttpReceiveResponse(request.handle, nullptr)) fail(GetLastError());

  HttpResponse response{0, std::string()};
  DWORD status = 0, size = sizeof status;
  if (!WinHttpQueryHeaders(request.handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    fail(GetLastError());
  response.status = static_cast<long>(status);

  char buffer[16384];
  for (;;) {
    limit_to(request.handle, deadline);
    DWORD count = 0;
    if (!WinHttpReadData(request.handle, buffer, sizeof buffer, &count)) fail(GetLastError());
    if (count == 0) break;
    if (response.body.size() + count > max_body_bytes)
      throw Error(message(Msg::kAnswerTooLarge, {{"bytes", std::to_string(max_body_bytes)}}));
    response.body.append(buffer, count);
  }
  return response;
}

}  // namespace stellmark

#include "platform/file_open.h"

#include <windows.h>
#include <aclapi.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "error.h"
#include "messages.h"
#include "platform/files.h"
#include "platform/windows_text.h"

namespace stellmark {

const char kLineEnd[] = "\r\n";
const char kPathSeparator = '\\';

// The wide-character call, so any path works whatever the code page.
std::FILE* open_file(const std::string& path, const char* mode) {
  return _wfopen(to_wide(path).c_str(), to_wide(mode).c_str());
}

bool replace_path(const std::string& from, const std::string& to) {
  if (MoveFileExW(to_wide(from).c_str(), to_wide(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  errno = EACCES;
  return false;
}

std::string read_file(const std::string& path) {
  std::FILE* file = open_file(path, "rb");
  if (!file)
    throw Error(
        message(Msg::kSettingsOpenFailed, {{"path", path}, {"error", std::strerror(errno)}}));
  std::string bytes;
  char buffer[4096];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, count);
  int read_errno = std::ferror(file) ? errno : 0;
  std::fclose(file);
  if (read_errno != 0)
    throw Error(
        message(Msg::kSettingsReadFailed, {{"path", path}, {"error", std::strerror(read_errno)}}));
  return bytes;
}

std::string resolved_path(const std::string& path) {
  HANDLE file = CreateFileW(to_wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return path;
  wchar_t buffer[MAX_PATH * 4];
  DWORD length = GetFinalPathNameByHandleW(file, buffer, sizeof buffer / sizeof buffer[0],
                                           FILE_NAME_NORMALIZED);
  CloseHandle(file);
  if (length == 0 || length >= sizeof buffer / sizeof buffer[0]) return path;
  std::wstring resolved(buffer, length);
  // The call answers in the \\?\ form; operators know the plain one.
  if (resolved.compare(0, 4, L"\\\\?\\") == 0) resolved.erase(0, 4);
  return to_utf8(resolved);
}

std::string working_directory() {
  wchar_t buffer[MAX_PATH * 4];
  DWORD length = GetCurrentDirectoryW(sizeof buffer / sizeof buffer[0], buffer);
  if (length == 0 || length >= sizeof buffer / sizeof buffer[0]) return std::string();
  return to_utf8(std::wstring(buffer, length));
}

bool is_folder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

const Msg kReadableByEveryoneAdvice = Msg::kCheckKeyReadableByAllWindows;

// Whether the file's access list lets Everyone, Users or Authenticated
// Users read it (a deny entry is not weighed: at worst a warning too many).
bool readable_by_everyone(const std::string& path) {
  PACL access = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(to_wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, &access, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  bool readable = access == nullptr;  // no list at all: everyone may do anything
  const WELL_KNOWN_SID_TYPE everyone[] = {WinWorldSid, WinBuiltinUsersSid, WinAuthenticatedUserSid};
  const DWORD reads = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;
  for (DWORD i = 0; access && !readable && i < access->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(access, i, &entry)) break;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE || !(allowed->Mask & reads) ||
        (allowed->Header.AceFlags & INHERIT_ONLY_ACE))
      continue;
    PSID who = const_cast<DWORD*>(&allowed->SidStart);
    for (WELL_KNOWN_SID_TYPE kind : everyone)
      if (IsWellKnownSid(who, kind)) readable = true;
  }
  LocalFree(descriptor);
  return readable;
}

bool folder_writable(const std::string& folder) {
  return _waccess(to_wide(folder).c_str(), 2) == 0;
}

}  // namespace stellmark

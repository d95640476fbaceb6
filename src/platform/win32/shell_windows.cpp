// The real Windows side of the facade's own helpers: system error texts and the
// shell restart. (The window-manager calls are user32's own, see win32.h.)
#ifdef _WIN32

#include <cstdio>
#include <string>

#include "platform/win32/win32.h"

namespace velmora::win32 {
namespace {

std::wstring windows_folder() {
  wchar_t buffer[MAX_PATH];
  UINT n = GetSystemWindowsDirectoryW(buffer, MAX_PATH);
  // The call gives 0 on failure and the needed size when the buffer is too small, so both cases
  // take the usual folder.
  if (n == 0 || n >= MAX_PATH) return L"C:\\Windows";
  return std::wstring(buffer, n);
}

std::string utf8(const std::wstring& text) { return utf8_from_wide(text.data(), text.size()); }

std::string message_of(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores its own buffer's address through the cast pointer, and
  // LocalFree must release it. IGNORE_INSERTS leaves placeholders such as %1 in the text, as there
  // are no arguments to fill them.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
  if (buffer) LocalFree(buffer);
  // System messages end in a line break, which would split the text from the code that
  // last_error_text appends.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.pop_back();
  return utf8(text);
}

}  // namespace

std::string last_error_text() {
  // Read before anything else, since later system calls may overwrite the thread's error.
  DWORD code = ::GetLastError();
  // Puts a Win32 code into HRESULT form: 5 (access denied) becomes 0x80070005, while 0 stays 0.
  unsigned hresult = code == 0 ? 0u : (0x80070000u | (code & 0xFFFFu));
  char tail[24];
  std::snprintf(tail, sizeof tail, " (0x%08X)", hresult);
  return message_of(code) + tail;
}

// Only the shell of this session is ended, and taskkill is the system's own; its
// output goes nowhere and its outcome is the caller's to ignore.
void end_session_shell() {
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  std::wstring taskkill = windows_folder() + L"\\System32\\taskkill.exe";
  // CreateProcessW may write into its command line, so this has to be a modifiable string, not a
  // literal.
  std::wstring command_line = L"\"" + taskkill + L"\" /F /FI \"SESSION eq " +
                              std::to_wstring(session) + L"\" /IM explorer.exe";
  // The TRUE makes the NUL handle inheritable; without it taskkill could not use it for its
  // standard streams.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
  PROCESS_INFORMATION info{};
  if (CreateProcessW(taskkill.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                     nullptr, &startup, &info)) {
    // Waits for taskkill to finish, so a following start_shell does not overlap with it.
    WaitForSingleObject(info.hProcess, INFINITE);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
}

// Returns once the process is created; the shell's windows may appear only later.
Status start_shell() {
  std::wstring explorer = windows_folder() + L"\\explorer.exe";
  std::wstring command_line = L"\"" + explorer + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(explorer.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &info)) {
    return err(message_of(::GetLastError()));
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return {};
}

}  // namespace velmora::win32

#endif

#ifndef _WIN32

#include <cstdio>

#include "platform/win32/win32.h"

namespace velmora::win32 {

// The system messages of the few errors the simulated desktop reports, as a
// Chinese Windows words them.
std::string last_error_text() {
  DWORD code = GetLastError();
  const char* message = "未知错误。";
  switch (code) {
    case 0: message = "操作成功完成。"; break;
    case ERROR_ACCESS_DENIED: message = "拒绝访问。"; break;
    case ERROR_INVALID_PARAMETER: message = "参数错误。"; break;
    case ERROR_INVALID_WINDOW_HANDLE: message = "无效的窗口句柄。"; break;
    case ERROR_TIMEOUT: message = "这个操作返回是因为超时期限已过。"; break;
  }
  unsigned hresult = code == 0 ? 0u : (0x80070000u | (code & 0xFFFFu));
  char tail[24];
  std::snprintf(tail, sizeof tail, " (0x%08X)", hresult);
  return std::string(message) + tail;
}

}  // namespace velmora::win32

#endif

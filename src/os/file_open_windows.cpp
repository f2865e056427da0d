#include <windows.h>

#include "file_open.h"
#include "windows_text.h"

namespace os {

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return _wfopen(Widen(path).c_str(), Widen(mode).c_str());
}

std::string CRuntimePath(const std::string& path) {
  const std::wstring wide = Widen(path);
  if (wide.empty()) {
    return std::string();
  }
  const int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &narrow[0], size,
                      nullptr, nullptr);
  return narrow;
}

}  // namespace os

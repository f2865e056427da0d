#include <windows.h>
#include <shlobj.h>

#include "local_app_data.h"
#include "windows_text.h"

namespace os {

std::string LocalAppDataFolder() {
  wchar_t folder[MAX_PATH] = {0};
  // CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE: the shell creates it if missing.
  const HRESULT result = SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                                          SHGFP_TYPE_CURRENT, folder);
  if (FAILED(result)) {
    return std::string();
  }
  return Narrow(folder);
}

}  // namespace os

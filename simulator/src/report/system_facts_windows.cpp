/*
 * Answers the report's system questions on Windows: a file's fixed version resource, the system
 * version from ntdll's RtlGetVersion, the installer's DisplayVersion under the current user's
 * Uninstall key, and the user's name and profile folder from the environment. Each lookup that
 * fails gives an empty string, or for the system version a fixed unknown text, so a report can
 * still be built.
 */
#include "report/system_facts.h"

#include <windows.h>

#include <vector>

#include "format.h"
#include "windows_text.h"

namespace sim {
namespace {

std::string Environment(const wchar_t* name) {
  wchar_t buffer[32768];
  const DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
  // GetEnvironmentVariableW answers 0 for a variable that is missing or empty, and a length at or
  // above the buffer's when the value did not fit; both cases give an empty string.
  if (length == 0 || length >= 32768) {
    return std::string();
  }
  return os::Narrow(std::wstring(buffer, length));
}

}  // namespace

std::string FileVersionText(const std::string& path) {
  const std::wstring wide = os::Widen(path);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
  if (size == 0) {
    return std::string();
  }
  std::vector<unsigned char> data(size);
  if (!GetFileVersionInfoW(wide.c_str(), 0, size, data.data())) {
    return std::string();
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root path asks for the fixed file info; a block shorter than the struct is refused before
  // any field is read.
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
      fixed == nullptr || length < sizeof(VS_FIXEDFILEINFO)) {
    return std::string();
  }
  return os::Format("%u.%u.%u.%u", static_cast<unsigned>(HIWORD(fixed->dwFileVersionMS)),
                    static_cast<unsigned>(LOWORD(fixed->dwFileVersionMS)),
                    static_cast<unsigned>(HIWORD(fixed->dwFileVersionLS)),
                    static_cast<unsigned>(LOWORD(fixed->dwFileVersionLS)));
}

std::string SystemVersionText() {
  // RtlGetVersion tells the truth; GetVersionEx answers what the program's
  // manifest claims to know.
  struct VersionInfo {
    ULONG size;
    ULONG major;
    ULONG minor;
    ULONG build;
    ULONG platform;
    WCHAR servicePack[128];
  };
  using RtlGetVersionFunction = LONG(WINAPI*)(VersionInfo*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) {
    return "Windows (version unknown)";
  }
  const auto getVersion = reinterpret_cast<RtlGetVersionFunction>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  VersionInfo info{};
  // The size field is set to the struct's own size before the call, because the function reads it
  // to learn how much it may fill.
  info.size = sizeof info;
  // A missing export, or any answer other than 0, gives the unknown text rather than a half-filled
  // version.
  if (getVersion == nullptr || getVersion(&info) != 0) {
    return "Windows (version unknown)";
  }
  std::string text = os::Format("Windows %lu.%lu (build %lu)", info.major, info.minor, info.build);
  const std::string pack = os::Narrow(info.servicePack);
  if (!pack.empty()) {
    text += " " + pack;
  }
  // Wine says so, which explains a test machine's report.
  if (GetProcAddress(ntdll, "wine_get_version") != nullptr) {
    text += ", under wine";
  }
  return text;
}

std::string InstalledPackageVersion() {
  wchar_t buffer[256];
  // RegGetValueW takes the size in bytes, not characters, and RRF_RT_REG_SZ makes it accept only
  // string values. A missing key, a value of another type, or one too long for the buffer gives an
  // empty string.
  DWORD size = sizeof buffer;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QIRO",
                   L"DisplayVersion", RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) {
    return std::string();
  }
  return os::Narrow(buffer);
}

Identity CurrentIdentity() {
  Identity identity;
  identity.name = Environment(L"USERNAME");
  identity.home = Environment(L"USERPROFILE");
  return identity;
}

}  // namespace sim

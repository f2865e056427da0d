// A test host built the way the VR runtime is: compiled in Microsoft's x64
// ABI (clang-cl) from the driver's own interface headers, without a C or C++
// library, linked with lld-link, run under wine. It loads the built driver
// folder and drives the driver through two lives: one through genuine
// virtual calls, one with every slot called through a register probe.
//
// Status: 0 every check passed; 1 a check failed; 2 a life could not go on
// (the driver could not be loaded, a provider or device was missing); 3 a record slot returned a
// wrong record or wrote beside it (the run stops there, since the driver's objects may be damaged);
// 4 a pure virtual host slot was called.
#include "by_value.h"
#include "freestanding.h"
#include "host_objects.h"
#include "report.h"
#include "session.h"
#include "win32.h"

namespace msabi {
namespace {

#if defined(MSABI_GNU_CONTROL)
constexpr const char* kProgram = "msabi_host (GNU convention control)";
#else
constexpr const char* kProgram = "msabi_host";
#endif

constexpr int kPathCapacity = 1024;
wchar_t g_driverPath[kPathCapacity];
wchar_t g_runtimePath[kPathCapacity];
int64_t g_start = 0;

// Appends ASCII text to a wide path; false when it does not fit.
bool Append(wchar_t* path, const char* text) {
  int length = 0;
  while (path[length] != 0) {
    ++length;
  }
  for (; *text != '\0'; ++text) {
    if (length + 1 >= kPathCapacity) {
      return false;
    }
    path[length++] = static_cast<wchar_t>(*text);
  }
  path[length] = 0;
  return true;
}

// Cuts the last `count` components off a path.
bool DropComponents(wchar_t* path, int count) {
  int length = 0;
  while (path[length] != 0) {
    ++length;
  }
  for (; count > 0; --count) {
    while (length > 0 && path[length - 1] != L'\\' && path[length - 1] != L'/') {
      --length;
    }
    if (length == 0) {
      return false;
    }
    --length;  // the separator
  }
  path[length] = 0;
  return true;
}

bool BuildPaths() {
  const win32::Dword length = GetModuleFileNameW(nullptr, g_driverPath, kPathCapacity);
  if (length == 0 || length >= static_cast<win32::Dword>(kPathCapacity)) {
    return false;
  }
  // <build>\bin\msabi_host.exe -> <build>
  if (!DropComponents(g_driverPath, 2)) {
    return false;
  }
  if (!Append(g_driverPath, "\\driver\\qiro\\bin\\win64\\")) {
    return false;
  }
  for (int i = 0; i < kPathCapacity; ++i) {
    g_runtimePath[i] = g_driverPath[i];
    if (g_driverPath[i] == 0) {
      break;
    }
  }
  return Append(g_driverPath, "driver_qiro.dll") && Append(g_runtimePath, "qiroRuntime.dll");
}

wchar_t Lower(wchar_t c) {
  return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool SamePath(const wchar_t* a, const wchar_t* b) {
  for (; *a != 0 && *b != 0; ++a, ++b) {
    const wchar_t x = *a == L'/' ? L'\\' : Lower(*a);
    const wchar_t y = *b == L'/' ? L'\\' : Lower(*b);
    if (x != y) {
      return false;
    }
  }
  return *a == *b;
}

void AddWide(Text& text, const wchar_t* wide) {
  char narrow[2] = {0, 0};
  for (; *wide != 0; ++wide) {
    narrow[0] = *wide < 128 ? static_cast<char>(*wide) : '?';
    text.Add(narrow);
  }
}

double Seconds() {
  int64_t now = 0, frequency = 1;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now - g_start) / static_cast<double>(frequency);
}

template <typename Function>
Function Export(win32::Module module, const char* name) {
  return reinterpret_cast<Function>(GetProcAddress(module, name));
}

}  // namespace

bool LoadDriver(Driver& driver) {
  driver = Driver{};
  if (!Check(BuildPaths(), "the driver folder's path is built from the program's")) {
    return false;
  }
  driver.module = LoadLibraryExW(g_driverPath, nullptr, win32::kLoadWithAlteredSearchPath);
  Text detail;
  if (driver.module == nullptr) {
    detail.Add("LoadLibraryExW(");
    AddWide(detail, g_driverPath);
    detail.Add(") failed, error ").Add(static_cast<uint64_t>(GetLastError()));
  }
  if (!Check(driver.module != nullptr, "the driver library loads from the driver folder",
             detail.Get())) {
    return false;
  }
  driver.factory = Export<HmdDriverFactoryFunction>(driver.module, kHmdDriverFactoryName);
  if (!Check(driver.factory != nullptr, "the driver exports HmdDriverFactory")) {
    return false;
  }

  // The stand-in the driver bound to is the one beside it.
  win32::Module runtime = GetModuleHandleW(L"qiroRuntime.dll");
  static wchar_t loadedFrom[kPathCapacity];
  loadedFrom[0] = 0;
  if (runtime != nullptr) {
    GetModuleFileNameW(runtime, loadedFrom, kPathCapacity);
  }
  detail.Clear();
  detail.Add("loaded from ");
  AddWide(detail, loadedFrom);
  if (!Check(runtime != nullptr && SamePath(loadedFrom, g_runtimePath),
             "the stand-in qiroRuntime.dll beside the driver is bound", detail.Get())) {
    return false;
  }
  driver.configure = Export<int32_t (*)(const char*)>(runtime, "qiro_standin_configure");
  driver.pushFrame = Export<int32_t (*)(const TrackingFrame*)>(runtime, "qiro_standin_push_frame");
  driver.setObserver =
      Export<void (*)(QiroStandinObserver, void*)>(runtime, "qiro_standin_set_observer");
  if (!Check(driver.configure != nullptr && driver.pushFrame != nullptr &&
                 driver.setObserver != nullptr,
             "the stand-in's steering exports are found")) {
    return false;
  }
  if (!Check(driver.configure("push") == 0, "the stand-in takes pushed frames only")) {
    return false;
  }
  driver.setObserver(&ObserveRuntimeCall, nullptr);
  return true;
}

void UnloadDriver(Driver& driver) {
  const win32::Bool freed = FreeLibrary(driver.module);
  Check(freed != 0, "FreeLibrary unloads the driver");
  driver = Driver{};
  Check(GetModuleHandleW(L"driver_qiro.dll") == nullptr, "the driver library is gone after unload");
  Check(GetModuleHandleW(L"qiroRuntime.dll") == nullptr, "the stand-in runtime is gone with it");
  CheckHostAfter("unload");
}

bool CheckHostAfter(const char* what) {
  char damage[256];
  const bool ok = HostIntact(damage, sizeof damage);
  Text line;
  line.Add("host objects intact after ").Add(what);
  return Check(ok, line.Get(), damage);
}

void StopAfterBrokenRecord() {
  WriteLine("STOP  a record slot broke the host's convention; the driver's objects may be damaged");
  Finish(kProgram, Seconds());
  // No library unload: its destructors would run on damaged objects.
  TerminateProcess(GetCurrentProcess(), 3);
  for (;;) {
  }
}

}  // namespace msabi

// The entry point (lld-link /entry): no C runtime start-up runs before it.
extern "C" void msabi_main() {
  using namespace msabi;
  QueryPerformanceCounter(&g_start);
  CreateHost();
  int status = 1;
  if (!LifeThroughVirtualCalls()) {
    status = 2;
  } else if (!LifeThroughProbe()) {
    status = 2;
  }
  const int checks = Finish(kProgram, Seconds());
  if (status != 2) {
    status = checks;
  }
  ExitProcess(static_cast<unsigned int>(status));
}

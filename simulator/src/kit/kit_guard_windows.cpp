// The driver calls qiroRuntime's six functions through its import address
// table: each of those entries is pointed at kit_calls' wrapper, which calls
// the library's own function. A crash reaches the process's unhandled-
// exception filter, which tells the kit's crashes from others by the fault's
// address (the library's modules are noted beforehand, so that the filter
// needs no loader call) and by the call under way on that thread.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "console_output.h"
#include "format.h"
#include "kit/kit_calls.h"
#include "kit/kit_guard.h"
#include "check/library_diagnosis.h"
#include "path_split.h"
#include "windows_text.h"

namespace sim {
namespace {

struct ModuleRange {
  uintptr_t begin = 0;
  uintptr_t end = 0;
  std::string name;  // the file name
  bool Holds(uintptr_t address) const { return address >= begin && address < end; }
};

// Written once before the driver's Init, read by the filter.
std::vector<ModuleRange> g_kitModules;
ModuleRange g_driver;
ModuleRange g_program;
LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = nullptr;
// Whoever ends the process (a crash's line, or the run's last one) holds it.
std::mutex g_end;

const IMAGE_NT_HEADERS64* Headers(HMODULE module) {
  const auto* base = reinterpret_cast<const uint8_t*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  return reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
}

std::string ModulePath(HMODULE module) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  return length > 0 && length < MAX_PATH ? os::Narrow(std::wstring(path, length)) : std::string();
}

ModuleRange RangeOf(HMODULE module) {
  ModuleRange range;
  range.begin = reinterpret_cast<uintptr_t>(module);
  range.end = range.begin + Headers(module)->OptionalHeader.SizeOfImage;
  range.name = os::FileNameOf(ModulePath(module));
  return range;
}

const char* ExceptionName(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_IN_PAGE_ERROR: return "in-page error";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_BREAKPOINT: return "breakpoint";
    default: return nullptr;
  }
}

// "name+0x1563" for an address in a module, the bare address otherwise.
std::string Where(uintptr_t address) {
  for (const ModuleRange& module : g_kitModules) {
    if (module.Holds(address)) {
      return module.name +
             os::Format("+0x%llx", static_cast<unsigned long long>(address - module.begin));
    }
  }
  HMODULE module = nullptr;
  if (GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(address), &module)) {
    return os::FileNameOf(ModulePath(module)) +
           os::Format("+0x%llx", static_cast<unsigned long long>(
                                     address - reinterpret_cast<uintptr_t>(module)));
  }
  return os::Format("0x%llx", static_cast<unsigned long long>(address));
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  const auto address = reinterpret_cast<uintptr_t>(record->ExceptionAddress);
  const KitFunction call = kit_calls::CurrentOnThisThread();
  bool inKit = false;
  for (const ModuleRange& module : g_kitModules) {
    inKit = inKit || module.Holds(address);
  }
  // A fault in a system DLL counts as the kit's only while the thread is
  // inside a kit call; one in the driver or in qiro_sim never does.
  const bool kits = inKit || (call != KitFunction::kNone && !g_driver.Holds(address) &&
                              !g_program.Holds(address));
  if (!kits) {
    return g_previousFilter != nullptr ? g_previousFilter(info) : EXCEPTION_CONTINUE_SEARCH;
  }
  const char* name = ExceptionName(record->ExceptionCode);
  const std::string what =
      name != nullptr
          ? std::string(name)
          : os::Format("exception 0x%08lx", static_cast<unsigned long>(record->ExceptionCode));
  g_end.lock();  // never let go: the process ends here
  std::fflush(stdout);
  // A crash on the kit's own thread after its link was closed: a thread it
  // left running (delivering, maybe) had its library unloaded under it.
  const uint64_t afterClose = kit_calls::FramesAfterClose();
  const std::string fault = what + " at " + Where(address);
  const std::string line = call == KitFunction::kNone && (afterClose != 0 || kit_calls::LinkClosed())
                               ? KitAfterCloseLine(afterClose, fault)
                               : KitCrashLine(call, fault);
  os::WriteStandardError("qiro_sim: error: " + line + "\n");
  std::fflush(stderr);
  EndProcessNow(1);
}

// Points the driver's import entries of the six functions at the wrappers;
// `kit` is the library they were bound to.
bool RouteImports(HMODULE driver, HMODULE* kit, std::string* why) {
  auto* base = reinterpret_cast<uint8_t*>(driver);
  const IMAGE_DATA_DIRECTORY& directory =
      Headers(driver)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) {
    *why = "the driver imports nothing";
    return false;
  }
  for (auto* descriptor =
           reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       descriptor->Name != 0; ++descriptor) {
    if (!IsNamed(reinterpret_cast<const char*>(base + descriptor->Name), "qiroRuntime.dll")) {
      continue;
    }
    auto* entries = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + descriptor->FirstThunk);
    if (entries->u1.Function == 0 ||
        !GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(entries->u1.Function), kit)) {
      *why = "the driver's imports from qiroRuntime.dll are not bound";
      return false;
    }
    int routed = 0;
    for (IMAGE_THUNK_DATA64* entry = entries; entry->u1.Function != 0; ++entry) {
      for (int i = 0; i < kQiroRuntimeFunctionCount; ++i) {
        const auto function = static_cast<KitFunction>(i);
        const FARPROC own = GetProcAddress(*kit, KitFunctionName(function));
        if (own == nullptr || entry->u1.Function != reinterpret_cast<ULONGLONG>(own)) {
          continue;
        }
        void* target;
        std::memcpy(&target, &own, sizeof target);
        kit_calls::SetTarget(function, target);
        DWORD protection = 0;
        if (!VirtualProtect(&entry->u1.Function, sizeof entry->u1.Function, PAGE_READWRITE,
                            &protection)) {
          *why = "the driver's import table cannot be written (error " +
                 std::to_string(GetLastError()) + ")";
          return false;
        }
        entry->u1.Function = reinterpret_cast<ULONGLONG>(kit_calls::Wrapper(function));
        VirtualProtect(&entry->u1.Function, sizeof entry->u1.Function, protection, &protection);
        ++routed;
        break;
      }
    }
    if (routed == 0) {
      *why = "the driver imports none of the six functions from qiroRuntime.dll";
    }
    return routed > 0;
  }
  *why = "the driver does not import qiroRuntime.dll";
  return false;
}

}  // namespace

bool GuardKitCalls(const std::string& driverPath, std::string* why) {
  const HMODULE driver = GetModuleHandleW(os::Widen(driverPath).c_str());
  if (driver == nullptr) {
    *why = driverPath + " is not loaded";
    return false;
  }
  HMODULE kit = nullptr;
  if (!RouteImports(driver, &kit, why)) {
    return false;
  }
  g_driver = RangeOf(driver);
  g_program = RangeOf(GetModuleHandleW(nullptr));
  g_kitModules.clear();
  g_kitModules.push_back(RangeOf(kit));
  // The DLLs the library brought beside it are the kit's too.
  const std::string kitPath = ModulePath(kit);
  std::vector<std::string> companions;
  std::string problem;
  KitCompanions(kitPath, &companions, &problem);
  for (const std::string& name : companions) {
    const HMODULE companion =
        GetModuleHandleW(os::Widen(os::FolderOf(kitPath) + "\\" + name).c_str());
    if (companion != nullptr) {
      g_kitModules.push_back(RangeOf(companion));
    }
  }
  g_previousFilter = SetUnhandledExceptionFilter(&OnUnhandledException);
  return true;
}

uint64_t KitThreadId() { return GetCurrentThreadId(); }

bool KitThreadRuns(uint64_t id) {
  const HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
  if (thread == nullptr) {
    return false;  // gone (or never ours to ask about)
  }
  const bool runs = WaitForSingleObject(thread, 0) == WAIT_TIMEOUT;
  CloseHandle(thread);
  return runs;
}

void HoldProcessEnd() { g_end.lock(); }

void EndProcessNow(int status) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  // TerminateProcess does not return for the calling process.
  for (;;) {
    Sleep(INFINITE);
  }
}

}  // namespace sim

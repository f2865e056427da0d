#include "commands.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "console_output.h"
#include "format.h"
#include "path_registry.h"
#include "path_utils.h"
#include "program_path.h"

namespace waymark {

namespace {

enum class Edit { kRuntime, kConfig, kLog, kAddDriver, kRemoveDriver };

// printf to standard output, which a console shows in any code page
// (console_output.h).
void PrintOut(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::string text = os::FormatList(format, arguments);
  va_end(arguments);
  os::WriteStandardOutput(text);
}

int RunEdit(Edit edit, const char* path) {
  // The whole read-edit-replace runs under the registry's claim
  // (path_registry.h); a file that is there but could not be taken in is
  // never replaced by what one edit made of an empty registry.
  const EditOutcome outcome = EditRegistry([edit, path](PathRegistry& registry) {
    switch (edit) {
      case Edit::kRuntime: registry.SetCurrentRuntimePath(path); break;
      case Edit::kConfig: registry.SetCurrentConfigPath(path); break;
      case Edit::kLog: registry.SetCurrentLogPath(path); break;
      case Edit::kAddDriver: registry.AddDriver(path); break;
      case Edit::kRemoveDriver: registry.RemoveDriver(path); break;
    }
  });
  switch (outcome) {
    case EditOutcome::kSaved: return 0;
    case EditOutcome::kNotWritten: PrintOut("Unable to write path registry\n"); return -1;
    case EditOutcome::kUnusable:
    case EditOutcome::kClaimHeld:
    case EditOutcome::kKeptChanging:
      PrintOut("The path registry file was left unchanged\n");
      return -1;
  }
  return -1;
}

int RunSetThis() {
  const std::string folder = ParentFolder(os::ThisProgramPath());
  // Two levels above the program's folder: <runtime>\bin\<platform>\waymark.exe.
  const std::string runtime = ResolvePath("../..", folder);
  return RunSetRuntime(runtime.c_str());
}

}  // namespace

int RunShow() {
  PathRegistry registry;
  if (!registry.Load()) {
    PrintOut("Unable to read path registry\n");
    return -1;
  }
  PrintOut("Runtime path = %s\n", registry.CurrentRuntimePath().c_str());
  PrintOut("Config path = %s\n", registry.CurrentConfigPath().c_str());
  PrintOut("Log path = %s\n", registry.CurrentLogPath().c_str());
  if (registry.DriverCount() != 0) {
    PrintOut("External Drivers:\n");
    for (uint32_t i = 0; i < registry.DriverCount(); ++i) {
      PrintOut("\t%s\n", registry.DriverAt(i).c_str());
    }
  }
  return 0;
}

int RunSetRuntime(const char* path) { return RunEdit(Edit::kRuntime, path); }
int RunSetConfig(const char* path) { return RunEdit(Edit::kConfig, path); }
int RunSetLog(const char* path) { return RunEdit(Edit::kLog, path); }
int RunAddDriver(const char* path) { return RunEdit(Edit::kAddDriver, path); }
int RunRemoveDriver(const char* path) { return RunEdit(Edit::kRemoveDriver, path); }

int PrintUsage() {
  PrintOut("Commands:\n");
  PrintOut("  show - Display the current paths\n");
  PrintOut("  setruntime <path> - Sets the runtime path\n");
  PrintOut("  setthis - Sets the runtime path to the runtime that waymark lives in\n");
  PrintOut("  setconfig <path> - Sets the config path\n");
  PrintOut("  setlog <path> - Sets the log path\n");
  PrintOut("  adddriver <path> - Adds an external driver\n");
  PrintOut("  removedriver <path> - Removes an external driver\n");
  return 0;
}

int RunWaymark(int argc, char** argv) {
  if (argc < 2) {
    return RunShow();
  }
  const char* command = argv[1];
  const bool hasPath = argc >= 3;
  const char* path = hasPath ? argv[2] : "";
  if (hasPath && !IsAbsolutePath(path)) {
    PrintOut("waymark only accepts absolute paths. This is not absolute: %s\n", path);
    return -2;
  }
  if (std::strcmp(command, "show") == 0) {
    return RunShow();
  }
  if (std::strcmp(command, "setruntime") == 0) {
    return RunSetRuntime(path);
  }
  if (std::strcmp(command, "setconfig") == 0) {
    return RunSetConfig(path);
  }
  if (std::strcmp(command, "setlog") == 0) {
    return RunSetLog(path);
  }
  if (std::strcmp(command, "adddriver") == 0) {
    return RunAddDriver(path);
  }
  if (std::strcmp(command, "removedriver") == 0) {
    return RunRemoveDriver(path);
  }
  if (std::strcmp(command, "setthis") == 0) {
    return RunSetThis();
  }
  return PrintUsage();
}

}  // namespace waymark

/*
 * Runs waymark's command line and its handlers. RunWaymark rejects a path argument that is not
 * absolute, looks the command word up in the kCommands table and calls that row's handler; an
 * unknown word prints the usage, which is built from the same table. Every edit command goes
 * through RunEdit, which makes one PathRegistry call inside EditRegistry and turns the EditOutcome
 * into a message and an exit status. RunShow loads the registry and prints its paths and drivers.
 * All messages go to standard output through PrintOut.
 */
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

// Which PathRegistry call RunEdit makes, one value per edit command.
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
  // Only kUnusable gives kExitNeedsRepair, so a script can tell a registry to repair from one that
  // is held. Both write outcomes say "Unable to write", and every other outcome says the file was
  // left unchanged.
  switch (outcome) {
    case EditOutcome::kSaved: return kExitDone;
    case EditOutcome::kNotWritten: PrintOut("Unable to write path registry\n"); return kExitFailed;
    case EditOutcome::kWriteHeld: PrintOut("Unable to write path registry\n"); return kExitHeld;
    case EditOutcome::kUnusable:
      PrintOut("The path registry file was left unchanged\n");
      return kExitNeedsRepair;
    case EditOutcome::kClaimHeld:
    case EditOutcome::kReadHeld:
    case EditOutcome::kKeptChanging:
      PrintOut("The path registry file was left unchanged\n");
      return kExitHeld;
    case EditOutcome::kLockBlocked:
      PrintOut("The path registry file was left unchanged\n");
      return kExitFailed;
  }
  // Reached only for a value outside the listed enumerators; it keeps every path returning a
  // status.
  return kExitFailed;
}

int RunSetThis() {
  const std::string folder = ParentFolder(os::ThisProgramPath());
  // Two levels above the program's folder: <runtime>\bin\<platform>\waymark.exe.
  const std::string runtime = ResolvePath("../..", folder);
  // The runtime found here goes through the same edit as setruntime, so its messages and exit
  // statuses are the same.
  return RunSetRuntime(runtime.c_str());
}

// These adapters fit the no-path handlers to the table's handler type. The path argument is
// ignored, even when one was typed.
int RunShowCommand(const char*) { return RunShow(); }
int RunSetThisCommand(const char*) { return RunSetThis(); }

// In the order of the usage text. scripts/check-docs.sh reads each row's
// word and path flag from the line the row starts on.
const Command kCommands[] = {
    {"show", false, RunShowCommand, "Display the current paths"},
    {"setruntime", true, RunSetRuntime, "Sets the runtime path"},
    {"setthis", false, RunSetThisCommand,
     "Sets the runtime path to the runtime that waymark lives in"},
    {"setconfig", true, RunSetConfig, "Sets the config path"},
    {"setlog", true, RunSetLog, "Sets the log path"},
    {"adddriver", true, RunAddDriver, "Adds an external driver"},
    {"removedriver", true, RunRemoveDriver, "Removes an external driver"},
};

}  // namespace

int RunShow() {
  PathRegistry registry;
  // Any load failure ends the command with kExitFailed before anything else is printed.
  if (!registry.Load()) {
    PrintOut("Unable to read path registry\n");
    return kExitFailed;
  }
  PrintOut("Runtime path = %s\n", registry.CurrentRuntimePath().c_str());
  PrintOut("Config path = %s\n", registry.CurrentConfigPath().c_str());
  PrintOut("Log path = %s\n", registry.CurrentLogPath().c_str());
  // The driver heading appears only when there is at least one driver. Each driver then follows on
  // its own tab-indented line.
  if (registry.DriverCount() != 0) {
    PrintOut("External Drivers:\n");
    for (uint32_t i = 0; i < registry.DriverCount(); ++i) {
      PrintOut("\t%s\n", registry.DriverAt(i).c_str());
    }
  }
  return kExitDone;
}

// Each edit command is RunEdit with its own Edit value, and the path is passed on unchanged.
int RunSetRuntime(const char* path) { return RunEdit(Edit::kRuntime, path); }
int RunSetConfig(const char* path) { return RunEdit(Edit::kConfig, path); }
int RunSetLog(const char* path) { return RunEdit(Edit::kLog, path); }
int RunAddDriver(const char* path) { return RunEdit(Edit::kAddDriver, path); }
int RunRemoveDriver(const char* path) { return RunEdit(Edit::kRemoveDriver, path); }

// Lists the rows in table order, for example "  setlog <path> - Sets the log path". It returns 0
// (kExitDone), also when it is reached for an unknown word.
int PrintUsage() {
  PrintOut("Commands:\n");
  for (const Command& command : kCommands) {
    PrintOut("  %s%s - %s\n", command.word, command.takesPath ? " <path>" : "", command.summary);
  }
  return 0;
}

// A linear search that is case-sensitive, so "Show" finds nothing.
const Command* FindCommand(const char* word) {
  for (const Command& command : kCommands) {
    if (std::strcmp(command.word, word) == 0) {
      return &command;
    }
  }
  return nullptr;
}

int RunWaymark(int argc, char** argv) {
  if (argc < 2) {
    return RunShow();
  }
  const char* command = argv[1];
  // Arguments after argv[2] are ignored. The absolute check runs before the lookup, so "waymark
  // foo rel" returns kExitNotAbsolute (-2) rather than printing the usage.
  const bool hasPath = argc >= 3;
  const char* path = hasPath ? argv[2] : "";
  if (hasPath && !IsAbsolutePath(path)) {
    PrintOut("waymark only accepts absolute paths. This is not absolute: %s\n", path);
    return kExitNotAbsolute;
  }
  const Command* found = FindCommand(command);
  return found != nullptr ? found->run(path) : PrintUsage();
}

}  // namespace waymark

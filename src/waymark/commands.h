// waymark's command handlers. Each returns the process exit status (below).
// Their own messages go to standard output; the registry layer's to
// standard error (path_registry.h).
#pragma once

namespace waymark {

// The exit statuses. A script (the installer) tells a registry to repair
// from one another program holds by them, never by the messages' words.
// scripts/check-docs.sh compares them with the README's table.
enum ExitStatus : int {
  kExitDone = 0,
  // The registry not read (show) or not saved (edits) for any reason below
  // not covered by its own status.
  kExitFailed = -1,
  kExitNotAbsolute = -2,  // a path argument that is not absolute
  // Edits: the registry holds what waymark cannot take in (not JSON, no
  // object, an entry that is not UTF-8, unreadable): it needs repair.
  kExitNeedsRepair = -3,
  // Edits: another program holds the registry or keeps changing it (another
  // edit past the bound, a program that has it open): close that program.
  kExitHeld = -4,
};

int RunShow();
int RunSetRuntime(const char* path);
int RunSetConfig(const char* path);
int RunSetLog(const char* path);
int RunAddDriver(const char* path);
int RunRemoveDriver(const char* path);
int PrintUsage();

// One command of waymark's command line. The dispatch (RunWaymark) and the
// usage text (PrintUsage) both walk the one table of them in commands.cpp, so
// a command is added in one row; scripts/check-docs.sh compares that table
// with the README's.
struct Command {
  const char* word;              // as typed, case-sensitive
  bool takesPath;                // its usage line shows "<path>"
  int (*run)(const char* path);  // the handler; "" when no path was given
  const char* summary;           // the usage line's text after the word
};

// The command with this word, or null for a word that is none.
const Command* FindCommand(const char* word);

// The whole command line: picks and runs one handler.
int RunWaymark(int argc, char** argv);

}  // namespace waymark

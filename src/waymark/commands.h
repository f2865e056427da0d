// waymark's command handlers. Each returns the process exit status:
// 0 success, -1 registry not loaded (show) or not saved / left alone (edits),
// -2 a path argument that is not absolute. Their own messages go to standard
// output; the registry layer's to standard error (path_registry.h).
#pragma once

namespace waymark {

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

// Helpers for the tests that run the real waymark.exe (Windows build only).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "windows_text.h"

namespace waymark {

// UTF-8 and the system's wide text, as every Windows file converts them.
using os::Narrow;
using os::Widen;

// One command-line argument, quoted so that the C runtime hands it over
// unchanged.
std::wstring QuoteArgument(const std::wstring& argument);
std::wstring CommandLine(const std::wstring& program, const std::vector<std::string>& arguments);

// A program beside this test program, by file name.
std::wstring ProgramBesideThis(const std::wstring& fileName);

// waymark.exe beside this test program.
std::wstring WaymarkProgram();

// Everything left to read from a pipe or file handle, up to its end.
std::string ReadToEnd(HANDLE handle);

// A program started with pipes for its standard handles.
struct ChildOptions {
  bool input = false;           // a pipe for its standard input (else none)
  bool errorsToOutput = false;  // standard error into the output pipe
  DWORD creationFlags = 0;      // e.g. DEBUG_ONLY_THIS_PROCESS
  DWORD pipeSize = 0;           // 0: the system's default
};
struct Child {
  bool started = false;
  DWORD startError = 0;  // GetLastError() of the failed pipe or process creation
  PROCESS_INFORMATION process = {};
  HANDLE in = nullptr;   // our end of its standard input
  HANDLE out = nullptr;  // our end of its standard output
  HANDLE err = nullptr;  // our end of its standard error (null when merged)
};
// Starts the program with these standard handles (inheritable ones; null:
// none), which are all it inherits: whatever else of ours is inheritable at
// that moment (another thread's pipes, handles this program was given) stays
// here, so that no pipe a test means to close lives on in a child, or in a
// wine process that child brings up and that outlives it.
bool CreateWithHandles(const std::wstring& program, std::wstring& commandLine, DWORD flags,
                       HANDLE input, HANDLE output, HANDLE error, PROCESS_INFORMATION* process);

// `commandLine` is the whole line, program included (see CommandLine).
// The child's ends of the pipes are closed here once it has them.
Child StartChild(const std::wstring& program, std::wstring commandLine,
                 const ChildOptions& options);
// Closes every handle of the child still open (it is not waited for).
void CloseChild(Child& child);

// The exit code of a process whose end could not be seen (no program of
// ours exits with it), so that a lost status never passes for a real one.
constexpr DWORD kNoExitCode = 0xDEADC0DE;

struct ProcessResult {
  bool started = false;
  DWORD startError = 0;  // why it did not start
  DWORD exitCode = 0;    // -1 and -2 come back as 0xFFFFFFFF and 0xFFFFFFFE
  std::string out;
  std::string err;
};

// Runs the program with the arguments (UTF-8) and collects what it writes
// to standard output and standard error.
ProcessResult RunProgram(const std::wstring& program, const std::vector<std::string>& arguments);

// Console text as the program writes it: every "\n" becomes "\r\n".
std::string Crlf(const std::string& text);

// Whole-file bytes; `exists` tells a missing file from an empty one.
std::string FileBytes(const std::wstring& path, bool* exists = nullptr);
bool PutFileBytes(const std::wstring& path, const std::string& bytes);

// Names in a folder (files and folders, without "." and "..").
std::vector<std::wstring> FolderEntries(const std::wstring& folder);

// The real registry location, found the way the program finds it.
std::wstring RegistryFolderW();
std::wstring RegistryFileW();

// Saves the registry folder's state and starts each test without it; puts
// the saved file back afterwards.
class RegistryBackup {
 public:
  RegistryBackup();
  ~RegistryBackup();
  RegistryBackup(const RegistryBackup&) = delete;
  RegistryBackup& operator=(const RegistryBackup&) = delete;

  // Removes the registry file, anything else in its folder, and the folder.
  static void Clear();

 private:
  bool hadFile_ = false;
  std::string saved_;
};

// hold_file.exe (beside this program) holding a file in the given way ("read",
// "write" or "deny", see tests/support/hold_file.cpp) for as long as this
// object lives.
class HeldByAnotherProcess {
 public:
  HeldByAnotherProcess(const std::wstring& file, const wchar_t* mode);
  ~HeldByAnotherProcess();
  HeldByAnotherProcess(const HeldByAnotherProcess&) = delete;
  HeldByAnotherProcess& operator=(const HeldByAnotherProcess&) = delete;

  // Ends the holder's input and returns once it has let the file go and ended.
  void Release();
  // Ends the holder as a kill does (no clean-up of its own) and waits for it.
  void Kill();

  // What the holder said: "held" once it has the file, then "released".
  std::string Said() const { return said_; }
  DWORD ProcessId() const { return child_.process.dwProcessId; }

 private:
  Child child_;
  std::string said_;
};

}  // namespace waymark

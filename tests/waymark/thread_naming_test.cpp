// Naming the main thread for a debugger (Windows build only): nothing
// happens without a debugger; under a small debugger of our own, waymark.exe
// raises the thread-name exception once, before its command runs, and then
// finishes the command normally.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "thread_naming.h"
#include "windows_process.h"

namespace waymark {

namespace {

const DWORD kThreadNameCode = 0x406D1388;

LONG thrownNames = 0;

LONG CALLBACK CountThreadNames(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode == kThreadNameCode) {
    InterlockedIncrement(&thrownNames);
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

TEST(ThreadNaming, WithoutDebuggerNothingIsRaisedOrPrinted) {
  ASSERT_FALSE(IsDebuggerPresent());
  PVOID counter = AddVectoredExceptionHandler(1, CountThreadNames);
  ASSERT_NE(counter, nullptr);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  NameThreadForDebugger("MainThrd");
  NameThreadForDebugger(nullptr);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  RemoveVectoredExceptionHandler(counter);
  EXPECT_EQ(thrownNames, 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
}

// What the debugger saw of one run.
struct DebugRun {
  bool started = false;
  bool finished = false;
  DWORD exitCode = 0;
  DWORD mainThread = 0;
  int nameEvents = 0;
  // Of the (first) thread-name event:
  DWORD nameThread = 0;
  bool firstChance = false;
  DWORD parameterCount = 0;
  ULONG_PTR parameters[EXCEPTION_MAXIMUM_PARAMETERS] = {};
  std::string name;
  DWORD outPending = 0;  // bytes the program had written to stdout by then
  DWORD errPending = 0;
  bool registryExisted = false;
  // Of the whole run:
  std::string out;
  std::string err;
};

std::string ReadRemoteText(HANDLE process, ULONG_PTR address) {
  // One byte at a time: a bigger read could run into an unreadable page
  // after the terminator.
  std::string text;
  for (int i = 0; i < 256; ++i) {
    char c = 0;
    SIZE_T got = 0;
    if (!ReadProcessMemory(process, reinterpret_cast<LPCVOID>(address + i), &c, 1, &got) ||
        got != 1 || c == 0) {
      break;
    }
    text += c;
  }
  return text;
}

DWORD Pending(HANDLE pipe) {
  DWORD available = 0;
  PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr);
  return available;
}

// Runs waymark.exe under a debugger; the thread-name exception is continued
// with `nameContinue` (a debugger that does not consume it passes it back to
// the program as unhandled).
DebugRun RunUnderDebugger(const std::vector<std::string>& args, DWORD nameContinue) {
  DebugRun run;
  ChildOptions options;
  options.creationFlags = DEBUG_ONLY_THIS_PROCESS;
  // Large enough that the program never waits for us: the pipes are only
  // peeked at until it has ended.
  options.pipeSize = 1 << 16;
  const std::wstring program = WaymarkProgram();
  Child child = StartChild(program, CommandLine(program, args), options);
  run.started = child.started;
  if (!run.started) {
    return run;
  }
  const PROCESS_INFORMATION& process = child.process;
  const HANDLE outRead = child.out;
  const HANDLE errRead = child.err;

  bool initialBreakpointSeen = false;
  while (true) {
    DEBUG_EVENT event = {};
    // Events come one after another; the limit only turns a hang into a
    // failure.
    if (!WaitForDebugEvent(&event, 3 * 60 * 1000)) {
      TerminateProcess(process.hProcess, 99);
      break;
    }
    DWORD status = DBG_CONTINUE;
    switch (event.dwDebugEventCode) {
      case CREATE_PROCESS_DEBUG_EVENT:
        run.mainThread = event.dwThreadId;
        if (event.u.CreateProcessInfo.hFile != nullptr) {
          CloseHandle(event.u.CreateProcessInfo.hFile);
        }
        break;
      case LOAD_DLL_DEBUG_EVENT:
        if (event.u.LoadDll.hFile != nullptr) {
          CloseHandle(event.u.LoadDll.hFile);
        }
        break;
      case EXCEPTION_DEBUG_EVENT: {
        const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
        if (record.ExceptionCode == kThreadNameCode) {
          if (run.nameEvents++ == 0) {
            run.nameThread = event.dwThreadId;
            run.firstChance = event.u.Exception.dwFirstChance != 0;
            run.parameterCount = record.NumberParameters;
            for (DWORD i = 0; i < record.NumberParameters && i < EXCEPTION_MAXIMUM_PARAMETERS;
                 ++i) {
              run.parameters[i] = record.ExceptionInformation[i];
            }
            if (record.NumberParameters >= 2) {
              run.name = ReadRemoteText(process.hProcess, record.ExceptionInformation[1]);
            }
            run.outPending = Pending(outRead);
            run.errPending = Pending(errRead);
            run.registryExisted =
                GetFileAttributesW(RegistryFileW().c_str()) != INVALID_FILE_ATTRIBUTES;
          }
          status = nameContinue;
        } else if (record.ExceptionCode == EXCEPTION_BREAKPOINT && !initialBreakpointSeen) {
          initialBreakpointSeen = true;  // the loader's breakpoint on attach
        } else {
          status = DBG_EXCEPTION_NOT_HANDLED;
        }
        break;
      }
      case EXIT_PROCESS_DEBUG_EVENT:
        run.exitCode = event.u.ExitProcess.dwExitCode;
        run.finished = true;
        break;
      default: break;
    }
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    if (run.finished) {
      break;
    }
  }
  WaitForSingleObject(process.hProcess, 10000);
  run.out = ReadToEnd(outRead);
  run.err = ReadToEnd(errRead);
  CloseChild(child);
  return run;
}

TEST(ThreadNaming, UnderDebuggerMainThreadIsNamedBeforeTheCommandRuns) {
  const std::string readMessage =
      "Unable to read VR Path Registry from " + Narrow(RegistryFileW()) + "\r\n";
  const struct {
    const char* what;
    std::vector<std::string> args;
    DWORD nameContinue;
    DWORD exitCode;
    std::string out;
    bool createsRegistry;
  } cases[] = {
      {"adddriver, exception consumed",
       {"adddriver", "C:\\drivers\\tracker"},
       DBG_CONTINUE,
       0,
       "",
       true},
      {"adddriver, exception passed back",
       {"adddriver", "C:\\drivers\\tracker"},
       DBG_EXCEPTION_NOT_HANDLED,
       0,
       "",
       true},
      {"show without registry",
       {"show"},
       DBG_CONTINUE,
       0xFFFFFFFF,
       "Unable to read path registry\r\n",
       false},
  };
  for (const auto& c : cases) {
    RegistryBackup backup;  // no registry file before the run
    const DebugRun run = RunUnderDebugger(c.args, c.nameContinue);
    ASSERT_TRUE(run.started) << c.what;
    ASSERT_TRUE(run.finished) << c.what << ": the program did not end";

    EXPECT_EQ(run.nameEvents, 1) << c.what;
    EXPECT_TRUE(run.firstChance) << c.what;
    EXPECT_EQ(run.nameThread, run.mainThread) << c.what;
    ASSERT_EQ(run.parameterCount, 4u) << c.what;
    EXPECT_EQ(run.parameters[0], ULONG_PTR{0x1000}) << c.what;
    EXPECT_EQ(run.parameters[2], static_cast<ULONG_PTR>(-1)) << c.what;
    EXPECT_EQ(run.parameters[3], ULONG_PTR{0}) << c.what;
    EXPECT_EQ(run.name, "MainThrd") << c.what;
    // Before the entry point: nothing of the command had happened yet: no
    // output on either stream (standard error is unbuffered) and no registry.
    EXPECT_EQ(run.outPending, 0u) << c.what;
    EXPECT_EQ(run.errPending, 0u) << c.what;
    EXPECT_FALSE(run.registryExisted) << c.what;

    // Then the command ran as usual.
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.err, readMessage) << c.what;
    bool exists = false;
    const std::string registry = FileBytes(RegistryFileW(), &exists);
    EXPECT_EQ(exists, c.createsRegistry) << c.what;
    if (c.createsRegistry) {
      EXPECT_NE(registry.find("\"external_drivers\" : [ \"C:\\\\drivers\\\\tracker\" ]"),
                std::string::npos);
    }
  }
}

}  // namespace

}  // namespace waymark

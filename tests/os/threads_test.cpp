// The thread service (threads.h), in both builds: a thread started runs its
// entry with its argument and is joined; naming needs no debugger; this
// process runs, a child that has ended and an id no process has do not; a
// pause asked for reaches the pause recorder, and a real one lasts as long.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "program_path.h"
#include "windows_text.h"
#else
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "threads.h"
#include "wait_timer.h"

namespace os {
namespace {

struct Work {
  std::atomic<int> runs{0};
  int value = 0;
  unsigned long processId = 0;
};

void DoWork(void* raw) {
  Work* work = static_cast<Work*>(raw);
  NameCurrentThread("worker");
  NameCurrentThread(nullptr);
  work->value = 42;
  work->processId = CurrentProcessId();
  work->runs.fetch_add(1);
}

TEST(Threads, AStartedThreadRunsItsEntryOnceAndIsJoined) {
  std::vector<Work> works(4);
  std::vector<Thread*> threads;
  for (Work& work : works) {
    Thread* thread = StartThread(&DoWork, &work);
    ASSERT_NE(thread, nullptr);
    threads.push_back(thread);
  }
  for (Thread* thread : threads) {
    JoinThread(thread);
  }
  for (const Work& work : works) {
    EXPECT_EQ(work.runs.load(), 1);
    EXPECT_EQ(work.value, 42);
    EXPECT_EQ(work.processId, CurrentProcessId());  // one process, whichever thread asks
  }
}

TEST(Threads, ThisProcessRuns) {
  EXPECT_NE(CurrentProcessId(), 0ul);
  EXPECT_TRUE(ProcessMayRun(CurrentProcessId()));
}

TEST(Threads, AnIdNoProcessHasDoesNotRun) {
  EXPECT_FALSE(ProcessMayRun(0));
  // Above any POSIX id, and not a multiple of 4 as every Windows id is.
  EXPECT_FALSE(ProcessMayRun(4294967291ul));
}

// Starts this program again to run no test, waits for it to end, and asks
// about it then: still known to the system (Windows: a handle held; POSIX:
// reaped, so no longer there).
TEST(Threads, AChildThatHasEndedDoesNotRun) {
#ifdef _WIN32
  const std::wstring program = Widen(ThisProgramPath());
  std::wstring line = L"\"" + program + L"\" --gtest_filter=-*";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &child));
  const unsigned long id = GetProcessId(child.hProcess);
  EXPECT_TRUE(ProcessMayRun(id) || WaitForSingleObject(child.hProcess, 0) == WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(child.hProcess, INFINITE), WAIT_OBJECT_0);
  EXPECT_FALSE(ProcessMayRun(id));
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
#else
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(ProcessMayRun(static_cast<unsigned long>(child)));
#endif
}

std::vector<int64_t>* recorded = nullptr;
void RecordPause(int64_t ticks) { recorded->push_back(ticks); }

TEST(Threads, APauseGoesToTheRecorderInTicks) {
  std::vector<int64_t> pauses;
  recorded = &pauses;
  ASSERT_EQ(SetPauseRecorder(&RecordPause), nullptr);
  PauseMilliseconds(10);
  PauseMilliseconds(730);
  EXPECT_EQ(SetPauseRecorder(nullptr), &RecordPause);
  EXPECT_EQ(pauses, (std::vector<int64_t>{100000, 7300000}));
}

TEST(Threads, APauseLastsAtLeastAsLongAsAsked) {
  const auto start = std::chrono::steady_clock::now();
  PauseMilliseconds(3);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3));
}

}  // namespace
}  // namespace os

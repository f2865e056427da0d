// The thread service (threads.h), in both builds: a thread started runs its
// entry with its argument and is joined, or lets go of itself; it knows
// itself from others; a test's gate refuses threads; a stoppable thread's
// stop ends its loop's wait; naming needs no debugger; this
// process runs, a child that has ended and an id no process has do not; a
// pause asked for reaches the pause recorder, and a real one lasts as long.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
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

#include "stoppable_thread.h"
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

// A thread that tells itself apart from others, then, detached, ends on its
// own while its starter waits for a count, not for the thread.
struct SelfCheck {
  Thread* self = nullptr;  // set before `go`
  Thread* other = nullptr;
  std::mutex mutex;
  std::condition_variable changed;
  bool go = false;
  bool done = false;
  bool isSelf = false;
  bool isOther = true;
};

void CheckSelf(void* raw) {
  SelfCheck* check = static_cast<SelfCheck*>(raw);
  std::unique_lock<std::mutex> lock(check->mutex);
  check->changed.wait(lock, [check] { return check->go; });
  check->isSelf = IsCurrentThread(check->self);
  check->isOther = IsCurrentThread(check->other);
  // Lets go of itself, as a listener told to close from its own call does.
  DetachThread(check->self);
  check->done = true;
  check->changed.notify_all();
}

void Idle(void*) {}

TEST(Threads, AThreadKnowsItselfAndCanLetGoOfItself) {
  SelfCheck check;
  Thread* other = StartThread(&Idle, nullptr);
  ASSERT_NE(other, nullptr);
  Thread* self = StartThread(&CheckSelf, &check);
  ASSERT_NE(self, nullptr);
  EXPECT_FALSE(IsCurrentThread(self)) << "the starter is not the thread it started";
  EXPECT_FALSE(IsCurrentThread(nullptr));
  {
    std::lock_guard<std::mutex> lock(check.mutex);
    check.self = self;
    check.other = other;
    check.go = true;
  }
  check.changed.notify_all();
  {
    std::unique_lock<std::mutex> lock(check.mutex);
    check.changed.wait(lock, [&check] { return check.done; });
  }
  EXPECT_TRUE(check.isSelf);
  EXPECT_FALSE(check.isOther);
  JoinThread(other);
}

std::atomic<int> g_gateAsked{0};
bool LetOnlyTheFirstThrough() { return g_gateAsked.fetch_add(1) == 0; }

TEST(Threads, AGateRefusesThreadsUntilRemoved) {
  g_gateAsked = 0;
  ASSERT_EQ(SetThreadGate(&LetOnlyTheFirstThrough), nullptr);
  Work first, refused;
  Thread* started = StartThread(&DoWork, &first);
  EXPECT_NE(started, nullptr);
  EXPECT_EQ(StartThread(&DoWork, &refused), nullptr);
  EXPECT_EQ(SetThreadGate(nullptr), &LetOnlyTheFirstThrough);
  Thread* later = StartThread(&DoWork, &refused);
  ASSERT_NE(later, nullptr);
  JoinThread(later);
  if (started != nullptr) {
    JoinThread(started);
  }
  EXPECT_EQ(g_gateAsked.load(), 2);
  EXPECT_EQ(first.runs.load(), 1);
  EXPECT_EQ(refused.runs.load(), 1) << "the refused start ran its entry";
}

// A loop that waits a day for its stop is ended by Stop at once; a loop can
// be started again after a stop, and a refused start runs nothing.
TEST(StoppableThread, StopEndsTheLoopsWaitAndARefusedStartRunsNothing) {
  StoppableThread thread;
  std::atomic<int> loops{0};
  std::atomic<int> stopsSeen{0};
  const auto loop = [&] {
    loops.fetch_add(1);
    if (thread.WaitForStop(StoppableThread::Clock::now() + std::chrono::hours(24))) {
      stopsSeen.fetch_add(thread.StopAsked() ? 1 : 0);
    }
  };
  for (int round = 1; round <= 2; ++round) {
    ASSERT_TRUE(thread.Start(loop));
    EXPECT_FALSE(thread.StopAsked());
    thread.Stop();
    EXPECT_EQ(loops.load(), round);
    EXPECT_EQ(stopsSeen.load(), round);
  }
  g_gateAsked = 1;  // the gate lets none through
  SetThreadGate(&LetOnlyTheFirstThrough);
  EXPECT_FALSE(thread.Start(loop));
  SetThreadGate(nullptr);
  thread.Stop();  // harmless after a refusal
  EXPECT_EQ(loops.load(), 2);
}

// A loop asleep on its precise timer for a day is woken by Stop, whichever
// timer the system gives (on Windows, where they differ: the wait also waits
// on the stop's event, or sleeps on it where no timer can be set). Without
// the wake, Stop would wait out the day.
TEST(StoppableThread, StopWakesALoopAsleepOnItsTimer) {
  const WaitTimer::Kind kinds[] = {WaitTimer::Kind::kBest, WaitTimer::Kind::kPlain,
                                   WaitTimer::Kind::kNone, WaitTimer::Kind::kRelativeOnly};
  for (const WaitTimer::Kind kind : kinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    StoppableThread thread;
    std::atomic<int> passes{0};
    std::atomic<bool> woken{false};
    ASSERT_TRUE(thread.Start([&] {
      WaitTimer timer(kind);
      // A deadline passed: no stop yet, the wait returns at once and says so.
      if (thread.WaitForStop(StoppableThread::Clock::now() - std::chrono::seconds(1), timer)) {
        return;
      }
      passes.fetch_add(1);
      woken = thread.WaitForStop(StoppableThread::Clock::now() + std::chrono::hours(24), timer);
    }));
    while (passes.load() == 0) {
      std::this_thread::yield();
    }
    thread.Stop();  // before or during the day's wait: either way it ends
    EXPECT_TRUE(woken.load());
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

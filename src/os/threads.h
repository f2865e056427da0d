// Threads and processes: a joinable thread started without exceptions (the
// thread library's constructor throws when the system refuses a thread), the
// calling thread's name for a debugger, this process's id, whether a process
// runs, and a pause. threads_windows.cpp and threads_posix.cpp hold the
// system calls; the pause is the wait timer's (wait_timer.h).
#pragma once

namespace os {

// A thread that can be joined. StartThread answers null when the system
// cannot start one (nothing is left behind then); otherwise the thread runs
// entry(argument) and must be joined once.
struct Thread;
using ThreadEntry = void (*)(void* argument);
Thread* StartThread(ThreadEntry entry, void* argument);
// Waits for the thread to end and releases it.
void JoinThread(Thread* thread);

// Names the calling thread for an attached debugger (Windows' convention);
// does nothing without one, for a null name, or on POSIX.
void NameCurrentThread(const char* name);

// This process's id.
unsigned long CurrentProcessId();

// False only when no process with this id runs; a process that exists but
// cannot be looked at (for lack of rights) counts as running.
bool ProcessMayRun(unsigned long id);

// Sleeps the calling thread this long, through os::Pause100ns: a pause
// recorder set there gets it instead.
void PauseMilliseconds(unsigned milliseconds);

}  // namespace os

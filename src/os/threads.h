// Threads and processes: a thread started without exceptions (the thread
// library's constructor throws when the system refuses a thread), joined or
// let go, a check for "is this that thread", the calling thread's name for a
// debugger, this process's id, whether a process runs, and a pause.
// threads_windows.cpp and threads_posix.cpp hold the system calls; the pause
// is the wait timer's (wait_timer.h).
//
// A thread's life, for the code that starts one:
//   Thread* t = StartThread(entry, argument);  // null: refused, nothing to undo
//   ...
//   JoinThread(t);     // from any other thread: waits for entry to return
// or, where the code that must let go runs on the thread itself (a listener
// told to close from inside its own call):
//   DetachThread(t);   // the thread ends on its own and is released then
// Exactly one of the two, once; the Thread* is gone after it.
#pragma once

namespace os {

struct Thread;
using ThreadEntry = void (*)(void* argument);

// Starts entry(argument) on a new thread. Null when the system cannot start
// one (or a test's gate, below, says no); nothing is left behind then.
Thread* StartThread(ThreadEntry entry, void* argument);
// Waits for the thread to end and releases it. Never from the thread itself.
void JoinThread(Thread* thread);
// Releases the thread without waiting: it runs on and is gone when its entry
// returns. The one way for a thread to let go of itself.
void DetachThread(Thread* thread);
// Whether the caller runs on this thread (false for null). Exact while the
// thread runs: the record is kept until its entry has returned.
bool IsCurrentThread(const Thread* thread);

// A test's seam: while a gate is set, StartThread asks it first, on the
// starting thread, and refuses the thread (null) when it answers false, so
// that a test shows what its caller does when the system refuses one. Null
// removes the gate; returns the previous one.
using ThreadGate = bool (*)();
ThreadGate SetThreadGate(ThreadGate gate);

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

// The system's half of the thread service (threads.h), one per OS in
// threads_windows.cpp and threads_posix.cpp; threads.cpp builds the rest on
// it once. Private to src/os.
#pragma once

namespace os {
namespace thread_system {

// Runs RunStarted(start) on a new thread. The system's handle of it, or null
// when the system refused one.
void* Start(void* start);
// Waits for the thread to end and releases the handle.
void Join(void* handle);
// Releases the handle; the thread runs on and is gone when it ends.
void Detach(void* handle);

// What the new thread runs (threads.cpp).
void RunStarted(void* start);

}  // namespace thread_system
}  // namespace os

/*
 * Passes debugger thread naming for the calling thread to os::NameCurrentThread.
 */
#include "thread_naming.h"

#include "threads.h"

namespace waymark {

void NameThreadForDebugger(const char* name) { os::NameCurrentThread(name); }

}  // namespace waymark

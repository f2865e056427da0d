// Names the calling thread for an attached debugger; does nothing without
// one, or for a null name (os::NameCurrentThread, src/os/threads.h).
#pragma once

namespace waymark {

void NameThreadForDebugger(const char* name);

}  // namespace waymark

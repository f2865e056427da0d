#include "thread_naming.h"

namespace waymark {

// Thread names for a debugger are a Windows convention; nothing to do here.
void NameThreadForDebugger(const char*) {}

}  // namespace waymark

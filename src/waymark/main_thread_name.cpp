// Part of the program itself (not of waymark_core), so the linker keeps it:
// names the main thread before main runs.
#include "thread_naming.h"

namespace waymark {

namespace {

struct MainThreadNamer {
  MainThreadNamer() { NameThreadForDebugger("MainThrd"); }
};

const MainThreadNamer mainThreadNamer;

}  // namespace

}  // namespace waymark

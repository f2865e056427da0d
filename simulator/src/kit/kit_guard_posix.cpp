// The native build loads only the project's stand-in runtime: nothing to
// watch there.
#include <cstdlib>

#include "kit/kit_guard.h"

namespace sim {

bool GuardKitCalls(const std::string&, std::string* why) {
  *why = "only the Windows build watches the kit library's calls";
  return false;
}

uint64_t KitThreadId() { return 0; }
bool KitThreadRuns(uint64_t) { return false; }
void HoldProcessEnd() {}

void EndProcessNow(int status) { std::_Exit(status); }

}  // namespace sim

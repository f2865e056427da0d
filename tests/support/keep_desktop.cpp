// Keeps the wine prefix's desktop up for a whole test run. wine starts the
// desktop (explorer.exe) on demand, from the first process that needs it, and
// that process's file descriptors then stay open in the desktop for as long
// as the prefix runs: a FIFO or a pipe that a test means to close would never
// reach its end. Started once per prefix, right after the server is warmed,
// with nothing but its log open (scripts/wine-server.sh), this program brings
// the desktop up itself, says "desktop up" and sleeps until the server ends it.
#include <windows.h>

#include <cstdio>

int main() {
  if (GetDesktopWindow() == nullptr) {
    std::printf("no desktop: error %lu\n", GetLastError());
    return 1;
  }
  std::printf("desktop up\n");
  std::fflush(stdout);
  Sleep(INFINITE);
  return 0;
}

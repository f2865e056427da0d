// A program that has a DLL loaded, the way the VR runtime or qiro_sim has
// the driver while it runs: the DLL's file is then in use. Loads the DLL
// (its imports searched for from its own folder), prints "loaded", and keeps
// it until its standard input closes.
//   hold_library <path of the DLL>
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    return 2;
  }
  HMODULE library = LoadLibraryExW(argv[1], nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) {
    std::printf("failed %lu\n", GetLastError());
    return 1;
  }
  std::printf("loaded\n");
  std::fflush(stdout);
  char byte;
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got != 0) {
  }
  FreeLibrary(library);
  return 0;
}

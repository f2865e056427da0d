// Another process that holds a file, in one of four ways:
//   read    read access, sharing read only (no FILE_SHARE_WRITE, no
//           FILE_SHARE_DELETE), as an editor or a virus scanner may (default)
//   write   read and write access, sharing read, write and delete, as a
//           program that keeps the file open to rewrite it may
//   deny    read access, sharing nothing, as a program that locks the file
//           may: no other program can even open it
//   load    the file is a DLL, loaded (its imports searched for from its own
//           folder), as the VR runtime or qiro_sim has the driver while it runs
//   claim   the "file" is the name of a mutex, created and held, as a
//           running installer holds its claim ("failed" if it exists already)
// Prints "held" once it has the file ("failed <error>" and exit 1 if it
// cannot), then keeps it until its standard input closes, lets it go and
// prints "released": from then on nothing of this process holds the file, even
// if the system has not yet noticed that the process ended.
//   hold_file <path> [read|write|deny|load|claim]
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

// Blocks until the test closes this program's standard input.
void WaitForInputToClose() {
  char byte;
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got != 0) {
  }
}

int Failed() {
  std::printf("failed %lu\n", GetLastError());
  return 1;
}

void Say(const char* what) {
  std::printf("%s\n", what);
  std::fflush(stdout);
}

int HoldLoaded(const wchar_t* path) {
  HMODULE library = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) {
    return Failed();
  }
  Say("held");
  WaitForInputToClose();
  FreeLibrary(library);
  Say("released");
  return 0;
}

int HoldClaim(const wchar_t* name) {
  HANDLE claim = CreateMutexW(nullptr, FALSE, name);
  if (claim == nullptr) {
    return Failed();
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(claim);
    SetLastError(ERROR_ALREADY_EXISTS);
    return Failed();
  }
  Say("held");
  WaitForInputToClose();
  CloseHandle(claim);
  Say("released");
  return 0;
}

int HoldOpen(const wchar_t* path, bool write, bool deny) {
  const DWORD access = write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  const DWORD sharing = deny    ? 0
                        : write ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                                : FILE_SHARE_READ;
  HANDLE file =
      CreateFileW(path, access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return Failed();
  }
  Say("held");
  WaitForInputToClose();
  CloseHandle(file);
  Say("released");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    return 2;
  }
  const wchar_t* mode = argc > 2 ? argv[2] : L"read";
  if (std::wcscmp(mode, L"load") == 0) {
    return HoldLoaded(argv[1]);
  }
  if (std::wcscmp(mode, L"claim") == 0) {
    return HoldClaim(argv[1]);
  }
  return HoldOpen(argv[1], std::wcscmp(mode, L"write") == 0, std::wcscmp(mode, L"deny") == 0);
}

// Another process that holds a file open, in one of two ways:
//   read    read access, sharing read only (no FILE_SHARE_WRITE, no
//           FILE_SHARE_DELETE), as an editor or a virus scanner may (default)
//   write   read and write access, sharing read, write and delete, as a
//           program that keeps the file open to rewrite it may
// Prints "held" once it has the file, then keeps it until its standard input
// closes.
//   hold_file <path> [read|write]
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    return 2;
  }
  const bool write = argc > 2 && std::wcscmp(argv[2], L"write") == 0;
  const DWORD access = write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  const DWORD sharing =
      write ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : FILE_SHARE_READ;
  HANDLE file =
      CreateFileW(argv[1], access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("failed %lu\n", GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  char byte;
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got != 0) {
  }
  CloseHandle(file);
  return 0;
}

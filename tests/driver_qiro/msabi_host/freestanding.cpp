// The functions and symbols that compiled code calls behind the program's
// back (structure copies, floating point, pure virtual calls). Built with
// -fno-builtin, so these loops are not turned back into calls to themselves.
#include "freestanding.h"

#include "win32.h"

extern "C" {

// Tells Microsoft's linker that floating point is used; nothing reads it.
int _fltused = 0;

void* memset(void* target, int value, size_t size) {
  unsigned char* bytes = static_cast<unsigned char*>(target);
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<unsigned char>(value);
  }
  return target;
}

void* memcpy(void* target, const void* source, size_t size) {
  unsigned char* to = static_cast<unsigned char*>(target);
  const unsigned char* from = static_cast<const unsigned char*>(source);
  for (size_t i = 0; i < size; ++i) {
    to[i] = from[i];
  }
  return target;
}

int memcmp(const void* a, const void* b, size_t size) {
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < size; ++i) {
    if (x[i] != y[i]) {
      return x[i] < y[i] ? -1 : 1;
    }
  }
  return 0;
}

size_t strlen(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') {
    ++length;
  }
  return length;
}

// A pure virtual slot of one of the host's objects was called: a broken
// table. Stop at once with a status of its own.
int _purecall() {
  static const char message[] = "FAIL  a pure virtual slot of a host object was called\n";
  win32::Dword written = 0;
  WriteFile(GetStdHandle(win32::kStdOutput), message, sizeof message - 1, &written, nullptr);
  TerminateProcess(GetCurrentProcess(), 4);
  return 0;
}

// The GNU build names it differently.
void __cxa_pure_virtual() { _purecall(); }

}  // extern "C"

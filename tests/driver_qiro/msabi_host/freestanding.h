// What a C++ program takes from its C and C++ libraries, for a program that
// has neither: placement new and a few string helpers. freestanding.cpp
// defines the functions the compiler itself emits calls to.
#pragma once

#include <cstddef>
#include <cstdint>

inline void* operator new(size_t, void* place) noexcept { return place; }
inline void operator delete(void*, void*) noexcept {}

extern "C" {
void* memset(void* target, int value, size_t size);
void* memcpy(void* target, const void* source, size_t size);
int memcmp(const void* a, const void* b, size_t size);
size_t strlen(const char* text);
}

namespace msabi {

inline bool SameText(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) {
    return a == b;
  }
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// Copies at most capacity - 1 characters and always ends the copy.
inline void CopyText(char* target, size_t capacity, const char* source) {
  size_t i = 0;
  for (; source != nullptr && source[i] != '\0' && i + 1 < capacity; ++i) {
    target[i] = source[i];
  }
  target[i] = '\0';
}

}  // namespace msabi

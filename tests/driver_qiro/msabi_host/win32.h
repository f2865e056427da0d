// The few Win32 functions the host uses, declared here: there are no
// Windows headers on the build machine for a Microsoft-ABI program. Import
// libraries come from kernel32.def and user32.def.
#pragma once

#include <cstddef>
#include <cstdint>

// On x64 __stdcall is accepted and ignored; these functions use the Microsoft x64 convention.
#define MSABI_WINAPI __stdcall
// C linkage keeps the names undecorated, and dllimport makes calls go through the import address
// table.
#define MSABI_IMPORT extern "C" __declspec(dllimport)

namespace win32 {

using Handle = void*;
using Module = void*;
using Bool = int;
using Dword = unsigned long;
using ThreadStart = Dword(MSABI_WINAPI*)(void* argument);

// The unsigned value of -11, which is STD_OUTPUT_HANDLE for GetStdHandle.
constexpr Dword kStdOutput = static_cast<Dword>(-11);
constexpr Dword kInfinite = 0xFFFFFFFFu;
constexpr Dword kWaitObject0 = 0;
// With an absolute path, LoadLibraryExW searches the loaded library's own folder first for its
// dependencies.
constexpr Dword kLoadWithAlteredSearchPath = 0x00000008;

// SendInput's record: 40 bytes on x64 (a mouse record is the largest member).
struct KeyboardInput {
  uint16_t virtualKey;
  uint16_t scanCode;
  Dword flags;
  Dword time;
  uintptr_t extraInfo;
};
// Present only to give the union the size of a mouse record. Windows `long` is 4 bytes, so it is
// 20 bytes of fields, padding to 24, then an 8-byte extraInfo, 32 in all.
struct MouseInputShape {
  long dx, dy;
  Dword data, flags, time;
  uintptr_t extraInfo;
};
// Type (4), padding (4) and a 32-byte union aligned to 8 make up the 40 bytes SendInput expects
// per record.
struct Input {
  Dword type;  // 1: keyboard
  union {
    KeyboardInput keyboard;
    MouseInputShape mouse;
  };
};
// SendInput is given sizeof(Input) as its size argument, and this keeps that number at the x64
// record size.
static_assert(sizeof(Input) == 40, "INPUT is 40 bytes on x64");
constexpr Dword kInputKeyboard = 1;
// Set in a keyboard record's flags to send a key release instead of a press.
constexpr Dword kKeyEventKeyUp = 0x0002;

}  // namespace win32

MSABI_IMPORT win32::Bool MSABI_WINAPI CloseHandle(win32::Handle handle);
MSABI_IMPORT win32::Handle MSABI_WINAPI CreateEventW(void* attributes, win32::Bool manualReset,
                                                     win32::Bool initialState, const wchar_t* name);
MSABI_IMPORT win32::Handle MSABI_WINAPI CreateThread(void* attributes, size_t stackSize,
                                                     win32::ThreadStart start, void* argument,
                                                     win32::Dword flags, win32::Dword* threadId);
// Declared noreturn so that callers need no code after it.
MSABI_IMPORT __declspec(noreturn) void MSABI_WINAPI ExitProcess(unsigned int code);
MSABI_IMPORT win32::Handle MSABI_WINAPI GetCurrentProcess();
MSABI_IMPORT win32::Dword MSABI_WINAPI GetLastError();
MSABI_IMPORT win32::Dword MSABI_WINAPI GetModuleFileNameW(win32::Module module, wchar_t* name,
                                                          win32::Dword size);
MSABI_IMPORT win32::Module MSABI_WINAPI GetModuleHandleW(const wchar_t* name);
MSABI_IMPORT void* MSABI_WINAPI GetProcAddress(win32::Module module, const char* name);
MSABI_IMPORT win32::Handle MSABI_WINAPI GetStdHandle(win32::Dword which);
MSABI_IMPORT win32::Bool MSABI_WINAPI FreeLibrary(win32::Module module);
MSABI_IMPORT win32::Module MSABI_WINAPI LoadLibraryExW(const wchar_t* path, win32::Handle file,
                                                       win32::Dword flags);
MSABI_IMPORT win32::Bool MSABI_WINAPI QueryPerformanceCounter(int64_t* count);
MSABI_IMPORT win32::Bool MSABI_WINAPI QueryPerformanceFrequency(int64_t* frequency);
MSABI_IMPORT win32::Bool MSABI_WINAPI SetEvent(win32::Handle event);
MSABI_IMPORT win32::Bool MSABI_WINAPI TerminateProcess(win32::Handle process, unsigned int code);
MSABI_IMPORT win32::Dword MSABI_WINAPI WaitForSingleObject(win32::Handle handle,
                                                           win32::Dword milliseconds);
MSABI_IMPORT win32::Bool MSABI_WINAPI WriteFile(win32::Handle file, const void* data,
                                                win32::Dword size, win32::Dword* written,
                                                void* overlapped);

// These two come from user32; every other import here comes from kernel32.
MSABI_IMPORT short MSABI_WINAPI GetAsyncKeyState(int virtualKey);
MSABI_IMPORT unsigned int MSABI_WINAPI SendInput(unsigned int count, win32::Input* inputs,
                                                 int size);

// The operating-system services every component shares, kept once (like
// LLVM's Support or Monado's aux/os). Each service is one header with its
// Windows and POSIX halves beside it (<name>_windows.cpp, <name>_posix.cpp),
// or one .cpp where it makes no system call; src/os/CMakeLists.txt lists them.
//
// Error contract of the whole layer, which each header follows and states
// for its own functions: nothing here throws, prints or ends the program.
// A failure that a caller words for a user carries its reason back as an
// os::Error (error.h: the kind, kNotFound, kIsFolder, kNoAccess,
// kBrokenLink, kLinkLoop, kTooLarge or kOther, and the system's number,
// which ErrorText words): ReadWholeFile answers one, OpenFile gives one
// through its last argument; no caller reads errno or GetLastError beside
// an os:: call. Where the system cannot give what is asked, a text answer
// is "" and a file answer null (ThisProgramPath, CRuntimePath,
// LocalAppDataFolder, OpenFile),
// and so is a thread that cannot be started (StartThread; StoppableThread's
// Start answers false); a function that has a second way to give its answer
// uses it instead of failing (CommandLineArguments, the wait timer's
// fallbacks); a write to the
// console or a stream that the system refuses is dropped, never retried or
// reported (WriteStandardOutput, WriteStandardError, CursorUp); every other
// function always succeeds (the UTF converters replace ill-formed input with
// U+FFFD).
#pragma once

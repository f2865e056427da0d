// The real waymark.exe writing to a console: "show" puts names outside ASCII
// into the console as the characters they are, which the console's screen
// buffer then holds (UTF-8 bytes through the console's code page would come
// out as other characters); an error message on standard error, which
// shares that code with qiro_sim, does the same; and one on standard error
// redirected to a file goes there, not to the console. Windows build only; wine gives a program a
// console when its standard handles are a terminal, so ctest runs this
// under script(1).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "windows_process.h"

namespace waymark {

namespace {

// Everything the console's screen buffer holds, one line per row, trailing
// blanks dropped.
std::wstring ScreenText(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console, &info)) {
    return std::wstring();
  }
  std::wstring text;
  std::wstring row(static_cast<size_t>(info.dwSize.X), L' ');
  for (SHORT y = 0; y < info.dwSize.Y; ++y) {
    DWORD read = 0;
    if (!ReadConsoleOutputCharacterW(console, &row[0], info.dwSize.X, COORD{0, y}, &read)) {
      break;
    }
    std::wstring line = row.substr(0, read);
    line.erase(line.find_last_not_of(L' ') + 1);
    text += line + L"\n";
  }
  return text;
}

// Runs a program on this program's console (no redirection); its exit status.
DWORD RunOnConsole(const std::vector<std::string>& arguments,
                   const std::wstring& program = WaymarkProgram()) {
  std::wstring commandLine = CommandLine(program, arguments);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return 0xDEADu;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0xDEADu;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}

// Runs a program with standard output on this program's console and standard
// error into a new file `errorFile`; its exit status.
DWORD RunWithErrorsToFile(const std::vector<std::string>& arguments, const std::wstring& program,
                          const std::wstring& errorFile) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  HANDLE err = CreateFileW(errorFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD status = 0xDEADu;
  std::wstring commandLine = CommandLine(program, arguments);
  PROCESS_INFORMATION process = {};
  if (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
      CreateWithHandles(program, commandLine, 0, nullptr, out, err, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  for (HANDLE handle : {out, err}) {
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
    }
  }
  return status;
}

// The console this test runs on, whose screen the programs' output is read
// from.
class WaymarkConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    ASSERT_TRUE(GetConsoleMode(console, &mode))
        << "no console: run under a terminal (ctest runs this under script(1))";
  }
  void TearDown() override {
    if (console != INVALID_HANDLE_VALUE) {
      CloseHandle(console);
    }
  }

  HANDLE console = INVALID_HANDLE_VALUE;
};

TEST_F(WaymarkConsoleTest, ShowPutsNonAsciiNamesIntoTheConsoleAsTheirCharacters) {
  RegistryBackup backup;
  CreateDirectoryW(RegistryFolderW().c_str(), nullptr);
  // Jörg, 日本 and U+1F3AE (a surrogate pair in UTF-16), and a line that
  // stays ASCII.
  ASSERT_TRUE(
      PutFileBytes(RegistryFileW(),
                   "{ \"runtime\": [ \"C:\\\\VR\\\\ascii\" ], \"config\": [], \"log\": [],\n"
                   "  \"external_drivers\": [ \"C:\\\\J\xC3\xB6rg\\\\\xE6\x97\xA5\xE6\x9C\xAC\\\\"
                   "\xF0\x9F\x8E\xAE\" ] }"));
  EXPECT_EQ(RunOnConsole({"show"}), 0u);
  const std::wstring screen = ScreenText(console);
  EXPECT_NE(screen.find(L"Runtime path = C:\\VR\\ascii\n"), std::wstring::npos) << Narrow(screen);
  EXPECT_NE(screen.find(L"C:\\J\u00f6rg\\\u65e5\u672c\\\U0001F3AE\n"), std::wstring::npos)
      << Narrow(screen);
}

TEST_F(WaymarkConsoleTest, AnErrorPutsNonAsciiNamesIntoTheConsoleAsTheirCharacters) {
  // qiro_sim's error line names the registry file it was given.
  EXPECT_EQ(RunOnConsole({"--no-live", "--registry",
                          "C:\\J\xC3\xB6rg\\\xE6\x97\xA5\xE6\x9C\xAC\\absent.vrpath"},
                         ProgramBesideThis(L"qiro_sim.exe")),
            1u);
  const std::wstring screen = ScreenText(console);
  EXPECT_NE(screen.find(
                L"qiro_sim: error: no path registry at C:\\J\u00f6rg\\\u65e5\u672c\\absent.vrpath"),
            std::wstring::npos)
      << Narrow(screen);
}

// Standard error redirected to a file while standard output is a console:
// the error line goes to the file, as UTF-8, and not to the console.
TEST_F(WaymarkConsoleTest, AnErrorRedirectedToAFileGoesThereNotToTheConsole) {
  const std::wstring errorFile = ProgramBesideThis(L"console_test_errors.txt");
  const std::string registry = "C:\\J\xC3\xB6rg\\\xE6\x97\xA5\xE6\x9C\xAC\\redirected.vrpath";
  EXPECT_EQ(RunWithErrorsToFile({"--no-live", "--registry", registry},
                                ProgramBesideThis(L"qiro_sim.exe"), errorFile),
            1u);
  const std::string errors = FileBytes(errorFile);
  DeleteFileW(errorFile.c_str());
  EXPECT_EQ(errors.rfind("qiro_sim: error: no path registry at " + registry + " (", 0), 0u)
      << errors;
  EXPECT_EQ(errors.substr(errors.size() < 2 ? 0 : errors.size() - 2), "\r\n") << errors;
  const std::wstring screen = ScreenText(console);
  EXPECT_EQ(screen.find(L"redirected.vrpath"), std::wstring::npos) << Narrow(screen);
}

}  // namespace

}  // namespace waymark

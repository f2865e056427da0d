#include "windows_process.h"

#include <shlobj.h>

#include <thread>

std::wstring QuoteArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    return argument;
  }
  // Backslashes are literal except before a quote, where they double.
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  quoted += L'"';
  return quoted;
}

std::wstring CommandLine(const std::wstring& program, const std::vector<std::string>& arguments) {
  std::wstring line = QuoteArgument(program);
  for (const std::string& argument : arguments) {
    line += L' ';
    line += QuoteArgument(Widen(argument));
  }
  return line;
}

std::wstring ProgramBesideThis(const std::wstring& fileName) {
  const std::wstring path = Widen(os::ThisProgramPath());
  return path.substr(0, path.rfind(L'\\') + 1) + fileName;
}

std::wstring WaymarkProgram() {
  return ProgramBesideThis(L"waymark.exe");
}

std::string ReadToEnd(HANDLE handle) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    text.append(buffer, got);
  }
  return text;
}

ProcessResult RunProgram(const std::wstring& program, const std::vector<std::string>& arguments) {
  ProcessResult result;
  SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    return result;
  }
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process = {};
  std::wstring line = CommandLine(program, arguments);
  result.started = CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &startup, &process) != 0;
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (result.started) {
    std::thread errReader([&] { result.err = ReadToEnd(errRead); });
    result.out = ReadToEnd(outRead);
    errReader.join();
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  CloseHandle(outRead);
  CloseHandle(errRead);
  return result;
}

std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += '\r';
    }
    out += c;
  }
  return out;
}

std::string FileBytes(const std::wstring& path, bool* exists) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (exists != nullptr) {
    *exists = file != INVALID_HANDLE_VALUE;
  }
  if (file == INVALID_HANDLE_VALUE) {
    return std::string();
  }
  std::string bytes = ReadToEnd(file);
  CloseHandle(file);
  return bytes;
}

bool PutFileBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  CloseHandle(file);
  return ok;
}

std::vector<std::wstring> FolderEntries(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return names;
  }
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") {
      names.push_back(name);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::wstring RegistryFolderW() {
  wchar_t appData[MAX_PATH] = {0};
  SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, appData);
  return std::wstring(appData) + L"\\ambryx";
}

std::wstring RegistryFileW() {
  return RegistryFolderW() + L"\\ambryxpaths.vrpath";
}

void RegistryBackup::Clear() {
  const std::wstring folder = RegistryFolderW();
  for (const std::wstring& name : FolderEntries(folder)) {
    const std::wstring path = folder + L"\\" + name;
    if (!DeleteFileW(path.c_str())) {
      RemoveDirectoryW(path.c_str());
    }
  }
  RemoveDirectoryW(folder.c_str());
  DeleteFileW(folder.c_str());  // in case a test put a file there
}

RegistryBackup::RegistryBackup() {
  saved_ = FileBytes(RegistryFileW(), &hadFile_);
  Clear();
}

RegistryBackup::~RegistryBackup() {
  Clear();
  if (hadFile_) {
    CreateDirectoryW(RegistryFolderW().c_str(), nullptr);
    PutFileBytes(RegistryFileW(), saved_);
  }
}

/*
 * Starts helper programs with piped standard handles and collects their output, builds quoted
 * command lines, reads and writes whole files, and manages a per-user folder and a file-holding
 * helper for tests. StartChild creates the pipes, keeps its own ends non-inheritable and hands
 * only the child's ends to CreateWithHandles, so no other handle leaks into the child. RunProgram
 * drains standard output on the calling thread and standard error on a second thread before it
 * waits for the exit code. RegistryBackup saves the registry file and clears the folder when
 * built, and restores the file when destroyed. HeldByAnotherProcess reads the holder's first line,
 * then Release closes its input and reads the rest.
 */
#include "windows_process.h"

#include <shlobj.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "program_path.h"

namespace waymark {

std::wstring QuoteArgument(const std::wstring& argument) {
  // An empty argument falls through, so it becomes "" and still counts as one argument.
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
    // Before a quote, n backslashes become 2n+1 so that each backslash and the quote stay literal;
    // for example, a\"b becomes "a\\\"b". Before any other character they are copied unchanged.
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
  // When the path has no backslash, rfind gives npos, npos + 1 wraps to 0, and only fileName is
  // returned.
  return path.substr(0, path.rfind(L'\\') + 1) + fileName;
}

std::wstring WaymarkProgram() { return ProgramBesideThis(L"waymark.exe"); }

std::string ReadToEnd(HANDLE handle) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  // A failed read (for example, a pipe whose writer has closed) and a zero-byte read both end the
  // loop; errors are not reported.
  while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    text.append(buffer, got);
  }
  return text;
}

namespace {

void CloseIfOpen(HANDLE& handle) {
  if (handle != nullptr) {
    CloseHandle(handle);
    // Nulling the handle lets CloseChild run again without closing anything twice.
    handle = nullptr;
  }
}

}  // namespace

bool CreateWithHandles(const std::wstring& program, std::wstring& commandLine, DWORD flags,
                       HANDLE input, HANDLE output, HANDLE error, PROCESS_INFORMATION* process) {
  HANDLE handles[3];
  size_t count = 0;
  for (HANDLE handle : {input, output, error}) {
    // With merged errors the same handle comes as both output and error; the list keeps each
    // distinct handle once.
    if (handle != nullptr && std::find(handles, handles + count, handle) == handles + count) {
      handles[count++] = handle;
    }
  }
  SIZE_T size = 0;
  // This first call only reports the size the list needs.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
    return false;
  }
  bool started = false;
  // With no handles the list stays empty and inheritance is off, so the child inherits nothing.
  if (count == 0 || UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                              handles, count * sizeof(HANDLE), nullptr, nullptr)) {
    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = error;
    startup.lpAttributeList = attributes;
    started = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, count != 0,
                             flags | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                             &startup.StartupInfo, process) != 0;
  }
  // The error is saved before the list is deleted, so the caller's GetLastError still sees why
  // creation failed.
  const DWORD lastError = GetLastError();
  DeleteProcThreadAttributeList(attributes);
  SetLastError(lastError);
  return started;
}

Child StartChild(const std::wstring& program, std::wstring commandLine,
                 const ChildOptions& options) {
  Child child;
  SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE inRead = nullptr, outWrite = nullptr, errWrite = nullptr;
  // Pipes are made in the order output, error (unless merged), input; the first failure skips the
  // later steps, and started stays false.
  bool piped = CreatePipe(&child.out, &outWrite, &inherit, options.pipeSize) != 0;
  if (piped && !options.errorsToOutput) {
    piped = CreatePipe(&child.err, &errWrite, &inherit, options.pipeSize) != 0;
  }
  if (piped && options.input) {
    piped = CreatePipe(&inRead, &child.in, &inherit, options.pipeSize) != 0;
  }
  if (piped) {
    // Our ends stay with us.
    for (HANDLE ours : {child.in, child.out, child.err}) {
      if (ours != nullptr) {
        SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
      }
    }
    child.started = CreateWithHandles(program, commandLine, options.creationFlags, inRead, outWrite,
                                      options.errorsToOutput ? outWrite : errWrite, &child.process);
  }
  if (!child.started) {
    // The error is read here, before the closes below can change it.
    child.startError = GetLastError();
  }
  // Closing our copies of the child's ends lets ReadToEnd see the pipe end once the child exits;
  // otherwise the reads would block.
  CloseIfOpen(inRead);
  CloseIfOpen(outWrite);
  CloseIfOpen(errWrite);
  if (!child.started) {
    // On failure our ends are closed too, so the returned Child holds only null handles.
    CloseChild(child);
  }
  return child;
}

void CloseChild(Child& child) {
  CloseIfOpen(child.in);
  CloseIfOpen(child.out);
  CloseIfOpen(child.err);
  CloseIfOpen(child.process.hProcess);
  CloseIfOpen(child.process.hThread);
}

ProcessResult RunProgram(const std::wstring& program, const std::vector<std::string>& arguments) {
  ProcessResult result;
  Child child = StartChild(program, CommandLine(program, arguments), ChildOptions());
  result.started = child.started;
  result.startError = child.startError;
  if (child.started) {
    // Both pipes are read at once, so that the child never blocks on a full error pipe while
    // output is being read.
    std::thread errReader([&] { result.err = ReadToEnd(child.err); });
    result.out = ReadToEnd(child.out);
    errReader.join();
    // The exit code is read only after both pipes have ended; a failed wait or query gives
    // kNoExitCode.
    if (WaitForSingleObject(child.process.hProcess, INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(child.process.hProcess, &result.exitCode)) {
      result.exitCode = kNoExitCode;
    }
  }
  CloseChild(child);
  return result;
}

std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      // A "\r\n" already in the text becomes "\r\r\n".
      out += '\r';
    }
    out += c;
  }
  return out;
}

std::string FileBytes(const std::wstring& path, bool* exists) {
  // Full sharing lets the file open while another process holds it for writing or deleting.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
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
  // CREATE_ALWAYS creates or truncates the file. The write is a single call, and a short write
  // counts as failure.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  DWORD written = 0;
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size();
  CloseHandle(file);
  return ok;
}

std::vector<std::wstring> FolderEntries(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  // A missing folder gives an empty list; entries are not searched recursively.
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
  // CSIDL_FLAG_CREATE creates the local application data folder when it does not exist.
  SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                   appData);
  return std::wstring(appData) + L"\\ambryx";
}

std::wstring RegistryFileW() { return RegistryFolderW() + L"\\ambryxpaths.vrpath"; }

void RegistryBackup::Clear() {
  const std::wstring folder = RegistryFolderW();
  for (const std::wstring& name : FolderEntries(folder)) {
    const std::wstring path = folder + L"\\" + name;
    // A name that cannot be deleted as a file is tried as a folder, which is removed only when
    // empty.
    if (!DeleteFileW(path.c_str())) {
      RemoveDirectoryW(path.c_str());
    }
  }
  RemoveDirectoryW(folder.c_str());
  DeleteFileW(folder.c_str());  // in case a test put a file there
}

RegistryBackup::RegistryBackup() {
  // The file is read before Clear removes it; hadFile_ tells a missing file from an empty one.
  saved_ = FileBytes(RegistryFileW(), &hadFile_);
  Clear();
}

RegistryBackup::~RegistryBackup() {
  Clear();
  if (hadFile_) {
    // Clear removed the folder, so it is made again; only the registry file is put back.
    CreateDirectoryW(RegistryFolderW().c_str(), nullptr);
    PutFileBytes(RegistryFileW(), saved_);
  }
}

HeldByAnotherProcess::HeldByAnotherProcess(const std::wstring& file, const wchar_t* mode) {
  const std::wstring holder = ProgramBesideThis(L"hold_file.exe");
  ChildOptions options;
  options.input = true;
  options.errorsToOutput = true;
  child_ =
      StartChild(holder, QuoteArgument(holder) + L" " + QuoteArgument(file) + L" " + mode, options);
  char c;
  DWORD got = 0;
  // Bytes are read one at a time and stop at the first line end, so nothing after "held" is
  // consumed here; a failed start or an ended pipe also stops the loop.
  while (child_.started && said_.find('\n') == std::string::npos &&
         ReadFile(child_.out, &c, 1, &got, nullptr) && got == 1) {
    said_.push_back(c);
  }
}

HeldByAnotherProcess::~HeldByAnotherProcess() {
  Release();
  CloseChild(child_);
}

void HeldByAnotherProcess::Release() {
  // A null input means the holder was already released or killed, or never started.
  if (child_.in == nullptr) {
    return;
  }
  CloseHandle(child_.in);
  child_.in = nullptr;
  // ReadToEnd returns only once the holder closes its output.
  said_ += ReadToEnd(child_.out);  // "released", once the file is let go
  if (child_.started) {
    WaitForSingleObject(child_.process.hProcess, INFINITE);
  }
}

void HeldByAnotherProcess::Kill() {
  if (child_.started && child_.in != nullptr) {
    TerminateProcess(child_.process.hProcess, 9);
    WaitForSingleObject(child_.process.hProcess, INFINITE);
    CloseHandle(child_.in);
    // Nulling the input makes the later Release, and the destructor, skip the reading and waiting.
    child_.in = nullptr;
  }
}

}  // namespace waymark

#include "check/install_check.h"

#include <json/json.h>

#include <cstdio>
#include <vector>

#include "console_output.h"
#include "check/driver_discovery.h"
#include "file_open.h"
#include "format.h"
#include "check/image_reader.h"
#include "check/library_diagnosis.h"
#include "path_registry.h"
#include "path_split.h"
#include "path_utils.h"
#include "settings_location.h"
#include "check/settings_report.h"

namespace sim {
namespace {

using os::FileNameOf;
using os::FolderOf;
using os::JoinList;
using os::WriteStandardOutput;
using waymark::RegistryFilePath;

constexpr const char* kRuntimeName = "qiroRuntime.dll";
constexpr const char* kFactoryName = "HmdDriverFactory";

// The text with each control character (C0, DEL, C1) written as <U+XXXX>:
// a registry entry may hold any of them, and one would cut a line short,
// split it or steer the terminal. No file name holds a '<'.
std::string ShownEscaped(const std::string& text) {
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned code = 0x100;  // none
    if (c < 0x20 || c == 0x7f) {
      code = c;
    } else if (c == 0xc2 && i + 1 < text.size()) {
      // U+0080 to U+009F in UTF-8.
      const unsigned char next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) {
        code = next;
        ++i;
      }
    }
    if (code == 0x100) {
      shown.push_back(static_cast<char>(c));
    } else {
      shown += os::Format("<U+%04X>", code);
    }
  }
  return shown;
}

// One line per check: "ok", "FAIL" (with what to do), "warn" (it works,
// but maybe not as meant; with what to do), "note" (no verdict) or "skip"
// (a check this build cannot make).
class Report {
 public:
  // `sink`: where the lines go; null: standard output, as they come.
  explicit Report(std::string* sink = nullptr) : sink_(sink) {}
  void Ok(const std::string& text) { Check("ok    ", text); }
  void Fail(const std::string& text) {
    ++failed_;
    Check("FAIL  ", text);
  }
  void Warn(const std::string& text) {
    ++warned_;
    Line("warn  ", text);
  }
  void Note(const std::string& text) { Line("note  ", text); }
  void Skip(const std::string& text) { Line("skip  ", text); }
  bool Failed() const { return failed_ > 0; }
  int Finish() {
    if (failed_ == 0) {
      Write("qiro_sim: all " + std::to_string(checks_) + " checks passed" +
            (warned_ == 0 ? std::string()
                          : ", " + std::to_string(warned_) +
                                (warned_ == 1 ? " warning" : " warnings")) +
            "\n");
    } else {
      Write("qiro_sim: " + std::to_string(failed_) + " of " + std::to_string(checks_) +
            " checks failed\n");
    }
    std::fflush(stdout);
    return failed_ == 0 ? 0 : 1;
  }

 private:
  void Check(const char* verdict, const std::string& text) {
    ++checks_;
    Line(verdict, text);
  }
  void Line(const char* kind, const std::string& text) {
    Write(kind + ShownEscaped(text) + "\n");
  }
  void Write(const std::string& text) {
    if (sink_ != nullptr) {
      *sink_ += text;
    } else {
      WriteStandardOutput(text);
    }
  }
  std::string* sink_;
  int checks_ = 0;
  int failed_ = 0;
  int warned_ = 0;
};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A folder as Windows tells folders apart: either separator, any case of
// ASCII letters, without separators at the end.
std::string FolderKey(const std::string& folder) {
  std::string key;
  for (char c : folder) {
    key.push_back(c == '/' ? '\\' : LowerAscii(c));
  }
  while (key.size() > 1 && key.back() == '\\') {
    key.pop_back();
  }
  return key;
}

// The folder two levels above `folder` when `folder` is a driver folder's
// bin\win64 (or bin/linux64) folder; empty otherwise.
std::string DriverFolderAbove(const std::string& folder) {
  const std::string key = FolderKey(folder);
  const std::string layout = FolderKey(FolderOf(LibraryCandidates("x").front()));  // x\bin\win64
  const std::string tail = layout.substr(1);                                       // \bin\win64
  if (key.size() <= tail.size() || key.compare(key.size() - tail.size(), tail.size(), tail) != 0) {
    return std::string();
  }
  std::string above = folder;
  while (above.size() > 1 && (above.back() == '\\' || above.back() == '/')) {
    above.pop_back();
  }
  return FolderOf(FolderOf(above));
}

// Every registered folder after the chosen one that holds the driver too:
// the VR runtime loads only the first, and the user may mean another.
void WarnOtherDrivers(const std::vector<std::string>& folders, const DriverChoice& choice,
                      Report* report) {
  bool after = false;
  for (const std::string& folder : folders) {
    if (!after) {
      after = folder == choice.folder;
      continue;
    }
    bool holds = false;
    for (const std::string& candidate : LibraryCandidates(folder)) {
      holds = holds || IsExistingFile(candidate);
    }
    if (!holds) {
      continue;
    }
    const std::string what =
        FolderKey(folder) == FolderKey(choice.folder)
            ? "the same folder as " + choice.folder + ", written another way"
            : "another copy of the driver; the VR runtime loads the one in " + choice.folder;
    report->Warn("the registered folder " + folder + " also holds driver_qiro.dll (" + what +
                 "); if it is not needed, unregister it: waymark removedriver \"" + folder + "\"");
  }
}

// `folder` joined with a relative path written with '/', in the folder's
// own separator.
std::string Join(const std::string& folder, const std::string& relative) {
  const char separator = folder.find('\\') != std::string::npos ? '\\' : '/';
  return waymark::JoinPath(folder, waymark::NormalizeSeparators(relative, separator), separator);
}

void CheckProfile(const std::string& folder, Report* report) {
  const std::string path = Join(folder, "resources/input/controller_profile.json");
  std::string text;
  if (os::ReadWholeFile(FileCallPath(path), kMaxTextFileBytes, &text) || text.empty()) {
    report->Fail("input profile " + path + " is missing or empty; reinstall the driver folder");
    return;
  }
  Json::Value root;
  Json::Reader reader;
  if (!reader.parse(text, root, false) || !root.isObject()) {
    report->Fail("input profile " + path + " is not valid JSON; reinstall the driver folder");
    return;
  }
  report->Ok("input profile " + path + " is valid JSON");
}

// The driver library and what it imports. False when this build cannot
// read Windows DLLs (nothing reported then but one skip line).
bool CheckDriverLibrary(const std::string& library, Report* report) {
  ImageFacts facts;
  std::string why;
  const ImageRead read = ReadImage(library, &facts, &why);
  if (read == ImageRead::kUnsupported) {
    return false;
  }
  const std::string fileName = FileNameOf(library);
  const std::string problem = ImageProblem(library, read, facts, why);
  if (!problem.empty()) {
    report->Fail(problem + "; reinstall the driver folder");
    return true;
  }
  bool factory = false;
  for (const std::string& name : facts.exports) {
    factory = factory || name == kFactoryName;
  }
  if (!factory) {
    report->Fail(library + " does not export " + kFactoryName +
                 ": it is not this driver; reinstall the driver folder");
  } else {
    report->Ok(fileName + " is a 64-bit DLL exporting " + kFactoryName);
  }
  const std::string folder = FolderOf(library);
  for (const ImageImport& import : facts.imports) {
    // qiroRuntime.dll has its own check below.
    if (IsNamed(import.library, kRuntimeName)) {
      continue;
    }
    const std::string found = FindImportedLibrary(folder, import.library);
    if (found.empty()) {
      report->Fail(fileName + " imports " + import.library + ", which is neither in " + folder +
                   " nor in the system folders; " +
                   (IsMicrosoftRuntimeDll(import.library)
                        ? "it is part of Microsoft's C and C++ runtime: install Microsoft Visual "
                          "C++ Redistributable (x64)"
                        : "put " + import.library + " beside " + fileName));
    } else {
      report->Ok(fileName + " imports " + import.library + ": found at " + found);
    }
  }
  const std::string runtime = Join(folder, kRuntimeName);
  const RuntimeVerdict verdict = CheckRuntimeLibrary(runtime);
  if (!verdict.ok) {
    report->Fail(verdict.line + "; copy the QIRO kit's 64-bit qiroRuntime.dll to " + folder);
    return true;
  }
  report->Ok(std::string(kRuntimeName) + " is a 64-bit DLL with the six qiroRuntime functions");
  // Whichever it is: a failure otherwise hard to see (controllers that move
  // on their own) is the stand-in doing its job.
  if (verdict.standin) {
    report->Note(std::string(kRuntimeName) +
                 " is the project's stand-in: the controllers show its synthetic motion (put the "
                 "QIRO kit's qiroRuntime.dll in its place for the kit's tracking)");
  } else {
    report->Note(std::string(kRuntimeName) + " is the QIRO kit's own (not the project's stand-in)");
  }
  // Libraries that the kit's runtime brings along, beside it (asked only
  // when all else passed, so that no fault is reported twice).
  const std::string cause = report->Failed() ? std::string() : DiagnoseLoadFailure(library);
  if (!cause.empty()) {
    report->Fail(cause);
  }
  return true;
}

// The installation as the VR runtime meets it; stops at the first check
// that makes the later ones impossible.
void CheckInstallation(const std::string& registryPath, Report& report) {
  const std::string registry = registryPath.empty() ? RegistryFilePath() : registryPath;
  std::vector<std::string> folders;
  std::string error;
  const RegistryFault fault = RegisteredDriverFolders(registryPath, &folders, &error);
  if (fault == RegistryFault::kFile) {
    report.Fail(error);
    return;
  }
  report.Ok("path registry " + registry + " found and parsed");
  if (fault == RegistryFault::kNoDriver) {
    report.Fail(error);
    return;
  }
  report.Ok(std::to_string(folders.size()) + " driver folder" + (folders.size() == 1 ? "" : "s") +
            " registered: " + JoinList(folders));

  DriverChoice choice;
  if (!ChooseDriver(folders, IsExistingFile, &choice, &error)) {
    report.Fail(error + "; register the folder that holds it: waymark adddriver <driver folder>");
    return;
  }
  // The driver's own bin folder registered instead of the driver folder:
  // the runtime finds neither the driver's layout nor its resources there.
  const std::string above = DriverFolderAbove(choice.folder);
  if (!above.empty() && choice.libraryPath != LibraryCandidates(choice.folder).front()) {
    report.Fail("the registered folder " + choice.folder +
                " is the driver's bin folder, not the driver folder; register the folder two "
                "levels up instead: waymark removedriver \"" +
                choice.folder + "\" and waymark adddriver \"" + above + "\"");
    return;
  }
  report.Ok("the VR runtime loads the driver from " + choice.folder + ": " + choice.libraryPath);
  for (const std::string& note : choice.notes) {
    report.Note(note);
  }
  WarnOtherDrivers(folders, choice, &report);

  if (!CheckDriverLibrary(choice.libraryPath, &report)) {
    report.Skip("the DLL checks: only the Windows build reads Windows DLLs");
  }
  CheckProfile(choice.folder, &report);
}

// The user's settings file, read as the driver reads it at Init: notes, and a
// warning per problem (the driver loads, but not as the file means).
void CheckSettings(Report& report) {
  const qiro::SettingsReading reading = qiro::ReadSettingsFile(qiro::SettingsFilePath());
  for (const SettingsCheckLine& line : SettingsCheckLines(reading)) {
    if (line.warning) {
      report.Warn(line.text);
    } else {
      report.Note(line.text);
    }
  }
}

}  // namespace

int RunInstallCheck(const std::string& registryPath) {
  Report report;
  CheckInstallation(registryPath, report);
  CheckSettings(report);
  return report.Finish();
}

int InstallCheckText(const std::string& registryPath, std::string* text) {
  Report report(text);
  CheckInstallation(registryPath, report);
  CheckSettings(report);
  return report.Finish();
}

int RunRuntimeCheck(const std::string& path) {
  const RuntimeVerdict verdict = CheckRuntimeLibrary(path);
  std::vector<std::string> companions;
  std::string problem;
  if (verdict.ok && !KitCompanions(path, &companions, &problem)) {
    WriteStandardOutput(problem + "\n");
    std::fflush(stdout);
    return 1;
  }
  // The installer copies the DLLs named on the lines after the first.
  std::string text = verdict.line + "\n";
  for (const std::string& name : companions) {
    text += name + "\n";
  }
  WriteStandardOutput(text);
  std::fflush(stdout);
  return verdict.ok ? 0 : 1;
}

}  // namespace sim

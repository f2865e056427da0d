/*
 * Runs the --check steps in order: path registry, registered folders, the chosen driver library,
 * the DLL checks and the input profile. A step that leaves nothing further to check ends the run.
 * Report prints each verdict as a line and counts checks and failures. Finish prints the totals
 * and gives exit status 1 when any check failed. Note and skip lines count as neither.
 * RunRuntimeCheck instead checks one qiroRuntime library and prints its single line.
 */
#include "install_check.h"

#include <json/json.h>

#include <cstdio>
#include <vector>

#include "console_output.h"
#include "driver_discovery.h"
#include "format.h"
#include "image_reader.h"
#include "library_diagnosis.h"
#include "path_registry.h"
#include "path_split.h"
#include "path_utils.h"

namespace sim {
namespace {

using waymark::ReadTextFile;
using waymark::RegistryFilePath;
using os::FileNameOf;
using os::FolderOf;
using os::JoinList;
using os::WriteStandardOutput;

constexpr const char* kRuntimeName = "qiroRuntime.dll";
constexpr const char* kFactoryName = "HmdDriverFactory";

// One line per check: "ok", "FAIL" (with what to do), "note" (no verdict)
// or "skip" (a check this build cannot make).
class Report {
 public:
  // The verdicts are padded to six characters, matching "note  " and "skip  ", so the texts line
  // up.
  void Ok(const std::string& text) { Check("ok    ", text); }
  void Fail(const std::string& text) {
    ++failed_;
    Check("FAIL  ", text);
  }
  void Note(const std::string& text) { WriteStandardOutput("note  " + text + "\n"); }
  void Skip(const std::string& text) { WriteStandardOutput("skip  " + text + "\n"); }
  bool Failed() const { return failed_ > 0; }
  int Finish() {
    if (failed_ == 0) {
      WriteStandardOutput("qiro_sim: all " + std::to_string(checks_) + " checks passed\n");
    } else {
      WriteStandardOutput("qiro_sim: " + std::to_string(failed_) + " of " +
                          std::to_string(checks_) + " checks failed\n");
    }
    std::fflush(stdout);
    return failed_ == 0 ? 0 : 1;
  }

 private:
  void Check(const char* verdict, const std::string& text) {
    ++checks_;
    WriteStandardOutput(verdict + text + "\n");
  }
  int checks_ = 0;
  int failed_ = 0;
};

// `folder` joined with a relative path written with '/', in the folder's
// own separator.
std::string Join(const std::string& folder, const std::string& relative) {
  // The separator is '\\' if the folder contains any backslash, otherwise '/'.
  const char separator = folder.find('\\') != std::string::npos ? '\\' : '/';
  return waymark::JoinPath(folder, waymark::NormalizeSeparators(relative, separator), separator);
}

void CheckProfile(const std::string& folder, Report* report) {
  const std::string path = Join(folder, "resources/input/controller_profile.json");
  const std::string text = ReadTextFile(path);
  // An empty result covers both a missing file and an empty one, which is why the message names
  // both.
  if (text.empty()) {
    report->Fail("input profile " + path + " is missing or empty; reinstall the driver folder");
    return;
  }
  Json::Value root;
  Json::Reader reader;
  // Parsing ignores comments. Valid JSON whose top level is not an object, such as an array, also
  // fails.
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
  // An unsupported result returns false with nothing reported, and the caller prints the single
  // skip line.
  const ImageRead read = ReadImage(library, &facts, &why);
  if (read == ImageRead::kUnsupported) {
    return false;
  }
  const std::string fileName = FileNameOf(library);
  const std::string problem = ImageProblem(library, read, facts, why);
  // An unusable image stops the checks here, because its exports and imports are not looked at.
  if (!problem.empty()) {
    report->Fail(problem + "; reinstall the driver folder");
    return true;
  }
  bool factory = false;
  for (const std::string& name : facts.exports) {
    // An exact, case-sensitive match against each export name.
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
    // An empty result is reported as found neither beside the library nor in the system folders.
    const std::string found = FindImportedLibrary(folder, import.library);
    if (found.empty()) {
      report->Fail(fileName + " imports " + import.library + ", which is neither in " + folder +
                   " nor in the system folders; put " + import.library + " beside " + fileName);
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

}  // namespace

int RunInstallCheck(const std::string& registryPath) {
  Report report;
  const std::string registry = registryPath.empty() ? RegistryFilePath() : registryPath;
  std::vector<std::string> folders;
  std::string error;
  RegistryFault fault = RegistryFault::kNone;
  // A false result from a registry-file fault stops the run at once. A false result with kNoDriver
  // still first reports the registry as found and parsed.
  if (!RegisteredDriverFolders(registryPath, &folders, &error, &fault) &&
      fault == RegistryFault::kFile) {
    report.Fail(error);
    return report.Finish();
  }
  report.Ok("path registry " + registry + " found and parsed");
  if (fault == RegistryFault::kNoDriver) {
    report.Fail(error);
    return report.Finish();
  }
  report.Ok(std::to_string(folders.size()) + " driver folder" + (folders.size() == 1 ? "" : "s") +
            " registered: " + JoinList(folders));

  DriverChoice choice;
  if (!ChooseDriver(folders, IsExistingFile, &choice, &error)) {
    report.Fail(error + "; register the folder that holds it: waymark adddriver <driver folder>");
    return report.Finish();
  }
  report.Ok("the driver library is " + choice.libraryPath + " (in " + choice.folder + ")");
  for (const std::string& note : choice.notes) {
    report.Note(note);
  }

  // False only when this build cannot read Windows DLLs.
  if (!CheckDriverLibrary(choice.libraryPath, &report)) {
    report.Skip("the DLL checks: only the Windows build reads Windows DLLs");
  }
  // The profile is checked even when the DLL checks failed, so one run reports both.
  CheckProfile(choice.folder, &report);
  return report.Finish();
}

int RunRuntimeCheck(const std::string& path) {
  const RuntimeVerdict verdict = CheckRuntimeLibrary(path);
  WriteStandardOutput(verdict.line + "\n");
  std::fflush(stdout);
  // Exit status 0 for a usable library, otherwise 1.
  return verdict.ok ? 0 : 1;
}

}  // namespace sim

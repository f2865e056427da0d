/*
 * Carries out the report command: RunReport fills one ReportInputs record step by step, from the
 * installation check's text, the settings file, the path registry, a timed run of the driver and
 * the facts of the files involved, then zips the redacted page and logs to the given path. The
 * order matters: ReadFiles comes after RunSession, which is handed the record, because it uses
 * driverLibraryPath, and the trace is read before the scratch trace file is removed. The helpers
 * only read files and shape text.
 */
#include "report/report_command.h"

#include <json/json.h>

#include <chrono>
#include <cstdio>

#include "check/install_check.h"
#include "check/library_diagnosis.h"
#include "check/settings_report.h"
#include "console_output.h"
#include "file_open.h"
#include "file_utils.h"
#include "format.h"
#include "path_registry.h"
#include "path_split.h"
#include "program_path.h"
#include "report/file_facts.h"
#include "report/report_page.h"
#include "report/run_recorder.h"
#include "report/system_facts.h"
#include "report/zip_writer.h"
#include "run/session.h"
#include "settings.h"
#include "settings_location.h"

// The project's version, set once in the top CMakeLists.txt.
#ifndef QIRO_VERSION
#define QIRO_VERSION "unknown"
#endif

namespace sim {
namespace {

// Files the report reads whole: DLLs, logs, the registry, the trace (which
// it then caps); none larger than this is read.
bool ReadBytes(const std::string& path, std::string* bytes) {
  // Negated like the one in file_facts.cpp: zero or false from ReadWholeFile means the bytes were
  // read.
  return !os::ReadWholeFile(path, size_t{1} << 30, bytes);
}

// True only when every byte was written and fclose succeeded, since buffered bytes can fail to
// reach the file at close; the file is closed even after a short write.
bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::FILE* file = os::OpenFile(path, "wb");
  if (file == nullptr) {
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// `name` beside `path`, with the separator `path` uses.
std::string Beside(const std::string& path, const std::string& name) {
  const std::string folder = os::FolderOf(path);
  if (folder.empty()) {
    return name;
  }
  // A backslash anywhere in the folder picks a backslash, else a slash; with no folder the bare
  // name comes back.
  return folder + (folder.find('\\') != std::string::npos ? "\\" : "/") + name;
}

bool IsWindowsPath(const std::string& path) { return path.find('\\') != std::string::npos; }

// The check's lines that ask for something: warnings and failures.
std::vector<std::string> WarningLines(const std::string& checkText) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < checkText.size()) {
    size_t end = checkText.find('\n', start);
    if (end == std::string::npos) {
      end = checkText.size();
    }
    const std::string line = checkText.substr(start, end - start);
    // Kept when the first six characters are exactly "warn  " or "FAIL  ". A last line without a
    // newline still counts: end becomes the size, and start = end + 1 ends the loop.
    if (line.compare(0, 6, "warn  ") == 0 || line.compare(0, 6, "FAIL  ") == 0) {
      lines.push_back(line);
    }
    start = end + 1;
  }
  return lines;
}

void ReadRegistryLists(const std::string& registryPath, ReportInputs* inputs) {
  // On a failed read the reason is appended to the path the page shows (nothing when even the
  // default is empty), and registryLists stays empty.
  inputs->registryPath = registryPath.empty() ? waymark::RegistryFilePath() : registryPath;
  std::string text;
  if (inputs->registryPath.empty() || !ReadBytes(inputs->registryPath, &text)) {
    inputs->registryPath += inputs->registryPath.empty() ? "" : " (cannot be read)";
    return;
  }
  Json::Value root;
  Json::Reader reader;
  if (!reader.parse(text, root) || !root.isObject()) {
    inputs->registryPath += " (not valid JSON)";
    return;
  }
  // Each of the four names gets a list, empty when missing or not an array; non-string entries
  // keep their JSON text.
  const char* const names[] = {"runtime", "config", "log", "external_drivers"};
  for (const char* name : names) {
    std::vector<std::string> entries;
    const Json::Value& list = root[name];
    if (list.isArray()) {
      for (const Json::Value& entry : list) {
        entries.push_back(entry.isString() ? entry.asString() : entry.toStyledString());
      }
    }
    inputs->registryLists.emplace_back(name, entries);
  }
}

void ReadFiles(ReportInputs* inputs) {
  const std::string self = os::ThisProgramPath();
  // The .exe/.dll or unsuffixed/.so names are picked by whether this program's own path holds a
  // backslash.
  const bool windows = IsWindowsPath(self);
  // Rows in this order: driver, waymark, qiro_sim, then the kit. The driver row is added even for
  // an empty path, where found stays false and the page says "not found".
  inputs->files.push_back(ReadFileFacts("driver", inputs->driverLibraryPath));
  inputs->files.push_back(ReadFileFacts("waymark", Beside(self, windows ? "waymark.exe" : "waymark")));
  inputs->files.push_back(ReadFileFacts("qiro_sim", self));
  if (inputs->driverLibraryPath.empty()) {
    return;
  }
  const std::string runtime = Beside(inputs->driverLibraryPath, windows ? "qiroRuntime.dll"
                                                                        : "libqiroRuntime.so");
  inputs->files.push_back(ReadFileFacts("kit: qiroRuntime.dll", runtime));
  std::vector<std::string> companions;
  std::string problem;
  if (KitCompanions(runtime, &companions, &problem)) {
    for (const std::string& name : companions) {
      inputs->files.push_back(ReadFileFacts("kit: " + name, Beside(runtime, name)));
    }
  }
}

// Caps are shown in whole KB by integer division; the run.trace line appears only when a trace was
// recorded.
std::string MemberList(bool trace) {
  return os::Format(
      "report.html     this page\n"
      "check.txt       the output of qiro_sim --check\n"
      "driver-log.txt  the driver's log as the host received it (the newest %u KB)\n"
      "calls.txt       every host call of the run, as qiro_sim --calls writes them (the newest "
      "%u KB)\n",
      static_cast<unsigned>(kDriverLogCap / 1024), static_cast<unsigned>(kCallsLogCap / 1024)) +
         (trace ? os::Format("run.trace       the frames the stand-in delivered, as --record "
                             "writes them (the newest records in %u KB)\n",
                             static_cast<unsigned>(kTraceCap / 1024))
                : std::string("(no run.trace: only the stand-in qiroRuntime can record one)\n")) +
         "The user's name and home folder are written %USERNAME% and %USERPROFILE% "
         "throughout.\n";
}

}  // namespace

// A trace is a 16-byte header, then records of 8 bytes plus a frame size read little-endian from
// header bytes 12 and 13. Only whole records are counted, so a partial record at the end is
// dropped when trimming. Example: frame size 1000 gives 1008-byte records, and a cap of 1572864
// keeps (1572864 - 16) / 1008 = 1560 records, 1572496 bytes with the header.
std::string NewestTraceRecords(const std::string& bytes, size_t cap) {
  constexpr size_t kHeader = 16;
  if (bytes.size() <= cap || bytes.size() < kHeader) {
    return bytes;
  }
  const uint32_t frameSize = static_cast<uint32_t>(static_cast<unsigned char>(bytes[12])) |
                             (static_cast<uint32_t>(static_cast<unsigned char>(bytes[13])) << 8);
  const size_t record = 8 + static_cast<size_t>(frameSize);
  const size_t whole = (bytes.size() - kHeader) / record;
  const size_t keep = std::min(whole, (cap - kHeader) / record);
  return bytes.substr(0, kHeader) + bytes.substr(kHeader + (whole - keep) * record, keep * record);
}

std::string BuildReportZip(const ReportInputs& inputs, const std::string& traceBytes,
                           const Identity& identity) {
  ZipWriter zip;
  const bool trace = !traceBytes.empty();
  // The page is built with the member list and redacted as a whole, the paths in its tables
  // included.
  zip.Add("report.html", Redact(ReportPage(inputs, MemberList(trace)), identity));
  zip.Add("check.txt", Redact(inputs.checkText, identity));
  zip.Add("driver-log.txt", Redact(inputs.driverLog, identity));
  zip.Add("calls.txt", Redact(inputs.callsLog, identity));
  if (trace) {
    // A trace's header holds no path, and its records are frames, left as
    // they are.
    zip.Add("run.trace", NewestTraceRecords(traceBytes, kTraceCap));
  }
  return zip.Finish();
}

int RunReport(const Options& options) {
  ReportInputs inputs;
  inputs.simVersion = QIRO_VERSION;
  inputs.systemVersion = SystemVersionText();
  inputs.packageVersion = InstalledPackageVersion();

  os::WriteStandardOutput("qiro_sim: checking the installation\n");
  const int checkStatus = InstallCheckText(options.registryPath, &inputs.checkText);
  os::WriteStandardOutput(inputs.checkText);
  inputs.checkPassed = checkStatus == 0;
  inputs.checkWarnings = WarningLines(inputs.checkText);

  const qiro::SettingsReading reading = qiro::ReadSettingsFile(qiro::SettingsFilePath());
  inputs.settingsInForce = SettingsText(reading);
  inputs.settingsPath = reading.path;
  if (!reading.path.empty()) {
    ReadBytes(reading.path, &inputs.settingsFileText);
  }
  ReadRegistryLists(options.registryPath, &inputs);

  Options run = options;
  // Zero or less becomes kReportRunSeconds; `run` is a copy, so options stays as passed.
  if (run.durationSeconds <= 0.0) {
    run.durationSeconds = kReportRunSeconds;
  }
  // Named after the report, e.g. out.zip.trace.tmp.
  inputs.scratchTracePath = options.reportPath + ".trace.tmp";
  os::WriteStandardOutput(os::Format("qiro_sim: running the driver for %g s\n", run.durationSeconds));
  std::fflush(stdout);
  inputs.runStatus = RunSession(run, &inputs);
  // The driver's folder marks the matching registry entries as QIRO's on the page.
  if (!inputs.driverFolder.empty()) {
    inputs.qiroFolders.push_back(inputs.driverFolder);
  }
  ReadFiles(&inputs);

  // Timing starts after the run, so the seconds printed cover reading the trace and building and
  // writing the zip.
  const auto begin = std::chrono::steady_clock::now();
  std::string traceBytes;
  if (!inputs.tracePath.empty()) {
    ReadBytes(inputs.tracePath, &traceBytes);
  }
  // Removed once the trace is read, whether or not the run used this file; a failing remove is
  // ignored.
  std::remove(os::CRuntimePath(inputs.scratchTracePath).c_str());
  const std::string zip = BuildReportZip(inputs, traceBytes, CurrentIdentity());
  if (!WriteBytes(options.reportPath, zip)) {
    std::fflush(stdout);
    os::WriteStandardError("qiro_sim: error: cannot write the report " + options.reportPath +
                           " (choose a folder you can write to)\n");
    return 1;
  }
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  // KB rounded up: 1 byte shows as 1 KB, 1025 bytes as 2 KB.
  os::WriteStandardOutput(os::Format("qiro_sim: report written to %s (%llu KB in %.1f s): ",
                                     options.reportPath.c_str(),
                                     static_cast<unsigned long long>((zip.size() + 1023) / 1024), took) +
                          ReportVerdict(inputs) + "\nqiro_sim: nothing was sent anywhere\n");
  std::fflush(stdout);
  // A failed check or nonzero run status gives 1 even though the zip was written.
  return inputs.checkPassed && inputs.runStatus == 0 ? 0 : 1;
}

}  // namespace sim

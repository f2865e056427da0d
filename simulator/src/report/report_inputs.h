// Everything a QIRO report shows, gathered in one plain record: the check,
// the files' versions, the settings, the registry, and what the run saw. The
// report's page and zip are made from this alone, so that whatever observes
// the run only has to fill it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kit/delivery.h"
#include "run/track.h"

namespace sim {

// A file the report names: its version as far as the file tells it.
struct FileFacts {
  std::string label;  // "driver", "waymark", "qiroRuntime.dll", ...
  std::string path;
  bool found = false;
  uint64_t size = 0;
  std::string sha256;       // lower-case hex; empty when unreadable
  std::string version;      // the version resource's file version; empty: none
  std::string linkTime;     // the COFF header's time stamp as UTC; empty: none
};

// One pose a hand handed to the host.
struct ReportPose {
  double seconds = 0.0;  // run time
  float position[3] = {0, 0, 0};
  bool tracked = false;  // tracking result "running OK"
  bool valid = false;
  bool connected = false;
};

struct ReportInputs {
  // Where the run may record its trace when the stand-in can (and --record
  // names no file): the report's command fills it and removes the file.
  std::string scratchTracePath;

  // The check, as --check prints it, and its verdict.
  std::string checkText;
  bool checkPassed = false;
  std::vector<std::string> checkWarnings;  // the check's warn and FAIL lines

  // Versions.
  std::string simVersion;
  std::string packageVersion;  // of the installed package; empty: none found
  std::string systemVersion;
  std::vector<FileFacts> files;  // driver, waymark, qiro_sim, the kit's DLLs

  // Settings: in force (one line each) and the file's own text.
  std::string settingsInForce;
  std::string settingsPath;
  std::string settingsFileText;  // empty: no file

  // The path registry's lists, and the folder QIRO's driver was loaded from.
  std::string registryPath;
  std::vector<std::pair<std::string, std::vector<std::string>>> registryLists;
  std::vector<std::string> qiroFolders;  // the entries that are QIRO's

  // The run.
  std::string driverFolder;       // the registered folder the driver was loaded from
  std::string driverLibraryPath;  // and its driver_qiro.dll
  bool ran = false;         // the driver was started
  int runStatus = 0;        // the run's exit status
  std::string runError;     // the run's error line, if any
  std::string summaryText;  // as printed at the end of the run
  double seconds = 0.0;
  std::vector<ReportPose> poses[2];
  std::vector<TrackSample> samples;  // the hands' paths with the head
  std::vector<double> frameTimes;    // run time of each frame that reached the host
  DeliveryReport delivery;           // median, 99th percentile, longest, stops
  std::vector<double> pulses[2];     // run times of the haptic pulses asked for
  std::string driverLog;             // the driver's log lines
  std::string callsLog;              // the host calls, as --calls writes them (newest part)
  std::string tracePath;             // the run's recorded trace, if any
};

}  // namespace sim

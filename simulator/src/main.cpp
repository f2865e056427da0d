// qiro_sim: a simulated VR runtime host for driver_qiro.
#include <string>
#include <vector>

#include "command_line.h"
#include "console_output.h"
#include "check/install_check.h"
#include "run/session.h"
#include "check/settings_report.h"
#include "report/report_command.h"
#include "sim_options.h"

int main(int argc, char** argv) {
  // As UTF-8 from the wide command line: a path a user names (a kit library
  // in C:\Users\Jörg\Downloads) arrives intact whatever the code page.
  const std::vector<std::string> all = os::CommandLineArguments(argc, argv);
  std::vector<std::string> arguments(all.begin() + (all.empty() ? 0 : 1), all.end());
  sim::Options options;
  std::string error;
  if (!sim::ParseOptions(arguments, &options, &error)) {
    os::WriteStandardError("qiro_sim: error: " + error + "\n" + sim::UsageText());
    return 2;
  }
  if (options.version) {
    os::WriteStandardOutput(sim::VersionText());
    return 0;
  }
  if (options.help) {
    os::WriteStandardOutput(sim::UsageText());
    return 0;
  }
  if (!options.checkRuntimePath.empty()) {
    return sim::RunRuntimeCheck(options.checkRuntimePath);
  }
  if (options.settingsExample) {
    return sim::RunSettingsExample();
  }
  if (options.settings) {
    return sim::RunSettingsPrint();
  }
  if (options.check) {
    return sim::RunInstallCheck(options.registryPath);
  }
  if (!options.reportPath.empty()) {
    return sim::RunReport(options);
  }
  return sim::RunSession(options);
}

/*
 * Turns the command line into Options and holds the usage and version texts. ParseOptions walks
 * the arguments once. A bare flag is applied by ApplyFlag, a name that takes a value consumes the
 * next argument through ApplyValue, and ApplyNumber checks the numeric ones against their ranges;
 * anything else is an error. Conflicts are checked only after every argument is applied, so the
 * order of options never matters to them. A repeated value option overwrites the earlier one,
 * except --withhold, which adds to a list.
 */
#include "sim_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "qiro_standin.h"
#include "run/output_file.h"

namespace sim {
namespace {

// A finite, non-negative number with nothing after it.
bool ParseSeconds(const std::string& text, double* value) {
  // Empty text is rejected here because strtod would read "" as 0 with `end` already at the
  // terminator.
  if (text.empty()) {
    return false;
  }
  // errno is cleared first because strtod sets it only on failure, so a stale value would reject
  // good input.
  errno = 0;
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  // This rejects trailing text such as "1.5s", out-of-range input, "inf" and "nan", which strtod
  // accepts, and negative numbers.
  if (errno != 0 || end == nullptr || *end != '\0' || !std::isfinite(parsed) || parsed < 0.0) {
    return false;
  }
  *value = parsed;
  return true;
}

}  // namespace

unsigned long long DefaultSyntheticFrames() {
  // The frames of one motion cycle; the cast drops any fraction.
  return static_cast<unsigned long long>(kQiroStandinMotionCycleSeconds *
                                         kQiroStandinMotionFramesPerSecond);
}

double DefaultSyntheticSeconds(double speed) {
  // At speed s, a cycle lasts its length divided by s, so speed 2 halves it. Speed 0, "max", has
  // no fixed pace and gets 5 s.
  return speed > 0.0 ? kQiroStandinMotionCycleSeconds / speed : 5.0;
}

namespace {

// Sets the option of a flag without a value; false if name is none.
bool ApplyFlag(const std::string& name, Options* options) {
  if (name == "--help" || name == "-h") {
    options->help = true;
  } else if (name == "--version") {
    options->version = true;
  } else if (name == "--no-live") {
    // --no-live and --lines set the same field, so whichever is given last wins.
    options->live = LiveMode::kOff;
  } else if (name == "--check") {
    options->check = true;
  } else if (name == "--settings") {
    options->settings = true;
  } else if (name == "--settings-example") {
    options->settingsExample = true;
  } else if (name == "--lines") {
    options->live = LiveMode::kLines;
  } else {
    return false;
  }
  return true;
}

bool TakesValue(const std::string& name) {
  // ApplyValue's last branch treats any name not matched before it as --withhold, so a name added
  // here needs its own branch there.
  return name == "--duration" || name == "--speed" || name == "--noise" || name == "--frames" ||
         name == "--trace" || name == "--record" || name == "--plot" || name == "--registry" ||
         name == "--calls" || name == "--withhold" || name == "--check-runtime" ||
         name == "--report";
}

// The options whose value is a number, checked.
bool ApplyNumber(const std::string& name, const std::string& value, Options* options,
                 std::string* error) {
  if (name == "--duration") {
    // A number that parses is still rejected outside kMinDurationSeconds to kMaxDurationSeconds.
    if (!ParseSeconds(value, &options->durationSeconds) ||
        options->durationSeconds < kMinDurationSeconds ||
        options->durationSeconds > kMaxDurationSeconds) {
      *error = "--duration wants seconds from 0.01 to 604800 (a week), not \"" + value + "\"";
      return false;
    }
  } else if (name == "--speed") {
    // `speedGiven` is set before the check, so even a rejected value counts as given.
    options->speedGiven = true;
    if (value == "max") {
      // "max" is stored as speed 0, which elsewhere means no pacing.
      options->speed = 0.0;
    } else if (!ParseSeconds(value, &options->speed) || options->speed < kMinSpeed ||
               options->speed > kMaxSpeed) {
      *error = "--speed wants a factor from 0.01 to 1000, or max, not \"" + value + "\"";
      return false;
    }
  } else if (name == "--noise") {
    options->noiseGiven = true;
    // There is no lower check here: ParseSeconds already refuses negatives, so 0 is allowed.
    if (!ParseSeconds(value, &options->noiseMm) || options->noiseMm > kMaxNoiseMm) {
      *error = "--noise wants millimetres from 0 to 50, not \"" + value + "\"";
      return false;
    }
  } else {  // --frames
    char* end = nullptr;
    const unsigned long long count = std::strtoull(value.c_str(), &end, 10);
    // The first character must be a digit because strtoull also takes leading spaces and a sign,
    // so "-1" would wrap to a huge count. `value` is never empty here, as ParseOptions rejects
    // empty values. A count of 0 is refused.
    if (value[0] < '0' || value[0] > '9' || *end != '\0' || count == 0) {
      *error = "--frames wants a whole number above 0, not \"" + value + "\"";
      return false;
    }
    options->frames = count;
  }
  return true;
}

// Sets the option that name takes a value for (TakesValue(name)).
bool ApplyValue(const std::string& name, const std::string& value, Options* options,
                std::string* error) {
  // The numeric options share one checked path; the others are stored as given.
  if (name == "--duration" || name == "--speed" || name == "--noise" || name == "--frames") {
    return ApplyNumber(name, value, options, error);
  }
  if (name == "--trace") {
    options->tracePath = value;
  } else if (name == "--record") {
    options->recordPath = value;
  } else if (name == "--plot") {
    options->plotPath = value;
  } else if (name == "--registry") {
    options->registryPath = value;
  } else if (name == "--calls") {
    options->callsPath = value;
  } else if (name == "--check-runtime") {
    options->checkRuntimePath = value;
  } else if (name == "--report") {
    options->reportPath = value;
  } else {
    options->withheld.push_back(value);
  }
  return true;
}

// Options that cannot go together; false with `error` set.
bool CheckConflicts(const Options& options, std::string* error) {
  // A check mode and --check-runtime cannot be combined.
  if (options.check && !options.checkRuntimePath.empty()) {
    *error = "--check and --check-runtime check different things: give one of them";
    return false;
  }
  if (options.noiseGiven && !options.tracePath.empty()) {
    *error =
        "--noise shakes the synthetic motion, and --trace replays a recording: give one of "
        "them";
    return false;
  }
  if (!options.reportPath.empty() && (options.check || !options.checkRuntimePath.empty() ||
                                      options.settings || options.settingsExample)) {
    *error =
        "--report runs a check of its own and then the driver: give it without --check, "
        "--check-runtime, --settings and --settings-example";
    return false;
  }
  // A file written by the run must be none that it reads (writing would
  // overwrite it as it is read, or the user's registry) nor another output
  // (the last one written would replace the other).
  struct Named {
    const char* option;
    const std::string& path;
  };
  const Named outputs[] = {{"--record", options.recordPath},
                           {"--calls", options.callsPath},
                           {"--plot", options.plotPath},
                           {"--report", options.reportPath}};
  const Named inputs[] = {{"--trace", options.tracePath}, {"--registry", options.registryPath}};
  // Each output is compared with every input, and with each later output, so every pair of outputs
  // is checked once.
  for (size_t i = 0; i < sizeof outputs / sizeof outputs[0]; ++i) {
    const Named& out = outputs[i];
    if (out.path.empty()) {
      continue;
    }
    for (const Named& in : inputs) {
      if (!in.path.empty() && NameOneFile(out.path, in.path)) {
        *error = std::string(out.option) + " names the file that " + in.option + " reads (" +
                 out.path + "), which writing would overwrite: name another file";
        // When --record names the trace being replayed, the general message is replaced by a more
        // specific one.
        if (in.option == std::string("--trace") && out.option == std::string("--record")) {
          *error = "--record names the trace that --trace replays (" + out.path +
                   "), which recording would overwrite: name another file";
        }
        return false;
      }
    }
    for (size_t j = i + 1; j < sizeof outputs / sizeof outputs[0]; ++j) {
      if (!outputs[j].path.empty() && NameOneFile(out.path, outputs[j].path)) {
        *error = std::string(out.option) + " and " + outputs[j].option + " name one file (" +
                 out.path + "): give each its own";
        return false;
      }
    }
  }
  return true;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& arguments, Options* options, std::string* error) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (ApplyFlag(name, options)) {
      continue;
    }
    if (!TakesValue(name)) {
      *error = "unknown argument \"" + name + "\"";
      return false;
    }
    // An empty next argument counts as missing. Any other next argument is taken as the value,
    // even one that looks like an option, as in "--trace --plot".
    if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
      *error = name + " needs a value";
      return false;
    }
    // `++i` consumes the value, so the loop continues after it.
    if (!ApplyValue(name, arguments[++i], options, error)) {
      return false;
    }
  }
  // Conflicts are checked only once every argument has been applied.
  return CheckConflicts(*options, error);
}

std::string UsageText() {
  return "usage: qiro_sim [options]\n"
         "Runs driver_qiro the way the VR runtime does: finds it through the path\n"
         "registry, loads it, activates both controllers and reads them at 90 Hz.\n"
         "\n"
         "  --duration <s>      how long to run, 0.01 s to 604800 s (a week) (default:\n"
         "                      one whole motion cycle,\n"
         "                      " +
         std::to_string(DefaultSyntheticFrames()) +
         " frames, however long they take; a replay runs\n"
         "                      to the end of its trace)\n"
         "  --speed <f>|max     motion pace, 0.01 to 1000: synthetic frames at 90*f\n"
         "                      per second, a replay f times as fast (default 1)\n"
         "  --noise <mm>        shake the synthetic motion's hand positions by this\n"
         "                      much (RMS, 0 to 50 mm, fixed seed) to see what the\n"
         "                      driver's smoothing makes of a jittery kit\n"
         "  --frames <n>        stop once n frames have reached the host (with\n"
         "                      --duration as an upper bound)\n"
         "  --trace <file>      replay a recorded trace instead of the synthetic motion\n"
         "  --record <file>     record every delivered frame to a trace file\n"
         "  --plot <file.svg>   draw both hands' paths seen from above\n"
         "  --registry <file>   read this path registry instead of the user's\n"
         "  --calls <file>      write every host call (poses with their values)\n"
         "  --withhold <iface>  the host does not offer this interface, e.g.\n"
         "                      IVRDriverLog_001 (repeatable)\n"
         "  --report <file.zip> check, run (10 s, or --duration), and write a report:\n"
         "                      a page with the verdict, versions and pictures, and\n"
         "                      the logs (nothing is sent anywhere)\n"
         "  --lines             plain status lines even on a terminal\n"
         "  --no-live           no live view, only the summary\n"
         "  --version           the program's version\n"
         "  --help              this text\n"
         "\n"
         "  --check             check the installation without starting the driver:\n"
         "                      the registry, the driver folder, the DLLs and what\n"
         "                      they import, the input profile (one line per check)\n"
         "  --check-runtime <file>\n"
         "                      check that a file is a 64-bit qiroRuntime.dll with\n"
         "                      its six functions and the DLLs it needs beside it\n"
         "                      (one line, then the name of each such DLL)\n"
         "  --settings          the settings in force (from the user's settings file,\n"
         "                      %LOCALAPPDATA%\\QIRO\\settings.json, or defaults)\n"
         "  --settings-example  a complete settings file with every default\n"
         "\n"
         "Exit status: 0 after a full run, 1 when the driver cannot be found, loaded\n"
         "or started, or no frame came from qiroRuntime.dll (within --duration, or\n"
         "10 s), 2 for a malformed command line or options that conflict (two\n"
         "naming one file among --record, --calls, --plot, --trace, --registry),\n"
         "3 when the run was interrupted (Ctrl+C; the summary still written), 4 when\n"
         "another qiro_sim was running, 5 when a run went through but its trace,\n"
         "call list or plot could not be written in full (a full disk).\n"
         "--check and --check-runtime: 0 when every check passes, 1 otherwise.\n"
         "--settings, --settings-example: 0.\n";
}

// The project's version, set once in the top CMakeLists.txt.
#ifndef QIRO_VERSION
#define QIRO_VERSION "unknown"
#endif

// QIRO_VERSION is a string literal, joined here by std::string's operator+.
std::string VersionText() { return std::string("qiro_sim ") + QIRO_VERSION + "\n"; }

}  // namespace sim

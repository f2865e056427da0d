// Command line of the simulated VR runtime host.
#pragma once

#include <string>
#include <vector>

namespace sim {

enum class LiveMode {
  kAuto,   // redraw in place on a terminal, plain lines otherwise
  kLines,  // plain lines, one per second
  kOff,    // summary only
};

struct Options {
  double durationSeconds = 0.0;       // 0: the default for the frame source
  double speed = 1.0;                 // motion pace; 0: as fast as the driver takes frames
  bool speedGiven = false;            // --speed was on the command line
  double noiseMm = 0.0;               // noise on the synthetic motion's hand positions
  bool noiseGiven = false;            // --noise was on the command line
  unsigned long long frames = 0;      // stop once the kit delivered this many frames (0: no limit)
  std::string tracePath;              // replay this trace instead of the synthetic motion
  std::string recordPath;             // record the delivered frames here
  std::string plotPath;               // write the SVG plot here
  std::string registryPath;           // read this registry file instead of the user's
  std::string callsPath;              // write the host calls here (for comparing runs)
  std::string reportPath;             // check, run, and write the report's zip here
  std::vector<std::string> withheld;  // host interfaces to withhold
  LiveMode live = LiveMode::kAuto;
  bool help = false;
  bool version = false;
  bool check = false;            // diagnose the installation instead of running
  std::string checkRuntimePath;  // check this qiroRuntime library instead of running
  bool settings = false;         // print the settings in force instead of running
  bool settingsExample = false;  // print a settings file with every default instead of running
};

// The ranges of --duration and --speed. A run longer than a week is no test
// run. A hundredth of the pace gives a synthetic frame every 1.1 s, within
// the 10 s after which a run takes the frames for stopped; paces near a
// thousandth would end every run so.
constexpr double kMinDurationSeconds = 0.01;
constexpr double kMaxDurationSeconds = 7 * 24 * 3600.0;
constexpr double kMinSpeed = 0.01;
constexpr double kMaxSpeed = 1000.0;
// The range of --noise, mm: a kit that shakes by more than 5 cm is broken,
// not jittery.
constexpr double kMaxNoiseMm = 50.0;

// Frames a run over the stand-in's synthetic motion lasts when neither
// --duration nor --frames is given: one whole cycle of the motion
// (turn-around included), counted in frames so that it is whole however
// slowly the machine delivers them.
unsigned long long DefaultSyntheticFrames();

// Seconds a run over the kit's own library lasts when --duration is not
// given (its frames come at their own pace, or not at all).
double DefaultSyntheticSeconds(double speed);

// Fills `options` from the arguments after the program name. False with
// `error` set (one line, no line end) for an unknown or malformed argument,
// or options that conflict: --check with --check-runtime, --record naming
// the --trace file (however written), --noise with --trace.
bool ParseOptions(const std::vector<std::string>& arguments, Options* options, std::string* error);

// The usage text, ending in a line end.
std::string UsageText();

// "qiro_sim <version>" and a line end.
std::string VersionText();

}  // namespace sim

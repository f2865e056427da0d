#include "run/session.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "run/call_stats.h"
#include "console_output.h"
#include "kit/delivery.h"
#include "check/driver_discovery.h"
#include "driver_library.h"
#include "file_open.h"
#include "format.h"
#include "kit/frame_observer.h"
#include "run/hand_loop.h"
#include "kit/kit_calls.h"
#include "kit/kit_guard.h"
#include "check/library_diagnosis.h"
#include "run/live_view.h"
#include "qiro_controllers.h"
#include "reader_threads.h"
#include "settings_location.h"
#include "check/settings_report.h"
#include "recording_host.h"
#include "run/runtime_frames.h"
#include "trace/replay_feeder.h"
#include "run/standin_control.h"
#include "run/summary.h"
#include "report/run_recorder.h"
#include "pictures/svg_plot.h"
#include "terminal.h"
#include "trace/trace_reader.h"
#include "wait_timer.h"

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kHostHertz = 90.0;
// How long a run without a time of its own waits for the first frame.
constexpr double kFirstFrameSeconds = 10.0;
// Object ids this host gives the controllers (0 would be a headset's).
constexpr uint32_t kObjectIds[2] = {1, 2};
const char* const kSerials[2] = {qiro::kLeftControllerSerial, qiro::kRightControllerSerial};
// Why a thread of qiro_sim's own did not start.
constexpr const char* kNoThread =
    "the system refused a new thread; close other programs, then run this again";

int Fail(const std::string& message) {
  std::fflush(stdout);
  os::WriteStandardError("qiro_sim: error: " + message + "\n");
  return 1;
}

// Writes the host calls to a file, wake-ups left out (they come from the
// keyboard, not from the frames), so that two runs over the same frames can
// be compared byte for byte.
class CallsFile {
 public:
  ~CallsFile() { Close(); }
  bool Open(const std::string& path) {
    file_ = os::OpenFile(path, "wb");
    return file_ != nullptr;
  }
  void Write(const std::vector<vr_host::HostCall>& calls) {
    if (file_ == nullptr) {
      return;
    }
    for (const vr_host::HostCall& call : calls) {
      if (call.kind == "WakeUp") {
        continue;
      }
      const std::string line = CallFileLine(call) + "\n";
      if (std::fwrite(line.data(), 1, line.size(), file_) != line.size()) {
        failed_ = true;
      }
    }
  }
  bool Close() {
    if (file_ == nullptr) {
      return !failed_;
    }
    if (std::fclose(file_) != 0) {
      failed_ = true;
    }
    file_ = nullptr;
    return !failed_;
  }

 private:
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

struct Providers {
  vr::IServerTrackedDeviceProvider* tracked = nullptr;
  vr::IVRWatchdogProvider* watchdog = nullptr;
};

bool GetProviders(const vr_host::DriverLibrary& library, Providers* providers, std::string* error) {
  const auto create = [&library, error](const char* version) -> void* {
    int32_t code = 0;
    void* provider = library.Create(version, &code);
    if (provider == nullptr) {
      *error = std::string("the driver offers no ") + version + " (HmdDriverFactory answered " +
               std::to_string(code) + ")";
    }
    return provider;
  };
  providers->tracked = static_cast<vr::IServerTrackedDeviceProvider*>(
      create(vr::kServerTrackedDeviceProviderVersion));
  if (providers->tracked == nullptr) {
    return false;
  }
  providers->watchdog = static_cast<vr::IVRWatchdogProvider*>(create(vr::kWatchdogProviderVersion));
  return providers->watchdog != nullptr;
}

std::string InitError(const char* provider, int32_t code) {
  std::string message =
      std::string("the driver's ") + provider + " Init answered " + std::to_string(code);
  if (code == vr::kInitInterfaceNotFound) {
    message += " (a host interface it needs is missing)";
  }
  return message;
}

// The observer must be off before the library (and with it the stand-in)
// goes, and before the observer does.
struct ObserverOff {
  const StandinControl& standin;
  ~ObserverOff() {
    standin.SetFrameObserver(nullptr, nullptr);
    standin.RecordTrace(nullptr);
  }
};

// A kit call that has not returned in time: nothing more can be done in
// this process (the call holds its thread), so it ends here.
void EndOnOverdueKitCall(KitFunction function) {
  std::fflush(stdout);
  os::WriteStandardError("qiro_sim: error: " + KitHangLine(function) + "\n");
  std::fflush(stderr);
  EndProcessNow(1);
}

// One run, in the steps the host takes. Members are declared in the order
// they come to life, so that they go in reverse: the host outlives the
// library (the driver writes its last log line to the host while it
// unloads), the observer is off before the library goes.
class Session {
 public:
  Session(const Options& options, ReportInputs* report)
      : options_(options), reportInputs_(report), recorder_(report) {}

  // The exit status (see RunSession).
  int Run() {
    std::string error;
    if (!Load(&error) || !ChooseSource(&error) || !Start(&error)) {
      return Fail(error);
    }
    const FramesOutcome frames = RunFrames();
    const int status = ShutDownAndReport();
    if (frames == FramesOutcome::kNoReplay) {
      return Fail("cannot start replaying the trace: " + std::string(kNoThread));
    }
    if (frames == FramesOutcome::kNone) {
      return Fail(NoFramesMessage());
    }
    if (frames == FramesOutcome::kStopped) {
      // The driver counts every frame it receives, also those it passes
      // over as repeats; controllers it still reports tracked say that
      // frames may come that never reach the host.
      const std::string still =
          trackedAtStop_
              ? "; the driver still reports both controllers tracked, as it does while the kit "
                "sends frames that repeat the one before (controllers lying still): move them"
              : "";
      return Fail(os::Format("tracking frames stopped at %.1f s: none came from qiroRuntime.dll "
                             "for %g s after; check that the QIRO kit's tracking service is "
                             "still running (and its hardware connected), then run this again",
                             delivery_.LastFrame(), kStopEndsRunSeconds) +
                  still);
    }
    return status;
  }

 private:
  enum class FramesOutcome { kRan, kNone, kStopped, kNoReplay };

  // The error line, kept for a report too.
  int Fail(const std::string& message) {
    if (reportInputs_ != nullptr && reportInputs_->runError.empty()) {
      reportInputs_->runError = message;
    }
    return sim::Fail(message);
  }

  bool Load(std::string* error);
  bool ChooseSource(std::string* error);
  bool Start(std::string* error);
  bool Activate(std::string* error);
  FramesOutcome RunFrames();
  int ShutDownAndReport();
  void Drain() {
    const std::vector<vr_host::HostCall> calls = host_.TakeCalls();
    stats_.Count(calls);
    callsFile_.Write(calls);
    recorder_.Calls(calls, start_, kObjectIds);
    TimeFrames(calls);
  }
  void TimeFrames(const std::vector<vr_host::HostCall>& calls);
  double RunSeconds(Clock::time_point time) const {
    return std::chrono::duration<double>(time - start_).count();
  }
  // Why no frame reached the host: a replay's frames come from the trace,
  // not from the kit's service.
  std::string NoFramesMessage() const {
    const std::string within =
        os::Format("%g", report_.seconds < 1.0 ? 1.0 : std::floor(report_.seconds)) + " s";
    if (trace_.empty()) {
      return "no tracking frames came from qiroRuntime.dll within " + within +
             "; check that the QIRO kit's tracking service is running (and its hardware "
             "connected), then run this again";
    }
    if (feeder_.Pushed() == 0) {
      return "the run ended before the first frame of the trace " + options_.tracePath +
             " was replayed; give it more time with --duration";
    }
    return "none of the " + std::to_string(feeder_.Pushed()) + " frames replayed from the trace " +
           options_.tracePath + " within " + within +
           " reached the host: the driver passes over a frame in which neither hand's angular "
           "velocity changed (a trace of controllers at rest gives none)";
  }
  // Frames that reached the host, whatever the library: each one the
  // driver turns into a tracked pose update per hand.
  uint64_t HostFrames() const { return delivery_.Frames(); }

  const Options& options_;
  ReportInputs* reportInputs_;
  RunRecorder recorder_;
  std::vector<TraceRecord> trace_;
  DriverChoice choice_;
  vr_host::RecordingHost host_;
  // Stopped after the library is gone: its unloading calls the kit too.
  KitCallWatchdog kitWatchdog_;
  vr_host::DriverLibrary library_;
  StandinControl standin_;
  std::string source_;
  CallsFile callsFile_;
  Providers providers_;
  FrameObserver observer_;
  ObserverOff observerOff_{standin_};
  RunReport report_;
  vr::ITrackedDeviceServerDriver* devices_[2] = {nullptr, nullptr};
  CallStats stats_;
  std::unique_ptr<HandLoop> loops_[2];
  RuntimeFrameLoop runtimeFrames_;
  ReplayFeeder feeder_;
  // The run's time 0: the frame loop's start (frames before it count as
  // coming at 0).
  Clock::time_point start_ = Clock::now();
  Delivery delivery_;
  bool trackedAtStop_ = false;  // the host read both tracked when the run was stopped
};

// The tracked poses give each frame's arrival and thread; a pose the driver
// hands over for a lost controller (out of range, not valid) came from no
// frame.
void Session::TimeFrames(const std::vector<vr_host::HostCall>& calls) {
  for (const vr_host::HostCall& call : calls) {
    if (call.kind != "PoseChanged" || call.pose.poseValid == 0 ||
        call.pose.trackingResult != vr::kTrackingResultRunningOk) {
      continue;
    }
    for (int hand = 0; hand < 2; ++hand) {
      if (call.objectId == kObjectIds[hand]) {
        const double seconds = RunSeconds(call.time);
        const uint64_t before = delivery_.Frames();
        delivery_.Pose(hand, seconds > 0.0 ? seconds : 0.0,
                       static_cast<uint64_t>(std::hash<std::thread::id>()(call.thread)));
        if (delivery_.Frames() != before) {
          recorder_.Frame(seconds > 0.0 ? seconds : 0.0);
        }
      }
    }
  }
}

// The trace (read whole before anything starts, so a bad file costs
// nothing), the registered driver, its library.
bool Session::Load(std::string* error) {
  if (!options_.tracePath.empty()) {
    if (!ReadTrace(options_.tracePath, &trace_, error)) {
      return false;
    }
    if (trace_.empty()) {
      *error = options_.tracePath + " holds no frames";
      return false;
    }
  }
  std::vector<std::string> folders;
  if (RegisteredDriverFolders(options_.registryPath, &folders, error) != RegistryFault::kNone) {
    return false;
  }
  if (!ChooseDriver(folders, IsExistingFile, &choice_, error)) {
    return false;
  }
  if (reportInputs_ != nullptr) {
    reportInputs_->driverFolder = choice_.folder;
    reportInputs_->driverLibraryPath = choice_.libraryPath;
  }
  for (const std::string& note : choice_.notes) {
    os::WriteStandardOutput("qiro_sim: note: " + note + "\n");
  }
  os::WriteStandardOutput("qiro_sim: loading " + choice_.libraryPath + "\n");
  std::fflush(stdout);
  if (!library_.Load(choice_.libraryPath)) {
    // The loader's own answer is a number that names no file: look at the
    // files for the cause.
    const std::string cause = DiagnoseLoadFailure(choice_.libraryPath);
    *error = "cannot load the driver: " + (cause.empty() ? library_.Error() : cause);
    return false;
  }
  // From here on a kit library that crashes or hangs is named. Where the
  // driver's calls cannot be watched (the native build), it runs as before.
  std::string unwatched;
  if (GuardKitCalls(choice_.libraryPath, &unwatched) && !kitWatchdog_.Start(&EndOnOverdueKitCall)) {
    *error =
        "cannot start the thread that watches the kit library's calls: " + std::string(kNoThread);
    return false;
  }
  return true;
}

// Where frames come from: the trace or the synthetic motion of the stand-in
// runtime, or the kit's own tracking service.
bool Session::ChooseSource(std::string* error) {
  standin_.Bind(library_);
  if (!standin_.Present()) {
    if (!trace_.empty() || !options_.recordPath.empty()) {
      *error = "--trace and --record need the stand-in qiroRuntime beside the driver";
      return false;
    }
    source_ = "the kit's tracking service";
    return true;
  }
  const std::string pace =
      options_.speed > 0.0 ? ", speed " + os::Format("%g", options_.speed) : std::string();
  if (!trace_.empty()) {
    // Replayed frames go in only once both controllers are active, so that
    // every replay of a trace hands the host the same poses and events.
    standin_.Configure("push");
    source_ = "the trace " + options_.tracePath + " (" + std::to_string(trace_.size()) + " frames" +
              (pace.empty() ? ", back to back" : pace) + ")";
  } else {
    standin_.Configure("synthetic");
    standin_.SetRate(kQiroStandinMotionFramesPerSecond * options_.speed);
    source_ =
        "synthetic motion (stand-in qiroRuntime)" + (pace.empty() ? ", as fast as taken" : pace);
  }
  if (!options_.recordPath.empty() &&
      !standin_.RecordTrace(os::CRuntimePath(options_.recordPath).c_str())) {
    *error = "cannot create the trace file " + options_.recordPath;
    return false;
  }
  // A report keeps the run's trace whenever the stand-in can record one.
  if (options_.recordPath.empty() && reportInputs_ != nullptr &&
      !reportInputs_->scratchTracePath.empty() &&
      standin_.RecordTrace(os::CRuntimePath(reportInputs_->scratchTracePath).c_str())) {
    reportInputs_->tracePath = reportInputs_->scratchTracePath;
  }
  return true;
}

// Both providers from the factory and started, the announced controllers
// activated.
bool Session::Start(std::string* error) {
  for (const std::string& version : options_.withheld) {
    host_.Withhold(version);
  }
  if (!options_.callsPath.empty() && !callsFile_.Open(options_.callsPath)) {
    *error = "cannot create " + options_.callsPath;
    return false;
  }
  if (!GetProviders(library_, &providers_, error)) {
    return false;
  }
  standin_.SetFrameObserver(&FrameObserver::OnFrame, &observer_);

  const int32_t trackedInit = providers_.tracked->Init(host_.Context());
  int32_t openAnswer = 0;
  if (kit_calls::OpenAnswered(&openAnswer) && openAnswer != 0) {
    std::fflush(stdout);
    os::WriteStandardError("qiro_sim: warning: " + KitOpenAnswerLine(openAnswer) + "\n");
  }
  if (trackedInit != vr::kInitOk) {
    *error = InitError(vr::kServerTrackedDeviceProviderVersion, trackedInit);
    return false;
  }
  const int32_t watchdogInit = providers_.watchdog->Init(host_.Context());
  if (watchdogInit != vr::kInitOk) {
    providers_.tracked->Cleanup();
    *error = InitError(vr::kWatchdogProviderVersion, watchdogInit);
    return false;
  }
  return Activate(error);
}

// Activates what the driver announced, as the host does, and starts a
// reader per hand.
bool Session::Activate(std::string* error) {
  report_.libraryPath = choice_.libraryPath;
  report_.source = source_;
  // The file as the driver's Init just read it, with the driver's own code.
  report_.settings = SettingsSummary(qiro::ReadSettingsFile(qiro::SettingsFilePath()));
  report_.standin = standin_.Present();
  report_.plotPath = options_.plotPath;
  report_.recordPath = options_.recordPath;
  report_.callsPath = options_.callsPath;
  for (const vr_host::HostCall& call : host_.Calls()) {
    if (call.kind != "AnnounceDevice") {
      continue;
    }
    for (int hand = 0; hand < 2; ++hand) {
      if (call.text == kSerials[hand] && devices_[hand] == nullptr) {
        devices_[hand] = static_cast<vr::ITrackedDeviceServerDriver*>(call.device);
        report_.hands[hand].serial = call.text;
      }
    }
  }
  if (devices_[kLeft] == nullptr || devices_[kRight] == nullptr) {
    providers_.watchdog->Cleanup();
    providers_.tracked->Cleanup();
    *error = std::string("the driver did not announce its ") +
             (devices_[kLeft] == nullptr ? "left" : "right") + " controller";
    return false;
  }
  for (int hand = 0; hand < 2; ++hand) {
    report_.hands[hand].objectId = kObjectIds[hand];
    report_.hands[hand].activated = devices_[hand]->OnActivate(kObjectIds[hand]) == 0;
  }
  stats_.SetObjectIds(kObjectIds[kLeft], kObjectIds[kRight]);
  observer_.Watch(devices_[kLeft], devices_[kRight]);
  bool started = true;
  for (int hand = 0; hand < 2; ++hand) {
    loops_[hand].reset(
        new HandLoop(devices_[hand], vr_host::ControllerComponentOf(devices_[hand])));
    started = started && loops_[hand]->Start(kHostHertz);
  }
  started = started && runtimeFrames_.Start(providers_.tracked, kHostHertz);
  if (!started) {
    // As the host does when it gives up: the loops end before the cleanup.
    runtimeFrames_.Stop();
    for (std::unique_ptr<HandLoop>& loop : loops_) {
      loop->Stop();
    }
    providers_.watchdog->Cleanup();
    observer_.Unwatch();
    providers_.tracked->Cleanup();
    *error = "cannot start the host's frame loops: " + std::string(kNoThread);
    return false;
  }
  return true;
}

// Until the duration, the frame count or the trace's end, with the live
// view. Frames are counted as they reach the host, so that a count ends a
// run with any qiroRuntime library. kNone when no frame came at all: within
// the run's time, or within kFirstFrameSeconds when no time was given;
// kStopped when frames came and then none for kStopEndsRunSeconds, at any
// time of the run.
Session::FramesOutcome Session::RunFrames() {
  const bool replay = !trace_.empty();
  if (replay) {
    const StandinControl* standin = &standin_;
    if (!feeder_.Start(&trace_, options_.speed,
                       [standin](const TrackingFrame& frame) { return standin->Push(frame); })) {
      return FramesOutcome::kNoReplay;
    }
  }

  double duration = options_.durationSeconds;
  unsigned long long frames = options_.frames;
  if (duration <= 0.0 && !replay && frames == 0) {
    if (standin_.Present()) {
      frames = DefaultSyntheticFrames();
    } else {
      duration = DefaultSyntheticSeconds(options_.speed);
    }
  }
  const double firstFrameWithin =
      options_.durationSeconds > 0.0 ? options_.durationSeconds : kFirstFrameSeconds;
  LiveView view(stdout, os::StdoutIsTerminal(), options_.live);
  os::WaitTimer timer;
  start_ = Clock::now();
  const auto elapsed = [this] { return RunSeconds(Clock::now()); };
  FramesOutcome outcome = FramesOutcome::kNone;
  for (;;) {
    // Read before the calls are drained, so that a replay's last frames are
    // counted before its end ends the run.
    const bool replayDone = replay && feeder_.Done();
    // The time first: a frame recorded after it cannot make the gap look
    // longer than it is.
    const double now = elapsed();
    Drain();
    LiveStatus status;
    status.elapsed = now;
    status.duration = duration;
    status.frames = HostFrames();
    status.silence = delivery_.SilenceAt(now);
    status.turned = observer_.Turned();
    status.wakeUps = stats_.WakeUps();
    for (int hand = 0; hand < 2; ++hand) {
      status.hands[hand].active = report_.hands[hand].activated;
      status.hands[hand].snapshot = loops_[hand]->Snapshot();
      status.hands[hand].events = stats_.Hand(hand).Events();
      status.hands[hand].lostSince = RunSeconds(status.hands[hand].snapshot.lostAt);
      recorder_.Pulses(hand, status.hands[hand].snapshot.pulses, now);
    }
    view.Update(status);
    if (status.frames > 0) {
      outcome = FramesOutcome::kRan;
    }
    if (status.frames == 0 && status.elapsed >= firstFrameWithin) {
      break;
    }
    if (status.silence >= kStopEndsRunSeconds) {
      outcome = FramesOutcome::kStopped;
      trackedAtStop_ =
          status.hands[kLeft].snapshot.tracked && status.hands[kRight].snapshot.tracked;
      break;
    }
    if (duration > 0.0 && status.elapsed >= duration) {
      break;
    }
    if (frames > 0 && status.frames >= frames) {
      break;
    }
    if (replayDone) {
      break;
    }
    timer.SleepUntil(Clock::now() + std::chrono::milliseconds(250));
  }
  report_.seconds = elapsed();
  view.Finish();
  return outcome;
}

// Shuts down as the host does: frames stop, readers stop, the providers clean
// up (which closes the link and destroys the controllers), unload. Then the
// plot and the summary.
int Session::ShutDownAndReport() {
  feeder_.Stop();
  for (int hand = 0; hand < 2; ++hand) {
    loops_[hand]->Stop();
    const HandSnapshot last = loops_[hand]->Snapshot();
    report_.hands[hand].reads = last.reads;
    report_.hands[hand].pulses = last.pulses;
  }
  runtimeFrames_.Stop();
  providers_.watchdog->Cleanup();
  observer_.Unwatch();
  providers_.tracked->Cleanup();
  Drain();
  report_.framesDelivered = standin_.FramesDelivered();
  report_.pulsesReachedRuntime = standin_.HapticPulses();
  standin_.SetFrameObserver(nullptr, nullptr);
  standin_.RecordTrace(nullptr);
  standin_.Unbind();
  library_.Unload();
  kitWatchdog_.Stop();
  report_.framesObserved = observer_.WatchedFrames();
  report_.framesToHost = HostFrames();
  report_.delivery = delivery_.Report(report_.seconds);
  for (int hand = 0; hand < 2; ++hand) {
    report_.hands[hand].poses = host_.PoseCount(kObjectIds[hand]);
    report_.hands[hand].counts = stats_.Hand(hand);
  }
  report_.wakeUps = stats_.WakeUps();
  report_.strays = stats_.Strays();

  const std::vector<TrackSample>& samples = observer_.GetTrack().Samples();
  const TurnReport turns = AnalyseTurns(samples);
  int status = 0;
  if (!callsFile_.Close()) {
    status = Fail("cannot write " + options_.callsPath);
  }
  if (!options_.plotPath.empty()) {
    PlotText text;
    text.title =
        "qiro_sim: both hands seen from above, " + os::Format("%.1f", report_.seconds) + " s";
    text.subtitle = "poses as the host received them (x against z); dashed while turned around";
    if (!WriteSvg(options_.plotPath, RenderSvg(samples, turns, text))) {
      status = Fail("cannot write the plot " + options_.plotPath);
      report_.plotPath.clear();
    }
  }
  const std::string summary = FormatSummary(report_, samples, turns);
  os::WriteStandardOutput(summary);
  std::fflush(stdout);
  if (reportInputs_ != nullptr) {
    recorder_.Finish();
    reportInputs_->ran = true;
    reportInputs_->summaryText = summary;
    reportInputs_->samples = samples;
    reportInputs_->delivery = report_.delivery;
    reportInputs_->seconds = report_.seconds;
    if (!options_.recordPath.empty()) {
      reportInputs_->tracePath = options_.recordPath;
    }
  }
  return status;
}

}  // namespace

int RunSession(const Options& options, ReportInputs* report) {
  Session session(options, report);
  return session.Run();
}

}  // namespace sim

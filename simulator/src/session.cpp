#include "session.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "call_stats.h"
#include "driver_discovery.h"
#include "driver_library.h"
#include "frame_observer.h"
#include "hand_loop.h"
#include "library_diagnosis.h"
#include "live_view.h"
#include "platform.h"
#include "reader_threads.h"
#include "recording_host.h"
#include "standin_control.h"
#include "summary.h"
#include "svg_plot.h"
#include "trace_reader.h"

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

// This rate sets the read loops of both hands and is the base of the synthetic frame rate.
constexpr double kHostHertz = 90.0;
// Object ids this host gives the controllers (0 would be a headset's).
constexpr uint32_t kObjectIds[2] = {1, 2};
// These serials are matched against the text of each AnnounceDevice call; the index is the hand.
const char* const kSerials[2] = {"QIRO_Tracking_controller_Left", "QIRO_Tracking_controller_Right"};

// Flushing standard output first keeps the error after anything already printed when both streams
// share a console. The return of 1 lets callers write "return Fail(...)".
int Fail(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "qiro_sim: error: %s\n", message.c_str());
  return 1;
}

// `format` must hold exactly one double conversion; output longer than 63 characters is cut off by
// snprintf.
std::string Text(double value, const char* format) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Pushes a trace's frames to the stand-in at the trace's pace (divided by
// `speed`; 0: back to back), on a thread of its own.
class ReplayFeeder {
 public:
  ~ReplayFeeder() { Stop(); }
  void Start(const std::vector<TraceRecord>* records, double speed, const StandinControl* control) {
    // Each record is timed from one start time, not from the previous record, so sleep overruns do
    // not add up over a long trace. For example, at speed 2 a record at 3000000 µs is pushed 1.5 s
    // after the start.
    thread_ = std::thread([this, records, speed, control] {
      const Clock::time_point start = Clock::now();
      for (const TraceRecord& record : *records) {
        if (stop_) break;
        if (speed > 0.0) {
          SleepUntil(start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(record.timeMicroseconds / 1e6 / speed)));
        }
        // `stop_` is checked again after the sleep, so a stop asked for during it ends the feed
        // without one more push. A failed Push also ends the feed.
        if (stop_ || !control->Push(record.frame)) break;
        pushed_.fetch_add(1);
      }
      // `done_` is set however the loop ended, including a failed Push, so the session's wait loop
      // stops in every case.
      done_ = true;
    });
  }
  void Stop() {
    stop_ = true;
    // The joinable check lets Stop run before Start, or twice, as it does when the destructor
    // follows an explicit Stop.
    if (thread_.joinable()) thread_.join();
  }
  bool Done() const { return done_; }
  uint64_t Pushed() const { return pushed_.load(); }

 private:
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<uint64_t> pushed_{0};
};

// Writes the host calls to a file, wake-ups left out (they come from the
// keyboard, not from the frames), so that two runs over the same frames can
// be compared byte for byte.
class CallsFile {
 public:
  ~CallsFile() { Close(); }
  bool Open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "wb");
    return file_ != nullptr;
  }
  void Write(const std::vector<testhost::HostCall>& calls) {
    // Without an open file, Write does nothing, so the session can call it whether or not --calls
    // was given.
    if (file_ == nullptr) return;
    for (const testhost::HostCall& call : calls) {
      if (call.kind == "WakeUp") continue;
      const std::string line = CallFileLine(call) + "\n";
      // A short write only marks the failure; later lines are still written, and Close reports the
      // failure.
      if (std::fwrite(line.data(), 1, line.size(), file_) != line.size()) failed_ = true;
    }
  }
  bool Close() {
    // Close reports any earlier write failure or a failed fclose, and clears `file_`, so the
    // destructor's second call changes nothing.
    if (file_ == nullptr) return !failed_;
    if (std::fclose(file_) != 0) failed_ = true;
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

bool GetProviders(const testhost::DriverLibrary& library, Providers* providers, std::string* error) {
  // `create` fills `error` only when the factory returns null, and it puts the factory's code in
  // the message.
  const auto create = [&library, error](const char* version) -> void* {
    int32_t code = 0;
    void* provider = library.Create(version, &code);
    if (provider == nullptr) {
      *error = std::string("the driver offers no ") + version + " (HmdDriverFactory answered " +
               std::to_string(code) + ")";
    }
    return provider;
  };
  providers->tracked =
      static_cast<vr::IServerTrackedDeviceProvider*>(create(vr::kServerTrackedDeviceProviderVersion));
  // The tracked provider is asked for first; if it is missing, the watchdog is never asked for.
  if (providers->tracked == nullptr) return false;
  providers->watchdog = static_cast<vr::IVRWatchdogProvider*>(create(vr::kWatchdogProviderVersion));
  return providers->watchdog != nullptr;
}

std::string InitError(const char* provider, int32_t code) {
  std::string message = std::string("the driver's ") + provider + " Init answered " + std::to_string(code);
  // Only this one code gets an added explanation; any other code is shown as a bare number.
  if (code == vr::kInitInterfaceNotFound) message += " (a host interface it needs is missing)";
  return message;
}

}  // namespace

int RunSession(const Options& options) {
  // A trace is read whole before anything starts, so a bad file costs nothing.
  std::vector<TraceRecord> trace;
  std::string error;
  // Both an unreadable trace and an empty one fail before the registry is read or the driver is
  // loaded.
  if (!options.tracePath.empty() && !ReadTrace(options.tracePath, &trace, &error)) return Fail(error);
  if (!options.tracePath.empty() && trace.empty()) return Fail(options.tracePath + " holds no frames");

  std::vector<std::string> folders;
  if (!RegisteredDriverFolders(options.registryPath, &folders, &error)) return Fail(error);
  DriverChoice choice;
  // IsExistingFile is passed in as the test for a candidate library on disk.
  if (!ChooseDriver(folders, IsExistingFile, &choice, &error)) return Fail(error);
  for (const std::string& note : choice.notes) std::printf("qiro_sim: note: %s\n", note.c_str());
  std::printf("qiro_sim: loading %s\n", choice.libraryPath.c_str());
  // Flushing makes the loading line visible before a load that may be slow or may fail.
  std::fflush(stdout);

  // The host outlives the library: the driver writes its last log line to
  // the host while it unloads.
  testhost::RecordingHost host;
  // `library` is declared after `host`, so its destructor runs first and the host is still there
  // when the driver unloads.
  testhost::DriverLibrary library;
  if (!library.Load(choice.libraryPath)) {
    // The loader's own answer is a number that names no file: look at the
    // files for the cause.
    const std::string cause = DiagnoseLoadFailure(choice.libraryPath);
    return Fail("cannot load the driver: " + (cause.empty() ? library.Error() : cause));
  }

  StandinControl standin;
  standin.Bind(library);
  std::string source;
  if (standin.Present()) {
    if (!trace.empty()) {
      // Replayed frames go in only once both controllers are active, so that
      // every replay of a trace hands the host the same poses and events.
      standin.Configure("push");
      source = "the trace " + options.tracePath + " (" + std::to_string(trace.size()) + " frames" +
               (options.speed > 0.0 ? ", speed " + Text(options.speed, "%g") : ", back to back") + ")";
    } else {
      standin.Configure("synthetic");
      // The synthetic rate is 90 frames per second times speed: speed 2 gives 180. Speed 0, which
      // is "max", gives 0, described as "as fast as taken".
      standin.SetRate(kHostHertz * options.speed);
      source = "synthetic motion (stand-in qiroRuntime)" +
               (options.speed > 0.0 ? ", speed " + Text(options.speed, "%g") : std::string(", as fast as taken"));
    }
    if (!options.recordPath.empty() && !standin.RecordTrace(options.recordPath.c_str())) {
      return Fail("cannot create the trace file " + options.recordPath);
    }
  } else {
    if (!trace.empty() || !options.recordPath.empty()) {
      return Fail("--trace and --record need the stand-in qiroRuntime beside the driver");
    }
    source = "the kit's tracking service";
  }

  // Interfaces are withheld before the providers' Init, so the driver never sees them offered.
  for (const std::string& version : options.withheld) host.Withhold(version);
  host.SetRecordPoses(true);

  CallsFile callsFile;
  // The calls file is opened before the providers start, so an unwritable path fails before the
  // driver is initialised.
  if (!options.callsPath.empty() && !callsFile.Open(options.callsPath)) {
    return Fail("cannot create " + options.callsPath);
  }

  Providers providers;
  if (!GetProviders(library, &providers, &error)) return Fail(error);

  FrameObserver observer;
  standin.SetFrameObserver(&FrameObserver::OnFrame, &observer);
  // The observer must be off before the library (and with it the stand-in)
  // goes, and before `observer` does.
  struct ObserverOff {
    const StandinControl& standin;
    // The guard's destructor runs on every return below, failure returns included, and turns the
    // observer and recording off.
    ~ObserverOff() {
      standin.SetFrameObserver(nullptr, nullptr);
      standin.RecordTrace(nullptr);
    }
  } observerOff{standin};

  const int32_t trackedInit = providers.tracked->Init(host.Context());
  if (trackedInit != vr::kInitOk) {
    return Fail(InitError(vr::kServerTrackedDeviceProviderVersion, trackedInit));
  }
  const int32_t watchdogInit = providers.watchdog->Init(host.Context());
  if (watchdogInit != vr::kInitOk) {
    // The tracked provider is already initialised, so it is cleaned up before returning when the
    // watchdog fails.
    providers.tracked->Cleanup();
    return Fail(InitError(vr::kWatchdogProviderVersion, watchdogInit));
  }

  // Activate what the driver announced, as the host does.
  RunReport report;
  report.libraryPath = choice.libraryPath;
  report.source = source;
  report.standin = standin.Present();
  report.plotPath = options.plotPath;
  report.recordPath = options.recordPath;
  report.callsPath = options.callsPath;
  vr::ITrackedDeviceServerDriver* devices[2] = {nullptr, nullptr};
  // The devices come from the AnnounceDevice calls recorded during Init, and the first
  // announcement of each serial wins.
  for (const testhost::HostCall& call : host.Calls()) {
    if (call.kind != "AnnounceDevice") continue;
    for (int hand = 0; hand < 2; ++hand) {
      if (call.text == kSerials[hand] && devices[hand] == nullptr) {
        devices[hand] = static_cast<vr::ITrackedDeviceServerDriver*>(call.device);
        report.hands[hand].serial = call.text;
      }
    }
  }
  if (devices[kLeft] == nullptr || devices[kRight] == nullptr) {
    providers.watchdog->Cleanup();
    providers.tracked->Cleanup();
    // When both controllers are missing, the message names the left one.
    return Fail(std::string("the driver did not announce its ") +
                (devices[kLeft] == nullptr ? "left" : "right") + " controller");
  }
  for (int hand = 0; hand < 2; ++hand) {
    report.hands[hand].objectId = kObjectIds[hand];
    // A controller counts as activated only when OnActivate answers 0.
    report.hands[hand].activated = devices[hand]->OnActivate(kObjectIds[hand]) == 0;
  }
  CallStats stats;
  // The statistics are told which object id is which hand, matching the ids given in OnActivate.
  stats.SetObjectIds(kObjectIds[kLeft], kObjectIds[kRight]);
  observer.Watch(devices[kLeft], devices[kRight]);

  std::unique_ptr<HandLoop> loops[2];
  for (int hand = 0; hand < 2; ++hand) {
    loops[hand].reset(new HandLoop(devices[hand], testhost::ControllerComponentOf(devices[hand])));
    loops[hand]->Start(kHostHertz);
  }

  ReplayFeeder feeder;
  const bool replay = !trace.empty();
  if (replay) feeder.Start(&trace, options.speed, &standin);

  double duration = options.durationSeconds;
  // With no duration, no replay and no frame count, the run lasts one motion cycle at the given
  // speed. Otherwise a duration of 0 sets no time limit, and the trace's end or the frame count
  // stops the run.
  if (duration <= 0.0 && !replay && options.frames == 0) duration = DefaultSyntheticSeconds(options.speed);
  LiveView view(stdout, StdoutIsTerminal(), options.live);
  const Clock::time_point start = Clock::now();
  const auto elapsed = [&start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  // Each batch of calls is taken from the host once, then both counted and written, so the two
  // never disagree.
  auto drain = [&] {
    const std::vector<testhost::HostCall> calls = host.TakeCalls();
    stats.Count(calls);
    callsFile.Write(calls);
  };
  for (;;) {
    drain();
    LiveStatus status;
    status.elapsed = elapsed();
    status.duration = duration;
    status.frames = standin.Present() ? standin.FramesDelivered() : observer.Frames();
    status.turned = observer.Turned();
    status.wakeUps = stats.WakeUps();
    for (int hand = 0; hand < 2; ++hand) {
      status.hands[hand].active = report.hands[hand].activated;
      status.hands[hand].snapshot = loops[hand]->Snapshot();
      status.hands[hand].events = stats.Hand(hand).Events();
    }
    view.Update(status);
    // Any one of these three conditions ends the loop: the time, the frame count, or the end of
    // the replay.
    if (duration > 0.0 && status.elapsed >= duration) break;
    if (options.frames > 0 && status.frames >= options.frames) break;
    if (replay && feeder.Done()) break;
    SleepUntil(Clock::now() + std::chrono::milliseconds(250));
  }
  // The run's length is taken before shutdown, so cleanup time is not counted.
  report.seconds = elapsed();
  view.Finish();

  // Shut down as the host does: frames stop, readers stop, the providers
  // clean up (which closes the link and destroys the controllers), unload.
  feeder.Stop();
  for (int hand = 0; hand < 2; ++hand) {
    loops[hand]->Stop();
    // The snapshot is taken after Stop, so reads and pulses are final.
    const HandSnapshot last = loops[hand]->Snapshot();
    report.hands[hand].reads = last.reads;
    report.hands[hand].pulses = last.pulses;
  }
  providers.watchdog->Cleanup();
  // The observer stops watching before tracked Cleanup destroys the controllers it watches.
  observer.Unwatch();
  providers.tracked->Cleanup();
  // Draining once more catches the calls made during cleanup.
  drain();
  report.framesDelivered = standin.FramesDelivered();
  report.pulsesReachedRuntime = standin.HapticPulses();
  standin.SetFrameObserver(nullptr, nullptr);
  standin.RecordTrace(nullptr);
  standin.Unbind();
  library.Unload();
  report.framesObserved = observer.WatchedFrames();
  for (int hand = 0; hand < 2; ++hand) {
    // Poses are counted per object id, as the host recorded them.
    report.hands[hand].poses = host.PoseCount(kObjectIds[hand]);
    report.hands[hand].counts = stats.Hand(hand);
  }
  report.wakeUps = stats.WakeUps();
  report.strays = stats.Strays();

  const std::vector<TrackSample>& samples = observer.GetTrack().Samples();
  const TurnReport turns = AnalyseTurns(samples);
  int status = 0;
  // A calls file that fails to write sets status 1, but the plot and summary are still produced.
  if (!callsFile.Close()) status = Fail("cannot write " + options.callsPath);
  if (!options.plotPath.empty()) {
    PlotText text;
    text.title = "qiro_sim: both hands seen from above, " + Text(report.seconds, "%.1f") + " s";
    text.subtitle = "poses as the host received them (x against z); dashed while turned around";
    if (!WriteSvg(options.plotPath, RenderSvg(samples, turns, text))) {
      status = Fail("cannot write the plot " + options.plotPath);
      // Clearing the path keeps a file that was not written out of the summary.
      report.plotPath.clear();
    }
  }
  // The summary is printed even when the status is 1.
  std::fputs(FormatSummary(report, samples, turns).c_str(), stdout);
  std::fflush(stdout);
  return status;
}

}  // namespace sim

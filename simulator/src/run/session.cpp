#include "run/session.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "console_output.h"
#include "file_open.h"
#include "format.h"
#include "hands.h"
#include "kit/delivery.h"
#include "kit/kit_guard.h"
#include "kit/kit_observation.h"
#include "pictures/svg_plot.h"
#include "report/report_inputs.h"
#include "report/run_recorder.h"
#include "qiro_trace.h"
#include "run/driver_host.h"
#include "run/host_record.h"
#include "run/interrupt.h"
#include "run/jitter.h"
#include "run/live_view.h"
#include "run/output_file.h"
#include "run/summary.h"
#include "settings.h"
#include "settings_location.h"
#include "check/settings_report.h"
#include "terminal.h"
#include "trace/replay_feeder.h"
#include "trace/trace_reader.h"

namespace sim {
namespace {

using Clock = KitClock;

// How long a run without a time of its own waits for the first frame.
constexpr double kFirstFrameSeconds = 10.0;
// The longest the run's loop waits between two looks (an interrupt, the
// live view, a stop).
constexpr auto kLookEvery = std::chrono::milliseconds(100);

int Fail(const std::string& message, int status = 1) {
  std::fflush(stdout);
  os::WriteStandardError("qiro_sim: error: " + message + "\n");
  return status;
}

double Seconds(Clock::time_point time, Clock::time_point start) {
  return std::chrono::duration<double>(time - start).count();
}

// One run, in the steps the host takes. The observation outlives the
// driver's host: the kit may deliver until its library is unloaded.
class Session {
 public:
  Session(const Options& options, ReportInputs* report)
      : options_(options), reportInputs_(report), recorder_(report), driver_(options) {
    record_.SetRecorder(&recorder_);
  }

  int Run();

 private:
  enum class FramesOutcome { kRan, kNone, kStopped, kInterrupted, kNoReplay };

  // The error line, kept for a report too.
  int Fail(const std::string& message, int status = 1) {
    if (reportInputs_ != nullptr && reportInputs_->runError.empty()) {
      reportInputs_->runError = message;
    }
    return sim::Fail(message, status);
  }
  // What the run saw, for a report (none without one).
  void FillReport(const std::string& summary, const TurnReport& turns);

  bool Prepare(std::string* error, int* status);
  bool ChooseSource(std::string* error, int* status);
  FramesOutcome RunFrames();
  void Look(double now, LiveStatus* status);
  void Report();
  int WriteOutputs();
  std::string NoFramesMessage() const;
  std::string StoppedMessage() const;
  double StopLimit() const {
    return lossLimitMs_ != 0 ? lossLimitMs_ / 1000.0 : kDefaultStopSeconds;
  }

  const Options& options_;
  ReportInputs* reportInputs_;
  RunRecorder recorder_;
  // A replay's trace, read as the replay goes; its first record is read
  // before anything starts, so that a file that is no trace costs nothing.
  TraceStream traceStream_;
  TraceRecord firstRecord_;
  bool replay_ = false;
  // Frames come from the stand-in's synthetic motion, whose noise-free path
  // qiro_sim knows.
  bool synthetic_ = false;
  // The trace's records when it is a file of known size (0: not known, as
  // for a pipe): the loop wakes for the last one at once.
  uint64_t traceRecords_ = 0;
  KitObservation observation_;
  DriverHost driver_;
  HostRecord record_;
  ReplayFeeder feeder_;
  std::string source_;
  uint32_t lossLimitMs_ = qiro::kDefaultTrackingLossMs;
  RunReport report_;
  // The system's error number when the recorded trace could not be written
  // in full; 0 when it was (or none was asked for).
  int recordError_ = 0;
  std::vector<TrackSample> samples_;
  // The run's time 0: the frame loop's start (frames before it count as
  // coming at 0).
  Clock::time_point start_ = Clock::now();
};

int Session::Run() {
  std::string error;
  int status = 1;
  if (!Prepare(&error, &status)) {
    return Fail(error, status);
  }
  FramesOutcome frames = RunFrames();
  feeder_.Stop();
  driver_.Stop();
  // The kit's close has returned: a delivery thread of its own that still
  // runs now was left behind.
  const bool leftRunning = observation_.DeliveringThreadRuns();
  recordError_ = observation_.StopRecording();
  Report();
  if (replay_ && frames == FramesOutcome::kRan &&
      report_.hands[kLeft].trackedPoses + report_.hands[kRight].trackedPoses == 0) {
    // A replay's frames are qiro_sim's own: a trace of which no pose reached
    // the host says something about the trace, not about a kit.
    frames = FramesOutcome::kNone;
  }
  // The summary is out before the kit's library goes: a library that
  // crashes or hangs while it unloads cannot take it along.
  int written = WriteOutputs();
  InterruptHandled();
  driver_.Unload();
  HoldProcessEnd();
  const uint64_t afterClose = observation_.FramesAfterClose();
  if (afterClose != 0 || leftRunning) {
    written = Fail(KitAfterCloseLine(afterClose, std::string()));
  }
  if (replay_ && traceStream_.Failed()) {
    return Fail(traceStream_.Error() + " (the replay ended there)");
  }
  switch (frames) {
    case FramesOutcome::kNoReplay:
      return Fail("cannot start replaying the trace: " + std::string(kNoThread));
    case FramesOutcome::kNone: return Fail(NoFramesMessage());
    case FramesOutcome::kStopped: return Fail(StoppedMessage());
    case FramesOutcome::kInterrupted:
      std::fflush(stdout);
      os::WriteStandardError("qiro_sim: the run was interrupted (Ctrl+C) at " +
                             os::Format("%.1f s", report_.seconds) +
                             "; the summary above covers it up to then\n");
      return written != 0 ? written : kInterruptedStatus;
    case FramesOutcome::kRan: break;
  }
  return written;
}

// The trace's header and first record (before anything starts, so a bad
// file costs nothing), the registered driver, its library, the source of its
// frames, both providers started.
bool Session::Prepare(std::string* error, int* status) {
  if (!options_.tracePath.empty()) {
    if (!traceStream_.Open(options_.tracePath, error)) {
      return false;
    }
    if (!traceStream_.Next(&firstRecord_)) {
      *error =
          traceStream_.Failed() ? traceStream_.Error() : options_.tracePath + " holds no frames";
      return false;
    }
    replay_ = true;
    uint64_t bytes = 0;
    if (!os::FileSize(options_.tracePath, &bytes) && bytes >= kQiroTraceHeaderSize) {
      traceRecords_ = (bytes - kQiroTraceHeaderSize) / kQiroTraceRecordSize;
    }
  }
  bool alreadyRunning = false;
  if (!driver_.Load(&observation_, error, &alreadyRunning)) {
    *status = alreadyRunning ? kAlreadyRunningStatus : 1;
    return false;
  }
  if (!ChooseSource(error, status)) {
    return false;
  }
  if (!options_.callsPath.empty() && !record_.OpenCalls(options_.callsPath, error)) {
    return false;
  }
  if (!options_.recordPath.empty() && !observation_.Record(options_.recordPath)) {
    *error = "cannot create the trace file " + options_.recordPath;
    return false;
  }
  if (reportInputs_ != nullptr) {
    reportInputs_->driverFolder = driver_.Choice().folder;
    reportInputs_->driverLibraryPath = driver_.Choice().libraryPath;
    // A report keeps the run's trace, with any kit library.
    if (options_.recordPath.empty() && !reportInputs_->scratchTracePath.empty() &&
        observation_.Record(reportInputs_->scratchTracePath)) {
      reportInputs_->tracePath = reportInputs_->scratchTracePath;
    }
  }
  if (!driver_.Start(error)) {
    return false;
  }
  // The settings as the driver's Init applied them, in its own words (its
  // log), not from a second reading of the file, which may have changed.
  // (Read without taking the calls: the calls file counts its times from
  // the frame loop's start.)
  DriverSettingsLog settingsLog;
  for (const vr_host::HostCall& call : driver_.Host().Calls()) {
    if (call.kind == "Log") {
      TakeDriverSettingsLine(call.text, &settingsLog);
    }
  }
  report_.settings = DriverSettingsSummary(settingsLog, qiro::SettingsFilePath());
  lossLimitMs_ = LossLimitInForce(settingsLog);
  return true;
}

// Where frames come from: the trace or the synthetic motion of the stand-in
// runtime, or the kit's own tracking service. Options that steer the
// stand-in mean nothing to the kit's library: refused as a command line
// that does not fit (status 2).
bool Session::ChooseSource(std::string* error, int* status) {
  const StandinControl& standin = driver_.Standin();
  if (!standin.Present()) {
    const char* option = replay_               ? "--trace"
                         : options_.speedGiven ? "--speed"
                         : options_.noiseGiven ? "--noise"
                                               : nullptr;
    if (option != nullptr) {
      *error = std::string(option) +
               " steers the project's stand-in qiroRuntime, and the one "
               "beside the driver is the kit's own (" +
               driver_.Choice().libraryPath + "): its frames come at the kit's pace; leave " +
               option + " out";
      *status = 2;
      return false;
    }
    source_ = "the kit's tracking service";
    return true;
  }
  const std::string pace =
      options_.speed > 0.0 ? ", speed " + os::Format("%g", options_.speed) : std::string();
  if (replay_) {
    // Replayed frames go in only once both controllers are active, so that
    // every replay of a trace hands the host the same poses and events.
    standin.Configure("push");
    source_ = "the trace " + options_.tracePath + " (" +
              (pace.empty() ? "back to back" : pace.substr(2)) + ")";
  } else {
    standin.Configure("synthetic");
    standin.SetRate(kQiroStandinMotionFramesPerSecond * options_.speed);
    // A stand-in without the noise export would run the motion unshaken
    // while the summary said otherwise.
    if (options_.noiseGiven && !standin.SetNoise(options_.noiseMm / 1000.0)) {
      *error = "the stand-in qiroRuntime beside the driver (" + driver_.Choice().libraryPath +
               ") cannot add noise: it is older than this qiro_sim";
      *status = 1;
      return false;
    }
    synthetic_ = true;
    source_ =
        "synthetic motion (stand-in qiroRuntime)" + (pace.empty() ? ", as fast as taken" : pace);
    if (options_.noiseMm > 0.0) {
      source_ += os::Format(", noise %g mm", options_.noiseMm);
    }
  }
  return true;
}

// What the host and the kit show at run time `now`.
void Session::Look(double now, LiveStatus* status) {
  record_.Drain(driver_.Host());
  // A change of tracking_loss_ms while the run goes on judges from then on.
  lossLimitMs_ = LossLimitInForce(record_.SettingsLog());
  status->elapsed = now;
  status->frames = observation_.Frames();
  Clock::time_point last;
  status->silence = observation_.LastFrame(&last) && Seconds(last, start_) < now
                        ? now - Seconds(last, start_)
                        : 0.0;
  status->stopLimit = StopLimit();
  status->turned = observation_.Turned();
  status->wakeUps = record_.Stats().WakeUps();
  for (int hand = 0; hand < 2; ++hand) {
    status->hands[hand].active = driver_.Activated(hand);
    status->hands[hand].snapshot = driver_.Snapshot(hand);
    status->hands[hand].events = record_.Stats().Hand(hand).Events();
    status->hands[hand].lostSince = Seconds(status->hands[hand].snapshot.lostAt, start_);
  }
}

// Until the duration, the kit's frame count, the trace's end or an
// interrupt, with the live view. Frames are counted where the kit hands
// them to the driver, so that a count ends a run with any library. kNone
// when no frame came at all: within the run's time, or within
// kFirstFrameSeconds when no time was given; kStopped when frames came and
// then none for kStopEndsRunSeconds, at any time of the run.
Session::FramesOutcome Session::RunFrames() {
  const bool replay = replay_;
  if (replay) {
    const StandinControl* standin = &driver_.Standin();
    // The first record was read at the start; the others as the replay goes.
    bool first = true;
    const auto next = [this, first](TraceRecord* record) mutable {
      if (first) {
        first = false;
        *record = firstRecord_;
        return true;
      }
      return traceStream_.Next(record);
    };
    if (!feeder_.Start(next, options_.speed,
                       [standin](const TrackingFrame& frame) { return standin->Push(frame); })) {
      return FramesOutcome::kNoReplay;
    }
  }
  double duration = options_.durationSeconds;
  unsigned long long frames = options_.frames;
  if (duration <= 0.0 && !replay && frames == 0) {
    if (driver_.Standin().Present()) {
      frames = DefaultSyntheticFrames();
    } else {
      duration = DefaultSyntheticSeconds(options_.speed);
    }
  }
  // A replay ends with its last frame: the loop wakes for it at once, before
  // the driver's loss check could take the pause after it for a loss.
  const unsigned long long awaited =
      replay && traceRecords_ != 0 && (frames == 0 || frames > traceRecords_) ? traceRecords_
                                                                              : frames;
  const double firstFrameWithin =
      options_.durationSeconds > 0.0 ? options_.durationSeconds : kFirstFrameSeconds;
  CatchInterrupts();
  LiveView view(stdout, os::StdoutIsTerminal(), options_.live);
  start_ = Clock::now();
  record_.SetStart(start_);
  const Clock::time_point end = duration > 0.0
                                    ? start_ + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(duration))
                                    : Clock::time_point::max();
  FramesOutcome outcome = FramesOutcome::kNone;
  for (;;) {
    // Read before the kit's count, so that a replay's last frames are
    // counted before its end ends the run.
    const bool replayDone = replay && feeder_.Done();
    // The time first: a frame that comes after it cannot make the gap look
    // longer than it is.
    const Clock::time_point now = Clock::now();
    LiveStatus status;
    status.duration = duration;
    Look(Seconds(now, start_), &status);
    for (const std::string& note : record_.TakeSettingsNotes()) {
      view.Note(note);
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
      break;
    }
    if (Interrupted()) {
      outcome = FramesOutcome::kInterrupted;
      break;
    }
    if (now >= end || (awaited > 0 && status.frames >= awaited) || replayDone) {
      break;
    }
    const Clock::time_point look = Clock::now() + kLookEvery;
    observation_.WaitForFrames(awaited, look < end ? look : end);
  }
  report_.seconds = Seconds(Clock::now(), start_);
  view.Finish();
  return outcome;
}

// What the run saw, for the summary and the plot. After the driver stopped.
void Session::Report() {
  record_.Drain(driver_.Host());
  const std::vector<KitFrame> frames = observation_.TakeFrames();
  const std::vector<HostPose>& poses = record_.Poses();
  Delivery delivery(StopLimit());
  for (const KitFrame& frame : frames) {
    if (!frame.afterClose) {
      const double at = Seconds(frame.time, start_);
      delivery.Frame(at > 0.0 ? at : 0.0, frame.thread);
    }
  }
  report_.libraryPath = driver_.Choice().libraryPath;
  report_.source = source_;
  report_.plotPath = options_.plotPath;
  report_.recordPath = options_.recordPath;
  report_.callsPath = options_.callsPath;
  report_.framesDelivered = frames.size() - observation_.FramesAfterClose();
  report_.framesWhileActive = observation_.FramesWhileActive();
  report_.framesAfterClose = observation_.FramesAfterClose();
  report_.pulsesReachedRuntime = observation_.Pulses();
  report_.delivery = delivery.Report(report_.seconds);
  report_.lossLimitMs = lossLimitMs_;
  report_.losses = HostLosses(poses, start_, report_.seconds);
  report_.latency = PoseLatencies(frames, poses);
  report_.pathMeasured = synthetic_;
  // The path is the kit's; the settings in force must leave it the host's.
  const std::string& inForce = record_.SettingsLog().inForce;
  const auto count = [&inForce](const std::string& text) {
    size_t n = 0;
    for (size_t at = inForce.find(text); at != std::string::npos; at = inForce.find(text, at + 1)) {
      ++n;
    }
    return n;
  };
  if (count("swap_hands true") != 0) {
    report_.pathNotComparable = "swap_hands is on";
  } else if (count("rotation_offset [") != count("rotation_offset [0, 0, 0]")) {
    report_.pathNotComparable = "a rotation offset is set";
  }
  if (synthetic_ && report_.pathNotComparable.empty()) {
    for (int hand = 0; hand < 2; ++hand) {
      report_.jitter[hand] = MeasureJitter(SyntheticPathSamples(frames, poses, hand),
                                           1.0 / kQiroStandinMotionFramesPerSecond);
    }
  }
  for (int hand = 0; hand < 2; ++hand) {
    const HandSnapshot last = driver_.Snapshot(hand);
    ControllerReport& c = report_.hands[hand];
    c.serial = driver_.Serial(hand);
    c.objectId = kObjectIds[hand];
    c.activated = driver_.Activated(hand);
    c.reads = last.reads;
    c.pulses = last.pulses;
    c.poses = driver_.Host().PoseCount(kObjectIds[hand]);
    c.trackedPoses = record_.TrackedPoses(hand);
    c.refused = observation_.RefusedPoses(hand);
    c.counts = record_.Stats().Hand(hand);
  }
  report_.settingsChanges = record_.SettingsChanges();
  report_.wakeUps = record_.Stats().WakeUps();
  report_.strays = record_.Stats().Strays();
  samples_ = PlotSamples(frames, poses, start_);
}

// The calls file, the plot and the summary; the status their writing gives.
int Session::WriteOutputs() {
  const TurnReport turns = AnalyseTurns(samples_);
  // Each file the run was to write, checked: one that is not whole is not
  // named as written, and the run says so.
  std::vector<std::string> unwritten;
  std::string callsError;
  if (!record_.CloseCalls(&callsError)) {
    unwritten.push_back(callsError);
    report_.callsPath.clear();
  }
  if (!options_.recordPath.empty() && recordError_ != 0) {
    unwritten.push_back("cannot write the trace " + options_.recordPath +
                        " in full: " + SystemReason(recordError_) +
                        " (it keeps the whole records written before)");
    report_.recordPath.clear();
  }
  if (!options_.plotPath.empty()) {
    PlotText text;
    text.title =
        "qiro_sim: both hands seen from above, " + os::Format("%.1f", report_.seconds) + " s";
    text.subtitle = "poses as the host received them (x against z); dashed while turned around";
    OutputFile plot;
    if (plot.Open(options_.plotPath, "the plot")) {
      plot.Write(RenderSvg(samples_, turns, text));
    }
    if (!plot.Close()) {
      unwritten.push_back(plot.Error());
      report_.plotPath.clear();
    }
  }
  const std::string summary = FormatSummary(report_, samples_, turns);
  os::WriteStandardOutput(summary);
  std::fflush(stdout);
  FillReport(summary, turns);
  for (const std::string& line : unwritten) {
    Fail(line);
  }
  return unwritten.empty() ? 0 : kExitOutputNotWritten;
}

void Session::FillReport(const std::string& summary, const TurnReport& /*turns*/) {
  if (reportInputs_ == nullptr) {
    return;
  }
  recorder_.Finish();
  ReportInputs& inputs = *reportInputs_;
  inputs.ran = true;
  inputs.summaryText = summary;
  inputs.samples = samples_;
  inputs.delivery = report_.delivery;
  inputs.seconds = report_.seconds;
  // The host's poses as the run recorded them.
  for (const HostPose& pose : record_.Poses()) {
    ReportPose seen;
    const double at = Seconds(pose.time, start_);
    seen.seconds = at > 0.0 ? at : 0.0;
    for (int axis = 0; axis < 3; ++axis) {
      seen.position[axis] = pose.position[axis];
    }
    seen.tracked = pose.result == vr::kTrackingResultRunningOk;
    seen.valid = pose.valid;
    seen.connected = pose.connected;
    inputs.poses[pose.hand].push_back(seen);
  }
  // The kit's frames and pulses as its boundary saw them.
  for (const KitFrame& frame : observation_.TakeFrames()) {
    if (!frame.afterClose) {
      const double at = Seconds(frame.time, start_);
      inputs.frameTimes.push_back(at > 0.0 ? at : 0.0);
    }
  }
  for (const KitPulse& pulse : observation_.TakePulses()) {
    const int hand = pulse.hand == kQiroHandRight ? kRight : kLeft;
    const double at = Seconds(pulse.time, start_);
    inputs.pulses[hand].push_back(at > 0.0 ? at : 0.0);
  }
  if (!options_.recordPath.empty()) {
    inputs.tracePath = options_.recordPath;
  }
}

// Why no frame reached the host: a replay's frames come from the trace,
// not from the kit's service.
std::string Session::NoFramesMessage() const {
  const std::string within =
      os::Format("%g", report_.seconds < 1.0 ? 1.0 : std::floor(report_.seconds)) + " s";
  if (!replay_) {
    return "no tracking frames came from qiroRuntime.dll within " + within +
           "; check that the QIRO kit's tracking service is running (and its hardware "
           "connected), then run this again";
  }
  if (feeder_.Pushed() == 0) {
    return "the run ended before the first frame of the trace " + options_.tracePath +
           " was replayed; give it more time with --duration";
  }
  const uint64_t refused = observation_.RefusedPoses(kLeft) + observation_.RefusedPoses(kRight);
  if (refused != 0) {
    return "none of the " + std::to_string(feeder_.Pushed()) + " frames replayed from the trace " +
           options_.tracePath + " within " + within + " reached the host: the driver refused " +
           std::to_string(refused) +
           " hand poses in them as no pose (not finite, beyond 1000 m or no rotation)";
  }
  return "none of the " + std::to_string(feeder_.Pushed()) + " frames replayed from the trace " +
         options_.tracePath + " within " + within +
         " reached the host: the driver passes over a frame in which neither hand's angular "
         "velocity changed (a trace of controllers at rest gives none)";
}

std::string Session::StoppedMessage() const {
  const double last = report_.delivery.stops.empty() ? 0.0 : report_.delivery.stops.back().start;
  // With the loss stages off the driver goes on reporting the controllers
  // tracked where the kit left them.
  const std::string still = lossLimitMs_ == 0
                                ? "; the driver still reports both controllers tracked, since "
                                  "tracking_loss_ms is 0"
                                : "";
  return os::Format(
             "tracking frames stopped at %.1f s: none came from qiroRuntime.dll for %g s "
             "after; check that the QIRO kit's tracking service is still running (and "
             "its hardware connected), then run this again",
             last, kStopEndsRunSeconds) +
         still;
}

}  // namespace

int RunSession(const Options& options, ReportInputs* report) {
  Session session(options, report);
  return session.Run();
}

}  // namespace sim

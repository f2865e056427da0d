// The test host's recording: line formats, withholding, property decoding,
// the runtime observer's lines, thread-safe recording, reader threads and the
// loader's failures.
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver_library.h"
#include "reader_threads.h"
#include "recording_host.h"
#include "runtime_observer.h"
#include "threads.h"

namespace {

using ::testing::ElementsAre;
using vr_host::RecordingHost;

// Asks the host's context for an interface by its version string and casts the untyped answer; a
// null answer stays null, which callers check before use.
template <typename Interface>
Interface* Get(RecordingHost& host, const char* version) {
  return static_cast<Interface*>(host.Context()->GetGenericInterface(version, nullptr));
}

TEST(RecordingHost, RecordsEveryHostCallAsItsLine) {
  RecordingHost host;
  auto* server = Get<vr::IVRServerDriverHost>(host, vr::kServerDriverHostVersion);
  auto* properties = Get<vr::IVRProperties>(host, vr::kPropertiesVersion);
  auto* log = Get<vr::IVRDriverLog>(host, vr::kDriverLogVersion);
  auto* watchdog = Get<vr::IVRWatchdogHost>(host, vr::kWatchdogHostVersion);
  ASSERT_NE(Get<vr::IVRSettings>(host, vr::kSettingsVersion), nullptr);
  ASSERT_TRUE(server && properties && log && watchdog);
  // Clear drops the GetInterface lines that the asks above produced, so the expected lines begin
  // with the first real host call.
  host.Clear();

  // The host only stores this pointer, and the test matches it against calls[0].device and
  // AnnouncedDevices.
  auto* device = reinterpret_cast<vr::ITrackedDeviceServerDriver*>(&host);  // never called
  EXPECT_TRUE(server->AnnounceDevice("QIRO_Tracking_controller_Left", 2, device));
  vr::PoseRecord pose{};
  pose.position[2] = -3.0;
  // The recorded line carries the size passed in, which the expected line shows as 280.
  server->PoseChanged(7, &pose, sizeof pose);
  server->ButtonPressed(7, 33, 0.0);
  server->ButtonReleased(7, 32, 0.0);
  server->ButtonTouched(7, 1, 0.0);
  server->ButtonUntouched(7, 63, 0.0);
  const vr::AxisRecord axis{0.25f, -1.5f};
  server->AxisChanged(7, 0, &axis);
  // ContainerOf answers with the host's own ContainerFor value for the id, and the ask is recorded
  // as a line too.
  EXPECT_EQ(properties->ContainerOf(7), RecordingHost::ContainerFor(7));
  // A trailing newline is dropped from the recorded text, and text without one is kept as it is,
  // as the Log lines and calls[8].text show.
  log->Log("line one\n");
  log->Log("no line end");
  watchdog->WakeUp();

  const std::string container = std::to_string(RecordingHost::ContainerFor(7));
  // Lines keep the order of the calls, and axis floats print as 0.25 -1.5; the double arguments of
  // button calls do not appear.
  EXPECT_THAT(host.Lines(),
              ElementsAre("AnnounceDevice QIRO_Tracking_controller_Left 2", "PoseChanged 7 280",
                          "ButtonPressed 7 33", "ButtonReleased 7 32", "ButtonTouched 7 1",
                          "ButtonUntouched 7 63", "AxisChanged 7 0 0.25 -1.5", "ContainerOf 7",
                          "Log line one", "Log no line end", "WakeUp"));
  // Calls holds the same calls as structured records in the same order as Lines: index 0 is the
  // announce, 1 the pose, 2 the press, 6 the axis and 8 the first log.
  const std::vector<vr_host::HostCall> calls = host.Calls();
  EXPECT_EQ(calls[0].device, device);
  EXPECT_EQ(calls[0].number, 2u);
  EXPECT_EQ(calls[1].pose.position[2], -3.0);
  EXPECT_EQ(calls[2].kind, "ButtonPressed");
  EXPECT_EQ(calls[2].objectId, 7u);
  EXPECT_EQ(calls[2].number, 33u);
  EXPECT_EQ(calls[6].axis.y, -1.5f);
  EXPECT_EQ(calls[8].text, "line one");
  EXPECT_THAT(host.AnnouncedDevices(), ElementsAre(device));
  // A filter of space-separated kinds keeps the matching lines in call order, not in the order of
  // the filter.
  EXPECT_THAT(host.Lines("WakeUp ContainerOf"), ElementsAre("ContainerOf 7", "WakeUp"));
  EXPECT_EQ(host.PoseCount(7), 1u);
}

TEST(RecordingHost, WithheldInterfacesAreAnsweredWithNull) {
  const char* versions[] = {vr::kServerDriverHostVersion, vr::kPropertiesVersion,
                            vr::kDriverLogVersion, vr::kWatchdogHostVersion, vr::kSettingsVersion};
  // On a fresh host each time, each version is withheld in turn, and every other version must
  // still be answered.
  for (const char* withheld : versions) {
    RecordingHost host;
    host.Withhold(withheld);
    for (const char* version : versions) {
      int32_t error = -1;
      void* answer = host.Context()->GetGenericInterface(version, &error);
      const bool expectNull = std::strcmp(version, withheld) == 0;
      EXPECT_EQ(answer == nullptr, expectNull) << withheld << " withheld, asked " << version;
      // A withheld version writes 105 into the error slot and an answered one writes 0. Both
      // overwrite the -1 set above, so a host that left the slot alone would fail.
      EXPECT_EQ(error, expectNull ? 105 : 0);
    }
    // Passing false lifts the withholding again on the same host.
    host.Withhold(withheld, false);
    EXPECT_NE(host.Context()->GetGenericInterface(withheld, nullptr), nullptr);
  }
  // Unknown versions, other letter case and null are not offered; every ask
  // is recorded.
  RecordingHost host;
  EXPECT_EQ(host.Context()->GetGenericInterface("IVRServerDriverHost_005", nullptr), nullptr);
  EXPECT_EQ(host.Context()->GetGenericInterface("ivrdriverlog_001", nullptr), nullptr);
  EXPECT_EQ(host.Context()->GetGenericInterface(nullptr, nullptr), nullptr);
  EXPECT_THAT(host.Lines(), ElementsAre("GetInterface IVRServerDriverHost_005",
                                        "GetInterface ivrdriverlog_001", "GetInterface (null)"));
}

TEST(RecordingHost, DecodesPropertyBatchesAndWritesTheErrorBack) {
  RecordingHost host;
  // The error value 7, set before the batch, is written into every record's errorResult in place
  // of the -1 each record starts with.
  host.SetPropertyError(7);
  auto* properties = Get<vr::IVRProperties>(host, vr::kPropertiesVersion);
  host.Clear();

  const char text[] = "QIROVR";
  const char unterminated[] = {'a', 'b', 'c', 'd'};
  const int32_t number = -3;
  // The mask reaches above 32 bits, so its line shows the whole value in hex: 0x300000007.
  const uint64_t mask = 0x300000007ull;
  vr::PropertyWriteRecord records[5] = {};
  records[0] = {1001, 0, 0, 0, text, sizeof text, vr::kPropertyTagText, -1, 0};
  records[1] = {3002, 0, 0, 0, &number, 4, vr::kPropertyTagInt32, -1, 0};
  records[2] = {3001, 0, 0, 0, &mask, 8, vr::kPropertyTagUint64, -1, 0};
  // Text read no further than its size, even without a terminating zero.
  records[3] = {1002, 0, 0, 0, unterminated, 3, vr::kPropertyTagText, -1, 0};
  // A null pointer with size 0 is recorded as (null) and not read.
  records[4] = {1003, 0, 0, 0, nullptr, 0, vr::kPropertyTagText, -1, 0};
  EXPECT_EQ(properties->WriteProperties(0x55, records, 5), 0);

  // Each line is the object (0x55 shown as 85), the property, the tag (5 text, 2 int32, 3 uint64),
  // the byte size, then the value.
  EXPECT_THAT(host.Lines(),
              ElementsAre("WriteProperty 85 1001 5 7 QIROVR", "WriteProperty 85 3002 2 4 -3",
                          "WriteProperty 85 3001 3 8 0x300000007", "WriteProperty 85 1002 5 3 abc",
                          "WriteProperty 85 1003 5 0 (null)"));
  for (const vr::PropertyWriteRecord& record : records) {
    EXPECT_EQ(record.errorResult, 7);
  }
  EXPECT_EQ(host.Calls()[0].number, 1001u);
  EXPECT_EQ(host.Calls()[0].text, "QIROVR");
}

TEST(RecordingHost, PosesCanBeCountedOnlyAndCallsTaken) {
  RecordingHost host;
  auto* server = Get<vr::IVRServerDriverHost>(host, vr::kServerDriverHostVersion);
  host.Clear();
  vr::PoseRecord pose{};
  // With pose recording off, PoseChanged leaves no line or call record, but it is still counted
  // per id.
  host.SetRecordPoses(false);
  server->PoseChanged(1, &pose, sizeof pose);
  server->PoseChanged(1, &pose, sizeof pose);
  server->PoseChanged(2, &pose, sizeof pose);
  server->ButtonPressed(1, 0, 0.0);
  EXPECT_THAT(host.Lines(), ElementsAre("ButtonPressed 1 0"));
  EXPECT_EQ(host.PoseCount(1), 2u);
  EXPECT_EQ(host.PoseCount(2), 1u);
  EXPECT_EQ(host.PoseCount(3), 0u);

  // TakeCalls hands back the one recorded call and empties the record, so Lines is empty
  // afterwards.
  EXPECT_EQ(host.TakeCalls().size(), 1u);
  EXPECT_TRUE(host.Lines().empty());
  server->PoseChanged(1, &pose, sizeof pose);
  EXPECT_EQ(host.PoseCount(1), 3u) << "counts go on across TakeCalls";
}

TEST(RecordingHost, RuntimeCallsBecomeRuntimeLines) {
  RecordingHost host;
  // The two numbers of a call appear in its line only for the haptic pulse, as "1 51".
  const QiroStandinCall calls[] = {
      {kQiroCallSetEventListener, 0, 0}, {kQiroCallOpen, 0, 0},     {kQiroCallGameBegin, 0, 0},
      {kQiroCallHapticPulse, 1, 51},     {kQiroCallGameOver, 0, 0}, {kQiroCallClose, 0, 0},
  };
  for (const QiroStandinCall& call : calls) {
    vr_host::RecordRuntimeCall(&host, &call);
  }
  EXPECT_THAT(
      host.Lines("Runtime"),
      ElementsAre("Runtime SetEventListener", "Runtime open_Qiro_ZeroMQ",
                  "Runtime notify_Qiro_GameBegin", "Runtime set_Qiro_TriggerHapticPulse 1 51",
                  "Runtime notify_Qiro_GameOver", "Runtime close_Qiro_ZeroMQ"));
}

TEST(RecordingHost, RecordsCallsFromManyThreadsWithoutLosingAny) {
  RecordingHost host;
  auto* server = Get<vr::IVRServerDriverHost>(host, vr::kServerDriverHostVersion);
  host.Clear();
  std::vector<std::thread> threads;
  // Four threads each make 500 presses and 500 poses under their own id. None may be lost: that
  // gives 2000 press lines and 500 poses per id.
  for (uint32_t t = 0; t < 4; ++t) {
    threads.emplace_back([server, t] {
      vr::PoseRecord pose{};
      for (uint32_t i = 0; i < 500; ++i) {
        server->ButtonPressed(t, i % 64, 0.0);
        server->PoseChanged(t, &pose, sizeof pose);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(host.Lines("ButtonPressed").size(), 2000u);
  for (uint32_t t = 0; t < 4; ++t) {
    EXPECT_EQ(host.PoseCount(t), 500u);
  }
}

// A controller stand-in for the reader threads: its records carry a counter
// that a writer thread bumps under a lock, so every read is consistent.
class FakeController final : public vr::ITrackedDeviceServerDriver,
                             public vr::IVRControllerComponent {
 public:
  int32_t OnActivate(uint32_t) override { return 0; }
  void OnDeactivate() override {}
  void Reserved2() override {}
  void* FindComponent(const char* version) override {
    return std::strcmp(version, vr::kControllerComponentVersion) == 0
               ? static_cast<vr::IVRControllerComponent*>(this)
               : nullptr;
  }
  void HandleDebugRequest(const char*, char*, uint32_t) override {}
  // Both reads take the same lock as Bump, so a pose or input is never seen half updated.
  VR_RECORD_SLOT(vr::PoseRecord, CurrentPose) override {
    std::lock_guard<std::mutex> lock(mutex_);
    VR_RECORD_RESULT(pose_);
  }
  VR_RECORD_SLOT(vr::InputStateRecord, CurrentInputState) override {
    std::lock_guard<std::mutex> lock(mutex_);
    VR_RECORD_RESULT(input_);
  }
  bool PulseHaptics(uint32_t, uint16_t) override { return true; }
  // Bump raises the packet number and copies it into the pose's x position, so a pose read first
  // can never show a higher count than an input read after it.
  void Bump() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++input_.packetNumber;
    pose_.position[0] = input_.packetNumber;
  }

 private:
  std::mutex mutex_;
  vr::PoseRecord pose_{};
  vr::InputStateRecord input_{};
};

TEST(ReaderThreads, ReadEveryTargetForTheRoundsAskedOrUntilStopped) {
  FakeController left, right;
  std::vector<vr_host::ReadTarget> targets = {
      {&left, vr_host::ControllerComponentOf(&left)},
      {&right, vr_host::ControllerComponentOf(&right)},
  };
  ASSERT_EQ(targets[0].component, static_cast<vr::IVRControllerComponent*>(&left));

  std::atomic<int> mismatches{0};
  vr_host::ReaderThreads readers;
  // The expected counts multiply the 3, the 200 rounds and the 2 targets, giving 1200 pose reads
  // and 1200 input reads.
  ASSERT_TRUE(readers.Start(
      targets, 3, 200,
      [&mismatches](size_t, const vr::PoseRecord& pose, const vr::InputStateRecord& input) {
        // Pose and input were read one after the other; the counter
        // only grows, so the pose is never ahead of the later input.
        if (pose.position[0] > input.packetNumber) {
          mismatches.fetch_add(1);
        }
      }));
  // The bumps run while the readers read, so the consistency check sees values changing under it.
  for (int i = 0; i < 1000; ++i) {
    left.Bump();
    right.Bump();
  }
  readers.Join();
  EXPECT_EQ(readers.PoseReads(), 3u * 200u * 2u);
  EXPECT_EQ(readers.InputReads(), 3u * 200u * 2u);
  EXPECT_EQ(mismatches.load(), 0);

  // Passing 0 as the rounds reads until Stop, which the wait and Stop below rely on.
  ASSERT_TRUE(readers.Start(targets, 2, 0));
  // Until they have read, however they were scheduled (the limit only turns
  // a hang into a failure).
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (readers.PoseReads() == 0 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  readers.Stop();
  const uint64_t reads = readers.PoseReads();
  EXPECT_GT(reads, 0u);
  // After Stop returns, no reader may still be reading, so a 5 ms pause must leave the count
  // unchanged.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(readers.PoseReads(), reads);
}

// A gate that lets the first thread start and refuses the next.
std::atomic<int> g_threadsAsked{0};
// fetch_add returns the earlier count, so only the first ask (0) is let through and every later
// ask is refused.
bool RefuseTheSecondThread() { return g_threadsAsked.fetch_add(1) == 0; }

TEST(ReaderThreads, AThreadTheSystemRefusesStopsTheOthersAndSaysSo) {
  FakeController left;
  const std::vector<vr_host::ReadTarget> targets = {{&left, vr_host::ControllerComponentOf(&left)}};
  vr_host::ReaderThreads readers;
  g_threadsAsked = 0;
  // The gate is in place only around this Start, so the restart below runs without it.
  os::SetThreadGate(&RefuseTheSecondThread);
  const bool started = readers.Start(targets, 3, 0);
  os::SetThreadGate(nullptr);
  EXPECT_FALSE(started);
  EXPECT_EQ(g_threadsAsked.load(), 2) << "a third thread was tried after a refusal";
  // The one that ran until then was stopped: these readers start again.
  ASSERT_TRUE(readers.Start(targets, 1, 10));
  readers.Join();
  // At least the 10 rounds asked for must be read from the one target.
  EXPECT_GE(readers.PoseReads(), 10u);
}

TEST(DriverLibrary, LoadFailuresAreReportedAndLeaveNothingLoaded) {
  vr_host::DriverLibrary library;
  // Loading from a folder that does not exist fails, and the error text names the folder.
  EXPECT_FALSE(library.Load(
      vr_host::DriverLibraryPath(vr_host::ProgramFolder() + "/no_such_folder", "qiro")));
  EXPECT_FALSE(library.Loaded());
  EXPECT_NE(library.Error().find("no_such_folder"), std::string::npos) << library.Error();
  // With nothing loaded, Create and RuntimeSymbol answer null.
  EXPECT_EQ(library.Create("IServerTrackedDeviceProvider_004", nullptr), nullptr);
  EXPECT_EQ(library.RuntimeSymbol("qiro_standin_listener"), nullptr);

  // A library without the factory export: the stand-in runtime itself.
#if defined(_WIN32)
  const std::string runtime = vr_host::ProgramFolder() + "\\qiroRuntime.dll";
#else
  const std::string runtime = vr_host::ProgramFolder() + "/libqiroRuntime.so";
#endif
  // This library has no factory export, so Load fails, its error names HmdDriverFactory, and
  // nothing stays loaded.
  EXPECT_FALSE(library.Load(runtime));
  EXPECT_NE(library.Error().find("HmdDriverFactory"), std::string::npos) << library.Error();
  EXPECT_FALSE(library.Loaded());
}

TEST(DriverLibrary, DriverFolderLayout) {
  // The driver file sits under bin and a platform folder, is named driver_ plus the driver name,
  // and has the platform's library suffix.
  const std::string path = vr_host::DriverLibraryPath(vr_host::ProgramFolder(), "qiro");
#if defined(_WIN32)
  EXPECT_EQ(path, vr_host::ProgramFolder() + "\\bin\\win64\\driver_qiro.dll");
#else
  EXPECT_EQ(path, vr_host::ProgramFolder() + "/bin/linux64/driver_qiro.so");
#endif
}

}  // namespace

#include "run/driver_host.h"

#include <cstdio>

#include "check/library_diagnosis.h"
#include "console_output.h"
#include "hands.h"
#include "kit/kit_guard.h"
#include "qiro_controllers.h"
#include "reader_threads.h"
#include "run/single_instance.h"

namespace sim {

const char* const kNoThread =
    "the system refused a new thread; close other programs, then run this again";

namespace {

const char* const kSerials[2] = {qiro::kLeftControllerSerial, qiro::kRightControllerSerial};

std::string InitError(const char* provider, int32_t code) {
  std::string message =
      std::string("the driver's ") + provider + " Init answered " + std::to_string(code);
  if (code == vr::kInitInterfaceNotFound) {
    message += " (a host interface it needs is missing)";
  }
  return message;
}

// A kit call that has not returned in time: nothing more can be done in
// this process (the call holds its thread), so it ends here.
void EndOnOverdueKitCall(KitFunction function) {
  std::fflush(stdout);
  os::WriteStandardError("qiro_sim: error: " + KitHangLine(function) + "\n");
  std::fflush(stderr);
  EndProcessNow(1);
}

// The stand-in's call observer, where the kit's calls are not watched: its
// haptic pulses.
void OnStandinCall(void* observation, const QiroStandinCall* call) {
  if (call != nullptr && call->kind == kQiroCallHapticPulse) {
    KitObservation::OnPulse(observation, call->hand, call->strength);
  }
}

}  // namespace

DriverHost::~DriverHost() {
  standin_.SetFrameObserver(nullptr, nullptr);
  standin_.SetCallObserver(nullptr, nullptr);
  kit_calls::SetSinks(nullptr, nullptr, nullptr);
}

bool DriverHost::Load(KitObservation* observation, std::string* error, bool* alreadyRunning) {
  observation_ = observation;
  std::vector<std::string> folders;
  if (RegisteredDriverFolders(options_.registryPath, &folders, error) != RegistryFault::kNone) {
    return false;
  }
  if (!ChooseDriver(folders, IsExistingFile, &choice_, error)) {
    return false;
  }
  for (const std::string& note : choice_.notes) {
    os::WriteStandardOutput("qiro_sim: note: " + note + "\n");
  }
  if (ClaimSingleRun() == InstanceClaim::kTaken) {
    *alreadyRunning = true;
    *error = "another qiro_sim is running (it may hold the QIRO kit's library, which serves one "
             "program at a time); let it end, or close it, then run this again";
    return false;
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
  standin_.Bind(library_);
  // From here on a kit library that crashes or hangs is named, and its
  // frames and pulses are seen where it hands them over. Where the driver's
  // calls cannot be watched (the native build, the stand-in only), the
  // stand-in tells them.
  std::string unwatched;
  guarded_ = GuardKitCalls(choice_.libraryPath, &unwatched);
  if (guarded_) {
    kit_calls::SetSinks(&KitObservation::OnFrame, &KitObservation::OnPulse, observation_);
    if (!kitWatchdog_.Start(&EndOnOverdueKitCall)) {
      *error =
          "cannot start the thread that watches the kit library's calls: " + std::string(kNoThread);
      return false;
    }
  } else {
    standin_.SetFrameObserver(&KitObservation::OnStandinFrame, observation_);
    standin_.SetCallObserver(&OnStandinCall, observation_);
  }
  return true;
}

bool DriverHost::Start(std::string* error) {
  for (const std::string& version : options_.withheld) {
    host_.Withhold(version);
  }
  const auto create = [this, error](const char* version) -> void* {
    int32_t code = 0;
    void* provider = library_.Create(version, &code);
    if (provider == nullptr) {
      *error = std::string("the driver offers no ") + version + " (HmdDriverFactory answered " +
               std::to_string(code) + ")";
    }
    return provider;
  };
  providers_.tracked = static_cast<vr::IServerTrackedDeviceProvider*>(
      create(vr::kServerTrackedDeviceProviderVersion));
  if (providers_.tracked == nullptr) {
    return false;
  }
  providers_.watchdog = static_cast<vr::IVRWatchdogProvider*>(create(vr::kWatchdogProviderVersion));
  if (providers_.watchdog == nullptr) {
    return false;
  }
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
bool DriverHost::Activate(std::string* error) {
  for (const vr_host::HostCall& call : host_.Calls()) {
    if (call.kind != "AnnounceDevice") {
      continue;
    }
    for (int hand = 0; hand < 2; ++hand) {
      if (call.text == kSerials[hand] && devices_[hand] == nullptr) {
        devices_[hand] = static_cast<vr::ITrackedDeviceServerDriver*>(call.device);
        serials_[hand] = call.text;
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
    activated_[hand] = devices_[hand]->OnActivate(kObjectIds[hand]) == 0;
  }
  observation_->ControllersActive();
  bool started = true;
  for (int hand = 0; hand < 2; ++hand) {
    loops_[hand].reset(
        new HandLoop(devices_[hand], vr_host::ControllerComponentOf(devices_[hand])));
    started = started && loops_[hand]->Start(kHostHertz);
  }
  started = started && runtimeFrames_.Start(providers_.tracked, kHostHertz);
  started_ = true;
  if (!started) {
    // As the host does when it gives up: the loops end before the cleanup.
    Stop();
    *error = "cannot start the host's frame loops: " + std::string(kNoThread);
    return false;
  }
  return true;
}

void DriverHost::Stop() {
  if (!started_) {
    return;
  }
  started_ = false;
  for (std::unique_ptr<HandLoop>& loop : loops_) {
    loop->Stop();
  }
  runtimeFrames_.Stop();
  providers_.watchdog->Cleanup();
  providers_.tracked->Cleanup();
}

void DriverHost::Unload() {
  standin_.SetFrameObserver(nullptr, nullptr);
  standin_.SetCallObserver(nullptr, nullptr);
  standin_.Unbind();
  library_.Unload();
  kitWatchdog_.Stop();
}

}  // namespace sim

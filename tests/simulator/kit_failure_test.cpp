// What qiro_sim says about a kit library that fails (both builds): the one
// line naming every missing DLL with the advice for its kind (Microsoft's
// runtime among them), and the watch on the driver's calls into the kit
// (which call is under way, which one is overdue, open's answer) with the
// lines it leads to. The runs of the real program with such kit libraries
// are in sim_kit_faults_test.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kit/kit_calls.h"
#include "check/library_diagnosis.h"
#include "qiro_runtime.h"

namespace sim {
namespace {

// Recognition ignores case, since "UCRTBASE.DLL" and "ucrtbase.dll" both count. It takes only the
// redistributable's 140 family, ucrtbase and the api-ms-win-crt set. The older msvcrt and 120
// runtimes, the debug ucrtbased, api-ms-win-core and a name without ".dll" are all turned down.
TEST(MicrosoftRuntime, RecognisesItsDllsWhateverTheCase) {
  const struct {
    const char* name;
    bool microsoft;
  } cases[] = {
      {"VCRUNTIME140.dll", true},
      {"vcruntime140_1.dll", true},
      {"VCRUNTIME140_THREADS.dll", true},
      {"MSVCP140.dll", true},
      {"msvcp140_atomic_wait.dll", true},
      {"MSVCP140_CODECVT_IDS.dll", true},
      {"ucrtbase.dll", true},
      {"UCRTBASE.DLL", true},
      {"concrt140.dll", true},
      {"VCOMP140.DLL", true},
      {"api-ms-win-crt-runtime-l1-1-0.dll", true},
      {"API-MS-WIN-CRT-STDIO-L1-1-0.DLL", true},
      // Not the redistributable's: the system's, older runtimes, the kit's own.
      {"api-ms-win-core-synch-l1-2-0.dll", false},
      {"msvcrt.dll", false},
      {"MSVCR120.dll", false},
      {"msvcp120.dll", false},
      {"ucrtbased.dll", false},
      {"vcruntime140", false},
      {"qiroKitHelper.dll", false},
      {"libzmq.dll", false},
  };
  // Each case streams its name, so a failure shows which DLL was judged wrongly.
  for (const auto& c : cases) {
    EXPECT_EQ(IsMicrosoftRuntimeDll(c.name), c.microsoft) << c.name;
  }
}

// With one needer, the DLLs are named together as "which X needs". With several needers, as in the
// three-of-Microsoft's case, each DLL is named as "(needed by X)". Then one bracket gives advice
// per kind. Within a kind the DLLs keep their input order, so libzmq.dll and libsodium.dll share
// one piece of advice though ucrtbase.dll sits between them. The wording changes only the advice
// for the kit's own DLLs ("put it beside" when checked, "copy it there" at load).
TEST(MissingDlls, NamesEveryOneInOneLineWithTheAdviceForItsKind) {
  using K = MissingKind;
  using W = MissingWording;
  // The folder each line reports as missing the DLLs, written in verbatim.
  const std::string kit = "C:\\Kit";
  const struct {
    const char* what;
    std::vector<MissingDll> missing;
    MissingWording wording;
    std::string line;
  } cases[] = {
      // The lines of a single DLL of the kit's own, as before.
      {"one of the kit's, checked",
       {{"libzmq.dll", "qiroRuntime.dll", K::kKitOwn}},
       W::kKitCheck,
       "libzmq.dll, which qiroRuntime.dll needs, is missing from C:\\Kit (it comes with the QIRO "
       "kit: put it beside its qiroRuntime.dll)"},
      {"one of the kit's, at load",
       {{"qiroKitHelper.dll", "qiroRuntime.dll", K::kKitOwn}},
       W::kLoad,
       "qiroKitHelper.dll, which qiroRuntime.dll needs, is missing from C:\\Kit (copy it there "
       "from the QIRO kit: it lies beside the kit's qiroRuntime.dll; the installer, given the "
       "kit's qiroRuntime.dll, copies both)"},
      {"qiroRuntime.dll itself",
       {{"qiroRuntime.dll", "driver_qiro.dll", K::kQiroRuntime}},
       W::kLoad,
       "qiroRuntime.dll, which driver_qiro.dll needs, is missing from C:\\Kit (copy the QIRO "
       "kit's 64-bit qiroRuntime.dll there)"},
      {"one the driver needs",
       {{"foo.dll", "driver_qiro.dll", K::kDriverOwn}},
       W::kLoad,
       "foo.dll, which driver_qiro.dll needs, is missing from C:\\Kit"},
      // Microsoft's runtime: all at once, with the redistributable.
      {"Microsoft's runtime, checked",
       {{"MSVCP140.dll", "qiroRuntime.dll", K::kMicrosoft},
        {"VCRUNTIME140.dll", "qiroRuntime.dll", K::kMicrosoft}},
       W::kKitCheck,
       "MSVCP140.dll and VCRUNTIME140.dll, which qiroRuntime.dll needs, are missing from C:\\Kit "
       "(they are part of Microsoft's C and C++ runtime: install Microsoft Visual C++ "
       "Redistributable (x64), or put the DLLs the kit's maker ships beside qiroRuntime.dll)"},
      {"one of Microsoft's, at load",
       {{"VCRUNTIME140.dll", "qiroRuntime.dll", K::kMicrosoft}},
       W::kLoad,
       "VCRUNTIME140.dll, which qiroRuntime.dll needs, is missing from C:\\Kit (it is part of "
       "Microsoft's C and C++ runtime: install Microsoft Visual C++ Redistributable (x64), or put "
       "the DLLs the kit's maker ships beside qiroRuntime.dll)"},
      {"three of Microsoft's, needed by two of the kit's",
       {{"MSVCP140.dll", "qiroRuntime.dll", K::kMicrosoft},
        {"VCRUNTIME140.dll", "qiroRuntime.dll", K::kMicrosoft},
        {"VCRUNTIME140_1.dll", "libzmq.dll", K::kMicrosoft}},
       W::kKitCheck,
       "MSVCP140.dll (needed by qiroRuntime.dll), VCRUNTIME140.dll (needed by qiroRuntime.dll) "
       "and VCRUNTIME140_1.dll (needed by libzmq.dll) are missing from C:\\Kit (they are part of "
       "Microsoft's C and C++ runtime: install Microsoft Visual C++ Redistributable (x64), or put "
       "the DLLs the kit's maker ships beside qiroRuntime.dll)"},
      // Both kinds: each piece of advice names its DLLs.
      {"the kit's and Microsoft's, checked",
       {{"libzmq.dll", "qiroRuntime.dll", K::kKitOwn},
        {"MSVCP140.dll", "qiroRuntime.dll", K::kMicrosoft},
        {"VCRUNTIME140.dll", "qiroRuntime.dll", K::kMicrosoft}},
       W::kKitCheck,
       "libzmq.dll, MSVCP140.dll and VCRUNTIME140.dll, which qiroRuntime.dll needs, are missing "
       "from C:\\Kit (libzmq.dll comes with the QIRO kit: put it beside its qiroRuntime.dll; "
       "MSVCP140.dll and VCRUNTIME140.dll are part of Microsoft's C and C++ runtime: install "
       "Microsoft Visual C++ Redistributable (x64), or put the DLLs the kit's maker ships beside "
       "qiroRuntime.dll)"},
      {"two of the kit's and one of Microsoft's, at load",
       {{"libzmq.dll", "qiroRuntime.dll", K::kKitOwn},
        {"ucrtbase.dll", "qiroRuntime.dll", K::kMicrosoft},
        {"libsodium.dll", "qiroRuntime.dll", K::kKitOwn}},
       W::kLoad,
       "libzmq.dll, ucrtbase.dll and libsodium.dll, which qiroRuntime.dll needs, are missing from "
       "C:\\Kit (copy libzmq.dll and libsodium.dll there from the QIRO kit: they lie beside the "
       "kit's qiroRuntime.dll; the installer, given the kit's qiroRuntime.dll, copies them too; "
       "ucrtbase.dll is part of Microsoft's C and C++ runtime: install Microsoft Visual C++ "
       "Redistributable (x64), or put the DLLs the kit's maker ships beside qiroRuntime.dll)"},
      {"Microsoft's, needed by the driver itself",
       {{"VCRUNTIME140.dll", "driver_qiro.dll", K::kMicrosoftForDriver}},
       W::kLoad,
       "VCRUNTIME140.dll, which driver_qiro.dll needs, is missing from C:\\Kit (it is part of "
       "Microsoft's C and C++ runtime: install Microsoft Visual C++ Redistributable (x64))"},
  };
  // MissingDllsLine gets the kit folder and wording from outside the list, so the same DLL list
  // can yield both wordings.
  for (const auto& c : cases) {
    EXPECT_EQ(MissingDllsLine(c.missing, kit, c.wording), c.line) << c.what;
  }
}

// ------------------------------------------------------------ kit calls

// The library's side: records what reached it, answers what it is told;
// `open` waits until released, so that a call can be seen under way.
std::atomic<int> g_openAnswer{0};
// Starts true so that open returns at once; only the overdue test holds it back.
std::atomic<bool> g_releaseOpen{true};
// Set by KitOpen on entry, so that another thread can wait until the call has reached the library.
std::atomic<bool> g_inOpen{false};
// The last hand and strength that reached the library's pulse, for checking that the wrapper
// forwards both arguments in order.
std::atomic<int32_t> g_pulse[2];
// Whatever listener the library was handed; the tests compare it with ListenerInFrontOf, and later
// call it as the kit would.
void* g_listener = nullptr;

// Only stores the listener, so that a test can see which object crossed the boundary.
void KitSetEventListener(IQIROZQMEvent* listener) { g_listener = listener; }

// A driver's listener that counts the frames it gets.
class CountingListener final : public IQIROZQMEvent {
 public:
  // The reserved slots do nothing here; only frames are counted.
  void Reserved0() override {}
  void Reserved1() override {}
  void Reserved2() override {}
  void OnTrackingFrame(const TrackingFrame*) override { ++frames; }
  int frames = 0;
};
// Marks entry before spinning, so a waiting thread knows the call is under way. It then yields
// until released and answers whatever the test put in g_openAnswer (-1 in the first test).
int32_t KitOpen() {
  g_inOpen = true;
  while (!g_releaseOpen.load()) {
    std::this_thread::yield();
  }
  return g_openAnswer.load();
}
// Game begin, game over and close all answer 7, a value no wrapper would make up, so seeing it
// proves the answer came through.
int32_t KitNotice() { return 7; }
// Records both arguments and answers 3, so a test can check both directions of the pulse wrapper.
int32_t KitPulse(int32_t hand, int32_t strength) {
  g_pulse[0] = hand;
  g_pulse[1] = strength;
  return 3;
}

// The clock the calls are timed on, in the same units as kSecond; a test sets it by hand, so a
// start time is exact.
std::atomic<int64_t> g_now{0};
int64_t TestClock() { return g_now.load(); }
constexpr int64_t kSecond = 1000000000;

// Copies the function pointer's bytes into a void*, since C++ gives no portable cast from a
// function pointer to void*.
template <typename Function>
void* Address(Function function) {
  void* address;
  std::memcpy(&address, &function, sizeof address);
  return address;
}
// Turns the wrapper kit_calls keeps for a function back into a callable of the given type. The
// type must match the export's signature. Calling through it goes through kit_calls' bookkeeping
// before the target given to SetTarget is reached.
template <typename Function>
Function Call(KitFunction function) {
  Function wrapper;
  void* address = kit_calls::Wrapper(function);
  std::memcpy(&wrapper, &address, sizeof wrapper);
  return wrapper;
}

class KitCalls : public ::testing::Test {
 protected:
  // Reset comes first, then the clock and the targets; game begin, game over and close share
  // KitNotice.
  void SetUp() override {
    kit_calls::Reset();
    kit_calls::SetClock(&TestClock);
    g_now = 0;
    g_releaseOpen = true;
    g_inOpen = false;
    kit_calls::SetTarget(KitFunction::kSetEventListener, Address(&KitSetEventListener));
    kit_calls::SetTarget(KitFunction::kOpen, Address(&KitOpen));
    kit_calls::SetTarget(KitFunction::kGameBegin, Address(&KitNotice));
    kit_calls::SetTarget(KitFunction::kGameOver, Address(&KitNotice));
    kit_calls::SetTarget(KitFunction::kClose, Address(&KitNotice));
    kit_calls::SetTarget(KitFunction::kHapticPulse, Address(&KitPulse));
  }
  // Releasing open first lets any thread still in KitOpen return before the clock is cleared and
  // the state reset.
  void TearDown() override {
    g_releaseOpen = true;
    kit_calls::SetClock(nullptr);
    kit_calls::Reset();
  }
};

TEST_F(KitCalls, WrappersPassArgumentsAndAnswersThroughAndKeepOpensAnswer) {
  int32_t answer = 0;
  // Before any open there is no answer to report, and the out value is not relied on.
  EXPECT_FALSE(kit_calls::OpenAnswered(&answer));
  CountingListener listener;
  Call<void (*)(IQIROZQMEvent*)>(KitFunction::kSetEventListener)(&listener);
  // The kit gets qiro_sim's listener in front of the driver's.
  EXPECT_EQ(g_listener, static_cast<void*>(kit_calls::ListenerInFrontOf(&listener)));
  // A nonzero answer, so that keeping it is told apart from the zero the test started with.
  g_openAnswer = -1;
  EXPECT_EQ(Call<int32_t (*)()>(KitFunction::kOpen)(), -1);
  ASSERT_TRUE(kit_calls::OpenAnswered(&answer));
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(Call<int32_t (*)()>(KitFunction::kGameBegin)(), 7);
  EXPECT_EQ(Call<int32_t (*)()>(KitFunction::kGameOver)(), 7);
  EXPECT_EQ(Call<int32_t (*)()>(KitFunction::kClose)(), 7);
  EXPECT_EQ(Call<int32_t (*)(int32_t, int32_t)>(KitFunction::kHapticPulse)(2, 75), 3);
  EXPECT_EQ(g_pulse[0].load(), 2);
  EXPECT_EQ(g_pulse[1].load(), 75);
  // Nothing is left under way.
  EXPECT_EQ(kit_calls::CurrentOnThisThread(), KitFunction::kNone);
  // Even 1000 s later nothing is overdue, because every call has returned.
  EXPECT_EQ(kit_calls::Overdue(1000 * kSecond), KitFunction::kNone);
}

// What the sinks were told: frame count, how many came after close, and the last pulse.
struct SeenByTheSink {
  int frames = 0;
  int afterClose = 0;
  int pulses = 0;
  int32_t pulse[2] = {0, 0};
};
// The context is the &seen passed to SetSinks; frames told after close are counted apart.
void SinkFrame(void* context, const TrackingFrame*, bool afterClose) {
  auto* seen = static_cast<SeenByTheSink*>(context);
  ++seen->frames;
  seen->afterClose += afterClose ? 1 : 0;
}
void SinkPulse(void* context, int32_t hand, int32_t strength) {
  auto* seen = static_cast<SeenByTheSink*>(context);
  ++seen->pulses;
  seen->pulse[0] = hand;
  seen->pulse[1] = strength;
}

// Each frame the kit hands over is told to the sink before the driver's
// listener gets it; once close has returned, frames are told (as after
// close) and no longer passed on: the driver may be gone.
TEST_F(KitCalls, TheKitsFramesAndPulsesAreSeenAtItsBoundary) {
  SeenByTheSink seen;
  kit_calls::SetSinks(&SinkFrame, &SinkPulse, &seen);
  CountingListener driver;
  Call<void (*)(IQIROZQMEvent*)>(KitFunction::kSetEventListener)(&driver);
  // The listener the library got is qiro_sim's front listener; calling it imitates the kit
  // delivering a frame.
  auto* kit = static_cast<IQIROZQMEvent*>(g_listener);
  ASSERT_NE(kit, nullptr);
  Call<int32_t (*)()>(KitFunction::kOpen)();
  TrackingFrame frame{};
  kit->OnTrackingFrame(&frame);
  kit->OnTrackingFrame(&frame);
  EXPECT_EQ(driver.frames, 2);
  EXPECT_EQ(seen.frames, 2);
  EXPECT_EQ(Call<int32_t (*)(int32_t, int32_t)>(KitFunction::kHapticPulse)(1, 60), 3);
  EXPECT_EQ(seen.pulses, 1);
  EXPECT_EQ(seen.pulse[0], 1);
  EXPECT_EQ(seen.pulse[1], 60);
  // After close, the next frame reaches the sink marked as after close, but not the driver: driver
  // stays 2 while seen goes to 3.
  Call<int32_t (*)()>(KitFunction::kClose)();
  kit->OnTrackingFrame(&frame);
  EXPECT_EQ(driver.frames, 2);
  EXPECT_EQ(seen.frames, 3);
  EXPECT_EQ(seen.afterClose, 1);
  // A new open passes frames on again.
  Call<int32_t (*)()>(KitFunction::kOpen)();
  kit->OnTrackingFrame(&frame);
  EXPECT_EQ(driver.frames, 3);
  // With the sinks cleared, frames still reach the driver (4) while the sink's count stays at 4.
  kit_calls::SetSinks(nullptr, nullptr, nullptr);
  kit->OnTrackingFrame(&frame);
  EXPECT_EQ(seen.frames, 4);
  EXPECT_EQ(driver.frames, 4);
}

// The call starts at 5 s on the test clock and is overdue from exactly 10 s later: at 15 s, but
// not at 15 s less one unit.
TEST_F(KitCalls, ACallUnderWayForTenSecondsIsOverdueAndNamed) {
  g_releaseOpen = false;
  g_now = 5 * kSecond;
  // Calls open on another thread, where it blocks in KitOpen until released.
  std::thread host([] { Call<int32_t (*)()>(KitFunction::kOpen)(); });
  // Overdue is only asked once the call has reached the library.
  while (!g_inOpen.load()) {
    std::this_thread::yield();
  }
  // Measured from the call's start, on the clock the calls use.
  EXPECT_EQ(kit_calls::Overdue(5 * kSecond), KitFunction::kNone);
  EXPECT_EQ(kit_calls::Overdue(15 * kSecond - 1), KitFunction::kNone);
  EXPECT_EQ(kit_calls::Overdue(15 * kSecond), KitFunction::kOpen);
  // This thread is not inside a call; the one under way belongs to the host thread.
  EXPECT_EQ(kit_calls::CurrentOnThisThread(), KitFunction::kNone);  // another thread's call
  // Released and joined before the last check, so the call has surely returned when 100 s is
  // asked.
  g_releaseOpen = true;
  host.join();
  EXPECT_EQ(kit_calls::Overdue(100 * kSecond), KitFunction::kNone);
}

// Each name is the library's export name. Lookup by name is case-sensitive, so the lower-case
// spelling finds nothing. kNone's name is empty.
TEST(KitFunctions, NamesAreTheLibrarysExports) {
  EXPECT_STREQ(KitFunctionName(KitFunction::kSetEventListener), "SetEventListener");
  EXPECT_STREQ(KitFunctionName(KitFunction::kOpen), "open_Qiro_ZeroMQ");
  EXPECT_STREQ(KitFunctionName(KitFunction::kHapticPulse), "set_Qiro_TriggerHapticPulse");
  EXPECT_STREQ(KitFunctionName(KitFunction::kNone), "");
  EXPECT_EQ(KitFunctionNamed("close_Qiro_ZeroMQ"), KitFunction::kClose);
  EXPECT_EQ(KitFunctionNamed("close_qiro_zeromq"), KitFunction::kNone);
}

TEST(KitLines, SayWhatTheKitDidAndWhatToDo) {
  // The crash line names the function under way and quotes the crash text as given.
  EXPECT_EQ(KitCrashLine(KitFunction::kOpen, "access violation at qiroRuntime.dll+0x1387"),
            "qiroRuntime.dll crashed in open_Qiro_ZeroMQ (access violation at "
            "qiroRuntime.dll+0x1387); the fault lies in the QIRO kit's library, not in the "
            "driver: reinstall the QIRO kit, or ask its maker for a qiroRuntime.dll that works");
  // With no call under way, the crash is put on a thread of the library's own.
  EXPECT_EQ(KitCrashLine(KitFunction::kNone, "illegal instruction at libzmq.dll+0x20"),
            "qiroRuntime.dll crashed on a thread of its own (illegal instruction at "
            "libzmq.dll+0x20); the fault lies in the QIRO kit's library, not in the driver: "
            "reinstall the QIRO kit, or ask its maker for a qiroRuntime.dll that works");
  // The hang line gives the same 10 s the overdue test measures.
  EXPECT_EQ(KitHangLine(KitFunction::kClose),
            "qiroRuntime.dll's close_Qiro_ZeroMQ has not returned after 10 s (the QIRO kit's "
            "library is stuck in it); check that the QIRO kit's tracking service is running and "
            "its hardware connected, then run this again");
  // Open's answer is reported when it is not 0; here -1.
  EXPECT_EQ(KitOpenAnswerLine(-1),
            "qiroRuntime.dll's open_Qiro_ZeroMQ answered -1, not 0: the kit's library may not "
            "have opened its link to the tracking service; check that the QIRO kit's tracking "
            "service is running");
}

}  // namespace
}  // namespace sim

/* A qiroRuntime.dll that is not the stand-in: the six functions by their
   names and nothing else, doing nothing. Built as the fixtures' good "kit"
   library, as a 64-bit one lacking a function (QIRO_FIXTURE_LEAVE_OUT_HAPTIC)
   as a 32-bit one, and as one that needs a library of its own
   (QIRO_FIXTURE_NEEDS_HELPER: qiroKitHelper.dll, as the kit's library needs
   its messaging library). Only read by the tests, never run. */
#include <stdint.h>

#define FIXTURE_EXPORT __declspec(dllexport)

#if defined(QIRO_FIXTURE_HELPER)
FIXTURE_EXPORT int32_t qiro_kit_helper(void) { return -1; }
#else
#if defined(QIRO_FIXTURE_NEEDS_HELPER)
__declspec(dllimport) int32_t qiro_kit_helper(void);
#else
static int32_t qiro_kit_helper(void) { return -1; }
#endif

FIXTURE_EXPORT void SetEventListener(void* listener) { (void)listener; }
FIXTURE_EXPORT int32_t open_Qiro_ZeroMQ(void) { return qiro_kit_helper(); }
FIXTURE_EXPORT int32_t notify_Qiro_GameBegin(void) { return 0; }
FIXTURE_EXPORT int32_t notify_Qiro_GameOver(void) { return 0; }
FIXTURE_EXPORT int32_t close_Qiro_ZeroMQ(void) { return 0; }
#if !defined(QIRO_FIXTURE_LEAVE_OUT_HAPTIC)
FIXTURE_EXPORT int32_t set_Qiro_TriggerHapticPulse(int32_t hand, int32_t strength) {
  (void)hand;
  (void)strength;
  return 0;
}
#endif
#endif

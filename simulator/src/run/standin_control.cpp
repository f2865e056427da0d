/*
 * Fills StandinControl's function pointers from exports looked up by name in the runtime loaded
 * with the driver's library; the header's wrappers check each pointer before calling, and Present
 * tests configure alone.
 */
#include "run/standin_control.h"

#include "driver_library.h"

namespace sim {
namespace {

// A data pointer from the loader back to the function type it names.
template <typename Function>
void Resolve(const vr_host::DriverLibrary& library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(reinterpret_cast<uintptr_t>(library.RuntimeSymbol(name)));
}

}  // namespace

void StandinControl::Bind(const vr_host::DriverLibrary& library) {
  Resolve(library, "qiro_standin_configure", &configure_);
  Resolve(library, "qiro_standin_set_rate", &setRate_);
  Resolve(library, "qiro_standin_set_noise", &setNoise_);
  Resolve(library, "qiro_standin_push_frame", &push_);
  Resolve(library, "qiro_standin_record_trace", &record_);
  Resolve(library, "qiro_standin_set_frame_observer", &frameObserver_);
  Resolve(library, "qiro_standin_set_observer", &callObserver_);
  Resolve(library, "qiro_standin_frames_delivered", &framesDelivered_);
  Resolve(library, "qiro_standin_haptic_pulses", &hapticPulses_);
}

}  // namespace sim

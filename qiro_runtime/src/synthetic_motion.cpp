#include "synthetic_motion.h"

#include <cmath>
#include <cstring>

namespace qiro_standin {
namespace {

constexpr double kPi = 3.14159265358979323846;
// One sweep of the hands takes four seconds.
constexpr double kHandOmega = 2.0 * kPi / 4.0;

struct HandShape {
  double centre[3];
  double phase;
};

// The kit counts +z forward, so "in front of the head" is positive z.
constexpr HandShape kLeftHand = {{-0.20, 1.35, 0.40}, 0.0};
constexpr HandShape kRightHand = {{0.20, 1.35, 0.40}, kPi};

// One second per step: nothing, pad touched, pad clicked, trigger, menu,
// grip, nothing, nothing.
void ButtonsAt(double t, int32_t* buttons, int32_t* padTouched, float pad[2]) {
  const int step = static_cast<int>(std::fmod(t, 8.0));
  *buttons = 0;
  *padTouched = 0;
  pad[0] = 0.0f;
  pad[1] = 0.0f;
  switch (step) {
    case 1:
    case 2:
      *padTouched = 1;
      pad[0] = static_cast<float>(0.6 * std::cos(3.0 * t));
      pad[1] = static_cast<float>(0.6 * std::sin(3.0 * t));
      if (step == 2) {
        *buttons = kQiroButtonPadClick;
      }
      break;
    case 3: *buttons = kQiroButtonTrigger; break;
    case 4: *buttons = kQiroButtonApplicationMenu; break;
    case 5: *buttons = kQiroButtonGrip; break;
    default: break;
  }
}

void FillHand(const HandShape& shape, double t, uint64_t index, QiroControllerRecord* record,
              float velocity[3], float angularVelocity[3]) {
  const double a = kHandOmega * t + shape.phase;
  const double w = kHandOmega;
  record->position[0] = static_cast<float>(shape.centre[0] + 0.12 * std::sin(a));
  record->position[1] = static_cast<float>(shape.centre[1] + 0.08 * std::sin(2.0 * a));
  record->position[2] = static_cast<float>(shape.centre[2] + 0.10 * std::cos(a));
  velocity[0] = static_cast<float>(0.12 * w * std::cos(a));
  velocity[1] = static_cast<float>(0.16 * w * std::cos(2.0 * a));
  velocity[2] = static_cast<float>(-0.10 * w * std::sin(a));

  // Yaw about Y then pitch about X.
  const double yaw = 0.4 * std::sin(a);
  const double pitch = 0.3 * std::sin(0.7 * a);
  const double cy = std::cos(yaw / 2), sy = std::sin(yaw / 2);
  const double cp = std::cos(pitch / 2), sp = std::sin(pitch / 2);
  record->rotation[0] = static_cast<float>(cy * sp);   // x
  record->rotation[1] = static_cast<float>(sy * cp);   // y
  record->rotation[2] = static_cast<float>(-sy * sp);  // z
  record->rotation[3] = static_cast<float>(cy * cp);   // w

  angularVelocity[0] = static_cast<float>(0.3 * 0.7 * w * std::cos(0.7 * a));
  angularVelocity[1] = static_cast<float>(0.4 * w * std::cos(a));
  // A small saw tooth: the angular velocity differs from one frame to the
  // next, so that every frame reaches the controllers.
  angularVelocity[2] = static_cast<float>(0.01 * (static_cast<double>(index % 64) - 32.0));

  const double buttonTime = t + (shape.phase > 0.0 ? 4.0 : 0.0);
  ButtonsAt(buttonTime, &record->buttons, &record->padTouched, record->pad);
}

}  // namespace

void SyntheticFrame(uint64_t index, TrackingFrame* frame) {
  std::memset(frame, 0, sizeof *frame);
  const double t = static_cast<double>(index) * kSyntheticStepSeconds;

  frame->headPosition[0] = static_cast<float>(0.02 * std::sin(0.5 * t));
  frame->headPosition[1] = static_cast<float>(1.60 + 0.01 * std::sin(1.3 * t));
  frame->headPosition[2] = static_cast<float>(0.02 * std::sin(0.3 * t));

  const double inCycle = std::fmod(t, kQiroStandinMotionCycleSeconds);
  frame->turnAround =
      (inCycle >= kSyntheticTurnBeginSeconds && inCycle < kSyntheticTurnEndSeconds) ? 1 : 0;

  FillHand(kLeftHand, t, index, &frame->left, frame->leftVelocity, frame->leftAngularVelocity);
  FillHand(kRightHand, t, index, &frame->right, frame->rightVelocity, frame->rightAngularVelocity);
}

}  // namespace qiro_standin

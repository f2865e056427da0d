// The hand offsets of the user's settings as the frame path applies them:
// worked out once, at Init, so that a frame costs three additions and one
// quaternion product per hand, and nothing when a hand has no offset.
#pragma once

#include "controller.h"
#include "rotation.h"
#include "settings.h"

namespace qiro {

struct HandAdjustment {
  bool move = false;  // a position offset is set
  float position[3] = {0.0f, 0.0f, 0.0f};
  bool turn = false;                             // a rotation offset is set
  float rotation[4] = {1.0f, 0.0f, 0.0f, 0.0f};  // w, x, y, z
};

// Degrees about x, y, z become one rotation: about the controller's own x
// first, then its y, then its z (qx * qy * qz).
HandAdjustment MakeHandAdjustment(const HandOffsets& offsets);

// In the kit's axes, after the turn-around and before the host's axis
// conversion: the offset is added to the position, and the hand's rotation
// r becomes r * offset (the offset turns the controller about its own axes).
inline void ApplyHandAdjustment(const HandAdjustment& adjustment, float position[3],
                                float rotation[4]) {
  if (adjustment.move) {
    position[0] += adjustment.position[0];
    position[1] += adjustment.position[1];
    position[2] += adjustment.position[2];
  }
  if (adjustment.turn) {
    StoreWxyz(Multiply(FromWxyz(rotation), FromWxyz(adjustment.rotation)), rotation);
  }
}

}  // namespace qiro

// The driver's rotations, kept once: a quaternion named by its members and
// the Hamilton product. The tracking frame stores a rotation x, y, z, w;
// updates and the host's records store it w, x, y, z; the loaders below are
// the only places that know either order.
#pragma once

namespace qiro {

template <typename T>
struct Quaternion {
  T w, x, y, z;
};

// a ⊗ b: the rotation b followed by a in the outer frame (equally, a turned
// about its own axes by b).
template <typename T>
constexpr Quaternion<T> Multiply(const Quaternion<T>& a, const Quaternion<T>& b) {
  return Quaternion<T>{
      a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
      a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

// The tracking frame's order.
inline Quaternion<float> FromXyzw(const float q[4]) { return {q[3], q[0], q[1], q[2]}; }

// The order of updates and of the host's records.
inline Quaternion<float> FromWxyz(const float q[4]) { return {q[0], q[1], q[2], q[3]}; }
inline void StoreWxyz(const Quaternion<float>& q, float out[4]) {
  out[0] = q.w;
  out[1] = q.x;
  out[2] = q.y;
  out[3] = q.z;
}

}  // namespace qiro

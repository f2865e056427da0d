// The pose smoothing against values worked out apart from the driver's code
// (a double-precision One Euro filter after Casiez, Roussel and Vogel, with
// slerp for the rotation, in a short script): a step, a ramp, noise from a
// fixed seed, and a turn.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pose_filter.h"

namespace {

using qiro::PoseFilter;
using qiro::SmoothingParameters;

qiro::SmoothingCoefficients Defaults() {
  return qiro::MakeSmoothingCoefficients(SmoothingParameters{}, qiro::kKitFrameSeconds);
}

struct Triple {
  float v[3];
};

void ExpectPositions(const SmoothingParameters& parameters, const std::vector<Triple>& in,
                     const std::vector<Triple>& expected) {
  ASSERT_EQ(in.size(), expected.size());
  PoseFilter filter;
  for (size_t k = 0; k < in.size(); ++k) {
    float position[3] = {in[k].v[0], in[k].v[1], in[k].v[2]};
    float rotation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    filter.Apply(qiro::MakeSmoothingCoefficients(parameters, qiro::kKitFrameSeconds), position, rotation);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(position[i], expected[k].v[i], 2e-6) << "frame " << k << " axis " << i;
    }
    EXPECT_NEAR(rotation[0], 1.0f, 1e-6) << "a still rotation stays";
  }
}

// With beta 0 the filter is a plain low-pass at the minimum cutoff: at 1 Hz
// and 90 frames a second alpha = 1 / (1 + 90 / 2pi) = 0.0652573, and a step
// to 1 reaches 1 - (1 - alpha)^k.
TEST(PoseFilter, StepAtRestFollowsTheMinimumCutoff) {
  ExpectPositions({1.0f, 0.0f, 1.0f}, {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 0, 0}}, {{1, 0, 0}}, {{1, 0, 0}}},
                  {{{0, 0, 0}},
                   {{0.0652573478f, 0, 0}},
                   {{0.126256174f, 0, 0}},
                   {{0.183274379f, 0, 0}},
                   {{0.236571727f, 0, 0}}});
}

// A steady motion raises the cutoff (beta): the lag shrinks frame by frame.
TEST(PoseFilter, RampSpeedsTheFilterUp) {
  ExpectPositions({2.0f, 30.0f, 1.0f},
                  {{{0, 0, 0}},
                   {{0.01f, -0.01f, 0}},
                   {{0.02f, -0.02f, 0}},
                   {{0.03f, -0.03f, 0}},
                   {{0.04f, -0.04f, 0}},
                   {{0.05f, -0.05f, 0}}},
                  {{{0, 0, 0}},
                   {{0.0023872444f, -0.0023872444f, 0}},
                   {{0.00905102562f, -0.00905102562f, 0}},
                   {{0.019215131f, -0.019215131f, 0}},
                   {{0.0307689352f, -0.0307689352f, 0}},
                   {{0.0423491846f, -0.0423491846f, 0}}});
}

// Noise of 2 mm about a still point (Python's random.gauss, seed 7).
TEST(PoseFilter, NoiseWithTheDefaults) {
  ExpectPositions(SmoothingParameters{},
                  {{{-0.000512f, 0.001023f, -0.000452f}},
                   {{-0.00063f, -0.00186f, -0.000427f}},
                   {{0.002224f, 0.000848f, 0.002074f}},
                   {{0.000498f, 0.00079f, 0.000371f}},
                   {{-0.003332f, 0.001711f, 0.001013f}},
                   {{0.000998f, -0.003383f, -0.003488f}}},
                  {{{-0.000512f, 0.001023f, -0.000452f}},
                   {{-0.000529584752f, 0.000593365753f, -0.000448274417f}},
                   {{-8.25015673e-05f, 0.000634709202f, -3.87477157e-05f}},
                   {{1.29580036e-05f, 0.000660245727f, 2.86325349e-05f}},
                   {{-0.000510876013f, 0.000824798116f, 0.00018278848f}},
                   {{-0.000255654374f, 0.000113062281f, -0.000438113862f}}});
}

// A quarter turn about y at once: the filtered rotation moves along the arc
// (its x and z stay 0, its length 1), not along the straight line between
// the two quaternions.
TEST(PoseFilter, RotationFollowsTheArc) {
  const float c = 0.70710678f;
  const float expected[][4] = {{1.0f, 0.0f, 0.0f, 0.0f},
                               {0.73372093f, 0.0f, 0.679450952f, 0.0f},
                               {0.708452814f, 0.0f, 0.705758181f, 0.0f},
                               {0.70717787f, 0.0f, 0.707035685f, 0.0f}};
  PoseFilter filter;
  for (int k = 0; k < 4; ++k) {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float rotation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    if (k > 0) {
      rotation[0] = c;
      rotation[2] = c;
    }
    filter.Apply(Defaults(), position, rotation);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(rotation[i], expected[k][i], 2e-6) << "frame " << k << " element " << i;
    }
  }
}

// A steady small turn, as between frames (0.02 rad about y per frame): the
// same arc, with the small-angle series instead of the library's acos.
TEST(PoseFilter, SmallTurnsBetweenFrames) {
  const float expected[][4] = {{1.0f, 0.0f, 0.0f, 0.0f},
                               {0.999996127f, 0.0f, 0.00278311856f, 0.0f},
                               {0.999945936f, 0.0f, 0.0103983228f, 0.0f},
                               {0.999774847f, 0.0f, 0.0212192271f, 0.0f},
                               {0.999460762f, 0.0f, 0.0328357235f, 0.0f}};
  PoseFilter filter;
  for (int k = 0; k < 5; ++k) {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float rotation[4] = {std::cos(0.01f * k), 0.0f, std::sin(0.01f * k), 0.0f};
    filter.Apply(Defaults(), position, rotation);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(rotation[i], expected[k][i], 2e-6) << "frame " << k << " element " << i;
    }
  }
}

// A quaternion of another length is taken for its direction (the same
// values as the quarter turn above); one without a direction passes as it
// is and leaves the filter where it was.
TEST(PoseFilter, RotationOfAnotherLength) {
  PoseFilter filter;
  float position[3] = {0.0f, 0.0f, 0.0f};
  float first[4] = {2.0f, 0.0f, 0.0f, 0.0f};
  filter.Apply(Defaults(), position, first);
  float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  filter.Apply(Defaults(), position, zero);
  EXPECT_EQ(zero[0], 0.0f);
  const float c = 0.70710678f;
  float turned[4] = {2.0f * c, 0.0f, 2.0f * c, 0.0f};
  filter.Apply(Defaults(), position, turned);
  EXPECT_NEAR(turned[0], 0.73372093f, 2e-6);
  EXPECT_NEAR(turned[2], 0.679450952f, 2e-6);
}

// q and -q are one rotation: a kit that flips the sign gives no jump.
TEST(PoseFilter, OppositeSignIsTheSameRotation) {
  PoseFilter filter;
  float position[3] = {0.0f, 0.0f, 0.0f};
  float first[4] = {0.6f, 0.0f, 0.8f, 0.0f};
  filter.Apply(Defaults(), position, first);
  float flipped[4] = {-0.6f, 0.0f, -0.8f, 0.0f};
  filter.Apply(Defaults(), position, flipped);
  EXPECT_NEAR(flipped[0], 0.6f, 1e-6);
  EXPECT_NEAR(flipped[2], 0.8f, 1e-6);
}

// After Reset the next pose passes as it is: no smoothing toward the past.
TEST(PoseFilter, ResetStartsAfresh) {
  PoseFilter filter;
  float rotation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  float position[3] = {0.0f, 0.0f, 0.0f};
  filter.Apply(Defaults(), position, rotation);
  filter.Reset();
  float far[3] = {0.5f, 0.5f, 0.5f};
  filter.Apply(Defaults(), far, rotation);
  EXPECT_EQ(far[0], 0.5f);
  EXPECT_EQ(far[1], 0.5f);
  EXPECT_EQ(far[2], 0.5f);
}

}  // namespace

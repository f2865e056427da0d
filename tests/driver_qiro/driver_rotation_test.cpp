// The driver's one quaternion product (rotation.h), which the turn-around
// and the hand offsets both use: quarter turns about x, y and z composed in
// both orders, and a combined rotation, against results worked by hand.
// Every product term of two different axes is non-zero in some case, so a
// wrong sign in any of them (the x*z one among them) fails.
#include <gtest/gtest.h>

#include <cmath>

#include "rotation.h"

namespace {

using Q = qiro::Quaternion<float>;

const float s = static_cast<float>(std::sqrt(0.5));  // cos 45 degrees = sin 45 degrees
const Q kX{s, s, 0, 0};                              // a quarter turn about x
const Q kY{s, 0, s, 0};
const Q kZ{s, 0, 0, s};
const Q kXyz{0.5f, 0.5f, 0.5f, 0.5f};  // a third of a turn about (1, 1, 1)

struct ProductCase {
  const char* name;
  Q a, b;
  Q product;  // w, x, y, z
};

const ProductCase kCases[] = {
    {"x then x: a half turn about x", kX, kX, {0, 1, 0, 0}},
    {"y then y", kY, kY, {0, 0, 1, 0}},
    {"z then z", kZ, kZ, {0, 0, 0, 1}},
    {"x * y", kX, kY, {0.5f, 0.5f, 0.5f, 0.5f}},
    {"y * x", kY, kX, {0.5f, 0.5f, 0.5f, -0.5f}},
    {"x * z", kX, kZ, {0.5f, 0.5f, -0.5f, 0.5f}},
    {"z * x", kZ, kX, {0.5f, 0.5f, 0.5f, 0.5f}},
    {"y * z", kY, kZ, {0.5f, 0.5f, 0.5f, 0.5f}},
    {"z * y", kZ, kY, {0.5f, -0.5f, 0.5f, 0.5f}},
    {"combined twice: two thirds of a turn", kXyz, kXyz, {-0.5f, 0.5f, 0.5f, 0.5f}},
    {"combined * x", kXyz, kX, {0, s, s, 0}},
    {"the half turn about y of the turn-around", {0, 0, 1, 0}, kXyz, {-0.5f, 0.5f, 0.5f, -0.5f}},
};

TEST(Rotation, ProductsAboutEachAxis) {
  for (const ProductCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const Q p = qiro::Multiply(c.a, c.b);
    EXPECT_NEAR(p.w, c.product.w, 1e-6);
    EXPECT_NEAR(p.x, c.product.x, 1e-6);
    EXPECT_NEAR(p.y, c.product.y, 1e-6);
    EXPECT_NEAR(p.z, c.product.z, 1e-6);
  }
}

TEST(Rotation, TheTwoStoredOrders) {
  const float frame[4] = {1, 2, 3, 4};  // x, y, z, w
  const Q q = qiro::FromXyzw(frame);
  EXPECT_EQ(q.w, 4);
  EXPECT_EQ(q.x, 1);
  EXPECT_EQ(q.y, 2);
  EXPECT_EQ(q.z, 3);
  float update[4];
  qiro::StoreWxyz(q, update);
  EXPECT_EQ(update[0], 4);
  EXPECT_EQ(update[1], 1);
  EXPECT_EQ(update[2], 2);
  EXPECT_EQ(update[3], 3);
  const Q back = qiro::FromWxyz(update);
  EXPECT_EQ(back.w, 4);
  EXPECT_EQ(back.z, 3);
}

}  // namespace

#include "math/mVPoint.h"
#include <gtest/gtest.h>
TEST(mVVector, Placeholder) { EXPECT_TRUE(mVVector(0,0,0).IsZero()); }

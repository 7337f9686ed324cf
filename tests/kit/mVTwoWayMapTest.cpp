/*
 * Checks that mVTwoWayMap finds values by key and keys by value, and reports INT_MAX for an entry
 * it lacks.
 */
#include "kit/mVTwoWayMap.h"

#include <climits>
#include <gtest/gtest.h>

TEST(mVTwoWayMap, AddRefusesClashesInEitherDirection)
{
    mVTwoWayMap map;
    EXPECT_TRUE(map.Add(3, 7));
    EXPECT_FALSE(map.Add(3, 8));
    EXPECT_FALSE(map.Add(4, 7));
    EXPECT_EQ(map.GetValue(3), 7);
    EXPECT_EQ(map.GetKey(7), 3);
    // The refused pairs left no trace: neither key 4 nor value 8 was stored.
    EXPECT_EQ(map.GetValue(4), INT_MAX);
    EXPECT_EQ(map.GetKey(8), INT_MAX);
    EXPECT_EQ(mVTwoWayMap::Absent, 2147483647);
}

TEST(mVTwoWayMap, AddOfAMapWithRepeatedValuesKeepsTheSmallestKey)
{
    mVTwoWayMap map;
    EXPECT_FALSE(map.Add({{1, 5}, {2, 5}}));
    EXPECT_EQ(map.GetValue(1), 5);
    EXPECT_EQ(map.GetValue(2), 5);
    // Forward lookup keeps both keys, but value 5 can lead back to only one, here 1 rather than 2.
    EXPECT_EQ(map.GetKey(5), 1);
}

TEST(mVTwoWayMap, SecondMapReplacesForwardEntriesButKeepsBackwardOnes)
{
    mVTwoWayMap map;
    EXPECT_TRUE(map.Add({{1, 10}, {2, 20}}));
    EXPECT_FALSE(map.Add({{3, 30}}));
    EXPECT_EQ(map.GetValue(1), INT_MAX);
    EXPECT_EQ(map.GetValue(3), 30);
    EXPECT_EQ(map.GetKey(10), 1);
    EXPECT_EQ(map.GetKey(30), 3);
}

TEST(mVTwoWayMap, CopiesAreIndependent)
{
    mVTwoWayMap a;
    a.Add(1, 2);
    mVTwoWayMap b = a;
    b.Add(3, 4);
    EXPECT_EQ(a.GetValue(3), INT_MAX);
    EXPECT_EQ(b.GetKey(2), 1);
    a = b;
    EXPECT_EQ(a.GetKey(4), 3);
}

// Compiles every public header of every library in one translation unit; the test itself
// checks that the enumerations the libraries add to mV share one scope.

#include "AllPublicHeaders.h"

#include <gtest/gtest.h>

TEST(AllPublicHeaders, OneScopeForEveryLibrarysEnumerations)
{
    EXPECT_EQ(mV::ConvertFileTypeExtension(mV::PlanFile), "mvp");
    EXPECT_EQ(mV::Hover, 2);
    EXPECT_EQ(mV::FrontView, 4);
}

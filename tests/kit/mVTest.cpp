/*
 * Checks two lookup functions of mV with tables that include values just outside the accepted
 * range.
 */
#include "kit/mV.h"

#include <gtest/gtest.h>

TEST(mV, FileTypeExtensions)
{
    // Types are held as plain ints so that 6 and -1 can be cast in; both must give an empty
    // extension.
    const struct
    {
        int type;
        const char* extension;
    } cases[] = {{0, "mvd"}, {1, "mvm"}, {2, "mvp"}, {3, "mvb"},
                 {4, "mva"}, {5, "mvt"}, {6, ""},    {-1, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(mV::ConvertFileTypeExtension(static_cast<mV::FileType>(c.type)), c.extension)
            << c.type;
}

TEST(mV, ViewTypeConversionKeepsOneToFourOnly)
{
    const struct
    {
        int value;
        int expected;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 0}, {-3, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(mV::ConvertViewType(c.value), c.expected) << c.value;
}

/*
 * Checks mVColor channel by channel through one helper, which uses non-fatal checks so that one
 * failure can report several wrong channels. The cases cover the default colour, the palette, the
 * blend of two colours and the highlight colour, which is state shared by the whole process.
 */
#include "kit/mVColor.h"

#include <gtest/gtest.h>

namespace
{
void ExpectColor(const mVColor& c, int r, int g, int b, int a)
{
    EXPECT_EQ(c.GetR(), r);
    EXPECT_EQ(c.GetG(), g);
    EXPECT_EQ(c.GetB(), b);
    EXPECT_EQ(c.GetA(), a);
}
} // namespace

TEST(mVColor, DefaultIsOpaqueBlackAndSetColorStoresChannels)
{
    mVColor c;
    ExpectColor(c, 0, 0, 0, 255);
    c.SetColor(1, 2, 3, 4);
    ExpectColor(c, 1, 2, 3, 4);
}

TEST(mVColor, Palette)
{
    ExpectColor(mVColor::GetSelectColor(), 0, 255, 0, 255);
    ExpectColor(mVColor::GetHighlightColor(), 255, 255, 0, 255);
    ExpectColor(mVColor::GetAuxSelectColor(), 255, 0, 0, 255);
    ExpectColor(mVColor::GetLimitedColor(), 120, 255, 120, 255);
    ExpectColor(mVColor::GetAttachColor(), 222, 112, 112, 255);
    ExpectColor(mVColor::GetFreeAttachColor(), 40, 222, 40, 255);
    ExpectColor(mVColor::GetAdditAttachColor(), 0, 194, 255, 255);
    // True must give the same colour as GetFreeAttachColor and false the same as GetAttachColor.
    ExpectColor(mVColor::GetPowerAttachColor(true), 40, 222, 40, 255);
    ExpectColor(mVColor::GetPowerAttachColor(false), 222, 112, 112, 255);
}

TEST(mVColor, SetHighlightColorReplacesItForLaterReaders)
{
    const mVColor original = mVColor::GetHighlightColor();
    mVColor::SetHighlightColor(mVColor(1, 2, 3, 4));
    ExpectColor(mVColor::GetHighlightColor(), 1, 2, 3, 4);
    // Palette expects 255, 255, 0 in the same process, so the old colour must go back.
    mVColor::SetHighlightColor(original);
    ExpectColor(mVColor::GetHighlightColor(), 255, 255, 0, 255);
}

TEST(mVColor, GradualColorTruncatesAndIsOpaque)
{
    // The change is truncated before it is added: from 200 to 100 at 0.999 it is -99.9, cut to
    // -99, which gives 101, while cutting the sum 100.1 would give 100.
    const struct
    {
        mVColor from;
        mVColor to;
        double t;
        int r, g, b;
    } cases[] = {
        {{0, 0, 0, 0}, {255, 255, 255, 0}, 0.5, 127, 127, 127},
        {{200, 0, 0, 255}, {100, 0, 0, 255}, 0.25, 175, 0, 0},
        {{200, 0, 0, 255}, {100, 0, 0, 255}, 0.999, 101, 0, 0},
        {{200, 0, 0, 255}, {100, 0, 0, 255}, 1.0, 100, 0, 0},
        {{10, 20, 30, 7}, {90, 80, 70, 9}, 0.0, 10, 20, 30},
    };
    for (const auto& c : cases)
        ExpectColor(mVColor::GetGradualColor(c.from, c.to, c.t), c.r, c.g, c.b, 255);
}

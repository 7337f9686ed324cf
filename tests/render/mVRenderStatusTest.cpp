/*
 * Moves settings of the shared render status object away from their defaults, calls Reset, and
 * checks that the defaults are back.
 */
#include "render/mVRenderStatus.h"

#include <gtest/gtest.h>

TEST(mVRenderStatus, ResetRestoresTheSettingsOfANewProcess)
{
    mVRenderStatus* status = mVRenderStatus::GetInstance();
    status->SetDisplayMode(DisplayPoint);
    status->SetLastCursorPoint(mVScreenPoint(3, 4));
    status->SetSmoothVertex(true);
    status->SetDrawBkgByTexture(true);
    status->SetTwoSidesLight(false);
    status->SetFontPath("/fonts/label.ttf");

    status->Reset();
    // Reset works in place: a pointer taken earlier from GetInstance still refers to the current
    // object.
    EXPECT_EQ(status, mVRenderStatus::GetInstance());
    EXPECT_EQ(status->GetDisplayMode(), DisplayShade);
    EXPECT_EQ(status->GetLastCursorPoint(), mVScreenPoint());
    EXPECT_EQ(status->GetFeedbackType(), FeedbackNone);
    EXPECT_FALSE(status->IsSmoothVertex());
    EXPECT_FALSE(status->IsDrawBkgByTexture());
    EXPECT_TRUE(status->IsTwoSidesLight());
    EXPECT_TRUE(status->GetFontPath().empty());
}

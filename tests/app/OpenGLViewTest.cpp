#include "app/OpenGLView.h"

#include "render/mVOpenGLRender.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

TEST(OpenGLView, FirstPaintCreatesTheSingleView)
{
    OpenGLView view;
    view.resize(320, 240);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage picture = view.grabFramebuffer();
    EXPECT_EQ(picture.width(), 320);
    EXPECT_EQ(view.GetRender()->GetViewMgr().GetAllViews().size(), 1u);
}

/*
 * Checks the depth passes that DrawWithDepthProtocol makes around a shape's drawing, and the
 * defaults and attachments of the base object. ProtocolShape draws nothing; its callback records
 * the GL depth state of each pass, and the test compares that list for one setting after another.
 */
#include "RenderTestScene.h"
#include "core/model/mVTooth.h"

#include <GL/glew.h>
#include <vector>

namespace
{
// The depth state as GL reports it while one pass is running.
struct Pass
{
    AstDepthMode mode;
    bool depthTest;
    int depthFunc;
    bool depthMask;
};

class ProtocolShape : public mVAstObject
{
public:
    void Draw(mVView* view) override
    {
        DrawWithDepthProtocol(
            view,
            [this](mVView*, AstDepthMode mode)
            {
                GLint func = 0;
                GLboolean mask = GL_TRUE;
                glGetIntegerv(GL_DEPTH_FUNC, &func);
                glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
                passes.push_back({mode, glIsEnabled(GL_DEPTH_TEST) != 0, func, mask != 0});
            });
    }
    std::vector<Pass> passes;
};
} // namespace

TEST_F(RenderTest, DepthProtocol)
{
    SingleView();
    Paint();
    mVView* view = render->GetViewMgr().GetActiveView();
    ProtocolShape shape;
    shape.Draw(view);
    ASSERT_EQ(1u, shape.passes.size());
    EXPECT_EQ(GL_LEQUAL, shape.passes[0].depthFunc);
    EXPECT_TRUE(shape.passes[0].depthTest);

    shape.passes.clear();
    shape.SetDrawHidden(true);
    const GLStateSnapshot before = GLStateSnapshot::Take();
    shape.Draw(view);
    EXPECT_TRUE(before == GLStateSnapshot::Take());
    // Draw-hidden adds a second pass for the fragments that lie behind what is there. It writes no
    // depth, so hidden parts do not overwrite the nearer values.
    ASSERT_EQ(2u, shape.passes.size());
    EXPECT_EQ(GL_GREATER, shape.passes[1].depthFunc);
    EXPECT_FALSE(shape.passes[1].depthMask);

    shape.passes.clear();
    shape.SetVisible(false);
    shape.Draw(view);
    EXPECT_TRUE(shape.passes.empty());

    shape.SetVisible(true);
    shape.SetFrontMost();
    shape.Draw(view);
    // Draw-hidden is still on here, yet front-most wins and leaves one pass without the depth
    // test.
    ASSERT_EQ(1u, shape.passes.size());
    EXPECT_EQ(AstDepthFrontMost, shape.passes[0].mode);
    EXPECT_FALSE(shape.passes[0].depthTest);
}

TEST(AstObject, BaseDefaultsAndAttachments)
{
    mVAstObject shape;
    EXPECT_TRUE(shape.IsVisible());
    EXPECT_TRUE(shape.IsHitable());
    EXPECT_EQ(AstHitPriorityDefault, shape.GetHitPriority());
    EXPECT_EQ(OBJECT_TYPE, shape.GetObjectType());
    EXPECT_FALSE(shape.HitTest(nullptr, mVScreenPoint()));
    EXPECT_EQ(255, shape.GetHighLightColor().GetG());
    mVTooth a, b;
    shape.SetAttachedEntity(&a);
    // A new entity replaces the old one, and null empties the set.
    shape.SetAttachedEntity(&b);
    ASSERT_EQ(1u, shape.GetAttachedEntity().size());
    EXPECT_EQ(&b, *shape.GetAttachedEntity().begin());
    shape.SetAttachedEntity(nullptr);
    EXPECT_TRUE(shape.GetAttachedEntity().empty());
}

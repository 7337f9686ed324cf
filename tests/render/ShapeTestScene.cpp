/*
 * Builds the box scene, turns model points into widget points and draws one shape at a time,
 * either through the renderer or directly in the view. SetUp has to run first because the other
 * helpers use the view pointer it fetches. DrawKeepsState compares two ShapeStateSnapshot values
 * taken around a direct draw, which InView wraps in the view's matrices.
 */
#include "ShapeTestScene.h"

#include "core/mesh/mVMesh.h"

#include <GL/glew.h>
#include <algorithm>

void ShapeTest::SetUp()
{
    RenderTest::SetUp();
    Add(MakeBox<mVMesh>(mVPoint(), 1.0));
    SingleView();
    Paint();
    view = render->GetViewMgr().GetActiveView();
}

mVScreenPoint ShapeTest::Screen(const mVPoint& p) const
{
    double depth = 0.0;
    return view->MapModelPointToScreen(p, depth);
}

void ShapeTest::PaintWith(mVAstObject& shape)
{
    // The renderer is handed the address of the caller's shape, so the shape is taken out again
    // before it can go out of scope. The painted pixels stay readable because no repaint follows.
    render->AddAssistObject(&shape);
    Paint();
    render->RemoveAssistObject(&shape, false);
}

bool ShapeTest::DrawKeepsState(mVAstObject& shape)
{
    Paint();
    const ShapeStateSnapshot before = ShapeStateSnapshot::Take();
    InView(
        [&]
        {
            shape.Draw(view);
            shape.DrawHighlight(view);
        });
    return before == ShapeStateSnapshot::Take();
}

void ShapeTest::InView(const std::function<void()>& draw)
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    view->PrepareRender(render->GetEyePoint()[2]);
    draw();
    // glPopMatrix works on the current matrix mode, which PrepareRender or draw may have changed.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

ShapeStateSnapshot ShapeStateSnapshot::Take()
{
    ShapeStateSnapshot s;
    s.base = GLStateSnapshot::Take();
    glGetFloatv(GL_LINE_WIDTH, &s.lineWidth);
    glGetFloatv(GL_POINT_SIZE, &s.pointSize);
    s.lineStipple = glIsEnabled(GL_LINE_STIPPLE) != 0;
    s.pointSmooth = glIsEnabled(GL_POINT_SMOOTH) != 0;
    s.lineSmooth = glIsEnabled(GL_LINE_SMOOTH) != 0;
    s.light0 = glIsEnabled(GL_LIGHT0) != 0;
    glGetIntegerv(GL_BLEND_SRC, &s.blendSrc);
    glGetIntegerv(GL_BLEND_DST, &s.blendDst);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &s.unpackAlignment);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &s.texEnvMode);
    glGetFloatv(GL_CURRENT_COLOR, s.color);
    return s;
}

bool ShapeStateSnapshot::operator==(const ShapeStateSnapshot& o) const
{
    // Floats are compared exactly, since untouched state reads back as the same value. A new field
    // must be added both here and in Take.
    return base == o.base && lineWidth == o.lineWidth && pointSize == o.pointSize &&
           lineStipple == o.lineStipple && pointSmooth == o.pointSmooth &&
           lineSmooth == o.lineSmooth && light0 == o.light0 && blendSrc == o.blendSrc &&
           blendDst == o.blendDst && texture == o.texture && unpackAlignment == o.unpackAlignment &&
           texEnvMode == o.texEnvMode && std::equal(color, color + 4, o.color);
}

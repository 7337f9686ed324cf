#pragma once
// The scene of the shape tests: a box of half size 1 at the origin fitted into one view
// (or the five-view layout), and helpers that draw a shape and read its pixels.

#include "RenderTestScene.h"
#include "render/mVAstObject.h"
#include "render/mVView.h"

#include <array>
#include <functional>

class ShapeTest : public RenderTest
{
public:
    // The colour at a widget point.
    static std::array<int, 4> At(const mVScreenPoint& p)
    {
        return ReadColor(p.X(), Height - p.Y());
    }

protected:
    void SetUp() override;

    // Screen point (widget coordinates) of a model point in the active view.
    mVScreenPoint Screen(const mVPoint& p) const;
    std::array<int, 4> At(const mVPoint& p) const { return At(Screen(p)); }
    // Paints the scene with the shape in the renderer's set, then takes it out again.
    void PaintWith(mVAstObject& shape);
    // Draws the shape in the active view after a paint and tells whether every GL state the
    // shape may touch is as before.
    bool DrawKeepsState(mVAstObject& shape);
    // Runs draw with the active view's matrices set up, as the renderer draws a shape.
    void InView(const std::function<void()>& draw);

    mVView* view = nullptr;
};

// The state GLStateSnapshot leaves out that the shapes change: line, point, blending,
// current colour, texture binding and unpack alignment.
struct ShapeStateSnapshot
{
    GLStateSnapshot base;
    float lineWidth = 0.0f;
    float pointSize = 0.0f;
    bool lineStipple = false;
    bool pointSmooth = false;
    bool lineSmooth = false;
    bool light0 = false;
    int blendSrc = 0;
    int blendDst = 0;
    int texture = 0;
    int unpackAlignment = 0;
    int texEnvMode = 0;
    float color[4] = {};

    static ShapeStateSnapshot Take();
    bool operator==(const ShapeStateSnapshot& other) const;
};

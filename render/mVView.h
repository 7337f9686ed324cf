#pragma once
// One rectangle of the drawing area with its own camera (rotation, zoom, pan), the GL
// matrices of its last paint and its draw state.
//
// Screen points are widget points in logical pixels, origin top-left, x from the left edge
// of the whole drawing area; the window point of (x, y) is (x, H - y) with H the height of
// the whole area, in every layout.

#include "kit/mVRect.h"
#include "kit/mVScreenPoint.h"
#include "math/mVFrame.h"
#include "math/mVLine.h"
#include "math/mVPoint.h"
#include "render/mVRenderExport.h"
#include "render/mVViewDrawInfo.h"

#include <utility>
#include <vector>

class mVMatrix;
class mVOpenGLRender;
class mVPlanStage;

class MV_RENDER_EXPORT mVView
{
public:
    // origin: lower-left corner in GL window coordinates (logical pixels, y up).
    mVView(mVOpenGLRender* render, const mVScreenPoint& origin, int width, int height);
    virtual ~mVView();
    mVView(const mVView&) = delete;
    mVView& operator=(const mVView&) = delete;

    void Set(const mVScreenPoint& origin, int width, int height);
    const mVScreenPoint& Origin() const { return m_origin; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Origin plus half the size (integer division).
    mVScreenPoint Center() const;
    // p in GL window coordinates; the edges count as inside.
    bool IsContain(const mVScreenPoint& p) const;
    // The view's rectangle in screen points.
    mVRect ScreenRect() const;
    // The parts of the screen that the program's own controls cover over this view, in
    // screen points: what the view draws there cannot be seen, so its notes keep clear of
    // them. None unless set; the owner sets them before every paint.
    void SetCoveredRects(std::vector<mVRect> rects) { m_covered = std::move(rects); }
    const std::vector<mVRect>& GetCoveredRects() const { return m_covered; }

    int GetId() const { return m_id; }
    void SetViewId(int id) { m_id = id; }
    // Rotation = the view's rotation, translation = pan (model units), scale = zoom.
    mVXForm& GetXForm() { return m_xform; }
    const mVXForm& GetXForm() const { return m_xform; }
    void SetXForm(const mVXForm& xform) { m_xform = xform; }
    // Borrowed; null unless the program shows another stage in this view.
    mVPlanStage* GetRelatedStage() const { return m_relatedStage; }
    void SetRelatedStage(mVPlanStage* stage) { m_relatedStage = stage; }
    mVOpenGLRender* GetRender() const { return m_render; }
    mVViewDrawInfo& GetDrawInfos() { return m_drawInfo; }
    const mVViewDrawInfo& GetDrawInfos() const { return m_drawInfo; }

    // Projection, rotation, viewport, zoom and pan on top of the current model-view matrix
    // (the renderer's look-at), then saves both matrices. Needs the GL context.
    void PrepareRender(double eyeZ);
    void SaveOpenGLMatrix();

    // Saved matrices: row-major 4x4, or GL's column-major array as saved.
    void GetModelViewMatrix(mVMatrix& out) const;
    void GetModelViewMatrix(double out[16]) const;
    void GetProjectMatrix(mVMatrix& out) const;
    void GetProjectMatrix(double out[16]) const;

    // Model point to screen point under the last paint's matrices; depth gets the window
    // depth (0 near, 1 far). The "OfHalf" form rounds y down by one more half pixel.
    mVScreenPoint MapModelPointToScreen(const mVPoint& p, double& depth) const;
    mVScreenPoint MapModelPointToScreenOfHalf(const mVPoint& p, double& depth) const;
    // The model point under the screen point at the depth found in the depth buffer of the
    // last frame (needs the GL context), or at the given window depth.
    mVPoint MapScreenPointToModel(const mVScreenPoint& p) const;
    mVPoint MapScreenPointToModel(const mVScreenPoint& p, double depth) const;
    // Arcball point of p over this view's size (not normalised).
    mVPoint MapScreenPointToSphere(mVScreenPoint p) const;
    // The line through the near and far unprojections of p.
    mVLine GetCursorRay(const mVScreenPoint& p) const;
    // Origin at p's unprojection, X to the right and Y up on the screen.
    mVFrame GetCursorFrame(const mVScreenPoint& p, double depth) const;
    // Turns the view so that (xDir, yDir) face the viewer, keeping point where it was drawn.
    void LookAt(const mVPoint& point, const mVVector& xDir, const mVVector& yDir);

private:
    // Height of the whole drawing area (the view manager's total height).
    int AreaHeight() const;
    void Viewport(int out[4]) const;

    mVOpenGLRender* m_render;
    mVScreenPoint m_origin;
    int m_width;
    int m_height;
    double m_modelView[16];
    double m_projection[16];
    int m_id = 0;
    mVXForm m_xform;
    mVPlanStage* m_relatedStage = nullptr;
    mVViewDrawInfo m_drawInfo;
    std::vector<mVRect> m_covered;
};

#pragma once
// A translucent plane patch of four corners with an outline; hit near its edge lines.

#include "math/mVPlane.h"
#include "math/mVPoint.h"
#include "render/mVAstObject.h"

#include <array>

class mVBox;
class mVFrame;

class MV_RENDER_EXPORT mVAstPlane : public mVAstObject
{
public:
    mVAstPlane() = default;

    // Through the frame's origin with normal Z: a size x size square along X and Y.
    void SetInfo(const mVFrame& frame, double size);
    // width along X, height along Y.
    void SetInfo(const mVFrame& frame, double width, double height);
    // A square of side the box diagonal about the box centre projected onto the plane.
    void SetInfo(const mVPlane& plane, const mVBox& box);
    const mVPlane& GetGeometry() const { return m_plane; }
    // Corners in order around the patch.
    const std::array<mVPoint, 4>& GetCorners() const { return m_corners; }

    // Patch alpha 60 and a 2-pixel outline (5 pixels highlighted); front-most and draw
    // hidden are not used.
    void Draw(mVView* view) override;
    void DrawHighlight(mVView* view) override;
    // The cursor ray meets the plane at a point whose projection onto the infinite line of
    // an edge lies within 10 pixels of the cursor.
    bool HitTest(mVView* view, const mVScreenPoint& p) override;

private:
    void DrawPatch(float outlineWidth) const;

    mVPlane m_plane;
    std::array<mVPoint, 4> m_corners;
};

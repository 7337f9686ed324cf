#pragma once
// A path drawn up to a current index (points 0 to index - 1), growing as a motion plays;
// never highlighted or hit.

#include "math/mVPoint.h"
#include "render/mVAstObject.h"

#include <vector>

class MV_RENDER_EXPORT mVAstTrajectory : public mVAstObject
{
public:
    // Colour (255, 128, 128, 255).
    mVAstTrajectory();

    // Appends; the index becomes the new count - 1.
    void addPoint(const mVPoint& point);
    // Replaces the points; the index becomes the count - 1 (-1 when empty).
    void setPoints(const std::vector<mVPoint>& points);
    // No points, index 0.
    void clear();
    void SetIndex(int index) { m_index = index; }
    int GetIndex() const { return m_index; }
    const std::vector<mVPoint>& GetPoints() const { return m_points; }

    void Draw(mVView* view) override;
    void DrawHighlight(mVView* view) override;
    bool HitTest(mVView* view, const mVScreenPoint& p) override;

private:
    void DrawPass(AstDepthMode mode) const;

    std::vector<mVPoint> m_points;
    int m_index = 0;
};

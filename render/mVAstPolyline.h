#pragma once
// A polyline with spheres on its marked points (type 1 blue, type 2 green; type 0 plain).
// Its points can be hit; the index of the hit point is kept.

#include "kit/mV.h"
#include "math/mVPoint.h"
#include "render/mVAstObject.h"

#include <vector>

class MV_RENDER_EXPORT mVAstPolyline : public mVAstObject
{
public:
    mVAstPolyline() = default;

    // Replaces the points; the types keep their entries by index, new points get type 0.
    void SetInfo(const std::vector<mVPoint>& points);
    // Replaces both lists; types of another length are resized to the points (new
    // entries 0).
    void SetInfo(const std::vector<mVPoint>& points, const std::vector<mV::BorderPointType>& types);
    std::vector<mVPoint>& GetPoints() { return m_points; }
    const std::vector<mV::BorderPointType>& GetPointTypes() const { return m_types; }
    void SetType(PolylineStyle style) { m_style = style; }
    // Pixels.
    void SetLineWidth(double width) { m_lineWidth = width; }
    // Sphere radius in model units.
    void SetPointSize(double size) { m_pointSize = size; }
    // The index found by the last HitTest; -1 when it missed.
    int GetHitPointIdx() const { return m_hitIndex; }
    // Erases the point and its type; an index outside the list does nothing.
    void RemovePoint(int index);

    void Draw(mVView* view) override;
    // Style 1: the line in red; other styles: a highlight sphere on a hit marked point.
    void DrawHighlight(mVView* view) override;
    // Marked points first, then plain points; the first within 10 pixels is the hit.
    bool HitTest(mVView* view, const mVScreenPoint& p) override;

private:
    mV::BorderPointType TypeOf(size_t index) const;
    void DrawPass(AstDepthMode mode) const;
    void DrawStrip() const;
    void DrawSpheres(mV::BorderPointType type) const;

    std::vector<mVPoint> m_points;
    std::vector<mV::BorderPointType> m_types;
    PolylineStyle m_style = PolylineLineAndPoints;
    int m_hitIndex = -1;
    double m_lineWidth = 2.0;
    double m_pointSize = 0.2;
};

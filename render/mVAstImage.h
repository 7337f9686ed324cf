#pragma once
// A picture in a screen rectangle at a fixed window depth, with landmark points attached to
// image coordinates (mapped through the rectangle's unit square). Owns its GL texture.

#include "core/model/mVImagePoint.h"
#include "kit/mVOrientRect.h"
#include "math/mVPoint.h"
#include "render/mVAstObject.h"

#include <vector>

class mVImage;

class MV_RENDER_EXPORT mVAstImage : public mVAstObject
{
public:
    mVAstImage() = default;
    // Deletes the texture (the GL context current).
    ~mVAstImage() override;

    // Uploads the picture as the texture (needs the GL context); an empty image leaves none.
    void SetInfo(const mVImage& image);
    // Corners (left, bottom), (left, top), (right, top), (right, bottom); the rotation angle
    // is kept.
    void SetScreenRect(const mVRect& rect) { m_rect.Set(rect); }
    const mVOrientRect& GetScreenRect() const { return m_rect; }
    void Translate(int dx, int dy) { m_rect.Translate(dx, dy); }
    // About the rectangle's centre.
    void Scale(double factor) { m_rect.Scale(factor); }
    // Turns the rectangle to the angle (degrees) from the stored one.
    void SetRotateAngle(double degrees);
    double GetRotateAngle() const { return m_angle; }

    void AddAttachedPoint(const mVImagePoint& point) { m_points.push_back(point); }
    void SetAttachedPoint(const std::vector<mVImagePoint>& points) { m_points = points; }
    // Moves one point; an index outside the list does nothing.
    void SetAttachedPoint(int index, double x, double y);
    std::vector<mVImagePoint>& GetAttachedPoint() { return m_points; }
    const std::vector<mVImagePoint>& GetAttachedPoint() const { return m_points; }
    // index within the list.
    const mVImagePoint& GetAttachedPoint(int index) const;
    // Each point is shown when its tag is in the list.
    void ShowAttachedPoint(const std::vector<ImagePointTag>& tags);
    // The landmark found by the last HitTest; -1 when none.
    int GetHitIndex() const { return m_hitIndex; }

    // Image coordinates through the rectangle to the screen, then to model space at the
    // image's window depth.
    mVPoint MapToModelPoint(mVView* view, const mVImagePoint& point) const;
    mVPoint MapToModelPoint(mVView* view, const mVScreenPoint& point) const;
    // The two crossings with the rectangle's edges of the screen line through p along d
    // (x, y used), in model space at the depth; false unless exactly two.
    bool EvaluateLineRange(mVView* view, const mVScreenPoint& p, const mVVector& d,
                           mVPoint out[2]) const;

    // Nothing without a texture.
    void Draw(mVView* view) override;
    void DrawHighlight(mVView* view) override;
    // Keeps the first landmark (shown or not) within 10 pixels as the hit index; answers
    // whether the rectangle contains p.
    bool HitTest(mVView* view, const mVScreenPoint& p) override;

private:
    mVScreenPoint ScreenPoint(const mVImagePoint& point) const;
    void SetDepthRule() const;

    unsigned int m_texture = 0;
    mVOrientRect m_rect;
    double m_angle = 0.0;
    double m_depth = 0.7;
    std::vector<mVImagePoint> m_points;
    int m_hitIndex = -1;
};

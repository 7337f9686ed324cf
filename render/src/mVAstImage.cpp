/*
 * Shows an image on a rectangle fixed in screen pixels, with marked points on it that can be hit
 * and highlighted. m_rect holds the screen position and m_depth the window depth at which pixels
 * are mapped to model points, so the image stays put on the screen while the model view changes.
 * SetInfo has to supply a texture before Draw shows anything. HitTest records a marked point in
 * m_hitIndex, which DrawHighlight then reads.
 */
#include "render/mVAstImage.h"

#include "AstDrawCommon.h"
#include "math/mVLine.h"
#include "render/mVView.h"

#include <GL/glew.h>
#include <algorithm>
#include <cassert>
#include <vector>

mVAstImage::~mVAstImage()
{
    AstDraw::DeleteTexture(m_texture);
}

void mVAstImage::SetInfo(const mVImage& image)
{
    AstDraw::UploadTexture(image, m_texture);
}

void mVAstImage::SetRotateAngle(double degrees)
{
    // Rotate takes a change, not a total: going from 30 to 45 degrees turns the rectangle by 15.
    m_rect.Rotate(degrees - m_angle);
    m_angle = degrees;
}

void mVAstImage::SetAttachedPoint(int index, double x, double y)
{
    if (index >= 0 && index < static_cast<int>(m_points.size()))
        m_points[static_cast<size_t>(index)].Set(x, y);
}

const mVImagePoint& mVAstImage::GetAttachedPoint(int index) const
{
    assert(index >= 0 && index < static_cast<int>(m_points.size()));
    return m_points[static_cast<size_t>(index)];
}

void mVAstImage::ShowAttachedPoint(const std::vector<ImagePointTag>& tags)
{
    // Points whose tag is not listed are hidden, so an empty list hides them all.
    for (mVImagePoint& point : m_points)
        point.SetVisible(std::find(tags.begin(), tags.end(), point.GetTag()) != tags.end());
}

mVScreenPoint mVAstImage::ScreenPoint(const mVImagePoint& point) const
{
    return m_rect.MapToScreenPoint(point.X(), point.Y());
}

mVPoint mVAstImage::MapToModelPoint(mVView* view, const mVImagePoint& point) const
{
    return view->MapScreenPointToModel(ScreenPoint(point), m_depth);
}

mVPoint mVAstImage::MapToModelPoint(mVView* view, const mVScreenPoint& point) const
{
    return view->MapScreenPointToModel(point, m_depth);
}

bool mVAstImage::EvaluateLineRange(mVView* view, const mVScreenPoint& p, const mVVector& d,
                                   mVPoint out[2]) const
{
    // A point inside the rectangle is at most one diagonal from its edges, so with a unit-length d
    // in the screen plane the segment reaches the outline on both sides.
    const double length = m_rect.Diagonal();
    const mVPoint centre(p.X(), p.Y(), 0.0);
    const mVVector along(d[0], d[1], 0.0);
    const mVLineSegment line(centre - along * length, centre + along * length);
    const mVOrientRect::Corners& corners = m_rect.GetCornerPoint();
    std::vector<mVPoint> crossings;
    for (size_t i = 0; i < corners.size(); ++i)
    {
        const mVScreenPoint& a = corners[i];
        const mVScreenPoint& b = corners[(i + 1) % corners.size()];
        const mVLineSegment edge(mVPoint(a.X(), a.Y(), 0.0), mVPoint(b.X(), b.Y(), 0.0));
        mVPoint hit;
        if (line.Intersect(edge, hit))
            crossings.push_back(hit);
    }
    // When the line misses the outline, or the count is otherwise not two, out is left untouched.
    if (crossings.size() != 2)
        return false;
    for (size_t i = 0; i < 2; ++i)
    {
        const mVScreenPoint s(static_cast<int>(crossings[i][0]), static_cast<int>(crossings[i][1]));
        out[i] = view->MapScreenPointToModel(s, m_depth);
    }
    return true;
}

void mVAstImage::SetDepthRule() const
{
    if (IsFrontMost())
    {
        // OpenGL writes no depth while the depth test is off, so GL_TRUE has no effect in this
        // branch. In the other one, nearer things hide what is drawn, but it does not hide what
        // comes later. The settings last until the caller's glPopAttrib.
        glDepthMask(GL_TRUE);
        glDisable(GL_DEPTH_TEST);
    }
    else
    {
        glDepthMask(GL_FALSE);
        glEnable(GL_DEPTH_TEST);
    }
}

void mVAstImage::Draw(mVView* view)
{
    if (!IsVisible() || m_texture == 0 || view == nullptr)
        return;
    mVPoint corners[4];
    for (size_t i = 0; i < 4; ++i)
        corners[i] = view->MapScreenPointToModel(m_rect.GetCornerPoint()[i], m_depth);
    glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT |
                 GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_POINT_BIT);
    AstDraw::TexturedQuad(m_texture, corners, IsFrontMost());
    glEnable(GL_POINT_SMOOTH);
    glPointSize(12.0f);
    glBegin(GL_POINTS);
    for (const mVImagePoint& point : m_points)
    {
        if (!point.IsVisible())
            continue;
        AstDraw::Color3(point.GetColor());
        const mVPoint p = MapToModelPoint(view, point);
        glVertex3d(p[0], p[1], p[2]);
    }
    glEnd();
    glPopAttrib();
}

void mVAstImage::DrawHighlight(mVView* view)
{
    if (m_hitIndex < 0 || m_hitIndex >= static_cast<int>(m_points.size()) || view == nullptr)
        return;
    const mVPoint p = MapToModelPoint(view, m_points[static_cast<size_t>(m_hitIndex)]);
    glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT |
                 GL_COLOR_BUFFER_BIT | GL_POINT_BIT);
    SetDepthRule();
    AstDraw::Color3(mVColor::GetHighlightColor());
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_LIGHTING);
    glPointSize(12.0f);
    glBegin(GL_POINTS);
    glVertex3d(p[0], p[1], p[2]);
    glEnd();
    glPopAttrib();
}

bool mVAstImage::HitTest(mVView*, const mVScreenPoint& p)
{
    // Reset first so that DrawHighlight does not show a point from an earlier test.
    m_hitIndex = -1;
    if (!IsHitable() || !IsVisible())
        return false;
    for (size_t i = 0; i < m_points.size(); ++i)
    {
        if (ScreenPoint(m_points[i]).HitTest(p))
        {
            m_hitIndex = static_cast<int>(i);
            break;
        }
    }
    // The result depends on the rectangle alone; a point that was hit is reported through
    // m_hitIndex.
    return m_rect.IsContain(p);
}

/*
 * Draws a text box that faces the viewer, with an optional leader line to a model point.
 * PlacedFrame is the base of the layout: the box corners, the leader's end and the screen box are
 * worked out from the frame it computes for the view, so the note is laid out anew for each
 * drawing. Draw does the whole note unless m_drawnApart is set. DrawLeader and DrawBox draw the
 * two parts separately, so that a caller can put the leaders of several notes before their boxes.
 */
#include "render/mVAstNote.h"

#include "math/mVFrame.h"
#include "math/mVLine.h"
#include "math/mVPlane.h"
#include "render/mVAstText.h"
#include "render/mVView.h"

#include <GL/glew.h>
#include <algorithm>
#include <vector>

mVAstNote::mVAstNote(NoteType type) : m_text(std::make_unique<mVAstText>(TextTexture)), m_type(type)
{
    SetColor(mVColor(255, 215, 137, 255));
}

mVAstNote::~mVAstNote() = default;

void mVAstNote::SetText(const std::string& text)
{
    m_text->SetInfo(text);
}

mVFrame mVAstNote::PlacedFrame(mVView* view) const
{
    double depth = 0.0;
    const mVScreenPoint screen = view->MapModelPointToScreen(m_note, depth);
    mVFrame frame = view->GetCursorFrame(screen, depth);
    // Moved within the plane at the note point's depth, so the box keeps its model size.
    const mVVector moved =
        m_shift == mVScreenPoint()
            ? mVVector()
            : view->MapScreenPointToModel(screen + m_shift, depth) - frame.GetOrigin();
    // The shift is the difference of two points mapped from pixels and is added to the exact
    // m_note, so rounding the note point to a pixel does not move the box.
    frame.SetOrigin(m_note + moved);
    return frame;
}

std::array<mVPoint, 4> mVAstNote::BoxCorners(const mVFrame& frame) const
{
    const mVPoint& centre = frame.GetOrigin();
    const mVVector& x = frame.DirX();
    const mVVector& y = frame.DirY();
    if (m_shape == NoteDiamond)
    {
        // The diamond's size follows m_scale and not the text, and its corners lie on the frame's
        // axes.
        const double half = 2.5 * m_scale;
        return {centre - x * half, centre - y * half, centre + x * half, centre + y * half};
    }
    double w = 0.0;
    double h = 0.0;
    ScaledTextSize(w, h);
    // Text 8 wide and 2 high gives half sizes of 4.5 and 1.5, a box of 9 by 3. The corners go
    // round the outline in order, which LeaderEnd needs for its edges and GL_POLYGON for its
    // shape.
    const mVVector hx = x * ((w + h / 2.0) / 2.0);
    const mVVector hy = y * (0.75 * h);
    return {centre - hx - hy, centre + hx - hy, centre + hx + hy, centre - hx + hy};
}

mVPoint mVAstNote::LeaderEnd(const mVFrame& frame) const
{
    const mVPoint& centre = frame.GetOrigin();
    // The anchor is brought into the box's plane first, so that the leader can meet the edges
    // there. If it falls inside the box there is no crossing, and the line runs to the centre.
    const mVPoint projected = mVPlane(centre, frame.DirZ()).ProjectPoint(m_anchor);
    const mVLineSegment leader(projected, centre);
    const std::array<mVPoint, 4> box = BoxCorners(frame);
    for (size_t i = 0; i < box.size(); ++i)
    {
        mVPoint crossing;
        if (leader.Intersect(mVLineSegment(box[i], box[(i + 1) % box.size()]), crossing))
            return crossing;
    }
    return centre;
}

mVRect mVAstNote::ScreenBox(mVView* view) const
{
    const mVFrame frame = PlacedFrame(view);
    // The text may stand out of a diamond.
    double w = 0.0;
    double h = 0.0;
    ScaledTextSize(w, h);
    const mVVector hx = frame.DirX() * (w / 2.0);
    const mVVector hy = frame.DirY() * (h / 2.0);
    const mVPoint& centre = frame.GetOrigin();
    std::vector<mVPoint> covered = {centre - hx - hy, centre + hx + hy};
    for (const mVPoint& corner : BoxCorners(frame))
        covered.push_back(corner);
    double depth = 0.0;
    const mVScreenPoint first = view->MapModelPointToScreen(covered.front(), depth);
    // The limits start from a covered point; starting from zero would stretch the box to the
    // screen's origin.
    int left = first.X();
    int top = first.Y();
    int right = first.X();
    int bottom = first.Y();
    for (const mVPoint& p : covered)
    {
        const mVScreenPoint s = view->MapModelPointToScreen(p, depth);
        left = std::min(left, s.X());
        top = std::min(top, s.Y());
        right = std::max(right, s.X());
        bottom = std::max(bottom, s.Y());
    }
    return mVRect(left, top, right, bottom);
}

double mVAstNote::ValueHeight(mVView* view) const
{
    double w = 0.0;
    double h = 0.0;
    m_text->GetModelSize(w, h);
    if (view == nullptr || h <= 0.0)
        return 0.0;
    // Measured over ten heights, so that whole pixels hardly round it.
    const mVFrame frame = PlacedFrame(view);
    double depth = 0.0;
    const mVScreenPoint low = view->MapModelPointToScreen(frame.GetOrigin(), depth);
    // With h 2 the span is 20 units, and 137 pixels would give 13.7. m_scale is left out, so this
    // is the height at scale 1.
    const mVScreenPoint high =
        view->MapModelPointToScreen(frame.GetOrigin() + frame.DirY() * (10.0 * h), depth);
    return low.Distance(high) / 10.0;
}

void mVAstNote::ScaledTextSize(double& width, double& height) const
{
    m_text->GetModelSize(width, height);
    width *= m_scale;
    height *= m_scale;
}

bool mVAstNote::HasValue() const
{
    return m_text->HasImage();
}

bool mVAstNote::IsDrawable() const
{
    // Without a text image nothing of the note is drawn, box and leader included.
    return IsVisible() && !m_leftOut && HasValue();
}

void mVAstNote::SetFrontMost()
{
    mVAstObject::SetFrontMost();
    // The text is drawn as an object of its own, so it has to be told as well.
    m_text->SetFrontMost();
}

void mVAstNote::Draw(mVView* view)
{
    if (view == nullptr || m_drawnApart || !IsDrawable())
        return;
    DrawWithDepthProtocol(view, [this](mVView* v, AstDepthMode) { DrawPass(v); });
}

void mVAstNote::DrawLeader(mVView* view)
{
    if (view == nullptr || m_type != NoteLeader || !IsDrawable())
        return;
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT);
    // Hidden by the teeth, but never hiding a box drawn later.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    DrawLeaderLine(PlacedFrame(view));
    glPopAttrib();
}

void mVAstNote::DrawBox(mVView* view)
{
    if (view == nullptr || !IsDrawable())
        return;
    DrawWithDepthProtocol(view,
                          [this](mVView* v, AstDepthMode) { DrawBoxAndValue(PlacedFrame(v), v); });
}

void mVAstNote::DrawLeaderLine(const mVFrame& frame) const
{
    const mVPoint end = LeaderEnd(frame);
    glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_LINE_BIT | GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glLineWidth(3.0f);
    glColor3ub(192, 192, 192);
    glBegin(GL_LINES);
    glVertex3d(m_anchor[0], m_anchor[1], m_anchor[2]);
    glVertex3d(end[0], end[1], end[2]);
    glEnd();
    glPopAttrib();
}

void mVAstNote::DrawPass(mVView* view)
{
    const mVFrame frame = PlacedFrame(view);
    if (m_type == NoteLeader)
        DrawLeaderLine(frame);
    DrawBoxAndValue(frame, view);
}

void mVAstNote::DrawBoxAndValue(const mVFrame& frame, mVView* view)
{
    const std::array<mVPoint, 4> box = BoxCorners(frame);
    glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_LINE_BIT |
                 GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    const mVColor& c = GetColor();
    glColor3ub(static_cast<GLubyte>(c.GetR()), static_cast<GLubyte>(c.GetG()),
               static_cast<GLubyte>(c.GetB()));
    glBegin(GL_POLYGON);
    for (const mVPoint& p : box)
        glVertex3d(p[0], p[1], p[2]);
    glEnd();
    glPopAttrib();
    // The text is lifted 0.1 units along the frame's normal, so that it does not share the box's
    // plane and compete with it for depth. The scaled axes carry m_scale into the text's size.
    m_text->SetPos(frame.GetOrigin() + frame.DirZ() * 0.1, frame.DirX() * m_scale,
                   frame.DirY() * m_scale);
    m_text->Draw(view);
}

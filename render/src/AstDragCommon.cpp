/*
 * Turns a cursor move between two screen points into a model-space step: Translation gives a shift
 * along a line, Rotation an axis and angle about a point. Rigid and RotationAbout build 4x4
 * matrices for such steps.
 */
#include "AstDragCommon.h"

#include "kit/mVScreenPoint.h"
#include "math/mVLine.h"
#include "math/mVPlane.h"
#include "render/mVOpenGLRender.h"
#include "render/mVView.h"
#include "render/mVViewMgr.h"

namespace AstDrag
{
mVView* ActiveView(const mVOpenGLRender* render)
{
    return render != nullptr ? render->GetViewMgr().GetActiveView() : nullptr;
}

mVVector Translation(const mVView* view, const mVPoint& origin, const mVVector& d,
                     const mVScreenPoint& from, const mVScreenPoint& to)
{
    if (view == nullptr)
        return {};
    auto onLine = [&](const mVScreenPoint& p)
    {
        const mVPoint q = view->MapScreenPointToModel(p, 0.0);
        // The dot product is a distance along d only while d has length 1: origin (0, 0, 0), d (1,
        // 0, 0) and q (3, 4, 0) give (3, 0, 0).
        return origin + d * ((q - origin).Dot(d));
    };
    return onLine(to) - onLine(from);
}

bool Rotation(const mVView* view, const mVPoint& origin, const mVVector& normal,
              const mVScreenPoint& from, const mVScreenPoint& to, mVVector& axis, double& angle)
{
    if (view == nullptr)
        return false;
    const mVPlane plane(origin, normal);
    mVPoint q1;
    mVPoint q2;
    // A ray in the plane's direction meets it nowhere: no step rather than a turn toward
    // an arbitrary point.
    if (!plane.Intersect(view->GetCursorRay(from), q1) ||
        !plane.Intersect(view->GetCursorRay(to), q2))
        return false;
    mVVector w1 = q1 - origin;
    mVVector w2 = q2 - origin;
    w1.Normalize();
    w2.Normalize();
    axis = w1 * w2;
    // The angle has no sign; the sense of the turn lies in the axis, which flips when from and to
    // are swapped.
    angle = w1.AngleWith(w2);
    return true;
}

mVMatrix Rigid(const mVMatrix* rotation, const mVVector& t)
{
    mVMatrix m(4, 4);
    m.SetIdentity();
    if (rotation != nullptr)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m[i][j] = (*rotation)[i][j];
    for (int i = 0; i < 3; ++i)
        m[i][3] = t[i];
    return m;
}

mVMatrix RotationAbout(const mVMatrix& rotation, const mVPoint& p)
{
    const mVVector o(p[0], p[1], p[2]);
    // R(x - p) + p equals R x + (p - R p), so p stays put: a quarter turn about z at p = (1, 0, 0)
    // gives the translation (1, -1, 0).
    return Rigid(&rotation, o - rotation * o);
}
} // namespace AstDrag

#pragma once
// The drag steps the frame handles and the manipulator share, in a view's terms.

#include "math/mVMatrix.h"
#include "math/mVPoint.h"

class mVOpenGLRender;
class mVScreenPoint;
class mVView;

namespace AstDrag
{
// The render's active view; null without render or view.
mVView* ActiveView(const mVOpenGLRender* render);
// The displacement along the unit direction d, through origin, between the cursor points
// mapped at window depth 0 and projected onto that line. Zero without a view.
mVVector Translation(const mVView* view, const mVPoint& origin, const mVVector& d,
                     const mVScreenPoint& from, const mVScreenPoint& to);
// The axis (w1 x w2) and unsigned angle (radians) between the directions from origin to
// where the cursor rays meet the plane through origin with that normal. False when a ray
// runs parallel to the plane, or without a view.
bool Rotation(const mVView* view, const mVPoint& origin, const mVVector& normal,
              const mVScreenPoint& from, const mVScreenPoint& to, mVVector& axis, double& angle);
// The 4x4 identity with the 3x3 rotation (when given) and the translation column t.
mVMatrix Rigid(const mVMatrix* rotation, const mVVector& t);
// The 4x4 rotation about the point: T(p) R T(-p).
mVMatrix RotationAbout(const mVMatrix& rotation, const mVPoint& p);
} // namespace AstDrag

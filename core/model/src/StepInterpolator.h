#pragma once
// The frames between two key positions of a tooth: the origin moves on the straight line,
// the axes turn by the fractions t of the Z-Y-X angles of the relative rotation, taken in
// the first frame's own axes. Exported for the tests only.

#include "core/mVCoreExport.h"
#include "math/mVFrame.h"
#include "math/mVMatrix.h"

class mVTooth;

class MV_CORE_EXPORT StepInterpolator
{
public:
    StepInterpolator(const mVFrame& from, const mVFrame& to);

    // from at t = 0, to at t = 1.
    mVFrame Frame(double t) const;

    // The tooth's own frame carried by a step transform (axes renormalised).
    static mVFrame CarriedFrame(const mVTooth& tooth, const mVMatrix& transform);
    // The 4x4 rigid transform mapping world points into the frame's coordinates.
    static mVMatrix WorldToFrame(const mVFrame& frame);
    // WorldToFrame(a) x inverse(WorldToFrame(b)).
    static mVMatrix Relative(const mVFrame& a, const mVFrame& b);
    // Z, Y and X angles (radians) with rotation(m) = Rz Ry Rx.
    static void EulerAngles(const mVMatrix& m, double angles[3]);

private:
    mVFrame m_from;
    mVFrame m_to;
    mVMatrix m_fromInverse;
    mVMatrix m_fromToWorld;
    double m_angles[3];
};

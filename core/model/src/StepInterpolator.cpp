/*
 * Computes in-between frames from two key frames. The constructor works out the relative
 * rotation's angles and both mappings once, and Frame then only scales the angles by t and blends
 * the origins.
 */
#include "core/model/src/StepInterpolator.h"

#include "core/model/mVTooth.h"

// m_fromToWorld starts as a copy of m_fromInverse, so that member has to stay declared first; the
// body then inverts it.
StepInterpolator::StepInterpolator(const mVFrame& from, const mVFrame& to)
    : m_from(from), m_to(to), m_fromInverse(WorldToFrame(from)), m_fromToWorld(m_fromInverse)
{
    EulerAngles(Relative(from, to), m_angles);
    m_fromToWorld.Inverse();
}

mVFrame StepInterpolator::Frame(double t) const
{
    const mVPoint& a = m_from.GetOrigin();
    const mVPoint& b = m_to.GetOrigin();
    const mVPoint origin(t * b[0] + (1 - t) * a[0], t * b[1] + (1 - t) * a[1],
                         t * b[2] + (1 - t) * a[2]);
    const mVMatrix q = mVQuaternion(t * m_angles[0], t * m_angles[1], t * m_angles[2]).ToMatrix();
    // Read right to left: into the first frame's axes, turned by q, back to world. At t = 0 q is
    // the identity and the axes stay as they were.
    const mVMatrix turn = m_fromToWorld * q * m_fromInverse;
    return mVFrame(origin, turn * m_from.DirX(), turn * m_from.DirY());
}

mVFrame StepInterpolator::CarriedFrame(const mVTooth& tooth, const mVMatrix& transform)
{
    mVFrame frame = tooth.GetFrame();
    frame.Transform(transform);
    return frame;
}

mVMatrix StepInterpolator::WorldToFrame(const mVFrame& frame)
{
    return frame.GetTransformToFrame(mVFrame::World()).ToMatrix();
}

mVMatrix StepInterpolator::Relative(const mVFrame& a, const mVFrame& b)
{
    mVMatrix inverseB = WorldToFrame(b);
    inverseB.Inverse();
    return WorldToFrame(a) * inverseB;
}

void StepInterpolator::EulerAngles(const mVMatrix& m, double angles[3])
{
    // The quaternion of a half turn is taken from the largest diagonal element, so the
    // angles stay finite there too.
    mVQuaternion(m).ToEulerAngle(angles);
}

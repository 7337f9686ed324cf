/*
 * Measures the tip or torque of a tooth at one step as a signed angle in degrees. Both public
 * calls end in Calculate, which compares the normal of the arch's base plane with the Y axis of
 * the tooth's FA frame. That frame and the direction that decides the sign are both moved by the
 * same step transform, so they describe the tooth in one position.
 */
#include "core/model/mVStepMeasure.h"

#include "core/model/mVArchCurve.h"
#include "core/model/mVFacc.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothStep.h"
#include "math/mVFrame.h"
#include "math/mVPlane.h"

namespace
{
constexpr double kPi = 3.14159265359;

// Left-side teeth (2x upper, 4x lower) mirror the buccal direction.
bool IsLeftOfTorqueRule(int fdi)
{
    return (fdi >= 20 && fdi <= 29) || (fdi >= 40 && fdi <= 49);
}

// The tooth's transform at the step (the nearest earlier tooth step counts); null when the
// stage has none, so the tooth is measured where it stands.
const mVMatrix* StepTransform(const mVPlanStage& stage, const mVTooth* tooth, int step)
{
    const mVToothStep* toothStep = stage.GetToothStep(tooth, step, true);
    return toothStep ? &toothStep->GetTransform() : nullptr;
}
} // namespace

AngleInfo mVStepMeasure::CalculateToothTip(mVTooth* tooth) const
{
    return Calculate(tooth, false);
}

AngleInfo mVStepMeasure::CalculateToothTorque(mVTooth* tooth) const
{
    return Calculate(tooth, true);
}

// Works on a copy of the stored frame, so the tooth's reference data stays unmoved. Neither the
// tooth nor m_stage is tested here; Calculate does that before calling.
std::unique_ptr<mVFrame> mVStepMeasure::GetFAFrame(mVTooth* tooth, int step) const
{
    const mVFacc* facc = tooth->GetToothRef().GetFacc();
    if (!facc)
        return nullptr;
    mVFrame frame = facc->GetFAFrame();
    if (!frame.IsValid())
        return nullptr;
    if (const mVMatrix* m = StepTransform(*m_stage, tooth, step))
        frame.Transform(*m);
    return std::make_unique<mVFrame>(frame.GetOrigin(), frame.DirX(), frame.DirY());
}

mVVector mVStepMeasure::GetTestDir(mVTooth* tooth, int step, bool torque) const
{
    mVFrame frame = tooth->GetFrame();
    if (const mVMatrix* m = StepTransform(*m_stage, tooth, step))
        frame.Transform(*m);
    if (!torque)
        return frame.DirY();
    mVVector x = frame.DirX();
    if (IsLeftOfTorqueRule(tooth->GetFDI()))
        x.Flip();
    return x;
}

AngleInfo mVStepMeasure::Calculate(mVTooth* tooth, bool torque) const
{
    // Any missing input ends in a default AngleInfo; valid is set to true only once the whole
    // calculation has run.
    if (!m_stage || !tooth || !m_stage->GetParentPlan())
        return {};
    const mVArchCurve* arch = m_stage->GetParentPlan()->GetArchCurve(true);
    const std::unique_ptr<mVFrame> fa = GetFAFrame(tooth, m_step);
    if (!fa || !arch)
        return {};

    const mVVector n = arch->GetBasePlane().Normal();
    // The plane's normal is the axis the angle turns about: X for torque, Z for tip.
    const mVPlane plane(fa->GetOrigin(), torque ? fa->DirX() : fa->DirZ());
    mVVector v = plane.ProjectVector(n);
    if (tooth->IsUpper())
        v.Flip();
    mVVector w = fa->DirY();
    w.Flip();
    double a = v.AngleWith(w);
    // AngleWith gives the size and the cross product gives the sense of rotation. With a = 0.1 rad
    // and the cross product pointing along the test direction, the result is about -5.73 degrees.
    if ((v * w).Dot(GetTestDir(tooth, m_step, torque)) > 0.0)
        a = -a;

    AngleInfo info;
    info.valid = true;
    info.origin = fa->GetOrigin();
    info.direction1 = v;
    info.direction2 = w;
    info.angle = a * 180.0 / kPi;
    return info;
}

#pragma once
// Tip and torque of a tooth at one step of a plan stage, as signed angles (degrees) between
// the projected occlusal normal of the upper arch and the tooth's facial-axis direction.

#include "core/mVCoreExport.h"
#include "math/mVPoint.h"

#include <memory>

class mVFrame;
class mVPlanStage;
class mVTooth;

// One measured angle; every field is zero and valid is false when the tooth or the plan
// lacks what the angle needs.
struct AngleInfo
{
    bool valid = false;
    mVPoint origin;
    mVVector direction1;
    mVVector direction2;
    double angle = 0.0;
};

class MV_CORE_EXPORT mVStepMeasure
{
public:
    // No stage: every angle is invalid.
    mVStepMeasure() = default;
    // The stage is borrowed and may be null.
    mVStepMeasure(mVPlanStage* stage, int step) : m_stage(stage), m_step(step) {}

    // Invalid without a stage, a parent plan with an upper arch curve, or a facial-axis
    // record whose frame is valid.
    AngleInfo CalculateToothTip(mVTooth* tooth) const;
    AngleInfo CalculateToothTorque(mVTooth* tooth) const;

private:
    AngleInfo Calculate(mVTooth* tooth, bool torque) const;
    // The facial-axis frame carried to the step; null when the tooth has no facial-axis
    // record or its frame is not valid.
    std::unique_ptr<mVFrame> GetFAFrame(mVTooth* tooth, int step) const;
    // The tooth frame carried to the step: X (reversed on the left side) for torque, Y for tip.
    mVVector GetTestDir(mVTooth* tooth, int step, bool torque) const;

    mVPlanStage* m_stage = nullptr;
    int m_step = 0;
};

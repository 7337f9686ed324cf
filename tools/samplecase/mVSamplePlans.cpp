/*
 * Builds an aligner plan and a bracket plan for the same teeth. In both, a tooth's matrix is its
 * move away from the scanned position: step 0 gets a crowded pose, the last step the identity, and
 * the stage is then asked to work out the steps between. The order matters: the attachment kit is
 * loaded before shapes are looked up in it, and the steps are filled before they are interpolated.
 * Appliances are placed on the scanned teeth, at the facial axis point where there is one.
 */
#include "tools/samplecase/mVSamplePlans.h"

#include "core/model/mVAlignerStage.h"
#include "core/model/mVAttach.h"
#include "core/model/mVAttachGeoKit.h"
#include "core/model/mVBracket.h"
#include "core/model/mVBracketGeo.h"
#include "core/model/mVBracketStage.h"
#include "core/model/mVFacc.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothAttach.h"
#include "core/model/mVToothStep.h"
#include "core/model/mVTreatStep.h"
#include "math/mVPoint.h"
#include "tools/samplecase/mVSampleAppliances.h"
#include "tools/samplecase/mVSampleCase.h"

#include <cmath>
#include <memory>

namespace
{
// Crowding of one tooth at the start: rotation about its long axis (degrees), shift along
// its buccal direction and along its long axis towards the crown (mm).
struct Crowding
{
    // Used as it stands in quadrants 1 and 4 and negated in 2 and 3.
    double rotation;
    double buccal;
    double extrusion;
};

// By position from the midline; the sign of the rotation alternates between the sides so
// the front teeth overlap like a crowded arch.
const Crowding kCrowding[7] = {
    {14.0, -0.9, 0.3}, {-18.0, 1.1, -0.4}, {9.0, 1.4, 0.6}, {-6.0, -0.5, 0.0},
    {4.0, 0.3, 0.0},   {2.0, 0.0, 0.0},    {0.0, 0.0, 0.0},
};

mVVector BuccalOf(const mVTooth& tooth)
{
    const mVFrame& frame = tooth.GetFrame();
    // An FDI number holds the quadrant in its tens and the position from the midline in its units:
    // 23 is quadrant 2, position 3.
    const int quadrant = tooth.GetFDI() / 10;
    // Relies on how the tooth frames are laid: Y has to point inwards in quadrants 1 and 3 and
    // outwards in 2 and 4. Tooth 13 thus gets -Y and tooth 23 gets +Y.
    return quadrant == 1 || quadrant == 3 ? frame.DirY() * -1.0 : frame.DirY();
}

// Rotation by angle (radians) about the unit axis through centre, then a translation.
mVMatrix RigidAbout(const mVPoint& centre, const mVVector& axis, double angle,
                    const mVVector& shift)
{
    // The axis-angle rotation formula, which holds for an axis of length 1; any other length would
    // also scale or skew the tooth.
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    const double x = axis[0], y = axis[1], z = axis[2];
    const double r[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                            {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                            {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
    mVMatrix m(4, 4);
    m.SetIdentity();
    for (int i = 0; i < 3; ++i)
    {
        double moved = 0.0;
        for (int j = 0; j < 3; ++j)
        {
            m[i][j] = r[i][j];
            moved += r[i][j] * centre[j];
        }
        // Centre minus its rotated image keeps the centre fixed, and the shift comes on top
        // unrotated. For 90 degrees about Z through (1, 0, 0), the rotated centre is (0, 1, 0),
        // the translation is (1, -1, 0) plus shift, and the centre ends at (1, 0, 0) plus shift.
        m[i][3] = centre[i] - moved + shift[i];
    }
    return m;
}

mVMatrix CrowdedStart(const mVTooth& tooth)
{
    // The table has seven entries, so the position digit must be 1 to 7; wisdom teeth have no
    // entry.
    const Crowding& crowd = kCrowding[tooth.GetFDI() % 10 - 1];
    const int quadrant = tooth.GetFDI() / 10;
    // Pairs the quadrants by side of the mouth, unlike BuccalOf, which pairs 1 with 3. Tooth 11
    // turns by +14 degrees and tooth 21 by -14.
    const double side = quadrant == 1 || quadrant == 4 ? 1.0 : -1.0;
    const mVFrame& frame = tooth.GetFrame();
    // The frame's Z axis points away from the crown, hence the minus. Tooth 11 starts 0.9 mm
    // inwards, as its buccal value is negative, and 0.3 mm towards the crown.
    const mVVector shift = BuccalOf(tooth) * crowd.buccal - frame.DirZ() * crowd.extrusion;
    return RigidAbout(frame.GetOrigin(), frame.DirZ(), side * crowd.rotation * mVPi / 180.0, shift);
}

// Places an appliance shape (bonding face on z = 0, height along +z) on the tooth's facial
// axis point: x mesial, z buccal.
mVMatrix OnFacialAxisPoint(const mVTooth& tooth)
{
    const mVFrame& frame = tooth.GetFrame();
    const mVFacc* facc = tooth.GetToothRef().GetFacc();
    // A tooth without a facial axis record falls back to the origin of its frame, so it still gets
    // a usable placement.
    const mVPoint origin = facc ? facc->GetFAPoint() : frame.GetOrigin();
    const mVVector z = BuccalOf(tooth);
    const mVVector x = frame.DirX();
    // Taking the cross product in this order makes x, y, z right-handed, so the matrix is a pure
    // rotation and does not mirror the shape.
    const mVVector y = z * x;
    mVMatrix m(4, 4);
    m.SetIdentity();
    // The columns are the shape's axes expressed in the tooth's coordinates: the shape's point (0,
    // 0, 1) lands 1 mm buccal of the origin.
    for (int i = 0; i < 3; ++i)
    {
        m[i][0] = x[i];
        m[i][1] = y[i];
        m[i][2] = z[i];
        m[i][3] = origin[i];
    }
    return m;
}

// Start at step 0 (crowded), target at the last step (the scan), interpolated between.
void FillSteps(mVPlanStage& stage, const std::vector<mVTooth*>& teeth, int steps)
{
    for (int i = 0; i < steps; ++i)
    {
        auto treat = std::make_unique<mVTreatStep>();
        // With 40 steps, step 0 is the start, 1 to 38 are interpolated and 39 is the target. At
        // least two steps are needed, because with one the start wins and there is no target.
        const mV::StepType type =
            i == 0 ? mV::StepStart : (i == steps - 1 ? mV::StepTarget : mV::StepInterpolated);
        mVMatrix identity(4, 4);
        identity.SetIdentity();
        // The identity is the real pose of the last step but just a placeholder for the steps
        // between, until Interpolate runs.
        for (mVTooth* tooth : teeth)
            treat->Add(new mVToothStep(tooth, i, type, i == 0 ? CrowdedStart(*tooth) : identity));
        stage.AddTreatStep(treat.release());
    }
}

// Needs all steps in the stage already, as the range runs from key step 0 to key step steps - 1.
void Interpolate(mVPlanStage& stage, const std::vector<mVTooth*>& teeth, int steps)
{
    for (const mVTooth* tooth : teeth)
        stage.UpdateNotKeyStepTransform(tooth, 0, steps - 1);
}

const char* AttachmentFor(int fdi)
{
    switch (fdi % 10)
    {
    case 3:
        return "VRECT-2x3x1";
    case 4:
    case 5:
        return "RECT-3x2x1";
    case 6:
        return "RECT-4x2x1";
    // Incisors and second molars carry no attachment.
    default:
        return nullptr;
    }
}

void AddAttachments(mVAlignerStage& stage, const std::vector<mVTooth*>& teeth)
{
    for (mVTooth* tooth : teeth)
    {
        const char* id = AttachmentFor(tooth->GetFDI());
        mVAttachGeo* shape = id ? mVAttachGeoKit::GetInstance()->Find(id) : nullptr;
        // Covers both a tooth that gets no attachment and an id the kit does not know. The second
        // case raises no error; the tooth just goes without.
        if (!shape)
            continue;
        auto attach = std::make_unique<mVAttach>();
        attach->SetAttachGeo(shape);
        attach->SetTooth(tooth);
        attach->SetTransform(OnFacialAxisPoint(*tooth));
        // Bonded once the front teeth have started to align; off before the last aligner.
        attach->SetStartStep(2);
        // With 40 steps this is 38, one before the last index 39.
        attach->SetStopStep(mVSamplePlans::AlignerSteps - 2);
        auto record = std::make_unique<mVToothAttach>();
        record->SetTooth(tooth);
        record->InsertAttach(attach.release());
        stage.AddToothAttach(record.release());
    }
}

void AddAlignerPlan(mVModel& model, const std::vector<mVTooth*>& teeth)
{
    mVPlan* plan = model.GetPlanMgr().CreatePlan(true);
    plan->SetId(mVSamplePlans::AlignerPlanId);
    plan->SetDesigner(1);
    auto stage = std::make_unique<mVAlignerStage>();
    FillSteps(*stage, teeth, mVSamplePlans::AlignerSteps);
    // Taken before release() empties the pointer; the stage lives on in the plan and is still
    // needed below.
    mVAlignerStage& aligner = *stage;
    plan->AddStage(stage.release());
    aligner.SetParentPlan(plan);
    Interpolate(aligner, teeth, mVSamplePlans::AlignerSteps);
    AddAttachments(aligner, teeth);
    mVClinicGuide& guide = aligner.GetClinicGuide();
    // Step, the two neighbouring teeth and the amount to remove between them. The upper contacts
    // add up to 0.4 at step 8, the lower ones to 0.5 at step 10.
    guide.AddIPR(8, 11, 21, 0.2);
    guide.AddIPR(8, 12, 11, 0.1);
    guide.AddIPR(8, 21, 22, 0.1);
    guide.AddIPR(10, 31, 41, 0.2);
    guide.AddIPR(10, 32, 31, 0.15);
    guide.AddIPR(10, 41, 42, 0.15);
    // The text tells the reader to bond attachments at step 2, to strip the front teeth at steps 8
    // and 10 and to wear each aligner 22 hours. It is fixed, so change it together with
    // SetStartStep and the AddIPR calls.
    guide.SetComment(
        "前牙拥挤：第 2 步粘接附件，第 8、10 步前牙邻面去釉；请按时佩戴，每副 22 小时。");
    plan->SetActiveStage(0);
}

void AddBracketPlan(mVModel& model, const std::vector<mVTooth*>& teeth)
{
    mVPlan* plan = model.GetPlanMgr().CreatePlan(false);
    plan->SetId(mVSamplePlans::BracketPlanId);
    plan->SetDesigner(1);
    auto stage = std::make_unique<mVBracketStage>();
    FillSteps(*stage, teeth, mVSamplePlans::BracketSteps);
    mVBracketStage& brackets = *stage;
    plan->AddStage(stage.release());
    brackets.SetParentPlan(plan);
    Interpolate(brackets, teeth, mVSamplePlans::BracketSteps);
    brackets.SetBracketId(mVSampleAppliances::SystemName);
    for (mVTooth* tooth : teeth)
    {
        const int unit = tooth->GetFDI() % 10;
        auto bracket = std::make_unique<mVBracket>();
        bracket->SetTooth(tooth);
        // The key of the system's shape: canines and second premolars carry a hook.
        mVBracketGeo keyOnly;
        // Tooth number and hook flag have to match those of the library's shape, or the key would
        // name a different one. Teeth 13 and 25 ask for a hook, 14 does not.
        keyOnly.SetFDI(tooth->GetFDI());
        keyOnly.SetHookFeature(unit == 3 || unit == 5);
        // The bracket stores just the key; keyOnly is gone at the end of this pass.
        bracket->SetGeoKey(keyOnly.GetKey());
        bracket->SetTransform(OnFacialAxisPoint(*tooth));
        brackets.AddBracket(bracket.release());
    }
    mVClinicGuide& guide = brackets.GetClinicGuide();
    // Starts on a round nickel-titanium wire and changes to a rectangular one at step 6. The
    // comment text below names that step too, so keep them in line.
    guide.UpdateWireInfo(0, "0.014", "镍钛", "圆");
    guide.UpdateWireInfo(6, "0.018x0.025", "镍钛", "方");
    guide.SetComment("直丝弓矫治：先排齐整平，第 6 步更换方丝。");
    // The upper indirect-bonding tray in three segments: the two end segments become one part.
    guide.SetIDBInfo(
        {{{17, 16, 15, 14}, false}, {{13, 12, 11, 21, 22, 23}, false}, {{24, 25, 26, 27}, false}});
    plan->SetActiveStage(0);
}
} // namespace

void mVSamplePlans::Add(mVModel& model)
{
    // AddAttachments looks its shapes up in this kit, so loading it later would leave the aligner
    // plan without attachments.
    mVSampleAppliances::LoadAttachmentKit();
    // Copies the pointers, not the teeth, so both plans refer to the model's own teeth.
    const std::vector<mVTooth*> teeth(model.GetTeeth().begin(), model.GetTeeth().end());
    AddAlignerPlan(model, teeth);
    AddBracketPlan(model, teeth);
}

std::string mVSamplePlans::PlanPath(const std::string& caseFolder, const std::string& planId)
{
    // The id goes into the file name unchanged, so it must hold only characters allowed there.
    return caseFolder + "/" + mVSampleCase::PatientNo + "-" + mVSampleCase::CaseNo + "-" + planId +
           ".mvp";
}

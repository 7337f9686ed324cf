/*
 * Reshapes a bracket for a given torque, tip and in-out distance by cutting off its pad with a
 * tilted plane, capping the cut as the new base and shearing the whole body. Execute does this on
 * a copy and writes the result back once the copy passes its validity test. The public single
 * steps act directly on the bracket instead, so a failure there can leave it partly changed.
 * ApplyInoutAndTorque must set the new base frame before FillUpBase, which triangulates in that
 * frame.
 */
#include "core/fabrication/mVCustomBracketCommand.h"

#include "core/mesh/mVTriangleCommand.h"
#include "core/model/mVBracketGeo.h"
#include "math/mVFrame.h"
#include "math/mVMatrix.h"
#include "math/mVPlane.h"

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265359;
// How far the old pad is pushed back before the cut, so that the cut always crosses it.
constexpr double kPadPush = 10.0;
} // namespace

mVCustomBracketCommand::mVCustomBracketCommand(mVBracketGeo* bracket, double torque, double tip,
                                               double inout)
    : m_bracket(bracket), m_torque(torque), m_tip(tip), m_inout(inout)
{
}

bool mVCustomBracketCommand::Execute()
{
    if (m_bracket == nullptr)
        return false;
    // The shape is shared by every bracket of its key: a failure must leave it as it was.
    mVBracketGeo work(*m_bracket);
    if (!ApplyInoutAndTorque(work, m_torque, m_inout))
        return false;
    ApplyTip(work, m_tip);
    work.SetTorque(m_torque);
    work.SetTip(m_tip);
    if (!work.ValidTest(&m_inout))
        return false;

    // The frames, slot points and angles are written one by one beside the geometry, because they
    // describe the new shape and would otherwise still belong to the old one.
    m_bracket->CopyGeometry(work);
    m_bracket->SetBaseFrame(work.GetBaseFrame());
    m_bracket->SetSlotFrame(work.GetSlotFrame());
    mVPoint first, second;
    work.GetSlotPoint(first, second);
    m_bracket->SetSlotPoint(first, second);
    m_bracket->SetTorque(m_torque);
    m_bracket->SetTip(m_tip);
    m_bracket->SetUpdateVBO(true);
    return true;
}

bool mVCustomBracketCommand::ApplyInoutAndTorque()
{
    return m_bracket != nullptr && ApplyInoutAndTorque(*m_bracket, m_torque, m_inout);
}

bool mVCustomBracketCommand::ApplyTip()
{
    return m_bracket == nullptr || ApplyTip(*m_bracket, m_tip);
}

bool mVCustomBracketCommand::FillUpBase()
{
    return m_bracket != nullptr && FillUpBase(*m_bracket);
}

bool mVCustomBracketCommand::ApplyInoutAndTorque(mVBracketGeo& bracket, double torque, double inout)
{
    // A set, because neighbouring pad faces share vertices and a shared one must be pushed just
    // once.
    std::set<int32_t> pad;
    for (const mVFace& face : bracket.GetFaces())
        if (face.GetFaceStyle() == FACE_STYLE_BRACKET_BASE)
            for (int k = 0; k < 3; ++k)
                pad.insert(face.VtxId(k));
    const mVFrame slot = bracket.GetSlotFrame();
    const mVVector down = slot.DirZ() * -1.0;
    for (int32_t id : pad)
        bracket.SetVertex(id, bracket.GetVertex(id).GetPos() + down * kPadPush);
    bracket.CalculateBox();

    // The cut passes inout below the slot origin, against the slot's z axis; its normal is the old
    // base normal turned about the slot's x axis by the negative torque, converted from degrees.
    const mVPoint origin = slot.GetOrigin() + down * inout;
    const mVMatrix rotation = mVMatrix::s_GetRotationMatrix(slot.DirX(), -(torque * kPi / 180.0));
    const mVVector normal = rotation * bracket.GetBaseFrame().DirZ();
    bracket.Trim(mVPlane(origin, normal), nullptr);
    const mVVector x = bracket.GetBaseFrame().DirX();
    bracket.SetBaseFrame(mVFrame(origin, x, normal * x));
    return FillUpBase(bracket);
}

bool mVCustomBracketCommand::ApplyTip(mVBracketGeo& bracket, double tip)
{
    mVMatrix shear(4, 4);
    shear.SetIdentity();
    // The shear turns the slot's x axis by the angle its consistency test reads back as tip.
    double angle = tip * kPi / 180.0;
    if (mVBracketGeo::IsTipReversed(bracket.GetFDI()))
        angle = -angle;
    // For tip 10 the angle is 0.1745 and the entry 0.1763, with the sign turned for reversed
    // teeth.
    shear[1][2] = std::tan(angle);
    bracket.Transform(shear);

    mVFrame slot = bracket.GetSlotFrame();
    const mVVector x = shear * slot.DirX();
    // Shearing does not keep right angles, so z is kept and y is rebuilt from z and the sheared x.
    slot.SetFrame(x, slot.DirZ() * x);
    bracket.SetSlotFrame(slot);
    mVPoint first, second;
    bracket.GetSlotPoint(first, second);
    bracket.SetSlotPoint(shear * first, shear * second);
    return true;
}

// Needs exactly one open loop, as a clean cut leaves it. Each failure returns before the bracket
// is touched.
bool mVCustomBracketCommand::FillUpBase(mVBracketGeo& bracket)
{
    std::vector<std::vector<int32_t>> loops;
    bracket.FindHoles(loops);
    if (loops.size() != 1)
        return false;
    const std::vector<int32_t>& loop = loops.front();
    // In base frame coordinates the loop lies in the xy plane, which makes the triangulation a
    // flat problem; the inverse matrix brings the cap back.
    const mVMatrix toBase = bracket.GetBaseFrame().GetTransformToFrame(mVFrame::World()).ToMatrix();
    std::vector<mVPoint> points;
    std::vector<int> segments;
    const int n = static_cast<int>(loop.size());
    for (int k = 0; k < n; ++k)
    {
        points.push_back(toBase * bracket.GetVertex(loop[static_cast<size_t>(k)]).GetPos());
        segments.push_back(k);
        segments.push_back((k + 1) % n);
    }
    mVTriangleCommand triangulate(points);
    triangulate.SetSegmentList(segments);
    if (!triangulate.Execute())
        return false;
    const std::unique_ptr<mVMesh> cap(triangulate.GetResultMesh());
    mVMatrix back = toBase;
    if (!back.Inverse())
        return false;
    cap->Transform(back);

    std::map<int32_t, int32_t> capToBracket;
    // Cap vertex k is paired with loop vertex k, which relies on the triangulation keeping its
    // input points first and in order. The merge then shares the rim and leaves no seam.
    for (int k = 0; k < n; ++k)
        capToBracket[k] = loop[static_cast<size_t>(k)];
    // The old base faces lose their style before the cap receives it, since ApplyInoutAndTorque
    // picks the pad by this style on its next run.
    for (mVFace& face : bracket.GetFaces())
        if (face.GetFaceStyle() == FACE_STYLE_BRACKET_BASE)
            face.SetFaceStyle(FACE_STYLE_NORMAL);
    const int32_t first = bracket.GetFaceCount();
    bracket.MergeMesh(cap.get(), capToBracket);
    std::vector<int32_t> added;
    for (int32_t f = first; f < bracket.GetFaceCount(); ++f)
    {
        bracket.GetFace(f).SetFaceStyle(FACE_STYLE_BRACKET_BASE);
        added.push_back(f);
    }
    // The triangulation winds towards the bracket; turn the cap to agree with its walls.
    bracket.AdjustFaceNormal(added);
    bracket.CalculateFaceNormal();
    return true;
}

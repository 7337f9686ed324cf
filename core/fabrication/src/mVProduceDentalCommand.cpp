/*
 * Builds the printable model of one jaw for a production step and saves it as an STL file. Execute
 * welds the crowns into a gum, patches the remaining holes and copies the mesh to m_result, which
 * CombineAttach and CombineLabel then extend in place. The label is placed by geometry: the bottom
 * faces give an outline and a frame with x towards the front, y across the arch and z along the
 * jaw's axis, and plane cuts through the outline find room for a plate between the two arms.
 */
#include "core/fabrication/mVProduceDentalCommand.h"

#include "DentalModelParts.h"
#include "core/fabrication/mVVirtualGumCommand.h"
#include "core/mesh/mVBooleanCommand.h"
#include "core/mesh/mVCreateTextMeshCommand.h"
#include "core/mesh/mVMesh.h"
#include "core/mesh/mVPatchHoleCommand.h"
#include "core/mesh/mVTriangleCommand.h"
#include "core/model/mVAlignerStage.h"
#include "core/model/mVAttach.h"
#include "core/model/mVAttachGeo.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothStep.h"
#include "math/mVFrame.h"
#include "math/mVLine.h"
#include "math/mVPlane.h"

#include <cmath>
#include <map>

namespace
{
// The virtual gum marks its bottom faces with this style.
constexpr FaceStyle_e BottomFaceStyle = static_cast<FaceStyle_e>(11);
constexpr double Pi = 3.14159265359;
// Label text size (points), plate thickness and the margins around the letters (mm).
constexpr double LabelTextSize = 6.0;
constexpr double PlateThickness = 1.0;
constexpr double LabelWidthMargin = 1.0;
constexpr double LabelBandMargin = 0.2;

mVPoint Midpoint(const mVPoint& a, const mVPoint& b)
{
    return a + (b - a) * 0.5;
}

mVLineSegment Segment(const std::vector<mVPoint>& outline, size_t i)
{
    // The modulo adds the closing edge from the last point to the first.
    return mVLineSegment(outline[i], outline[(i + 1) % outline.size()]);
}

void Append(mVMesh& target, const mVMesh& other)
{
    // With an empty weld map no vertices are shared, so the added mesh stays a separate shell
    // inside the same model.
    std::map<int32_t, int32_t> none;
    target.MergeMesh(&other, none);
}
} // namespace

mVProduceDentalCommand::mVProduceDentalCommand(mVPlanStage* stage, const mVProduceStep& step)
    : m_stage(stage), m_step(step)
{
}

// The result mesh is not copied, so a copy has none until its own Execute.
mVProduceDentalCommand::mVProduceDentalCommand(const mVProduceDentalCommand& other)
    : mVCommand(other), m_stage(other.m_stage), m_patientNo(other.m_patientNo),
      m_step(other.m_step), m_exportDir(other.m_exportDir)
{
}

mVProduceDentalCommand& mVProduceDentalCommand::operator=(const mVProduceDentalCommand& other)
{
    if (this != &other)
    {
        m_stage = other.m_stage;
        m_patientNo = other.m_patientNo;
        m_step = other.m_step;
        m_exportDir = other.m_exportDir;
    }
    return *this;
}

mVProduceDentalCommand::~mVProduceDentalCommand() = default;

bool mVProduceDentalCommand::Execute()
{
    if (!m_step.IsKnownType())
        return false;
    const int r = m_step.GetRelyToothStep();
    std::vector<mVTooth*> teeth;
    std::vector<mVMatrix> matrices;
    // Called by CollectTeeth after it has refused a null stage, so m_stage needs no test here.
    const auto pick = [this, r](const mVTooth* tooth)
    { return m_stage->GetToothStep(tooth, r, true); };
    if (!dental_model::CollectTeeth(m_stage, m_step.IsUpper(), pick, teeth, matrices))
        return false;

    mVVirtualGumCommand gumCommand(teeth, matrices);
    gumCommand.EnableRefine(true);
    gumCommand.EnableThinBase(true);
    if (!dental_model::BuildWeldedGum(gumCommand, teeth, matrices))
        return false;
    mVMesh& gum = *gumCommand.GetMesh();

    std::vector<std::vector<int32_t>> holes;
    gum.FindHoles(holes);
    for (const std::vector<int32_t>& hole : holes)
    {
        mVPatchHoleCommand patch(&gum);
        patch.SetPatchHole(hole);
        // An open model is no printable model.
        if (!patch.Execute())
            return false;
    }

    m_result = std::make_unique<mVMesh>();
    m_result->CopyGeometry(gum);
    // Attachments go first, and the label then works on the combined mesh. FixBottomFrame finds
    // the bottom by face style, so the styles must survive the copy above and the boolean cuts.
    if (!CombineAttach(teeth) || !CombineLabel(gumCommand.GetJawFrame()))
        return false;
    return m_result->SaveAsStlFile(GetSTLFileName());
}

bool mVProduceDentalCommand::CombineAttach(const std::vector<mVTooth*>& teeth)
{
    const auto* aligner = dynamic_cast<const mVAlignerStage*>(m_stage);
    // Without an aligner stage, or for a plain step, there is nothing to attach, which counts as
    // success.
    if (aligner == nullptr || m_step.GetType() == mVProduceStep::StepPlain)
        return true;
    const int r = m_step.GetRelyToothStep();
    // A failure is remembered but does not stop the loop, so the remaining attachments are still
    // combined; Execute fails afterwards and saves no file.
    bool ok = true;
    for (const mVTooth* tooth : teeth)
    {
        const mVToothStep* toothStep = m_stage->GetToothStep(tooth, r, true);
        for (const mVAttach* attach : aligner->GetToothAttachs(tooth, m_step.GetStep()))
        {
            const mVAttachGeo* shape = attach->GetAttachGeo();
            if (toothStep == nullptr || shape == nullptr)
            {
                ok = false;
                continue;
            }
            mVMesh placed;
            placed.CopyGeometry(*shape);
            // The attachment's own matrix applies first and places it on the tooth; the step's
            // matrix then moves it along with the tooth.
            placed.Transform(toothStep->GetTransform() * attach->GetTransform());
            switch (shape->GetType())
            {
            case AttachDefault:
            case AttachCutIndication:
                Append(*m_result, placed);
                break;
            case AttachPressureArea:
            {
                // A pressure area is a dent, so its shape is subtracted from the model instead of
                // added to it.
                mVBooleanCommand boolean(m_result.get(), &placed);
                boolean.SetBooleanType(BooleanSubtract);
                // Execute stands before ok so that the cut still runs after an earlier failure.
                ok = boolean.Execute() && ok;
                break;
            }
            default:
                break;
            }
        }
    }
    return ok;
}

bool mVProduceDentalCommand::CombineLabel(const mVFrame& jawFrame)
{
    std::vector<mVPoint> outline;
    const std::unique_ptr<mVFrame> frame = FixBottomFrame(jawFrame, outline);
    if (!frame)
        return false;
    // The label is optional: when no room is found, the model is kept without it and the step
    // still succeeds. A missing bottom frame does fail the model.
    LabelAtFront(outline, *frame);
    return true;
}

std::unique_ptr<mVFrame> mVProduceDentalCommand::FixBottomFrame(const mVFrame& jawFrame,
                                                                std::vector<mVPoint>& outline) const
{
    std::vector<int32_t> bottom;
    for (int32_t f = 0; f < m_result->GetFaceCount(); ++f)
        if (m_result->GetFace(f).GetFaceStyle() == BottomFaceStyle)
            bottom.push_back(f);
    if (bottom.empty())
        return nullptr;
    std::map<int32_t, int32_t> newToOld;
    const std::unique_ptr<mVMesh> sub = m_result->CreateSubMesh(bottom, newToOld);
    std::vector<int> ids;
    FindMeshBoundary(sub.get(), ids);
    // The points of each boundary loop go into one list, which Segment later treats as a single
    // closed outline, so the bottom is expected to have one loop.
    for (const int id : ids)
        outline.push_back(sub->GetVertex(id).GetPos());
    std::unique_ptr<mVFrame> frame = mVFrame::CreateByPCA(outline);
    if (!frame)
        return nullptr;
    // A principal component fit leaves the sign and order of its axes open. The normal is turned
    // to the side of the jaw's z axis, and x is replaced by the jaw's x axis laid into the bottom
    // plane, so that front and back are known afterwards.
    mVVector n = frame->DirZ();
    if (n.Dot(jawFrame.DirZ()) < 0.0)
        n = -n;
    const mVVector v = mVPlane(frame->GetOrigin(), n).ProjectVector(jawFrame.DirX());
    frame->SetFrame(v, n * v);
    return frame;
}

void mVProduceDentalCommand::FindMeshBoundary(mVMesh* mesh, std::vector<int>& out) const
{
    dental_model::AppendBoundary(*mesh, out);
}

// Finds where the frame's middle line crosses the front of the arch. Crossings behind the origin
// are dropped, and exactly two must remain: with distances 18 and 27, out[0] is the inner one at
// 18 and out[1] the outer one at 27.
bool mVProduceDentalCommand::GetTopPoint(const std::vector<mVPoint>& outline, const mVFrame& frame,
                                         mVPoint out[2]) const
{
    const mVPlane middle(frame.GetOrigin(), frame.DirY());
    const mVPlane depth(frame.GetOrigin(), frame.DirX());
    // Keyed by distance, which sorts the crossings and merges the two equal hits of a cut through
    // a shared outline point.
    std::map<double, mVPoint> front;
    for (size_t i = 0; i < outline.size(); ++i)
    {
        mVPoint p;
        if (!middle.Intersect(Segment(outline, i), p))
            continue;
        const double d = depth.DistanceToPoint(p, true);
        if (d >= 0.0)
            front.emplace(d, p);
    }
    if (front.size() != 2)
        return false;
    out[0] = front.begin()->second;
    out[1] = front.rbegin()->second;
    return true;
}

// Finds the middle of an arm where a diagonal through p crosses it. The cut's normal is the x axis
// turned by 45 degrees, so the cut itself runs forward and outwards on the chosen side of the
// middle plane. Exactly two crossings, the inner and the outer edge of the arm, must lie on that
// side.
bool mVProduceDentalCommand::GetSidePoint(const std::vector<mVPoint>& outline, const mVFrame& frame,
                                          const mVPoint& p, bool positiveSide, mVPoint& out) const
{
    const mVPlane middle(frame.GetOrigin(), frame.DirY());
    const double angle = positiveSide ? -Pi / 4.0 : Pi / 4.0;
    const mVVector v = mVMatrix::s_GetRotationMatrix(frame.DirZ(), angle) * frame.DirX();
    const mVPlane cut(p, v);
    std::vector<mVPoint> kept;
    for (size_t i = 0; i < outline.size(); ++i)
    {
        mVPoint x;
        if (!cut.Intersect(Segment(outline, i), x))
            continue;
        const double side = middle.DistanceToPoint(x, true);
        if (positiveSide ? side > 0.0 : side < 0.0)
            kept.push_back(x);
    }
    if (kept.size() != 2)
        return false;
    out = Midpoint(kept[0], kept[1]);
    return true;
}

// Each false return comes before the first Append, so a label that does not fit leaves m_result
// untouched.
bool mVProduceDentalCommand::LabelAtFront(const std::vector<mVPoint>& outline, const mVFrame& frame)
{
    mVCreateTextMeshCommand textCommand(m_patientNo + m_step.ToString(), LabelTextSize);
    if (!textCommand.Execute())
        return false;
    const std::unique_ptr<mVMesh> text(textCommand.GetResultMesh());
    double size[3] = {0.0, 0.0, 0.0};
    textCommand.GetTextMeshSize(size);
    const double w = size[0], h = size[1];
    mVPoint top[2];
    if (!GetTopPoint(outline, frame, top))
        return false;

    // Walk a cut across the arch from the inner front crossing towards the back until the
    // inner gap between the two arms is wider than the text.
    const mVPlane lateral(frame.GetOrigin(), frame.DirY());
    mVPlane cut(top[0], frame.DirX());
    // Turns the plane's normal to the back, so that a positive offset moves the cut away from the
    // front.
    cut.Flip();
    const double step = h * 0.5;
    // A step of zero would repeat the same cut forever, and a width that is not finite could never
    // be exceeded. The negated test also catches a step that is not a number.
    if (!(step > 0.0) || !std::isfinite(w))
        return false;
    mVPoint left, right;
    for (;;)
    {
        cut.Offset(step);
        std::map<double, mVPoint> crossings;
        for (size_t i = 0; i < outline.size(); ++i)
        {
            mVPoint x;
            if (cut.Intersect(Segment(outline, i), x))
                crossings.emplace(lateral.DistanceToPoint(x, true), x);
        }
        // A cut through both arms meets the outline four times. Any other number means that the
        // cut has left the horseshoe part, for example past the ends of the arms, and this also
        // ends the loop.
        if (crossings.size() != 4)
            return false;
        // Sorted by signed distance from the middle plane, the crossings are outer, inner, inner,
        // outer; the second and third bound the gap. For a text 20 wide that gap must exceed 21.
        auto it = std::next(crossings.begin());
        const mVPoint q1 = it->second;
        const mVPoint q2 = std::next(it)->second;
        if ((q2 - q1).Magnitude() > w + LabelWidthMargin)
        {
            left = q1;
            right = q2;
            break;
        }
    }

    const mVVector x = frame.DirX();
    const mVVector z = frame.DirZ();
    const double band = h + LabelBandMargin;
    // The letters get a band of their height plus margin behind the found line: a height of 4
    // gives 4.2. The points b and c are the plate's back corners on the right and left.
    const mVPoint c = left - x * band;
    const mVPoint b = right - x * band;
    mVPoint sideRight, sideLeft;
    if (!GetSidePoint(outline, frame, b, true, sideRight) ||
        !GetSidePoint(outline, frame, c, false, sideLeft))
        return false;
    // The corners must follow each other around the plate, since CreateBaseMesh joins neighbours
    // and closes the last to the first. The front and side corners lie in the middle of the arch's
    // width, so the plate overlaps the model there and is held by it.
    const std::unique_ptr<mVMesh> plate =
        CreateBaseMesh({Midpoint(top[0], top[1]), sideRight, b, c, sideLeft}, frame);
    if (!plate)
        return false;
    plate->Extrude(-z, PlateThickness);
    Append(*m_result, *plate);

    // Halfway along the band and halfway through the plate: with a band of 4.2 the origin lies 2.1
    // in front of the line from b to c and 0.5 below the bottom plane.
    const mVPoint origin = Midpoint(b, c) + x * (band * 0.5) - z * (PlateThickness * 0.5);
    // The text runs along the frame's y axis with its upward direction to the front. The third
    // axis of such a right-handed frame is -z, the direction the plate was extruded in, so the
    // letters read from below.
    const mVFrame labelFrame(origin, frame.DirY(), x);
    text->Transform(mVFrame::World().GetTransformToFrame(labelFrame).ToMatrix());
    Append(*m_result, *text);
    return true;
}

// Triangulates the closed polygon in the frame's own coordinates, where it is flat, and moves the
// mesh back with the inverse matrix. Gives null when either the triangulation or the inversion
// fails.
std::unique_ptr<mVMesh> mVProduceDentalCommand::CreateBaseMesh(const std::vector<mVPoint>& points,
                                                               const mVFrame& frame) const
{
    const mVMatrix toFrame = frame.GetTransformToFrame(mVFrame::World()).ToMatrix();
    std::vector<mVPoint> local;
    std::vector<int> segments;
    for (size_t i = 0; i < points.size(); ++i)
    {
        local.push_back(toFrame * points[i]);
        segments.push_back(static_cast<int>(i));
        segments.push_back(static_cast<int>((i + 1) % points.size()));
    }
    mVTriangleCommand triangle(local);
    triangle.SetSegmentList(segments);
    if (!triangle.Execute())
        return nullptr;
    std::unique_ptr<mVMesh> mesh(triangle.GetResultMesh());
    mVMatrix back = toFrame;
    if (!back.Inverse())
        return nullptr;
    mesh->Transform(back);
    return mesh;
}

std::string mVProduceDentalCommand::GetSTLFileName() const
{
    // Slashes and control characters in the patient number become "_", so "12/3" starts the file
    // name with "12_3-", followed by the step's text.
    return m_exportDir + "/" + dental_model::FileNamePart(m_patientNo) + "-" + m_step.ToString() +
           ".STL";
}

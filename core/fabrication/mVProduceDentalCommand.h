#pragma once
// The printable model of one jaw at one production step of a treatment-plan stage, written as
// one binary STL file: the virtual gum of that step with the crowns welded in, the remaining
// holes closed, the step's attachments added and an embossed label on a plate at the front
// of the base. Lengths are millimetres.

#include "core/fabrication/mVProduceStep.h"
#include "core/mVCoreExport.h"
#include "core/mesh/mVCommand.h"
#include "math/mVPoint.h"

#include <memory>
#include <string>
#include <vector>

class mVFrame;
class mVMesh;
class mVPlanStage;
class mVTooth;

class MV_CORE_EXPORT mVProduceDentalCommand : public mVCommand
{
public:
    // The stage (borrowed, only read) must belong to a plan whose model holds the teeth.
    mVProduceDentalCommand(mVPlanStage* stage, const mVProduceStep& step);
    // Copies the stage, patient number, step and export folder; the result mesh belongs to
    // the command that built it, so a copy has none.
    mVProduceDentalCommand(const mVProduceDentalCommand& other);
    mVProduceDentalCommand& operator=(const mVProduceDentalCommand& other);
    ~mVProduceDentalCommand() override;

    // First part of the file name and of the label text.
    void SetPatientNo(const std::string& patientNo) { m_patientNo = patientNo; }
    // The folder of the output file, without a trailing separator.
    void SetExportDir(const std::string& folder) { m_exportDir = folder; }

    // Builds the model and writes "<folder>/<patient>-<step text>.STL" (separators and
    // control characters of the patient number become "_"). True when the file was written.
    // False, with no file, when the step type is unknown, the stage has no plan, a tooth of
    // the jaw has no tooth step at the step shown, the gum cannot be built, a crown cannot be
    // cut, a hole cannot be closed, an attachment has no shape or its boolean fails, the base
    // has no bottom outline, or the file cannot be written. The result mesh exists from the
    // moment gum and crowns are assembled, also after a later failure. A label that cannot
    // be placed leaves the model without label.
    bool Execute() override;
    // Lent; null before the assembly.
    mVMesh* GetResultMesh() const { return m_result.get(); }

private:
    friend struct mVProduceDentalCommandPrivateAccess;

    bool CombineAttach(const std::vector<mVTooth*>& teeth);
    bool CombineLabel(const mVFrame& jawFrame);
    // New bottom frame (+X front of the arch, Z like the jaw frame's) and the bottom outline;
    // null without bottom faces or with fewer than three outline points.
    std::unique_ptr<mVFrame> FixBottomFrame(const mVFrame& jawFrame,
                                            std::vector<mVPoint>& outline) const;
    void FindMeshBoundary(mVMesh* mesh, std::vector<int>& out) const;
    // The inner and outer front crossings of the outline with the frame's XZ plane.
    bool GetTopPoint(const std::vector<mVPoint>& outline, const mVFrame& frame,
                     mVPoint out[2]) const;
    // The middle of one arm of the outline on a 45-degree line through p.
    bool GetSidePoint(const std::vector<mVPoint>& outline, const mVFrame& frame, const mVPoint& p,
                      bool positiveSide, mVPoint& out) const;
    bool LabelAtFront(const std::vector<mVPoint>& outline, const mVFrame& frame);
    // A flat mesh filling the polygon in the frame's XY plane, or null.
    std::unique_ptr<mVMesh> CreateBaseMesh(const std::vector<mVPoint>& points,
                                           const mVFrame& frame) const;
    std::string GetSTLFileName() const;

    mVPlanStage* m_stage = nullptr;
    std::string m_patientNo;
    mVProduceStep m_step;
    std::string m_exportDir;
    std::unique_ptr<mVMesh> m_result;
};

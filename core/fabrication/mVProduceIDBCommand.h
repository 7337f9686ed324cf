#pragma once
// The printable parts of an indirect-bonding tray for one jaw of a bracket stage: one file per
// tray segment (positioning jigs cut around the teeth, joined by tubes through the fixtures'
// feet), the two end segments joined by a cross-arch tube carrying a label, and one file of
// all placed brackets. Everything is placed at the teeth's start positions.

#include "core/mVCoreExport.h"
#include "core/mesh/mVCommand.h"
#include "kit/mV.h"
#include "math/mVMatrix.h"
#include "math/mVPoint.h"

#include <string>
#include <vector>

class mVBracket;
class mVBracketStage;
class mVFrame;
class mVMesh;
class mVTooth;

class MV_CORE_EXPORT mVProduceIDBCommand : public mVCommand
{
public:
    // The stage is borrowed and only read.
    mVProduceIDBCommand(mVBracketStage* stage, bool upper);
    mVProduceIDBCommand(const mVProduceIDBCommand&) = default;
    mVProduceIDBCommand& operator=(const mVProduceIDBCommand&) = default;
    ~mVProduceIDBCommand() override = default;

    void SetPatientNo(const std::string& patientNo) { m_patientNo = patientNo; }
    // The folder of all output files, without a trailing separator.
    void SetExportDir(const std::string& folder) { m_exportDir = folder; }
    // Ignores values that are not finite and positive (1.0 mm until set).
    void SetRadius(double radius);

    // Writes every segment file and the bracket file. True when every segment mesh was built
    // and every file written; false without writing anything when the segments do not hold the
    // jaw's first and last brackets in different segments.
    bool Execute() override;

private:
    friend struct mVProduceIDBCommandPrivateAccess;

    // One tray segment while it is built.
    struct BracketChain
    {
        std::vector<mVBracket*> brackets;
        bool segmentFlag = false;
        // The FDI numbers in chain order joined by "-".
        std::string ToString() const;
    };

    bool SortBracket(std::vector<BracketChain>& out);
    mVMesh* ExportHeadTailSegment(const BracketChain& head, const BracketChain& tail);
    mVMesh* ExportSegmentMesh(const BracketChain& chain, bool bothSides);
    mVMesh* CreatePositionMesh(const BracketChain& chain) const;
    mVMesh* CreateConnectCurve(const BracketChain& chain, mV::ToothSide side) const;
    void CollectFootPointChain(const BracketChain& chain, mV::ToothSide side,
                               std::vector<mVPoint>& out) const;
    mVMesh* CreateLabel(const mVFrame& frame);
    // Merges other into target, dropping the faces where the two touch.
    void MergeMesh(mVMesh* target, mVMesh* other) const;
    bool ExportBrackets(const std::vector<BracketChain>& chains);
    std::string GetSTLFileName(const BracketChain& head, const BracketChain& tail) const;
    std::string GetSTLFileName(const BracketChain& chain) const;
    // Null when the tooth has no start step.
    const mVMatrix* GetToothTransform(mVTooth* tooth) const;
    // The start-step matrix of the bracket's tooth times the bracket's own; false without a
    // tooth or start step.
    bool PlaceBracket(const mVBracket& bracket, mVMatrix& out) const;

    mVBracketStage* m_stage = nullptr;
    bool m_upper = false;
    std::string m_patientNo;
    double m_labelLength = 18.0;
    double m_labelWidth = 8.0;
    double m_labelThickness = 2.0;
    std::string m_exportDir;
    double m_radius = 1.0;
};

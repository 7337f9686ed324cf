#pragma once
// Builds a virtual gum: one triangle mesh around the necks of the teeth of one jaw, with
// papillae between neighbours, flanks down towards a bottom plane below the teeth and a base
// that is closed or left open. Lengths are millimetres; projected means onto the bottom plane.

#include "core/fabrication/ToothHole.h"
#include "core/mVCoreExport.h"
#include "core/mesh/mVCommand.h"
#include "math/mVFrame.h"
#include "math/mVPlane.h"
#include "math/mVPoint.h"

#include <memory>
#include <set>
#include <utility>
#include <vector>

class mVMatrix;
class mVMesh;
class mVSplineCurve;
class mVSplineSurface;
class mVTooth;

// The side of the arch a flank row belongs to: 0 side 1 (quarters 0, 1), 1 side 2 (2, 3).
enum GUM_SIDE : int
{
    GUM_SIDE_1 = 0,
    GUM_SIDE_2 = 1,
};

// The profile pair of one flank row (1 to 12; odd side 1, even side 2).
enum GUM_SHAPE_TYPE : int
{
    GUM_SHAPE_PAPILLA_NEAR_1 = 1,
    GUM_SHAPE_PAPILLA_NEAR_2 = 2,
    GUM_SHAPE_PAPILLA_WIDE_1 = 3,
    GUM_SHAPE_PAPILLA_WIDE_2 = 4,
    GUM_SHAPE_END_1 = 5,
    GUM_SHAPE_END_2 = 6,
    GUM_SHAPE_SIDE_NEAR_1 = 7,
    GUM_SHAPE_SIDE_NEAR_2 = 8,
    GUM_SHAPE_SIDE_WIDE_1 = 9,
    GUM_SHAPE_SIDE_WIDE_2 = 10,
    GUM_SHAPE_END_SIDE_1 = 11,
    GUM_SHAPE_END_SIDE_2 = 12,
};

// Which feature a half-border line follows (feature numbers of ToothHole); 2 is side 2.
enum DirectionType_e : int
{
    DIRECTION_PREV_CONTACT = 0,
    DIRECTION_NEXT_CONTACT = 1,
    DIRECTION_SIDE_2 = 2,
    DIRECTION_SIDE_1 = 3,
};

// Borrows the teeth and never changes them. Owns its matrix copies, gum-line records and
// result mesh; GetMesh lends the mesh, so a caller that keeps the gum copies its geometry.
// Executed once. Not copyable.
class MV_CORE_EXPORT mVVirtualGumCommand : public mVCommand
{
public:
    // A gum larger than this many vertices is refused before it is built.
    static constexpr int MaxVertexCount = 200000;

    // Each distinct tooth once, its first occurrence in input order, without matrices.
    explicit mVVirtualGumCommand(const std::vector<mVTooth*>& teeth);
    // The same with tooth i placed by matrices[i]; fewer matrices than teeth make Execute
    // fail.
    mVVirtualGumCommand(const std::vector<mVTooth*>& teeth, const std::vector<mVMatrix>& matrices);
    mVVirtualGumCommand(const mVVirtualGumCommand&) = delete;
    mVVirtualGumCommand& operator=(const mVVirtualGumCommand&) = delete;
    ~mVVirtualGumCommand() override;

    void EnableRefine(bool on) { m_refine = on; }
    void EnableRemoveBottom(bool on) { m_removeBottom = on; }
    void EnableThinBase(bool on) { m_thinBase = on; }

    // Builds the gum; false when the teeth cannot carry one, and then GetMesh is null.
    bool Execute() override;
    // The gum, lent; null before Execute, after a failure and after ClearMesh.
    mVMesh* GetMesh() const { return m_mesh.get(); }
    // The gum handed over; null whenever GetMesh is, and GetMesh is null afterwards.
    std::unique_ptr<mVMesh> TakeMesh() { return std::move(m_mesh); }
    const mVFrame& GetJawFrame() const { return m_jawFrame; }
    void ClearMesh();
    void ExportDebugInfo() {}

    // --- pipeline (exported for tests; nothing outside the command calls them) ---
    bool ValidTest() const;
    void SortTeeth();
    void CalcAverageEdgeLen();
    // Samples for a spacing of about factor mean edge lengths along the open polyline; >= 2.
    int CalcSampleDensity(const std::vector<mVPoint>& points, double factor) const;
    void CalculateBottomPlane();
    bool CollectGumLines();
    // The guide line of one side of the arch: n + 2 points, caps at both ends.
    void SampleHalfGumBorder(bool secondSide, std::vector<mVPoint>& out) const;
    void SampleHalfGumBorder(DirectionType_e direction, std::vector<mVPoint>& out) const;
    // New result-mesh vertices; ids appended.
    bool AddVertList(const std::vector<std::vector<mVPoint>>& lists,
                     std::vector<std::vector<int>>& ids);
    bool AddVertList(const std::vector<mVPoint>& points, std::vector<int>& ids);

    // Contacts and papillae.
    bool CreateJoints(ToothHole* a, ToothHole* b);
    void MarkAdjacentRelation(ToothHole* a, ToothHole* b);
    bool CalcConcavePoint(ToothHole* a, ToothHole* b, TEETH_SIDE qa, TEETH_SIDE qb);
    void CreatePapilla(ToothHole* a, ToothHole* b);
    // Runs of the record's opening in the finished mesh paired with runs of its border
    // indices; false (nothing appended) when a segment's vertices are on no given loop.
    bool CollectPairSegments(const ToothHole* record, const std::vector<std::vector<int>>& loops,
                             std::vector<std::vector<int>>& idRuns,
                             std::vector<std::vector<int>>& indexRuns) const;

    // Flanks.
    bool CreateFlank(int i, std::vector<std::vector<int>>& contactRows, std::vector<int>& chain1,
                     std::vector<int>& chain2);
    bool CreateFlankShapeMiddle(int i, TEETH_SIDE q, std::vector<std::vector<mVPoint>>& grid);
    bool CreateFlankShapeEnd(int i, TEETH_SIDE q, std::vector<std::vector<mVPoint>>& grid);
    static void GetShapeInfo(bool contact, int k, bool joined, GUM_SIDE side, int n, double step1,
                             double step2, GUM_SHAPE_TYPE& type, double& parameter);
    void CreateFlankShape(const mVPoint& base, GUM_SHAPE_TYPE type, double parameter,
                          const mVVector& outward, const mVVector& up,
                          std::vector<mVPoint>& out) const;

    // Assembly.
    bool CreateMesh();
    bool ResampleFlankPoints(const std::vector<double>& lengths,
                             const std::vector<mVSplineSurface*>& surfaces,
                             std::vector<std::vector<int>>& grid, int& split);

    // Bottom, smoothing and refinement.
    static void SmoothLocal(mVMesh* mesh, const std::vector<int>& ids, int passes);
    static void SmoothMesh(mVMesh* mesh, const std::set<int>& fixed, double weight, int passes);
    static void SmoothMesh(mVMesh* mesh, const std::vector<std::vector<int>>& loops,
                           int excludedLoop);
    // Orients the runs of the record's opening; true when the record is joined to a
    // neighbour (the runs are then open). Runs empty when they cannot be paired.
    bool MatchBorder(const ToothHole* record, const std::vector<std::vector<int>>& loops,
                     std::vector<std::vector<int>>& vertexRuns,
                     std::vector<std::vector<int>>& indexRuns) const;
    // Moves the run onto the targets, adding vertices for targets between matches; does
    // nothing for a run of fewer than two vertices or more vertices than targets.
    void SnapBorder(const std::vector<int>& run, const std::vector<mVPoint>& targets, bool open);

    // Stitching of two vertex chains; refused faces are skipped, empty chains add nothing.
    static void StitchGap(mVMesh* mesh, const int* a, int na, const int* b, int nb,
                          bool splitAtMiddle);
    static void StitchGap(mVMesh* mesh, const std::vector<int>& a, const std::vector<int>& b,
                          bool splitAtMiddle);
    static void SmoothLineOpen(std::vector<mVPoint>& points, int first, int last, int passes,
                               double weight);

    // Read access for tests and the refinement.
    const std::vector<mVTooth*>& GetSortedTeeth() const { return m_sortedTeeth; }
    const std::vector<std::unique_ptr<ToothHole>>& GetGumLines() const { return m_holes; }
    double GetMeanEdgeLength() const { return m_meanEdge; }
    const mVPlane& GetBottomPlane() const { return m_bottom; }

private:
    void StitchGap(const std::vector<int>& a, const std::vector<int>& b, bool splitAtMiddle);
    void StitchGap(const std::vector<std::vector<int>>& rows, bool splitAtMiddle);
    std::unique_ptr<mVSplineCurve> CreateBottomCurve(double& start, double& end) const;
    static int CutPolyline(const mVPlane& plane, const std::vector<mVPoint>& points, mVPoint& out);
    void CreateBottom(const std::vector<int>& a, const std::vector<int>& b);
    // Step of CreatePapilla: one side of a joined papilla.
    void JoinPapillaSide(BorderPiece& quarterA, BorderPiece& quarterB);
    // Steps of CreateMesh.
    bool CreateFlanks(std::vector<int>& chain1, std::vector<int>& chain2);
    bool FillSkirt(const std::vector<double>& lengths,
                   const std::vector<mVSplineSurface*>& surfaces, std::vector<int>& top,
                   std::vector<int>& bottom1, std::vector<int>& bottom2);
    void RefineBorders();
    const mVMatrix* MatrixOf(const mVTooth* tooth) const;
    bool HasRoomFor(double vertices) const;

    double m_endSideFactor = 1.2;
    double m_reachSide1 = 8.0;
    double m_reachSide2 = 4.0;
    double m_footShiftSide1 = 1.0;
    double m_footShiftSide2 = 0.5;
    // Each distinct tooth once in first-occurrence order, with its own matrix copy or null.
    std::vector<std::pair<mVTooth*, std::unique_ptr<mVMatrix>>> m_teeth;
    bool m_missingMatrices = false;
    std::vector<mVTooth*> m_sortedTeeth;
    std::vector<std::unique_ptr<ToothHole>> m_holes;
    double m_meanEdge = 0.0;
    mVFrame m_jawFrame;
    bool m_refine = false;
    bool m_thinBase = false;
    bool m_removeBottom = false;
    std::unique_ptr<mVMesh> m_mesh;
    mVPlane m_bottom;
    bool m_overBudget = false;
};

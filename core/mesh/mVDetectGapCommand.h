#pragma once
// Measures how two meshes, each given by its OBB tree and placed by the tree's transform,
// stand to each other: the clearance when they are apart (on request), or the collision
// (inner pieces, vertex depths, negative depth value) when they cut each other. Writes the
// visit marks of both trees' facet records, so one command at a time per tree.

#include "core/mVCoreExport.h"
#include "core/mesh/mVGapInfo.h"
#include "core/mesh/mVOBBTree.h"

#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

class mVFace;
class mVMesh;
class mVPlane;
class mVVertex;

class MV_CORE_EXPORT mVDetectGapCommand
{
public:
    // One connected region of one mesh lying inside the other.
    struct Piece_s
    {
        mVMesh* mesh = nullptr;
        std::vector<NewFacet*> innerFacets; // flood order
        std::vector<NewFacet*> stopFacets;  // ascending face index
        std::vector<int> stopIds;           // ascending
    };
    struct PiecePair
    {
        Piece_s* target = nullptr; // of mesh A
        Piece_s* tool = nullptr;   // of mesh B
        const mVPlane* plane = nullptr;
    };
    struct InnerPoint
    {
        mVPoint position;
        mVVertex* vertex = nullptr;
    };
    struct InnerPointsInfo
    {
        int count = 0;
        const mVVertex* vertices[3] = {nullptr, nullptr, nullptr};
    };

    // Borrows the trees (built, transforms set) and clears their facet marks.
    mVDetectGapCommand(mVOBBTree* treeA, mVOBBTree* treeB, bool positiveGap);
    // The same, handed the cuts of the trees as they are placed (treeA->Intersect(treeB)) by
    // a caller that has them already: Execute does not look for them again.
    mVDetectGapCommand(mVOBBTree* treeA, mVOBBTree* treeB, bool positiveGap,
                       std::vector<FaceFaceIntersection_s> cuts);
    virtual ~mVDetectGapCommand();
    mVDetectGapCommand(const mVDetectGapCommand&) = delete;
    mVDetectGapCommand& operator=(const mVDetectGapCommand&) = delete;

    // Runs once. True with a result when the meshes cut each other (the value is minus the
    // deepest penetration, zero when no pair of inner pieces forms) or, with positiveGap,
    // when they are apart (a mesh wholly inside the other counts as apart). False, no
    // result, when they are apart without positiveGap, when a tree is missing or empty, or
    // when no plane can be fitted at a stop.
    bool Execute();
    // Owned by the command; null until Execute produced one.
    const mVGapInfo* GetResult() const { return m_result.get(); }
    const std::vector<FaceFaceIntersection_s>& GetIntersections() const { return m_intersections; }
    const std::map<mVFace*, int>& GetStopFaces() const { return m_stopFaceMap; }
    const std::vector<mVFace*>& GetDebugFaces() const { return m_debugFaces; }

private:
    // Face index to stop id, ascending by face index.
    class StopMap
    {
    public:
        // The stop of the face, -1 when it is no stop face.
        int Find(int face) const;
        const std::vector<std::pair<int, int>>& Entries() const { return m_entries; }
        // Entries in any order; a face listed with several stops keeps the lowest.
        void Assign(std::vector<std::pair<int, int>> entries);

    private:
        std::vector<std::pair<int, int>> m_entries;
    };
    // One mesh's view of the detection: its tree, the other tree and its stop maps.
    struct Side;
    Side MakeSide(bool a);

    void CalculatePositiveGap();
    void AssignStopFaceIdsNew();
    bool CalculatePlaneAtStops();
    bool IfInMesh(const mVPoint& p, const mVVector& direction, const mVOBBTree* tree) const;
    // The inside answers of the side's vertices along the direction, one per vertex: -1
    // untested, 0 outside, 1 inside. Each vertex and direction is tested once.
    std::vector<signed char>& InsideAnswers(const Side& side, const mVVector& direction) const;
    // IfInMesh for a vertex of the side's mesh, placed, against the other mesh.
    bool IsVertexInside(const Side& side, int vertex, const mVVector& direction,
                        std::vector<signed char>& answers) const;
    // Answers the untested vertices of the faces at once, shared out over the cores, when
    // they are many; leaves a few to be tested as they are met.
    void TestVertices(const Side& side, const int* first, const int* last,
                      const mVVector& direction, std::vector<signed char>& answers) const;
    int SearchInnerFace(const Side& side, const std::vector<int>& faces,
                        const mVVector& direction) const;
    void GetInnerPieces();
    void FloodPiece(const Side& side, int seed, Piece_s& piece, std::set<int>& stopIds) const;
    std::vector<int> TestAllStopFacesTreated(const Side& side, const std::vector<int>& faces) const;
    void GetPiecePairs();
    void CalculateDepth();
    void GetDepthEvaluatePoints(const Piece_s& piece, const mVMatrix& m,
                                std::vector<mVPoint>& evaluation,
                                std::vector<InnerPoint>& inner) const;

    mVOBBTree* m_treeA;
    mVOBBTree* m_treeB;
    bool m_positiveGap;
    bool m_cutsGiven = false;
    std::vector<FaceFaceIntersection_s> m_intersections;
    // (A face index, intersection index) of every cut, ascending.
    std::vector<std::pair<int, size_t>> m_cutsByA;
    StopMap m_stopMapA;
    StopMap m_stopMapB;
    std::map<int, std::vector<int>> m_stopFacesA;
    std::map<int, std::vector<int>> m_stopFacesB;
    std::vector<int> m_stopOrder;
    std::map<mVFace*, int> m_stopFaceMap;
    std::map<int, std::unique_ptr<mVPlane>> m_planes;
    std::vector<std::unique_ptr<Piece_s>> m_pieces;
    std::vector<PiecePair> m_pairs;
    std::unique_ptr<mVGapInfo> m_result;
    std::vector<mVFace*> m_debugFaces;
    // Answers of IsVertexInside by (other tree, direction), one per vertex of the side's mesh:
    // -1 untested, 0 outside, 1 inside.
    mutable std::map<std::tuple<const mVOBBTree*, double, double, double>, std::vector<signed char>>
        m_inside;
};

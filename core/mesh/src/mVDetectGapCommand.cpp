/*
 * Measures how two placed meshes stand to each other: the distance between their nearest vertices
 * when no faces cut, or the depth of overlap when some do. Cut faces are grouped into stops, the
 * faces inside the other mesh are flooded from those stops into pieces, pieces of the two sides
 * that share a stop are paired, and depth is sampled between each pair. The steps share the stop
 * tables and the marks on the trees' facets, so they must run in the order Execute gives them. The
 * distance is reported as is, the depth negated.
 */
#include "core/mesh/mVDetectGapCommand.h"

#include "core/mesh/PointKdTree.h"
#include "core/mesh/mVMesh.h"
#include "kit/mVMultiThread.h"
#include "math/mVLine.h"
#include "math/mVPlane.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <exception>
#include <mutex>
#include <system_error>

// Marks of the facet records: flag1 visited, flag2 stop face (cuts the other mesh), flag3
// treated (tested for being inside, or reached by a flood).
struct mVDetectGapCommand::Side
{
    // The tree whose faces are searched, and below it the one its vertices are tested against. The
    // two references point into the command, so a Side must not outlive it.
    mVOBBTree* tree;
    const mVOBBTree* other;
    const StopMap& stopMap;
    const std::map<int, std::vector<int>>& stopFaces;

    // Relies on facet i of a tree standing for face i of its mesh; the two indices are used
    // interchangeably.
    NewFacet* Facet(int i) const { return tree->GetFacets()[static_cast<size_t>(i)]; }
    // Read only: a mutable access would mark the mesh changed (see mVMesh::GetRevision).
    const mVMesh& Mesh() const { return *tree->GetMesh(); }
    mVPoint Placed(int vertex) const
    {
        return tree->GetTransform() * Mesh().GetVertex(vertex).GetPos();
    }
};

namespace
{
mVPoint Midpoint(const mVPoint& a, const mVPoint& b)
{
    mVPoint m = a;
    m += b;
    return m / 2.0;
}

// Appends the ascending union of b to a (both ascending).
template <typename T, typename Less>
void UniteSorted(std::vector<T>& a, const std::vector<T>& b, Less less)
{
    std::vector<T> out;
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out), less);
    a.swap(out);
}

bool ByIndex(const NewFacet* x, const NewFacet* y)
{
    // Index order is only meaningful within one mesh, so the facets compared must come from the
    // same side.
    return x->index < y->index;
}

bool ShareStop(const mVDetectGapCommand::Piece_s& a, const mVDetectGapCommand::Piece_s& b)
{
    // The binary search relies on stopIds being ascending, as GetInnerPieces fills them and
    // MergeInto keeps them.
    for (int id : a.stopIds)
        if (std::binary_search(b.stopIds.begin(), b.stopIds.end(), id))
            return true;
    return false;
}

void MergeInto(mVDetectGapCommand::Piece_s& into, const mVDetectGapCommand::Piece_s& from)
{
    // The inner facets are appended without a duplicate check: a flood claims a facet through
    // flag1, so no two pieces hold the same one.
    into.innerFacets.insert(into.innerFacets.end(), from.innerFacets.begin(),
                            from.innerFacets.end());
    UniteSorted(into.stopIds, from.stopIds, std::less<int>());
    UniteSorted(into.stopFacets, from.stopFacets, ByIndex);
}
} // namespace

mVDetectGapCommand::mVDetectGapCommand(mVOBBTree* treeA, mVOBBTree* treeB, bool positiveGap)
    : m_treeA(treeA), m_treeB(treeB), m_positiveGap(positiveGap)
{
    if (m_treeA)
        m_treeA->InitOBBTree();
    if (m_treeB)
        m_treeB->InitOBBTree();
}

mVDetectGapCommand::mVDetectGapCommand(mVOBBTree* treeA, mVOBBTree* treeB, bool positiveGap,
                                       std::vector<FaceFaceIntersection_s> cuts)
    : mVDetectGapCommand(treeA, treeB, positiveGap)
{
    // The cuts must point to facets of these two trees, since their indices and marks are used
    // directly. Execute then skips the intersection, even for an empty list.
    m_intersections = std::move(cuts);
    m_cutsGiven = true;
}

mVDetectGapCommand::~mVDetectGapCommand() = default;

mVDetectGapCommand::Side mVDetectGapCommand::MakeSide(bool a)
{
    return a ? Side{m_treeA, m_treeB, m_stopMapA, m_stopFacesA}
             : Side{m_treeB, m_treeA, m_stopMapB, m_stopFacesB};
}

bool mVDetectGapCommand::Execute()
{
    if (!m_treeA || !m_treeB || !m_treeA->IsValid() || !m_treeB->IsValid())
        return false;
    if (!m_cutsGiven)
        m_treeA->Intersect(m_treeB, m_intersections);
    if (m_intersections.empty())
    {
        if (!m_positiveGap)
            return false;
        CalculatePositiveGap();
        return true;
    }
    AssignStopFaceIdsNew();
    if (!CalculatePlaneAtStops())
        return false;
    GetInnerPieces();
    GetPiecePairs();
    CalculateDepth();
    return true;
}

void mVDetectGapCommand::CalculatePositiveGap()
{
    // The nearest vertex of A for every vertex of B, the nearest of those kept (the first in
    // B's order on a tie): the trees find that pair without measuring every vertex.
    mVPoint a, b;
    if (!m_treeA->GetNearestVertices(m_treeB, a, b))
        return;
    m_result = std::make_unique<mVGapInfo>(m_treeA->GetMesh(), m_treeB->GetMesh(),
                                           b.DistanceToPoint(a), Midpoint(a, b));
}

int mVDetectGapCommand::StopMap::Find(int face) const
{
    const auto it =
        std::lower_bound(m_entries.begin(), m_entries.end(), std::make_pair(face, INT_MIN));
    return it != m_entries.end() && it->first == face ? it->second : -1;
}

void mVDetectGapCommand::StopMap::Assign(std::vector<std::pair<int, int>> entries)
{
    // Sorting puts the lowest id first within a face and unique keeps it: (5, 2) and (5, 0) leave
    // (5, 0). A face cut by several groups therefore belongs to one stop.
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const auto& x, const auto& y) { return x.first == y.first; }),
                  entries.end());
    m_entries = std::move(entries);
}

void mVDetectGapCommand::AssignStopFaceIdsNew()
{
    // The cuts by A face, each face's in cut order, and the cut A faces ascending.
    m_cutsByA.clear();
    for (size_t i = 0; i < m_intersections.size(); ++i)
        m_cutsByA.emplace_back(m_intersections[i].facetA->index, i);
    // Cuts on A faces 7, 3, 7 sort to (3, 1), (7, 0), (7, 2). cutA becomes 3, 7 and firstCut 0, 1,
    // 3, so the cuts of cutA[i] lie from firstCut[i] up to, but not including, firstCut[i + 1].
    std::sort(m_cutsByA.begin(), m_cutsByA.end());
    std::vector<int> cutA;
    std::vector<size_t> firstCut; // of each face of cutA in m_cutsByA, and the end
    for (size_t i = 0; i < m_cutsByA.size(); ++i)
        if (cutA.empty() || cutA.back() != m_cutsByA[i].first)
        {
            cutA.push_back(m_cutsByA[i].first);
            firstCut.push_back(i);
        }
    firstCut.push_back(m_cutsByA.size());
    // The groups are the connected parts of the cut faces under shared vertices: faces that
    // share a vertex are joined (union-find over positions in cutA). A group's stop id is
    // its rank by its lowest face index.
    const mVMesh& mesh = *m_treeA->GetMesh();
    std::vector<std::pair<int32_t, int>> corners; // (vertex, position in cutA)
    for (size_t i = 0; i < cutA.size(); ++i)
        for (int k = 0; k < 3; ++k)
            corners.emplace_back(mesh.GetFace(cutA[i]).VtxId(k), static_cast<int>(i));
    // After sorting, the faces around one vertex are neighbours in the list, so joining each entry
    // to the one before it is enough.
    std::sort(corners.begin(), corners.end());
    std::vector<int> parent(cutA.size());
    for (size_t i = 0; i < parent.size(); ++i)
        parent[i] = static_cast<int>(i);
    auto root = [&](int i)
    {
        // Each step also points the node at its grandparent, which keeps later walks short.
        while (parent[static_cast<size_t>(i)] != i)
            i = parent[static_cast<size_t>(i)] =
                parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
        return i;
    };
    for (size_t i = 1; i < corners.size(); ++i)
        if (corners[i].first == corners[i - 1].first)
        {
            const int x = root(corners[i - 1].second), y = root(corners[i].second);
            // The smaller root wins, so a group's root is its lowest position. With faces 3, 7, 9
            // where 3 and 9 share a vertex, the roots are 0, 1, 0 and the ids below come out as 0,
            // 1, 0.
            parent[static_cast<size_t>(std::max(x, y))] = std::min(x, y);
        }
    // Every B face that a group's face cuts is a stop face of that group too.
    const std::vector<NewFacet*>& facetsA = m_treeA->GetFacets();
    std::vector<int> stopOf(cutA.size(), -1);
    std::vector<std::pair<int, int>> stopsA, stopsB;
    int nextId = 0;
    for (size_t i = 0; i < cutA.size(); ++i)
    {
        int& id = stopOf[static_cast<size_t>(root(static_cast<int>(i)))];
        if (id == -1)
            id = nextId++;
        stopsA.emplace_back(cutA[i], id);
        facetsA[static_cast<size_t>(cutA[i])]->flag2 = true;
        for (size_t c = firstCut[i]; c < firstCut[i + 1]; ++c)
        {
            NewFacet* b = m_intersections[m_cutsByA[c].second].facetB;
            b->flag2 = true;
            b->flag1 = true;
            stopsB.emplace_back(b->index, id);
        }
    }
    m_stopMapA.Assign(std::move(stopsA));
    m_stopMapB.Assign(std::move(stopsB));
}

bool mVDetectGapCommand::CalculatePlaneAtStops()
{
    for (const auto& [face, id] : m_stopMapA.Entries())
        m_stopFacesA[id].push_back(face);
    for (const auto& [face, id] : m_stopMapB.Entries())
        m_stopFacesB[id].push_back(face);

    std::vector<std::pair<size_t, int>> qualifying; // (plane points, stop id)
    std::vector<mVPoint> points;
    for (const auto& [id, faces] : m_stopFacesA)
    {
        points.clear();
        double length = 0.0;
        for (int f : faces)
        {
            m_treeA->GetFacets()[static_cast<size_t>(f)]->flag1 = false;
            auto cut =
                std::lower_bound(m_cutsByA.begin(), m_cutsByA.end(), std::make_pair(f, size_t{0}));
            for (; cut != m_cutsByA.end() && cut->first == f; ++cut)
            {
                const FaceFaceIntersection_s& c = m_intersections[cut->second];
                points.push_back(c.p1);
                points.push_back(c.p2);
                length += c.p1.DistanceToPoint(c.p2);
            }
        }
        // Two cuts give 4 points, so a stop needs at least three cuts and some length. One that
        // falls short gets no plane and no place in m_stopOrder, so no search starts from it,
        // though a flood may still reach it.
        if (points.size() <= 4 || length <= 0.001)
            continue;
        std::unique_ptr<mVPlane> plane = mVPlane::LeastSquareFit(points);
        // A fit that fails ends the detection rather than leaving a stop without its plane.
        if (!plane)
            return false;
        m_planes[id] = std::move(plane);
        qualifying.emplace_back(points.size(), id);
    }
    for (const auto& entry : m_stopMapB.Entries())
        m_treeB->GetFacets()[static_cast<size_t>(entry.first)]->flag1 = false;
    // Stops with more points come first and ties go to the higher id: (12, 0), (6, 1), (12, 2)
    // give the order 2, 0, 1.
    std::sort(qualifying.begin(), qualifying.end(),
              [](const auto& x, const auto& y)
              { return x.first != y.first ? x.first > y.first : x.second > y.second; });
    for (const auto& q : qualifying)
        m_stopOrder.push_back(q.second);
    return true;
}

bool mVDetectGapCommand::IfInMesh(const mVPoint& p, const mVVector& direction,
                                  const mVOBBTree* tree) const
{
    // The line runs both ways through the point, so a closed mesh is crossed an even number of
    // times. No hits mean outside, and an odd count, as an open mesh can give, is answered as
    // outside too.
    const mVLine line(p, direction);
    std::vector<FaceLineIntersection_s> hits;
    tree->Intersect(line, hits);
    if (hits.empty() || hits.size() % 2 == 1)
        return false;
    const mVVector& d = line.Direction();
    auto param = [&](const mVPoint& q) { return mVVector(q[0], q[1], q[2]).Dot(d); };
    // (parameter, index); the query point is index 0.
    std::vector<std::pair<double, size_t>> order = {{param(p), 0}};
    for (size_t i = 0; i < hits.size(); ++i)
        order.emplace_back(param(hits[i].point), i + 1);
    for (size_t i = 0; i < order.size(); ++i)
        for (size_t j = i + 1; j < order.size(); ++j)
            if (order[j].first < order[i].first)
                std::swap(order[i], order[j]);
    // The point is inside when an odd number of hits lies before it: with hits at 2 and 6, a point
    // at 4 is second and inside, one at 8 is third and outside.
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i].second == 0)
            return i % 2 == 1;
    return false;
}

std::vector<signed char>& mVDetectGapCommand::InsideAnswers(const Side& side,
                                                            const mVVector& direction) const
{
    // One table per tested tree and direction, with one entry per vertex: -1 not tested, 0
    // outside, 1 inside. Stops with equal normals share it. The answers hold only while neither
    // tree is moved.
    std::vector<signed char>& answers =
        m_inside[std::make_tuple(side.other, direction[0], direction[1], direction[2])];
    if (answers.empty())
        answers.assign(static_cast<size_t>(side.Mesh().GetVertexCount()), -1);
    return answers;
}

bool mVDetectGapCommand::IsVertexInside(const Side& side, int vertex, const mVVector& direction,
                                        std::vector<signed char>& answers) const
{
    signed char& answer = answers[static_cast<size_t>(vertex)];
    if (answer < 0)
        answer = IfInMesh(side.Placed(vertex), direction, side.other) ? 1 : 0;
    return answer == 1;
}

namespace
{
// Inside tests of distinct vertices, taken by several threads from one list; each writes
// only its vertices' answers.
template <typename Test> class VertexTests
{
public:
    VertexTests(const std::vector<int>& vertices, std::vector<signed char>& answers, Test test)
        : m_vertices(vertices), m_answers(answers), m_test(test)
    {
    }
    // m_next hands every index to one thread, and as the vertices are distinct no two threads
    // write the same element; the lock is needed only for the error. A thread that meets an error
    // stops, while the others go on through the list.
    void Work()
    {
        try
        {
            for (size_t i; (i = m_next++) < m_vertices.size();)
                m_answers[static_cast<size_t>(m_vertices[i])] = m_test(m_vertices[i]) ? 1 : 0;
        }
        catch (...)
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            if (!m_error)
                m_error = std::current_exception();
        }
    }
    // The first failure of a test, in the calling thread once all have stopped.
    void RethrowError() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    const std::vector<int>& m_vertices;
    std::vector<signed char>& m_answers;
    Test m_test;
    std::atomic<size_t> m_next{0};
    std::mutex m_lock;
    std::exception_ptr m_error;
};

// Fewer untested vertices than this are left to be tested one by one as the search meets
// them: a thread costs more than it saves there.
constexpr size_t kSharedTests = 512;
// Faces whose vertices are tested at once; the search may end in any of them.
constexpr size_t kTestBatch = 2048;
} // namespace

// Fills the answers for one batch of faces ahead of the search, which then reads them through
// IsVertexInside. It affects speed, not results: what it leaves untested is tested on demand.
void mVDetectGapCommand::TestVertices(const Side& side, const int* first, const int* last,
                                      const mVVector& direction,
                                      std::vector<signed char>& answers) const
{
    // Each untested vertex listed once: marked -2 while listed.
    std::vector<int> untested;
    for (const int* f = first; f != last; ++f)
        for (int k = 0; k < 3; ++k)
        {
            const int v = side.Facet(*f)->face->VtxId(k);
            signed char& answer = answers[static_cast<size_t>(v)];
            if (answer == -1)
            {
                answer = -2;
                untested.push_back(v);
            }
        }
    if (untested.size() < kSharedTests)
    {
        // The marks are taken back, otherwise a later batch would not list these vertices again.
        for (int v : untested)
            answers[static_cast<size_t>(v)] = -1;
        return;
    }
    auto test = [&](int v) { return IfInMesh(side.Placed(v), direction, side.other); };
    VertexTests<decltype(test)> tests(untested, answers, test);
    // The calling thread works too, hence the minus one: 2048 vertices on 8 usable cores make 4
    // shares and 3 helpers, while 600 make 1 share and no helper.
    const int helpers =
        std::min(mVMultiThread::UsableCores(), static_cast<int>(untested.size() / kSharedTests)) -
        1;
    try
    {
        mVMultiThread group(
            std::max(helpers, 0),
            [](mVMultiThread* g, int, void* data)
            {
                static_cast<VertexTests<decltype(test)>*>(data)->Work();
                g->FinishOne();
            },
            &tests);
        tests.Work();
        group.Start();
    }
    catch (const std::system_error&)
    {
        // Fewer threads than asked for: this one finishes what is left.
        tests.Work();
    }
    tests.RethrowError();
}

// Returns a face that touches one of the given stop faces and has all its corners inside the other
// mesh, or -1. From each stop face it takes the corners found inside and looks at the faces around
// them, skipping stop faces and those already claimed by a piece.
int mVDetectGapCommand::SearchInnerFace(const Side& side, const std::vector<int>& faces,
                                        const mVVector& direction) const
{
    const mVMesh& mesh = side.Mesh();
    std::vector<signed char>& answers = InsideAnswers(side, direction);
    std::vector<int32_t> around;
    for (size_t i = 0; i < faces.size(); ++i)
    {
        if (i % kTestBatch == 0)
            TestVertices(side, faces.data() + i,
                         faces.data() + std::min(i + kTestBatch, faces.size()), direction, answers);
        NewFacet* facet = side.Facet(faces[i]);
        InnerPointsInfo inside;
        for (int k = 0; k < 3; ++k)
        {
            const int v = facet->face->VtxId(k);
            if (IsVertexInside(side, v, direction, answers))
                inside.vertices[inside.count++] = &mesh.GetVertex(v);
        }
        // The search returns at the first seed, so later faces in the list keep flag3 unset unless
        // a flood reaches them; TestAllStopFacesTreated reads this.
        facet->flag3 = true;
        for (int n = 0; n < inside.count; ++n)
        {
            mesh.GetAdjacentFaces(inside.vertices[n]->GetVtxId(), around, false);
            for (int32_t g : around)
            {
                const NewFacet* candidate = side.Facet(g);
                if (candidate->flag2 || candidate->flag1)
                    continue;
                bool all = true;
                for (int k = 0; k < 3 && all; ++k)
                    all = IsVertexInside(side, mesh.GetFace(g).VtxId(k), direction, answers);
                if (all)
                    return g;
            }
        }
    }
    return -1;
}

// Spreads over edge neighbours from the seed, using innerFacets as its own queue: the list grows
// while the index walks it, which would invalidate an iterator. Stop faces are walls; they are not
// entered, but their ids are collected and they count as treated. The seed must be neither visited
// nor a stop face.
void mVDetectGapCommand::FloodPiece(const Side& side, int seed, Piece_s& piece,
                                    std::set<int>& stopIds) const
{
    const mVMesh& mesh = side.Mesh();
    NewFacet* first = side.Facet(seed);
    first->flag1 = true;
    // A later flood appends to the same piece, so only the facets added from here on are walked.
    const size_t start = piece.innerFacets.size();
    piece.innerFacets.push_back(first);
    for (size_t i = start; i < piece.innerFacets.size(); ++i)
    {
        const int f = piece.innerFacets[i]->index;
        for (int k = 0; k < 3; ++k)
        {
            const mVEdge& e = mesh.GetEdge(mesh.GetFace(f).EdgeId(k));
            if (e.IsBoundary())
                continue;
            const int g = e.GetOtherFaceId(f);
            NewFacet* n = side.Facet(g);
            if (n->flag2)
            {
                const int stop = side.stopMap.Find(g);
                if (stop != -1)
                    stopIds.insert(stop);
                n->flag1 = true;
                n->flag3 = true;
            }
            else if (!n->flag1)
            {
                n->flag1 = true;
                piece.innerFacets.push_back(n);
            }
        }
    }
}

// Returns the stop faces that still need a search. An untreated face is let go when it shares an
// edge with a treated one: with 4, 5, 9 where only 5 is treated and 4 is its neighbour, 4 is first
// set aside as a candidate, then counted through 5, and only 9 is returned.
std::vector<int> mVDetectGapCommand::TestAllStopFacesTreated(const Side& side,
                                                             const std::vector<int>& faces) const
{
    const mVMesh& mesh = side.Mesh();
    std::set<int> counted;
    std::vector<int> candidates;
    for (int f : faces)
    {
        if (counted.count(f))
            continue;
        if (!side.Facet(f)->flag3)
        {
            candidates.push_back(f);
            continue;
        }
        counted.insert(f);
        for (int k = 0; k < 3; ++k)
        {
            // A neighbour counted here is skipped if its turn is still to come, so it does not
            // pass the effect on to its own neighbours.
            const int g = mesh.GetEdge(mesh.GetFace(f).EdgeId(k)).GetOtherFaceId(f);
            if (g != -1 && side.Facet(g)->flag2 && !side.Facet(g)->flag3)
                counted.insert(g);
        }
    }
    std::vector<int> untreated;
    for (int f : candidates)
        if (!counted.count(f))
            untreated.push_back(f);
    return untreated;
}

void mVDetectGapCommand::GetInnerPieces()
{
    // Stops with the most cut points are taken first. A region that an earlier stop already
    // flooded has its faces marked visited, so a later stop yields no second piece for it.
    for (int stop : m_stopOrder)
    {
        const mVVector normal = m_planes.at(stop)->Normal();
        for (bool a : {true, false})
        {
            const Side side = MakeSide(a);
            const auto listed = side.stopFaces.find(stop);
            // B can have no faces under this stop when each of them was also cut by a group with a
            // lower id.
            if (listed == side.stopFaces.end())
                continue;
            const int seed = SearchInnerFace(side, listed->second, normal);
            if (seed == -1 || side.Facet(seed)->flag1)
                continue;
            auto piece = std::make_unique<Piece_s>();
            piece->mesh = side.tree->GetMesh();
            std::set<int> stopIds;
            if (!side.Facet(seed)->flag2)
            {
                FloodPiece(side, seed, *piece, stopIds);
                std::vector<int> untreated = TestAllStopFacesTreated(side, listed->second);
                // One stop can border several separate regions; each is flooded into the same
                // piece. Every round claims at least one unvisited face, so the loop ends.
                while (!untreated.empty())
                {
                    const int next = SearchInnerFace(side, untreated, normal);
                    if (next == -1 || side.Facet(next)->flag1)
                        break;
                    FloodPiece(side, next, *piece, stopIds);
                    untreated = TestAllStopFacesTreated(side, untreated);
                }
            }
            piece->stopIds.assign(stopIds.begin(), stopIds.end());
            // All faces of every touched stop are taken, not just those the flood met. The set
            // yields them in ascending index order, which the union in MergeInto depends on.
            std::set<int> stopFaces;
            for (int id : piece->stopIds)
            {
                const auto it = side.stopFaces.find(id);
                if (it != side.stopFaces.end())
                    stopFaces.insert(it->second.begin(), it->second.end());
            }
            for (int f : stopFaces)
                piece->stopFacets.push_back(side.Facet(f));
            m_pieces.push_back(std::move(piece));
        }
    }
}

void mVDetectGapCommand::GetPiecePairs()
{
    m_pairs.clear();
    if (m_pieces.size() < 2)
        return;
    mVMesh* meshA = m_treeA->GetMesh();
    // Merge the pieces of one side that border a common stop.
    std::vector<char> merged(m_pieces.size(), 0);
    for (size_t i = 0; i < m_pieces.size(); ++i)
        for (size_t j = i + 1; j < m_pieces.size() && !merged[i]; ++j)
            if (!merged[j] && m_pieces[j]->mesh == m_pieces[i]->mesh &&
                ShareStop(*m_pieces[i], *m_pieces[j]))
            {
                MergeInto(*m_pieces[i], *m_pieces[j]);
                merged[j] = 1;
            }
    std::vector<std::unique_ptr<Piece_s>> kept;
    for (size_t i = 0; i < m_pieces.size(); ++i)
        if (!merged[i])
            kept.push_back(std::move(m_pieces[i]));
    m_pieces.swap(kept);

    std::vector<Piece_s*> targets, tools;
    for (const auto& p : m_pieces)
        (p->mesh == meshA ? targets : tools).push_back(p.get());
    if (targets.empty() || tools.empty())
        return;
    // The side with fewer pieces gives the keys, targets on a tie, and each key makes at most one
    // pair. With one tool touching two targets, the targets are merged and one pair results.
    const bool toolsKey = tools.size() < targets.size();
    const std::vector<Piece_s*>& keys = toolsKey ? tools : targets;
    const std::vector<Piece_s*>& others = toolsKey ? targets : tools;
    std::vector<std::vector<Piece_s*>> partners(keys.size());
    for (size_t k = 0; k < keys.size(); ++k)
        for (Piece_s* o : others)
            if (ShareStop(*keys[k], *o))
                partners[k].push_back(o);

    // A partner merged into another is represented by the piece that absorbed it.
    std::map<Piece_s*, Piece_s*> absorbedBy;
    auto live = [&](Piece_s* p)
    {
        for (auto it = absorbedBy.find(p); it != absorbedBy.end(); it = absorbedBy.find(p))
            p = it->second;
        return p;
    };
    for (size_t k = 0; k < keys.size(); ++k)
    {
        std::vector<Piece_s*> list;
        for (Piece_s* p : partners[k])
            if (std::find(list.begin(), list.end(), live(p)) == list.end())
                list.push_back(live(p));
        if (list.empty())
            continue;
        for (size_t i = 1; i < list.size(); ++i)
        {
            MergeInto(*list[0], *list[i]);
            absorbedBy[list[i]] = list[0];
        }
        PiecePair pair;
        pair.target = toolsKey ? list[0] : keys[k];
        pair.tool = toolsKey ? keys[k] : list[0];
        // Of the stops both pieces border, the first in m_stopOrder supplies the plane, so the one
        // with the most cut points wins.
        for (int stop : m_stopOrder)
            if (std::binary_search(pair.target->stopIds.begin(), pair.target->stopIds.end(),
                                   stop) &&
                std::binary_search(pair.tool->stopIds.begin(), pair.tool->stopIds.end(), stop))
            {
                pair.plane = m_planes.at(stop).get();
                break;
            }
        m_pairs.push_back(pair);
    }
    // Absorbed pieces leave the list only now, so no pair refers to them.
    m_pieces.erase(std::remove_if(m_pieces.begin(), m_pieces.end(),
                                  [&](const auto& p) { return absorbedBy.count(p.get()) != 0; }),
                   m_pieces.end());
}

// Gives the placed vertices of the inner facets as the points to be measured, and a denser set of
// samples that the other piece is measured against: face centres, two points on edges between
// faces, and those same vertices.
void mVDetectGapCommand::GetDepthEvaluatePoints(const Piece_s& piece, const mVMatrix& m,
                                                std::vector<mVPoint>& evaluation,
                                                std::vector<InnerPoint>& inner) const
{
    mVMesh& mesh = *piece.mesh;
    // Vertices and faces once each, in address order.
    std::vector<mVVertex*> vertices;
    vertices.reserve(3 * piece.innerFacets.size());
    for (const NewFacet* f : piece.innerFacets)
        for (int k = 0; k < 3; ++k)
            vertices.push_back(&mesh.GetVertex(f->face->VtxId(k)));
    std::sort(vertices.begin(), vertices.end());
    vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
    for (mVVertex* v : vertices)
        inner.push_back({m * v->GetPos(), v});

    std::vector<NewFacet*> faces(piece.innerFacets.begin(), piece.innerFacets.end());
    faces.insert(faces.end(), piece.stopFacets.begin(), piece.stopFacets.end());
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    // From here flag1 means that a face's edges are already taken, so this may only run once the
    // flooding is finished.
    for (NewFacet* f : faces)
        f->flag1 = false;
    const mVOBBTree* tree = piece.mesh == m_treeA->GetMesh() ? m_treeA : m_treeB;
    std::vector<int32_t> edges;
    for (NewFacet* f : faces)
    {
        mVPoint c;
        for (int k = 0; k < 3; ++k)
            c += m * mesh.GetVertex(f->face->VtxId(k)).GetPos();
        evaluation.push_back(c / 3.0);
        if (f->flag1)
            continue;
        for (int k = 0; k < 3; ++k)
        {
            const mVEdge& e = mesh.GetEdge(f->face->EdgeId(k));
            if (e.IsBoundary())
                continue;
            const int g = e.GetOtherFaceId(f->index);
            // An edge between two faces of the set is taken by whichever comes first, as that face
            // is marked by the time the other looks at it.
            if (!tree->GetFacets()[static_cast<size_t>(g)]->flag1)
                edges.push_back(f->face->EdgeId(k));
        }
        f->flag1 = true;
    }
    for (int32_t id : edges)
    {
        int32_t a, b;
        mesh.GetEdge(id).Get2VtxId(a, b);
        const mVPoint pa = mesh.GetVertex(a).GetPos();
        const mVVector ab = mesh.GetVertex(b).GetPos() - pa;
        // An edge from (0, 0, 0) to (3, 0, 0) gives the points (1, 0, 0) and (2, 0, 0) before
        // placing.
        evaluation.push_back(m * (pa + ab / 3.0));
        evaluation.push_back(m * (pa + ab * (2.0 / 3.0)));
    }
    for (const InnerPoint& p : inner)
        evaluation.push_back(p.position);
}

void mVDetectGapCommand::CalculateDepth()
{
    mVGapInfo::DepthMap depthA, depthB;
    std::vector<NewFacet*> facesA, facesB;
    double best = 0.0;
    mVPoint anchor;
    // Depth of every inner point of one piece below the other piece's surface samples.
    auto measure = [](const std::vector<InnerPoint>& inner, const std::vector<mVPoint>& samples,
                      mVGapInfo::DepthMap& depth, mVPoint& at)
    {
        const PointKdTree tree(samples);
        double deepest = 0.0;
        for (const InnerPoint& p : inner)
        {
            int index = -1;
            const double d = tree.FindNearestPoint(p.position, index);
            // An index still at -1 means no sample was found; the vertex then gets no depth from
            // this pair.
            if (index == -1)
                continue;
            // A vertex measured in several pairs keeps the depth of the last.
            depth[p.vertex] = d;
            if (d > deepest)
            {
                deepest = d;
                at = Midpoint(p.position, samples[static_cast<size_t>(index)]);
            }
        }
        return deepest;
    };
    for (PiecePair pair : m_pairs)
    {
        if (pair.target->mesh != m_treeA->GetMesh())
            std::swap(pair.target, pair.tool);
        std::vector<mVPoint> evalTarget, evalTool;
        std::vector<InnerPoint> innerTarget, innerTool;
        GetDepthEvaluatePoints(*pair.target, m_treeA->GetTransform(), evalTarget, innerTarget);
        GetDepthEvaluatePoints(*pair.tool, m_treeB->GetTransform(), evalTool, innerTool);
        mVPoint toolAnchor, targetAnchor;
        // Points of B are measured against samples of A and the other way round, and the larger
        // depth counts. With 0.4 for the tool and 0.3 for the target, the pair's depth is 0.4 and
        // the anchor is the tool's, which also wins a tie.
        const double toolMax = measure(innerTool, evalTarget, depthB, toolAnchor);
        const double targetMax = measure(innerTarget, evalTool, depthA, targetAnchor);
        const double depth = std::max(targetMax, toolMax);
        if (depth > best)
        {
            best = depth;
            anchor = toolMax >= targetMax ? toolAnchor : targetAnchor;
        }
        facesA.insert(facesA.end(), pair.target->innerFacets.begin(),
                      pair.target->innerFacets.end());
        facesB.insert(facesB.end(), pair.tool->innerFacets.begin(), pair.tool->innerFacets.end());
    }
    if (!depthA.empty() && !depthB.empty())
    {
        auto addStops = [](const StopMap& stops, mVOBBTree* tree, std::vector<NewFacet*>& faces,
                           mVGapInfo::DepthMap& depth)
        {
            mVMesh& mesh = *tree->GetMesh();
            for (const auto& entry : stops.Entries())
            {
                NewFacet* f = tree->GetFacets()[static_cast<size_t>(entry.first)];
                faces.push_back(f);
                // emplace does not overwrite, so a corner shared with an inner face keeps its
                // measured depth and the others get 0.
                for (int k = 0; k < 3; ++k)
                    depth.emplace(&mesh.GetVertex(f->face->VtxId(k)), 0.0);
            }
        };
        addStops(m_stopMapA, m_treeA, facesA, depthA);
        addStops(m_stopMapB, m_treeB, facesB, depthB);
    }
    // With no pairs this still makes a result, with a depth of 0 and empty depth maps.
    m_result = std::make_unique<mVGapInfo>(m_treeA->GetMesh(), m_treeB->GetMesh(), m_intersections,
                                           facesA, facesB, depthA, depthB, -best, anchor);
}

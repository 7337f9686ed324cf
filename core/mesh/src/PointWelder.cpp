#include "core/mesh/src/PointWelder.h"

#include "core/mesh/mVMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <sys/mman.h>

namespace
{
constexpr double kTol = mVTolerance::Zero;
// Cells far wider than two tolerances yet far narrower than the spacing of scan vertices: a
// tolerance box meets at most two per axis and nearly always one, and a cell holds about
// one vertex.
constexpr double kInvCell = 1024.0; // cells of 2^-10 mm
// Beyond this many candidates in one cell the input is degenerate (masses of distinct points
// packed within a micrometre); the ordered map then takes over so the weld stays n log n.
constexpr int kMaxChain = 64;
// Soups list neighbouring triangles together, so most corners repeat one of the last few
// bit for bit; those are answered without touching the grid.
constexpr size_t kRecent = 8;

bool InGrid(double x)
{
    const double q = x * kInvCell;
    return q > -4e18 && q < 4e18;
}

// Huge values (beyond 1e12 mm) differ by far more than the tolerance unless equal, so their
// cell is keyed by their bits.
int64_t CellOf(double x)
{
    const double q = x * kInvCell;
    if (q > -4e18 && q < 4e18)
    {
        // floor(q) without the library call: truncation is exact in this range.
        const int64_t t = static_cast<int64_t>(q);
        return static_cast<double>(t) > q ? t - 1 : t;
    }
    int64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

struct Cell
{
    int64_t x, y, z;
    bool operator==(const Cell& o) const { return x == o.x && y == o.y && z == o.z; }
};

Cell CellOf(const mVPoint& p)
{
    return {CellOf(p[0]), CellOf(p[1]), CellOf(p[2])};
}

bool Near(const mVPoint& a, const mVPoint& b)
{
    return std::fabs(a[0] - b[0]) <= kTol && std::fabs(a[1] - b[1]) <= kTol &&
           std::fabs(a[2] - b[2]) <= kTol;
}

bool SameBits(const mVPoint& a, const mVPoint& b)
{
    for (int i = 0; i < 3; ++i)
    {
        uint64_t x, y;
        const double da = a[i], db = b[i];
        std::memcpy(&x, &da, sizeof x);
        std::memcpy(&y, &db, sizeof y);
        if (x != y)
            return false;
    }
    return true;
}

// A welded vertex and the next (older) vertex of its cell, side by side so that walking a
// chain touches one cache line per vertex.
struct Node
{
    mVPoint p;
    int32_t next;
};

// Open-addressed map from a cell to the newest vertex in it. A slot holds only a hash tag
// and that vertex: the cell itself is the vertex's cell, so the table stays small.
class CellTable
{
public:
    CellTable(const std::vector<Node>& nodes, size_t expected) : m_nodes(nodes)
    {
        size_t capacity = 1024;
        while (capacity < expected * 2)
            capacity *= 2;
        m_slots.assign(capacity, Slot{});
    }

    // The newest vertex of the cell, or -1 when the cell is empty.
    int32_t Lookup(const Cell& c) const { return m_slots[Find(c, Hash(c))].head; }
    // Makes vertex v (already in the nodes) the newest of cell c; returns the previous
    // newest, or -1.
    int32_t Push(const Cell& c, int32_t v)
    {
        if ((m_used + 1) * 2 > m_slots.size())
            Grow();
        const uint64_t h = Hash(c);
        Slot& s = m_slots[Find(c, h)];
        const int32_t previous = s.head;
        if (previous == -1)
        {
            s.tag = Tag(h);
            ++m_used;
        }
        s.head = v;
        return previous;
    }
    // The cell's home slot, to be prefetched a few corners before its lookup.
    const void* HomeSlot(const Cell& c) const
    {
        return &m_slots[static_cast<size_t>(Hash(c)) & (m_slots.size() - 1)];
    }
    // The vertex in the cell's home slot, which is most likely the cell's newest vertex;
    // -1 when the slot is empty.
    int32_t HomeGuess(const Cell& c) const
    {
        return m_slots[static_cast<size_t>(Hash(c)) & (m_slots.size() - 1)].head;
    }

private:
    struct Slot
    {
        uint32_t tag = 0;
        int32_t head = -1;
    };

    static uint64_t Hash(const Cell& c)
    {
        uint64_t h = static_cast<uint64_t>(c.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<uint64_t>(c.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= static_cast<uint64_t>(c.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return h ^ (h >> 29);
    }
    static uint32_t Tag(uint64_t h) { return static_cast<uint32_t>(h >> 32); }

    // The slot of cell c, or the empty slot where it would go.
    size_t Find(const Cell& c, uint64_t h) const
    {
        const size_t mask = m_slots.size() - 1;
        const uint32_t tag = Tag(h);
        for (size_t i = static_cast<size_t>(h) & mask;; i = (i + 1) & mask)
        {
            const Slot& s = m_slots[i];
            if (s.head == -1)
                return i;
            if (s.tag == tag && CellOf(m_nodes[static_cast<size_t>(s.head)].p) == c)
                return i;
        }
    }

    void Grow()
    {
        std::vector<Slot> old(m_slots.size() * 2, Slot{});
        old.swap(m_slots);
        const size_t mask = m_slots.size() - 1;
        for (const Slot& s : old)
        {
            if (s.head == -1)
                continue;
            const uint64_t h = Hash(CellOf(m_nodes[static_cast<size_t>(s.head)].p));
            size_t i = static_cast<size_t>(h) & mask;
            while (m_slots[i].head != -1)
                i = (i + 1) & mask;
            m_slots[i] = s;
        }
    }

    const std::vector<Node>& m_nodes;
    std::vector<Slot> m_slots;
    size_t m_used = 0;
};

// The points of a list, and whether two of them are equal bit for bit.
struct PointList
{
    const std::vector<mVPoint>& points;
    const mVPoint& operator[](size_t i) const { return points[i]; }
    bool SameBits(size_t i, size_t j) const { return ::SameBits(points[i], points[j]); }
};

// The corners of binary STL records read in place: corner i is float32 x, y, z at 12 + 12
// (i mod 3) in record i / 3, converted to double as the weld compares them. The conversion
// is exact, so equal bits stay equal bits.
struct StlCorners
{
    const char* records;
    const char* At(size_t i) const { return records + i / 3 * 50 + 12 + i % 3 * 12; }
    mVPoint operator[](size_t i) const
    {
        float v[3];
        std::memcpy(v, At(i), sizeof v);
        return {v[0], v[1], v[2]};
    }
    bool SameBits(size_t i, size_t j) const { return std::memcmp(At(i), At(j), 12) == 0; }
};

// The reference weld through the ordered map, for degenerate input.
template <typename Points>
void WeldByMap(const Points& points, size_t count, std::vector<int32_t>& ids,
               std::vector<mVPoint>& unique)
{
    std::map<mVPoint, int32_t, PointCompare> map{PointCompare(kTol)};
    unique.clear();
    for (size_t i = 0; i < count; ++i)
    {
        const mVPoint p = points[i];
        const auto inserted = map.emplace(p, static_cast<int32_t>(unique.size()));
        if (inserted.second)
            unique.push_back(p);
        ids[i] = inserted.first->second;
    }
}

bool IsFinite(const mVPoint& p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// The cells a finite point's tolerance box meets (at most two per axis), x slowest.
struct CellBox
{
    Cell cells[8];
    int count = 0;
};

void CellsOf(const mVPoint& p, CellBox& box)
{
    int64_t lo[3], hi[3];
    for (int a = 0; a < 3; ++a)
    {
        if (InGrid(p[a]))
        {
            lo[a] = CellOf(p[a] - kTol);
            hi[a] = CellOf(p[a] + kTol);
        }
        else
        {
            lo[a] = hi[a] = CellOf(p[a]);
        }
    }
    box.count = 0;
    for (int64_t x = lo[0]; x <= hi[0]; ++x)
        for (int64_t y = lo[1]; y <= hi[1]; ++y)
            for (int64_t z = lo[2]; z <= hi[2]; ++z)
                box.cells[box.count++] = {x, y, z};
}

// How far back among the kRecent corners before i one lies that is bit-equal to the finite
// corner i, or 0. Such a corner always has i's vertex: every vertex made since has a larger id.
template <typename Points> size_t RepeatDistance(const Points& points, size_t i)
{
    if (!IsFinite(points[i]))
        return 0;
    for (size_t back = 1; back <= kRecent && back <= i; ++back)
        if (points.SameBits(i - back, i))
            return back;
    return 0;
}

// The table is random access; its slots are prefetched this many corners ahead, and the
// vertices they name half as many, so the loads overlap instead of stalling one by one.
constexpr size_t kAhead = 16;
constexpr size_t kRing = 32; // planned corners kept, more than kAhead

template <typename Points>
void WeldPoints(const Points& points, size_t count, std::vector<int32_t>& ids,
                std::vector<mVPoint>& unique)
{
    ids.resize(count);
    unique.clear();
    unique.reserve(count / 4 + 16);
    std::vector<Node> nodes;
    nodes.reserve(count / 4 + 16);
    // A closed mesh has about one vertex, and one occupied cell, per six corners.
    CellTable table(nodes, count / 6 + 16);
    // Set once some cell holds kMaxChain vertices: from then on every corner searches the
    // grid, so the switch to the ordered map happens exactly when it would without the
    // repeat shortcut.
    bool crowded = false;

    // Until its turn, ids[j] holds minus the distance to a bit-equal recent corner, or 0
    // when there is none; only the latter get their cells planned.
    std::vector<CellBox> planned(kRing);
    const auto plan = [&](size_t j)
    {
        const size_t back = RepeatDistance(points, j);
        ids[j] = -static_cast<int32_t>(back);
        CellBox& box = planned[j % kRing];
        box.count = 0;
        if (back == 0 && IsFinite(points[j]))
            CellsOf(points[j], box);
    };
    for (size_t j = 0; j < count && j < kAhead; ++j)
        plan(j);

    for (size_t i = 0; i < count; ++i)
    {
        if (i + kAhead < count)
        {
            plan(i + kAhead);
            const CellBox& box = planned[(i + kAhead) % kRing];
            for (int k = 0; k < box.count; ++k)
                __builtin_prefetch(table.HomeSlot(box.cells[k]));
        }
        if (i + kAhead / 2 < count)
        {
            const CellBox& box = planned[(i + kAhead / 2) % kRing];
            for (int k = 0; k < box.count; ++k)
            {
                const int32_t v = table.HomeGuess(box.cells[k]);
                if (v >= 0 && static_cast<size_t>(v) < nodes.size())
                    __builtin_prefetch(&nodes[static_cast<size_t>(v)]);
            }
        }

        const mVPoint p = points[i];
        if (!IsFinite(p))
        {
            // Compares equal to nothing: a vertex of its own, kept out of the table.
            ids[i] = static_cast<int32_t>(unique.size());
            unique.push_back(p);
            nodes.push_back({p, -1});
            continue;
        }
        if (ids[i] < 0 && !crowded)
        {
            ids[i] = ids[i - static_cast<size_t>(-ids[i])];
            continue;
        }
        CellBox& box = planned[i % kRing];
        if (box.count == 0) // a repeat, searched in full once the grid is crowded
            CellsOf(p, box);
        int32_t found = -1;
        for (int k = 0; k < box.count; ++k)
        {
            int chain = 0;
            for (int32_t v = table.Lookup(box.cells[k]); v != -1;
                 v = nodes[static_cast<size_t>(v)].next)
            {
                if (++chain > kMaxChain)
                    return WeldByMap(points, count, ids, unique);
                if ((found == -1 || v < found) && Near(nodes[static_cast<size_t>(v)].p, p))
                    found = v;
            }
            if (chain == kMaxChain)
                crowded = true;
        }
        if (found == -1)
        {
            found = static_cast<int32_t>(unique.size());
            unique.push_back(p);
            nodes.push_back({p, -1});
            nodes.back().next = table.Push(CellOf(p), found);
        }
        ids[i] = found;
    }
}
} // namespace

void PointWelder::Weld(const std::vector<mVPoint>& points, size_t count, std::vector<int32_t>& ids,
                       std::vector<mVPoint>& unique)
{
    WeldPoints(PointList{points}, count, ids, unique);
}

void PointWelder::WeldStl(const char* records, size_t triangles, std::vector<int32_t>& ids,
                          std::vector<mVPoint>& unique)
{
    WeldPoints(StlCorners{records}, triangles * 3, ids, unique);
}

namespace
{
// Asks for large pages under a large array about to be filled, so that filling it costs a
// few page faults instead of one per 4 KiB. Only a hint: without them nothing changes.
template <typename T> void AdviseLargePages(const std::vector<T>& array)
{
    constexpr uintptr_t kLarge = uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<uintptr_t>(array.data());
    const uintptr_t end = begin + array.capacity() * sizeof(T);
    const uintptr_t first = (begin + kLarge - 1) & ~(kLarge - 1);
    const uintptr_t last = end & ~(kLarge - 1);
    if (first < last)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}
} // namespace

void PointWelder::BuildMesh(const std::vector<int32_t>& ids, const std::vector<mVPoint>& unique,
                            mVMesh& mesh)
{
    const size_t triangles = ids.size() / 3;
    // A closed surface has 3/2 edges per face; the sixteenth more covers the borders of
    // open scans, so the edge array is not copied over again near its end.
    const size_t edges = std::min<size_t>(triangles * 3 / 2 + triangles / 16 + 16,
                                          std::numeric_limits<int32_t>::max());
    mesh.AllocateMemory(static_cast<int32_t>(unique.size()), static_cast<int32_t>(triangles),
                        static_cast<int32_t>(edges));
    AdviseLargePages(mesh.GetVertices());
    AdviseLargePages(mesh.GetEdges());
    AdviseLargePages(mesh.GetFaces());
    for (const mVPoint& p : unique)
        mesh.AddVertex(p);
    // Size every near-edge list once instead of letting it grow.
    std::vector<int32_t> corners(unique.size(), 0);
    for (int32_t id : ids)
        ++corners[static_cast<size_t>(id)];
    for (size_t i = 0; i < unique.size(); ++i)
        mesh.GetVertex(static_cast<int32_t>(i))
            .GetNearEdgeId()
            .reserve(static_cast<size_t>(corners[i]) + 2);

    for (size_t t = 0; t < triangles; ++t)
    {
        const int32_t* tri = &ids[3 * t];
        if (tri[0] != tri[1] && tri[1] != tri[2] && tri[2] != tri[0])
            mesh.AddFace(tri, FACE_STYLE_NORMAL);
    }
    mesh.CalculateFaceNormal();
}

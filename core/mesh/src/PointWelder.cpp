#include "core/mesh/src/PointWelder.h"

#include <cmath>
#include <cstring>
#include <map>

namespace
{
constexpr double kTol = mVTolerance::Zero;
// Cells a little wider than two tolerances: a tolerance box meets at most two per axis.
constexpr double kInvCell = 1048576.0; // cells of 2^-20 mm
// Beyond this many candidates in one cell the input is degenerate (masses of distinct points
// packed within a micrometre); the ordered map then takes over so the weld stays n log n.
constexpr int kMaxChain = 64;

bool InGrid(double x)
{
    const double q = x * kInvCell;
    return q > -4e18 && q < 4e18;
}

// Huge values (beyond 1e12 mm) differ by far more than the tolerance unless equal, so their
// cell is keyed by their bits.
int64_t CellOf(double x)
{
    if (InGrid(x))
        return static_cast<int64_t>(std::floor(x * kInvCell));
    int64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

bool Near(const mVPoint& a, const mVPoint& b)
{
    return std::fabs(a[0] - b[0]) <= kTol && std::fabs(a[1] - b[1]) <= kTol &&
           std::fabs(a[2] - b[2]) <= kTol;
}

class CellTable
{
public:
    explicit CellTable(size_t expected)
    {
        size_t capacity = 1024;
        while (capacity < expected * 2)
            capacity *= 2;
        m_slots.assign(capacity, Slot{});
    }

    // The head of the cell's chain, created as -1 when new.
    int32_t& Head(int64_t x, int64_t y, int64_t z)
    {
        if ((m_used + 1) * 2 > m_slots.size())
            Grow();
        return Find(x, y, z, true)->head;
    }
    // The head of the cell's chain, or -1 when there is no such cell.
    int32_t Lookup(int64_t x, int64_t y, int64_t z)
    {
        const Slot* s = Find(x, y, z, false);
        return s ? s->head : -1;
    }

private:
    struct Slot
    {
        int64_t x = 0, y = 0, z = 0;
        int32_t head = -1;
        bool used = false;
    };

    static size_t Hash(int64_t x, int64_t y, int64_t z)
    {
        uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= static_cast<uint64_t>(z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return static_cast<size_t>(h ^ (h >> 29));
    }

    Slot* Find(int64_t x, int64_t y, int64_t z, bool create)
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t i = Hash(x, y, z) & mask;; i = (i + 1) & mask)
        {
            Slot& s = m_slots[i];
            if (!s.used)
            {
                if (!create)
                    return nullptr;
                s.used = true;
                s.x = x;
                s.y = y;
                s.z = z;
                ++m_used;
                return &s;
            }
            if (s.x == x && s.y == y && s.z == z)
                return &s;
        }
    }

    void Grow()
    {
        std::vector<Slot> old(m_slots.size() * 2, Slot{});
        old.swap(m_slots);
        m_used = 0;
        for (const Slot& s : old)
            if (s.used)
                Find(s.x, s.y, s.z, true)->head = s.head;
    }

    std::vector<Slot> m_slots;
    size_t m_used = 0;
};

// The reference weld through the ordered map, for degenerate input.
void WeldByMap(const std::vector<mVPoint>& points, size_t count, std::vector<int32_t>& ids,
               std::vector<mVPoint>& unique)
{
    std::map<mVPoint, int32_t, PointCompare> map{PointCompare(kTol)};
    unique.clear();
    for (size_t i = 0; i < count; ++i)
    {
        const auto inserted = map.emplace(points[i], static_cast<int32_t>(unique.size()));
        if (inserted.second)
            unique.push_back(points[i]);
        ids[i] = inserted.first->second;
    }
}
} // namespace

void PointWelder::Weld(const std::vector<mVPoint>& points, size_t count, std::vector<int32_t>& ids,
                       std::vector<mVPoint>& unique)
{
    ids.resize(count);
    unique.clear();
    unique.reserve(count / 4 + 16);
    CellTable table(count / 2 + 16);
    std::vector<int32_t> next; // next vertex in the same cell
    next.reserve(count / 4 + 16);

    for (size_t i = 0; i < count; ++i)
    {
        const mVPoint& p = points[i];
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
        {
            // Compares equal to nothing: a vertex of its own, kept out of the table.
            ids[i] = static_cast<int32_t>(unique.size());
            unique.push_back(p);
            next.push_back(-1);
            continue;
        }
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
        int32_t found = -1;
        for (int64_t x = lo[0]; x <= hi[0]; ++x)
            for (int64_t y = lo[1]; y <= hi[1]; ++y)
                for (int64_t z = lo[2]; z <= hi[2]; ++z)
                {
                    int chain = 0;
                    for (int32_t v = table.Lookup(x, y, z); v != -1;
                         v = next[static_cast<size_t>(v)])
                    {
                        if (++chain > kMaxChain)
                            return WeldByMap(points, count, ids, unique);
                        if ((found == -1 || v < found) && Near(unique[static_cast<size_t>(v)], p))
                            found = v;
                    }
                }
        if (found == -1)
        {
            found = static_cast<int32_t>(unique.size());
            unique.push_back(p);
            int32_t& head = table.Head(CellOf(p[0]), CellOf(p[1]), CellOf(p[2]));
            next.push_back(head);
            head = found;
        }
        ids[i] = found;
    }
}

/*
 * Holds a closed line of vertices on an owner mesh as two parallel lists, vertex ids and point
 * types. Both must keep the same length and order, since the same position indexes each of them.
 * Positions wrap around at the end, which the range, neighbour and common-chain methods rely on.
 * Note whether a method deals in positions or vertex ids, as both are plain integers.
 */
#include "core/model/mVGumLine.h"

#include "core/mesh/mVMesh.h"
#include "core/model/mVModel.h"
#include "math/mVStreamIO.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <set>

const mVPoint& mVGumLine::GetCenterPos() const
{
    // Static, so that a reference can still be returned when there is no owner or the centre id is
    // not valid in it.
    static const mVPoint origin;
    if (m_owner == nullptr || !m_owner->IsValidVtx(m_centerVtx))
        return origin;
    return m_owner->GetVertex(m_centerVtx).GetPos();
}

int32_t mVGumLine::GetVtxId(int index) const
{
    assert(IsIndex(index));
    return m_ids[static_cast<size_t>(index)];
}

mV::BorderPointType mVGumLine::GetVtxType(int index) const
{
    assert(IsIndex(index));
    return m_types[static_cast<size_t>(index)];
}

void mVGumLine::SetBorderVtxType(int index, mV::BorderPointType type)
{
    assert(IsIndex(index));
    m_types[static_cast<size_t>(index)] = type;
}

void mVGumLine::AddPoint(int32_t id, mV::BorderPointType type)
{
    m_ids.push_back(id);
    m_types.push_back(type);
}

void mVGumLine::InsertPoints(int index, const std::vector<int32_t>& ids)
{
    InsertPoints(index, ids, std::vector<mV::BorderPointType>(ids.size(), mV::BorderPlain));
}

void mVGumLine::InsertPoints(int index, const std::vector<int32_t>& ids,
                             const std::vector<mV::BorderPointType>& types)
{
    // The points go in before index, and index equal to Count() appends.
    assert(index >= 0 && index <= Count() && ids.size() == types.size());
    m_ids.insert(m_ids.begin() + index, ids.begin(), ids.end());
    m_types.insert(m_types.begin() + index, types.begin(), types.end());
}

void mVGumLine::RemovePoint(int index)
{
    assert(IsIndex(index));
    m_ids.erase(m_ids.begin() + index);
    m_types.erase(m_types.begin() + index);
}

void mVGumLine::RemovePoints(int from, int to)
{
    assert(IsIndex(from) && IsIndex(to));
    // Removes from up to but not including to, wrapping at the end: with 6 points, 4 to 1 removes
    // 4, 5 and 0. Equal arguments remove nothing. Positions are gathered first because each
    // removal changes Count().
    std::vector<int> doomed;
    for (int i = from; i != to; i = (i + 1) % Count())
        doomed.push_back(i);
    // Highest position first, so the positions still to go keep their meaning.
    std::sort(doomed.rbegin(), doomed.rend());
    for (const int i : doomed)
        RemovePoint(i);
}

void mVGumLine::SetBorderVtx(const std::vector<int32_t>& ids)
{
    m_ids = ids;
    // Types stay with their positions, not with the ids: surviving positions keep their old type
    // and added ones become plain.
    m_types.resize(ids.size(), mV::BorderPlain);
}

void mVGumLine::SetBorderVtxType(const std::vector<mV::BorderPointType>& types)
{
    // Lengths are not compared, so the caller must pass exactly one type per id.
    m_types = types;
}

void mVGumLine::ResetBorderVtxType(mV::BorderPointType type)
{
    std::fill(m_types.begin(), m_types.end(), type);
}

void mVGumLine::Reverse()
{
    std::reverse(m_ids.begin(), m_ids.end());
    std::reverse(m_types.begin(), m_types.end());
}

void mVGumLine::Clear()
{
    m_ids.clear();
    m_types.clear();
}

int mVGumLine::ToIndex(int32_t id) const
{
    // Gives the first position if an id occurs more than once.
    const auto found = std::find(m_ids.begin(), m_ids.end(), id);
    return found == m_ids.end() ? -1 : static_cast<int>(found - m_ids.begin());
}

int mVGumLine::ToIndex(int32_t id, mV::BorderPointType type) const
{
    const int index = ToIndex(id);
    // Only the first position of the id is tested, so a later duplicate with the wanted type is
    // not found.
    return index >= 0 && m_types[static_cast<size_t>(index)] == type ? index : -1;
}

void mVGumLine::GetBorderVtx(mV::BorderPointType type, std::vector<int32_t>& out) const
{
    // Appends to out without clearing it.
    for (size_t i = 0; i < m_ids.size(); ++i)
        if (m_types[i] == type)
            out.push_back(m_ids[i]);
}

int32_t mVGumLine::GetLastControlPtId() const
{
    // The test runs before the decrement, so the unsigned index never passes below 0 inside the
    // body and an empty line ends at once.
    for (size_t i = m_ids.size(); i-- > 0;)
        if (m_types[i] != mV::BorderPlain)
            return m_ids[i];
    return -1;
}

bool mVGumLine::GetAdjacentControlPoint(int32_t id, int& prev, int& next) const
{
    // Takes a vertex id but returns positions. With 6 points and control points at 1 and 4, the id
    // at 2 gives prev 1 and next 4. The point itself is never its own neighbour, and with just one
    // other control point both results are the same.
    const int start = ToIndex(id);
    if (start < 0)
        return false;
    const int n = Count();
    prev = -1;
    // Adding n - 1 steps back by one without a negative remainder.
    for (int i = (start + n - 1) % n; i != start; i = (i + n - 1) % n)
        if (m_types[static_cast<size_t>(i)] != mV::BorderPlain)
        {
            prev = i;
            break;
        }
    if (prev < 0)
        return false;
    next = -1;
    for (int i = (start + 1) % n; i != start; i = (i + 1) % n)
        if (m_types[static_cast<size_t>(i)] != mV::BorderPlain)
        {
            next = i;
            break;
        }
    return next >= 0;
}

bool mVGumLine::AssureOrder(int& first, int& second) const
{
    const int a = first, b = second;
    // Orders the pair so that walking forward from first to second takes the shorter way. With 10
    // points, 1 and 8 lie 7 apart, more than 5, so they become 8 and 1 and the walk is 8, 9, 0, 1.
    // Returns true when the two were exchanged.
    const bool shortWay = std::abs(b - a) <= Count() / 2;
    first = shortWay ? std::min(a, b) : std::max(a, b);
    second = shortWay ? std::max(a, b) : std::min(a, b);
    return first != a;
}

void mVGumLine::ReOrder(std::vector<int>& out) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_types[static_cast<size_t>(i)] == mV::BorderControl2)
            out.push_back(i);
}

bool mVGumLine::IsSame(const mVGumLine& other) const
{
    // Compares position by position, so the same loop started at another point counts as
    // different.
    return m_owner == other.m_owner && m_centerVtx == other.m_centerVtx && m_ids == other.m_ids &&
           m_types == other.m_types;
}

void mVGumLine::GetCommonVtxChain(const mVGumLine& other, std::vector<int32_t>& out) const
{
    // Finds the run of shared ids around the first shared position, across the wrap if needed. Ids
    // 5, 6, 7, 8, 9 against a line holding 9, 5 and 6 give 9, 5, 6. Further separate runs are
    // ignored.
    const std::set<int32_t> theirs(other.m_ids.begin(), other.m_ids.end());
    const int n = Count();
    // The second addition of n brings negative positions into range. An empty line returns before
    // this is called, so n is not 0 here.
    auto at = [n](int i) { return static_cast<size_t>((i % n + n) % n); };
    auto shared = [&](int i) { return theirs.count(m_ids[at(i)]) > 0; };
    int seed = 0;
    while (seed < n && !shared(seed))
        ++seed;
    if (seed == n)
        return;
    int ahead = 0;
    while (ahead < n - 1 && shared(seed + ahead + 1))
        ++ahead;
    // The whole loop is shared; the backward walk below would never end in that case.
    if (ahead == n - 1)
    {
        out.insert(out.end(), m_ids.begin(), m_ids.end());
        return;
    }
    // Not every id is shared, so the walk backwards stops within the loop.
    int behind = 0;
    while (shared(seed - behind - 1))
        ++behind;
    for (int k = -behind; k <= ahead; ++k)
        out.push_back(m_ids[at(seed + k)]);
}

void mVGumLine::Write(std::ostream& out, int32_t /*version*/) const
{
    mVStreamIO::Write(out, m_owner != nullptr ? m_owner->GetID() : int32_t{-1});
    mVStreamIO::Write(out, m_centerVtx);
    mVStreamIO::Write(out, static_cast<int32_t>(m_ids.size()));
    for (const int32_t id : m_ids)
        mVStreamIO::Write(out, id);
    for (const mV::BorderPointType type : m_types)
        mVStreamIO::Write(out, static_cast<int32_t>(type));
}

bool mVGumLine::Read(std::istream& in, int32_t /*version*/, mVModel* model)
{
    int32_t ownerId = -1, center = -1, n = -1;
    mVStreamIO::Read(in, ownerId);
    mVStreamIO::Read(in, center);
    // Each point takes 8 bytes, 4 for the id and 4 for the type, so the count is checked before
    // the lists are read.
    if (!mVStreamIO::Read(in, n) || !mVStreamIO::CountFits(in, n, 8, "gum line"))
        return false;
    std::vector<int32_t> ids;
    std::vector<int32_t> typeValues;
    if (!mVStreamIO::ReadValues(in, n, ids, "gum line vertices") ||
        !mVStreamIO::ReadValues(in, n, typeValues, "gum line point types"))
        return false;
    std::vector<mV::BorderPointType> types;
    types.reserve(typeValues.size());
    for (const int32_t type : typeValues)
        types.push_back(static_cast<mV::BorderPointType>(type));
    // Members change only from here on, so a failed read leaves the line as it was. An entity that
    // is not a mesh gives a null owner; without a model the present owner stays.
    if (model != nullptr)
        m_owner = dynamic_cast<mVMesh*>(model->GetEntityByID(ownerId));
    m_centerVtx = center;
    m_ids = std::move(ids);
    m_types = std::move(types);
    return true;
}

/*
 * Keeps IPR lists and wire texts keyed by step, tooth segments with a collision flag, and a
 * comment. The edit methods work on the two maps, while Write and Read stream all four sections in
 * the same order, each list behind its count. The section readers stop once the stream fails, and
 * entries read before that stay in the object. Read returns true either way, so the caller has to
 * test the stream.
 */
#include "core/model/mVClinicGuide.h"

#include "core/model/mVFileGuard.h"
#include "math/mVStreamIO.h"

#include <algorithm>
#include <istream>
#include <ostream>

namespace
{
// These sizes are the least a record can take in the stream, and ReadCount checks a count against
// them before anything is looped over or allocated. An IPR takes 20 bytes, so 100 remaining bytes
// admit at most 5.
constexpr int64_t kIprBytes = 3 * 4 + 8;
// Key and item count.
constexpr int64_t kIprEntryBytes = 2 * 4;
// Key and three empty strings.
constexpr int64_t kWireEntryBytes = 4 * 4;
// FDI count and flag.
constexpr int64_t kSegmentBytes = 4 + 1;

// A count that cannot be read counts as 0; one beyond the stream fails it.
int32_t ReadCount(std::istream& in, int64_t recordBytes)
{
    int32_t count = 0;
    if (!mVStreamIO::Read(in, count) ||
        !mVStreamIO::CountFits(in, count, recordBytes, "clinical guide"))
        return 0;
    return count;
}

bool Matches(const mVClinicGuide::IPR& ipr, int step, int first, int second)
{
    // The pair is ordered: an entry for teeth 11 and 12 does not match a search for 12 and 11.
    return ipr.step == step && ipr.firstTooth == first && ipr.secondTooth == second;
}
} // namespace

void mVClinicGuide::AddIPR(int step)
{
    // Leaves the step present with an empty list, whether it existed or not; RemoveIPR(step) drops
    // the key itself.
    m_ipr[step].clear();
}

void mVClinicGuide::AddIPR(int step, int first, int second, double amount)
{
    // Nothing looks for an existing entry, so the same pair can occur twice; ModifyIPR and the
    // three-argument RemoveIPR then act on the first.
    m_ipr[step].push_back({step, first, second, amount});
}

void mVClinicGuide::ModifyIPR(int step, int first, int second, double amount)
{
    // Indexing creates an empty list for an unknown step, and Write will store that step with a
    // count of zero.
    std::vector<IPR>& items = m_ipr[step];
    const auto found =
        std::find_if(items.begin(), items.end(),
                     [&](const IPR& ipr) { return Matches(ipr, step, first, second); });
    if (found != items.end())
        found->amount = amount;
}

void mVClinicGuide::RemoveIPR(int step, int first, int second)
{
    std::vector<IPR>& items = m_ipr[step];
    const auto found =
        std::find_if(items.begin(), items.end(),
                     [&](const IPR& ipr) { return Matches(ipr, step, first, second); });
    if (found != items.end())
        items.erase(found);
}

void mVClinicGuide::RemoveIPR(int step)
{
    m_ipr.erase(step);
}

void mVClinicGuide::UpdateWireInfo(int step, const std::string& first, const std::string& second,
                                   const std::string& third)
{
    // An empty first text is the request to remove the step; the other two texts are then ignored.
    if (first.empty())
        m_wire.erase(step);
    else
        m_wire[step] = {first, second, third};
}

void mVClinicGuide::Write(std::ostream& out, int32_t /*tag*/) const
{
    mVStreamIO::Write(out, int32_t(m_ipr.size()));
    for (const auto& [step, items] : m_ipr)
    {
        mVStreamIO::Write(out, int32_t(step));
        mVStreamIO::Write(out, int32_t(items.size()));
        for (const IPR& ipr : items)
        {
            // The step is stored in each record as well as in the key, because Matches compares
            // the record's own copy.
            mVStreamIO::Write(out, ipr.step);
            mVStreamIO::Write(out, ipr.firstTooth);
            mVStreamIO::Write(out, ipr.secondTooth);
            mVStreamIO::Write(out, ipr.amount);
        }
    }
    mVStreamIO::Write(out, int32_t(m_wire.size()));
    for (const auto& [step, wire] : m_wire)
    {
        mVStreamIO::Write(out, int32_t(step));
        mVFileGuard::WriteString(out, wire.first);
        mVFileGuard::WriteString(out, wire.second);
        mVFileGuard::WriteString(out, wire.third);
    }
    mVStreamIO::Write(out, int32_t(m_idb.size()));
    for (const IDBSegment& segment : m_idb)
    {
        mVStreamIO::Write(out, int32_t(segment.teeth.size()));
        for (const int32_t fdi : segment.teeth)
            mVStreamIO::Write(out, fdi);
        mVStreamIO::Write(out, uint8_t(segment.collided ? 1 : 0));
    }
    mVFileGuard::WriteString(out, m_comment);
}

bool mVClinicGuide::Read(std::istream& in, int32_t /*tag*/)
{
    ReadIPR(in);
    ReadWire(in);
    ReadSegments(in);
    if (in)
    {
        std::string comment = mVFileGuard::ReadString(in);
        // A comment cut short by the end of the stream is dropped and the old one stays.
        if (in)
            m_comment = comment;
    }
    return true;
}

void mVClinicGuide::ReadIPR(std::istream& in)
{
    const int32_t entries = ReadCount(in, kIprEntryBytes);
    for (int32_t e = 0; e < entries && in; ++e)
    {
        int32_t key = 0;
        mVStreamIO::Read(in, key);
        // A bad count comes back as 0 with the stream failed, so the test after the loop keeps
        // this entry out of the map.
        const int32_t count = ReadCount(in, kIprBytes);
        std::vector<IPR> items;
        for (int32_t i = 0; i < count && in; ++i)
        {
            IPR ipr;
            mVStreamIO::Read(in, ipr.step);
            mVStreamIO::Read(in, ipr.firstTooth);
            mVStreamIO::Read(in, ipr.secondTooth);
            mVStreamIO::Read(in, ipr.amount);
            items.push_back(ipr);
        }
        // If a key occurs twice, emplace keeps the first list, whereas ReadWire lets the last
        // entry win.
        if (in)
            m_ipr.emplace(key, std::move(items));
    }
}

void mVClinicGuide::ReadWire(std::istream& in)
{
    const int32_t entries = ReadCount(in, kWireEntryBytes);
    for (int32_t e = 0; e < entries && in; ++e)
    {
        int32_t key = 0;
        mVStreamIO::Read(in, key);
        WireInfo wire;
        wire.first = mVFileGuard::ReadString(in);
        wire.second = mVFileGuard::ReadString(in);
        wire.third = mVFileGuard::ReadString(in);
        if (in)
            m_wire[key] = wire;
    }
}

void mVClinicGuide::ReadSegments(std::istream& in)
{
    const int32_t count = ReadCount(in, kSegmentBytes);
    if (!in)
        return;
    // Resizing is bounded by the stream: the count has passed ReadCount at no less than 5 bytes
    // per segment, and a failed count has already returned.
    m_idb.resize(static_cast<size_t>(count));
    for (int32_t s = 0; s < count && in; ++s)
    {
        const int32_t teeth = ReadCount(in, 4);
        IDBSegment& segment = m_idb[static_cast<size_t>(s)];
        for (int32_t i = 0; i < teeth && in; ++i)
        {
            int32_t fdi = 0;
            if (mVStreamIO::Read(in, fdi))
                segment.teeth.push_back(fdi);
        }
        uint8_t flag = 0;
        // Any non-zero byte counts as true, though Write produces only 0 and 1.
        if (mVStreamIO::Read(in, flag))
            segment.collided = flag != 0;
    }
}

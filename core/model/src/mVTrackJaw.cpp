// The jaw-motion record: reading, registration, jaw frames and the display of its paths.
#include "core/model/mVTrackJaw.h"

#include "core/model/mVFileGuard.h"
#include "core/model/src/PlacementUtil.h"
#include "math/mVStreamIO.h"

#include <cmath>
#include <istream>
#include <memory>
#include <type_traits>
#include <utility>

// A new field in stJawNode changes the size and trips this check; the sample layout in the file
// has to change with it.
static_assert(std::is_trivially_copyable_v<stJawNode> && sizeof(stJawNode) == 120,
              "samples are read as they lie in the file");

namespace
{
// The least a motion takes in the file: its name's length word and its sample count.
constexpr int64_t kMinMotionSize = 4 + 4;

using mVPlacement::Identity4;
using mVPlacement::IsFinite4x4;
} // namespace

// Indexed by Slot and used as keys into m_records, so the order must follow the enum and the
// spelling must match the names stored in the file.
const char* const mVTrackJaw::s_slotNames[kSlotCount] = {"Upper", "Lower", "Chew",       "Left",
                                                         "Right", "Front", "Retraction", "Open"};

mVTrackJaw::mVTrackJaw()
    : m_referencePoints{{-14.612, -117.915, -27.785},
                        {3.385, -118.384, -27.412},
                        {-4.956, -111.43, -27.33},
                        {-15.268, -103.87, -27.269},
                        {6.723, -104.554, -26.817}},
      m_transform(Identity4()), m_moveMatrix(Identity4())
{
}

bool mVTrackJaw::Read(std::istream& in, int /*version*/)
{
    // Everything is read into locals and moved into the members after the last check, so a refused
    // file leaves the previous record in place.
    int32_t lead = 0, count = 0;
    if (!mVStreamIO::Read(in, lead) || !mVStreamIO::Read(in, count))
        return mVStreamIO::Refuse(in, "jaw-motion head", "a lead word and a motion count");
    if (!mVStreamIO::CountFits(in, count, kMinMotionSize, "jaw-motion list"))
        return false;
    std::map<std::string, std::vector<stJawNode>> records;
    for (int32_t i = 0; i < count; ++i)
    {
        std::string name = mVFileGuard::ReadString(in);
        int32_t samples = 0;
        if (!in || !mVStreamIO::Read(in, samples))
            return mVStreamIO::Refuse(in, "jaw-motion", "a name and a sample count");
        std::vector<stJawNode> nodes;
        if (!mVStreamIO::ReadValues(in, samples, nodes, "jaw-motion samples"))
            return false;
        // When a name occurs twice, the later motion replaces the earlier one.
        records[std::move(name)] = std::move(nodes);
    }
    const bool flag = mVFileGuard::ReadFlag(in);
    std::array<std::string, 6> texts;
    for (std::string& text : texts)
        text = mVFileGuard::ReadString(in);
    if (!in)
        return mVStreamIO::Refuse(in, "jaw-motion tail", "a flag and six texts");
    mVMatrix move;
    move.Read(in);
    if (!in || !IsFinite4x4(move))
        return mVStreamIO::Refuse(in, "jaw-motion move matrix", "a finite 4 x 4 matrix");

    m_records = std::move(records);
    m_flag = flag;
    m_texts = std::move(texts);
    m_moveMatrix = std::move(move);
    // Slots, frames and condyle points are derived from m_records, so they have to be rebuilt once
    // the new records are in place.
    Init(0);
    return true;
}

void mVTrackJaw::Write(std::ostream& /*out*/, int /*version*/) const {}

namespace
{
// The means of points 0, 1 and 2 over the samples; false for no samples.
bool MeanRestPoints(const std::vector<std::vector<mVPoint>>& lists, mVPoint means[3])
{
    if (lists.empty())
        return false;
    for (int k = 0; k < 3; ++k)
    {
        mVPoint sum;
        for (const std::vector<mVPoint>& sample : lists)
            sum += sample[k];
        means[k] = sum / static_cast<double>(lists.size());
    }
    return true;
}

// The frame of the mean rest points 0, 1, 2; the world frame without samples or when they are
// degenerate.
mVFrame RestFrame(const std::vector<std::vector<mVPoint>>& lists, bool* found = nullptr)
{
    // ThreePoint gives null for degenerate points. The found flag lets a caller tell a measured
    // frame from the world frame used as a fallback.
    mVPoint means[3];
    std::unique_ptr<mVFrame> frame;
    if (MeanRestPoints(lists, means))
        frame = mVFrame::ThreePoint(means[0], means[1], means[2]);
    if (found != nullptr)
        *found = frame != nullptr;
    return frame ? *frame : mVFrame::World();
}

std::vector<std::vector<mVPoint>> PointLists(const std::vector<stJawNode>& samples)
{
    std::vector<std::vector<mVPoint>> lists;
    lists.reserve(samples.size());
    for (const stJawNode& node : samples)
        lists.emplace_back(std::begin(node.points), std::end(node.points));
    return lists;
}
} // namespace

void mVTrackJaw::Init(int frameChoice)
{
    // Rebuilds all derived data from m_records. It can run again with another choice, because the
    // slots are copied afresh from the records and the registration is therefore not applied
    // twice.
    m_frameR0 = mVFrame::World();
    m_frameR1 = mVFrame::World();
    m_frameR2 = mVFrame(mVPoint(0, 0, 0), mVVector(-1, 0, 0), mVVector(0, -1, 0));
    m_frameR3 = mVFrame::World();
    // 0 or less picks m_frameR1, 1 picks m_frameR2 and larger values pick m_frameR3. The pick
    // lasts only when the lower samples yield no frame; otherwise CalFrameAndIncisal replaces it
    // with m_lowerFrame.
    m_workFrame = frameChoice < 1 ? m_frameR1 : (frameChoice == 1 ? m_frameR2 : m_frameR3);

    // The reference points must not be degenerate, since the result is dereferenced below without
    // a null test.
    const std::unique_ptr<mVFrame> reference =
        mVFrame::ThreePoint(m_referencePoints[0], m_referencePoints[1], m_referencePoints[2]);
    // Indexing the map adds an empty entry for a name the file did not have, so that slot becomes
    // an empty list.
    for (int slot = 0; slot < kSlotCount; ++slot)
        m_slots[slot] = m_records[s_slotNames[slot]];

    // The movements are registered by carrying the measured rest frame of the lower jaw onto
    // the reference frame; the records keep the samples as read.
    const mVFrame measured = RestFrame(PointLists(m_slots[kLower]));
    // One matrix moves all slots, which keeps the upper, lower and chewing samples in the same
    // relation to one another.
    const mVMatrix m = measured.GetTransformToFrame(*reference).ToMatrix();
    for (std::vector<stJawNode>& slot : m_slots)
        Transform(m, slot);

    for (std::vector<std::vector<mVPoint>>& lists : m_sampleLists)
        lists.clear();
    // Only these three slots feed the frame and condyle calculations. GetTrack builds the lists of
    // the other five on demand.
    for (const Slot slot : {kUpper, kLower, kChew})
        m_sampleLists[slot] = PointLists(m_slots[slot]);

    // CalCondyle returns early when samples are missing, so without this reset the points of an
    // earlier record would remain.
    m_condyleA = mVPoint();
    m_condyleB = mVPoint();
    // This must come before CalCondyle, which reads the m_lowerFrame set here.
    CalFrameAndIncisal();
    CalCondyle();
}

void mVTrackJaw::CalFrameAndIncisal()
{
    bool found = false;
    m_lowerFrame = RestFrame(m_sampleLists[kLower], &found);
    if (found)
        m_workFrame = m_lowerFrame;
    m_upperFrame = RestFrame(m_sampleLists[kUpper]);
    mVPoint means[3];
    // The incisal point is the midpoint of mean lower points 0 and 1: means (-14, -118, -28) and
    // (4, -118, -28) give (-5, -118, -28). Without lower samples it stays a default point.
    m_incisal = mVPoint();
    if (MeanRestPoints(m_sampleLists[kLower], means))
    {
        m_incisal = means[0];
        m_incisal += means[1];
        m_incisal *= 0.5;
    }
}

void mVTrackJaw::Transform(const mVMatrix& m, std::vector<stJawNode>& samples)
{
    for (stJawNode& node : samples)
        for (mVPoint& p : node.points)
            p = m * p;
}

// Answers for the five movements listed here; "Upper", "Lower", "Chew" and unknown names give an
// empty list.
std::vector<std::vector<mVPoint>> mVTrackJaw::GetTrack(const std::string& name) const
{
    for (const Slot slot : {kLeft, kRight, kFront, kRetraction, kOpen})
    {
        if (name != s_slotNames[slot])
            continue;
        // Works on a copy, so the slot keeps its registered samples and m_transform is not
        // accumulated over repeated calls.
        std::vector<stJawNode> placed = m_slots[slot];
        Transform(m_transform, placed);
        return PointLists(placed);
    }
    return {};
}

std::vector<mVPoint> mVTrackJaw::GetCondylePts() const
{
    // The stored points do not include m_transform; it is applied on the way out, as in GetTrack.
    return {m_transform * m_condyleA, m_transform * m_condyleB};
}

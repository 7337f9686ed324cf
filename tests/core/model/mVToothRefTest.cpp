/*
 * Checks the reference data of a tooth: feature vertices with a side, a FACC made of a frame and
 * an optional curve, and an optional centre curve. Records are written to string streams, read
 * back, cut short or put together by hand, which pins down both the field order and the handling
 * of bad input. The setters take raw pointers and own them, so the tests allocate with new or
 * release() and never delete. The last tests take mVFacc, mVCenterCurve and mVToothCrown on their
 * own.
 */
#include "core/model/mVToothRef.h"

#include "CaseTestUtil.h"
#include "common/ParamNames.h"
#include "core/model/mVCenterCurve.h"
#include "core/model/mVFacc.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothCrown.h"
#include "math/mVSplineCurve.h"

#include <climits>
#include <gtest/gtest.h>
#include <sstream>

namespace
{
using model_test::Le;

// The middle point is raised by 0.1, so the curve is a little longer than the given length. For 3
// the two chords are already sqrt(1.5 * 1.5 + 0.1 * 0.1) = 1.503 each, 3.007 together.
std::unique_ptr<mVSplineCurve> Line(double length)
{
    return mVSplineCurve::MakeInterpolateCurve({{0, 0, 0}, {length / 2, 0.1, 0}, {length, 0, 0}},
                                               false);
}

mVFrame SomeFrame()
{
    return mVFrame(mVPoint(1, 2, 3), mVVector(1, 0, 0), mVVector(0, 1, 0));
}

// Uses the frame's own Write, so an expected record can embed a frame without listing its fields.
// A change of the frame's format moves both sides of a comparison and goes unnoticed here.
std::string Bytes(const mVFrame& frame)
{
    std::ostringstream out;
    frame.Write(out);
    return out.str();
}

std::string Bytes(const mVSplineCurve& curve)
{
    std::ostringstream out;
    curve.Write(out);
    return out.str();
}

struct FeatureCase
{
    const char* name;
    std::vector<mVFeatureVtx> features;
    int32_t first, second;
};

void PrintTo(const FeatureCase& c, std::ostream* os)
{
    *os << c.name;
}

class FeaturePairs : public ::testing::TestWithParam<FeatureCase>
{
};

TEST_P(FeaturePairs, BuccalFirstAndLast)
{
    mVToothRef ref;
    ref.SetFeatureVtx(GetParam().features);
    // Starts from 7, which no case expects, so an output left untouched is noticed, above all
    // where -1 has to be written.
    int32_t first = 7, second = 7;
    ref.GetFeatureVtx(mV::Buccal, first, second);
    EXPECT_EQ(first, GetParam().first);
    EXPECT_EQ(second, GetParam().second);
    int32_t viaPointer = 7;
    ref.GetFeatureVtx(mV::Buccal, nullptr, &viaPointer);
    EXPECT_EQ(viaPointer, GetParam().second);
}

// The second id is the last vertex of the side, not the next after the first: 1, 2, 3 gives 1 and
// 3. A side with one vertex gives -1 as second id instead of repeating the first.
INSTANTIATE_TEST_SUITE_P(
    mVToothRef, FeaturePairs,
    ::testing::Values(
        FeatureCase{"TwoBuccalTwoLingual",
                    {{10, mV::Buccal}, {11, mV::Buccal}, {12, mV::Lingual}, {13, mV::Lingual}},
                    10,
                    11},
        FeatureCase{"OneBuccal", {{5, mV::Buccal}, {6, mV::Lingual}}, 5, -1},
        FeatureCase{"None", {}, -1, -1},
        FeatureCase{"ThreeBuccal", {{1, mV::Buccal}, {2, mV::Buccal}, {3, mV::Buccal}}, 1, 3}),
    test_common::ByName());

TEST(mVToothRef, LingualSideIsSeparate)
{
    mVToothRef ref;
    ref.SetFeatureVtx({{10, mV::Buccal}, {12, mV::Lingual}, {13, mV::Lingual}});
    int32_t first = 0, second = 0;
    ref.GetFeatureVtx(mV::Lingual, first, second);
    EXPECT_EQ(first, 12);
    EXPECT_EQ(second, 13);
    EXPECT_TRUE(ref.GetFeatureVtx()[0].IsBuccal());
    EXPECT_FALSE(ref.GetFeatureVtx()[1].IsBuccal());
}

// The exact byte layout of a set with three feature vertices, a FACC with curve and no
// centre curve.
TEST(mVToothRef, RecordLayout)
{
    mVToothRef ref;
    ref.SetFeatureVtx({{4, mV::Buccal}, {5, mV::Lingual}, {6, mV::Buccal}});
    auto facc = std::make_unique<mVFacc>();
    facc->SetFrame(SomeFrame());
    const std::unique_ptr<mVSplineCurve> curve = Line(5);
    // The FACC gets a copy because it takes over the pointer, while curve is still needed for the
    // expected bytes.
    facc->SetCurve(new mVSplineCurve(*curve));
    ref.SetFacc(facc.release());

    std::ostringstream out;
    ref.Write(out, 0x302);
    // Count 3, then for each vertex its side (0 buccal, 1 lingual) before its id, so the first
    // pair is 0, 4. A byte of 1 announces the FACC with its frame, another 1 its curve, and the
    // closing 0 says that no centre curve follows. Reordering or widening a field breaks the
    // reading of records already written.
    const std::string expected = Le<int32_t>(3) + Le<int32_t>(0) + Le<int32_t>(4) + Le<int32_t>(1) +
                                 Le<int32_t>(5) + Le<int32_t>(0) + Le<int32_t>(6) + Le<uint8_t>(1) +
                                 Bytes(SomeFrame()) + Le<uint8_t>(1) + Bytes(*curve) +
                                 Le<uint8_t>(0);
    EXPECT_EQ(out.str(), expected);
}

TEST(mVToothRef, RoundTrip)
{
    mVToothRef ref;
    ref.SetFeatureVtx({{4, mV::Buccal}, {5, mV::Lingual}});
    auto* facc = new mVFacc;
    facc->SetFrame(SomeFrame());
    facc->SetCurve(Line(3).release());
    ref.SetFacc(facc);
    auto* centre = new mVCenterCurve;
    centre->SetVtx(0, 7);
    centre->SetVtx(1, 8);
    centre->SetVtx(2, 9);
    centre->SetCurve(Line(2).release());
    ref.SetCenterCurve(centre);

    std::stringstream io;
    ref.Write(io, 0x301);
    mVToothRef back;
    ASSERT_TRUE(back.Read(io, 0x301));
    // good() also rules out the end-of-file state, so Read may not ask for a byte beyond the
    // record.
    ASSERT_TRUE(io.good());
    ASSERT_EQ(back.GetFeatureVtx().size(), 2u);
    EXPECT_EQ(back.GetFeatureVtx()[1].GetVtxId(), 5);
    EXPECT_EQ(back.GetFeatureVtx()[1].Side(), mV::Lingual);
    ASSERT_NE(back.GetFacc(), nullptr);
    EXPECT_EQ(back.GetFacc()->GetFAPoint(), mVPoint(1, 2, 3));
    ASSERT_NE(back.GetFacc()->GetCurve(), nullptr);
    EXPECT_EQ(Bytes(*back.GetFacc()->GetCurve()), Bytes(*facc->GetCurve()));
    ASSERT_NE(back.GetCenterCurve(), nullptr);
    int32_t ids[3];
    back.GetCenterCurve()->GetVtxId(ids);
    EXPECT_EQ(std::vector<int32_t>(ids, ids + 3), (std::vector<int32_t>{7, 8, 9}));
    EXPECT_NE(back.GetCenterCurve()->GetCurve(), nullptr);
}

TEST(mVToothRef, OptionalPartsMayBeAbsent)
{
    // Both flags 0.
    std::istringstream none(Le<int32_t>(0) + Le<uint8_t>(0) + Le<uint8_t>(0));
    mVToothRef ref;
    ASSERT_TRUE(ref.Read(none, 0x302));
    EXPECT_TRUE(none.good());
    EXPECT_EQ(ref.GetFacc(), nullptr);
    EXPECT_EQ(ref.GetCenterCurve(), nullptr);

    // A FACC without curve: frame only.
    std::istringstream frameOnly(Le<int32_t>(0) + Le<uint8_t>(1) + Bytes(SomeFrame()) +
                                 Le<uint8_t>(0) + Le<uint8_t>(0));
    ASSERT_TRUE(ref.Read(frameOnly, 0x302));
    ASSERT_NE(ref.GetFacc(), nullptr);
    EXPECT_EQ(ref.GetFacc()->GetFAPoint(), mVPoint(1, 2, 3));
    EXPECT_EQ(ref.GetFacc()->GetCurve(), nullptr);
    // The stored frame only supplies the FA point. The FA frame is derived from the curve, so
    // without one it must be invalid.
    EXPECT_FALSE(ref.GetFacc()->GetFAFrame().IsValid());
}

TEST(mVToothRef, BadFeatureCountFails)
{
    // Only two bytes follow the count, so 1000000 must be refused as well as -1 and INT_MAX. A
    // failure also sets the stream's fail state and keeps the vertex already in ref.
    for (const int32_t count : {-1, 1000000, INT_MAX})
    {
        std::istringstream in(Le<int32_t>(count) + Le<uint8_t>(0) + Le<uint8_t>(0));
        mVToothRef ref;
        ref.SetFeatureVtx({{3, mV::Buccal}});
        EXPECT_FALSE(ref.Read(in, 0x302)) << count;
        EXPECT_TRUE(in.fail());
        EXPECT_EQ(ref.GetFeatureVtx().size(), 1u);
    }
}

// A record cut short reports through the stream and changes nothing.
TEST(mVToothRef, TruncatedRecordLeavesSetUnchanged)
{
    mVToothRef source;
    source.SetFeatureVtx({{4, mV::Buccal}});
    auto* facc = new mVFacc;
    facc->SetCurve(Line(3).release());
    source.SetFacc(facc);
    std::ostringstream out;
    source.Write(out, 0x302);
    const std::string record = out.str();
    // The target has two vertices and no FACC, the record one vertex and a FACC, so a part taken
    // over too early shows. At cut 12 the count and the vertex (4 + 4 + 4 bytes) are complete, yet
    // the two old vertices must stay: Read may replace them only once the whole record has been
    // read.
    for (size_t cut = 0; cut < record.size(); ++cut)
    {
        std::istringstream in(record.substr(0, cut));
        mVToothRef ref;
        ref.SetFeatureVtx({{9, mV::Lingual}, {8, mV::Lingual}});
        ref.Read(in, 0x302);
        EXPECT_TRUE(in.fail()) << cut;
        EXPECT_EQ(ref.GetFeatureVtx().size(), 2u) << cut;
        EXPECT_EQ(ref.GetFacc(), nullptr) << cut;
    }
}

// With a tooth, every id must name a vertex of its mesh.
TEST(mVToothRef, IdsAreCheckedAgainstTheTooth)
{
    mVTooth tooth;
    test_common::BuildSquare(tooth);
    // The square has vertices 0 to 3. The record holds one buccal vertex, no FACC, and a centre
    // curve with the ids 0, middleId and 3 but no spline, so only the two arguments can be out of
    // range.
    const auto record = [](int32_t featureId, int32_t middleId)
    {
        return Le<int32_t>(1) + Le<int32_t>(0) + Le<int32_t>(featureId) + Le<uint8_t>(0) +
               Le<uint8_t>(1) + Le<int32_t>(0) + Le<int32_t>(middleId) + Le<int32_t>(3) +
               Le<uint8_t>(0);
    };
    struct Case
    {
        int32_t feature, middle;
        bool ok;
    };
    for (const Case c : {Case{2, 1, true}, Case{4, 1, false}, Case{-1, 1, false}, Case{2, 4, false},
                         Case{2, -1, false}})
    {
        std::istringstream in(record(c.feature, c.middle));
        mVToothRef& ref = tooth.GetToothRef();
        // The set belongs to the tooth and outlives the pass. Unless emptied, it would still hold
        // the vertex accepted in the first case when a later one is refused.
        ref.SetFeatureVtx({});
        EXPECT_EQ(ref.Read(in, 0x302), c.ok) << c.feature << " " << c.middle;
        EXPECT_EQ(ref.GetFeatureVtx().size(), c.ok ? 1u : 0u);
    }
}

TEST(mVToothRef, AssignmentCopiesDeeply)
{
    mVTooth toothA, toothB;
    auto source = std::make_unique<mVToothRef>();
    source->SetTooth(&toothA);
    auto* facc = new mVFacc;
    facc->SetCurve(Line(3).release());
    source->SetFacc(facc);
    auto* centre = new mVCenterCurve;
    centre->SetCurve(Line(2).release());
    source->SetCenterCurve(centre);
    source->SetFeatureVtx({{1, mV::Buccal}});

    mVToothRef target;
    target.SetTooth(&toothB);
    target.SetFacc(new mVFacc); // replaced by the copy
    // Assignment keeps the tooth of the target, while copy construction takes that of the source.
    target = *source;
    mVToothRef copied(*source);
    // With the source gone, a FACC or curve that was shared instead of copied would be a dangling
    // pointer in the checks below.
    source.reset();

    EXPECT_EQ(target.GetTooth(), &toothB);
    EXPECT_EQ(copied.GetTooth(), &toothA);
    for (const mVToothRef* ref : {&target, &copied})
    {
        ASSERT_NE(ref->GetFacc(), nullptr);
        ASSERT_NE(ref->GetFacc()->GetCurve(), nullptr);
        EXPECT_NEAR(ref->GetFacc()->GetCurve()->Length(), 3.0, 0.1);
        ASSERT_NE(ref->GetCenterCurve(), nullptr);
        EXPECT_NE(ref->GetCenterCurve()->GetCurve(), nullptr);
        EXPECT_EQ(ref->GetFeatureVtx().size(), 1u);
    }

    // A source without parts removes the target's.
    target = mVToothRef();
    EXPECT_EQ(target.GetFacc(), nullptr);
    EXPECT_EQ(target.GetCenterCurve(), nullptr);
    EXPECT_EQ(target.GetTooth(), &toothB);
}

// Setting the object already held keeps it; setting another releases the old one (the
// sanitizer run checks for leaks and double frees).
TEST(mVToothRef, SettersOwnWhatTheyAreGiven)
{
    mVToothRef ref;
    auto* facc = new mVFacc;
    ref.SetFacc(facc);
    ref.SetFacc(facc);
    EXPECT_EQ(ref.GetFacc(), facc);
    ref.SetFacc(new mVFacc);
    EXPECT_NE(ref.GetFacc(), nullptr);
    auto* centre = new mVCenterCurve;
    ref.SetCenterCurve(centre);
    ref.SetCenterCurve(centre);
    EXPECT_EQ(ref.GetCenterCurve(), centre);
    ref.SetCenterCurve(nullptr);
    EXPECT_EQ(ref.GetCenterCurve(), nullptr);

    mVSplineCurve* curve = Line(1).release();
    mVFacc owner;
    owner.SetCurve(curve);
    owner.SetCurve(curve);
    EXPECT_EQ(owner.GetCurve(), curve);
    owner.SetCurve(Line(2).release());
    mVCenterCurve centreOwner;
    mVSplineCurve* other = Line(1).release();
    centreOwner.SetCurve(other);
    centreOwner.SetCurve(other);
    EXPECT_EQ(centreOwner.GetCurve(), other);
}

// Indices 0, 1 and 2 stand for the mesial, middle and distal vertex. SetVtx ignores an index
// outside this range, so the 99 given for 3 and -1 must not appear anywhere.
TEST(mVCenterCurve, VertexIdsAndCopies)
{
    mVCenterCurve curve;
    EXPECT_EQ(curve.GetMesialVtx(), -1);
    curve.SetVtx(0, 3);
    curve.SetVtx(1, 4);
    curve.SetVtx(2, 5);
    curve.SetVtx(3, 99);
    curve.SetVtx(-1, 99);
    EXPECT_EQ(curve.GetMesialVtx(), 3);
    EXPECT_EQ(curve.GetMiddleVtx(), 4);
    EXPECT_EQ(curve.GetDistalVtx(), 5);
    curve.SetCurve(Line(2).release());
    mVCenterCurve copy(curve);
    EXPECT_NE(copy.GetCurve(), curve.GetCurve());
    EXPECT_EQ(copy.GetDistalVtx(), 5);
}

// Frenet frame of an arc of radius 10 about the z axis, counter-clockwise: at angle a the
// tangent is (-sin a, cos a, 0), the principal normal points to the centre and the binormal
// is +z.
TEST(mVFacc, FAFrameOnCircularArc)
{
    const double r = 10.0;
    std::vector<mVPoint> points;
    for (int i = 0; i <= 24; ++i)
    {
        const double a = (mVPi / 2) * i / 24;
        points.emplace_back(r * std::cos(a), r * std::sin(a), 0);
    }
    mVFacc facc;
    facc.SetCurve(mVSplineCurve::MakeInterpolateCurve(points, false).release());
    const double a = mVPi / 6;
    // The FA point lies off the curve, outward along the radius at angle a.
    facc.SetFrame(mVFrame(mVPoint(12 * std::cos(a), 12 * std::sin(a), 0.5), mVVector(1, 0, 0),
                          mVVector(0, 1, 0)));

    // The origin is the point of the curve nearest to the FA point, not the FA point itself:
    // (10.39, 6, 0.5) leads to (8.66, 5, 0). The axes are binormal, tangent and principal normal,
    // in this order, which makes the frame right-handed.
    const mVFrame frame = facc.GetFAFrame();
    ASSERT_TRUE(frame.IsValid());
    case_test::ExpectNear(frame.GetOrigin(), mVPoint(r * std::cos(a), r * std::sin(a), 0), 1e-4);
    case_test::ExpectNear(frame.DirX(), mVVector(0, 0, 1), 1e-4);
    case_test::ExpectNear(frame.DirY(), mVVector(-std::sin(a), std::cos(a), 0), 1e-4);
    case_test::ExpectNear(frame.DirZ(), mVVector(-std::cos(a), -std::sin(a), 0), 1e-4);
}

TEST(mVFacc, NoCurveGivesNoFrame)
{
    mVFacc facc;
    facc.SetFrame(SomeFrame());
    EXPECT_FALSE(facc.GetFAFrame().IsValid());
}

// Both planes pass through the origin of the stored frame and need no curve. The facial plane has
// the first axis as its normal, so a step of 1 in x is 1 away. The cross plane has the third, so z
// raised from 3 to 5 is 2 away.
TEST(mVFacc, PlanesThroughTheFAPoint)
{
    mVFacc facc;
    facc.SetFrame(SomeFrame());
    const mVPlane facial = facc.GetFaccPlane();
    const mVPlane cross = facc.GetCrossPlane();
    EXPECT_NEAR(facial.DistanceToPoint(mVPoint(1, 2, 3), true), 0.0, 1e-12);
    EXPECT_NEAR(cross.DistanceToPoint(mVPoint(1, 2, 3), true), 0.0, 1e-12);
    EXPECT_NEAR(facial.DistanceToPoint(mVPoint(2, 2, 3), true), 1.0, 1e-12);
    EXPECT_NEAR(cross.DistanceToPoint(mVPoint(1, 2, 5), true), 2.0, 1e-12);
}

TEST(mVToothCrown, MapsIdsBothWays)
{
    mVTooth tooth;
    // Crown vertices 0, 1, 2 came from tooth vertices 10, 12, 14; tooth vertex 11 lay on a
    // root face and has no crown partner.
    const mVToothCrown crown(&tooth, {{0, 10}, {1, 12}, {2, 14}});
    EXPECT_EQ(crown.GetSourceMesh(), &tooth);
    EXPECT_EQ(crown.GetCrownVtxId(12), 1);
    EXPECT_EQ(crown.GetToothVtxId(2), 14);
    // An id without a partner gives INT_MAX in both directions, not -1, so callers must test for
    // it before indexing. The list form keeps the length and order of its input: 14, 11, 10
    // becomes 2, INT_MAX, 0.
    EXPECT_EQ(crown.GetCrownVtxId(11), INT_MAX);
    EXPECT_EQ(crown.GetToothVtxId(5), INT_MAX);
    EXPECT_EQ(crown.GetCrownVtxIds({14, 11, 10}), (std::vector<int32_t>{2, INT_MAX, 0}));
}
} // namespace

/*
 * Checks landmarks placed on a photo and the measures built from them. A table of factories runs
 * the same workflow over several kinds of measure: each lists candidate tags, asks for the first
 * one still missing, and is complete when none is left. Landmarks hold fractions of the image
 * size, so the geometric tests pass a width and height to get pixels, then axes from two pixels,
 * then lengths along those axes. The remaining tests cover the stored bytes of a landmark, colours
 * by tag, list editing and the plane of a mid plane's frame.
 */
#include "core/model/mVImageMeasure.h"

#include "core/model/mVCephMeasure.h"
#include "core/model/mVFaceProfile.h"
#include "core/model/mVFaceProportion.h"
#include "core/model/mVMidPlane.h"
#include "math/mVPoint.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Tags = std::vector<ImagePointTag>;

// Turns a colour into a list of its four channels, so that a failed comparison prints the numbers.
std::vector<int> Rgba(const mVColor& c)
{
    return {c.GetR(), c.GetG(), c.GetB(), c.GetA()};
}

const std::vector<int> kRed{255, 0, 0, 255};
const std::vector<int> kGreen{0, 255, 0, 255};
const std::vector<int> kBlue{0, 0, 255, 255};
const std::vector<int> kBlack{0, 0, 0, 255};

TEST(mVImagePoint, DefaultsAndAccessors)
{
    mVImagePoint p(7, 0.25, 0.75);
    EXPECT_EQ(p.GetTag(), 7);
    EXPECT_EQ(p.X(), 0.25);
    EXPECT_EQ(p.Y(), 0.75);
    EXPECT_TRUE(p.IsVisible());
    EXPECT_EQ(Rgba(p.GetColor()), kBlack);
    p.Set(2.0, -3.0);
    p.SetVisible(false);
    p.SetColor(mVColor(1, 2, 3, 4));
    const mVImagePoint copy = p;
    EXPECT_EQ(copy.X(), 2.0);
    EXPECT_EQ(copy.Y(), -3.0);
    EXPECT_FALSE(copy.IsVisible());
    EXPECT_EQ(Rgba(copy.GetColor()), (std::vector<int>{1, 2, 3, 4}));
}

// The tag has four different bytes, so a swapped byte order would show. The size is 4 + 8 + 8 = 20
// bytes; visibility and colour are not part of it.
TEST(mVImagePoint, RecordIsTagAndTwoDoublesLittleEndian)
{
    mVImagePoint p(0x01020304, 1.0, -2.0);
    p.SetVisible(false);
    std::ostringstream out;
    p.Write(out);
    const std::string bytes = out.str();
    ASSERT_EQ(bytes.size(), 20u);
    // 1.0 is 0x3FF0000000000000 and -2.0 is 0xC000000000000000.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x04\x03\x02\x01", 4));
    // The explicit length is needed because these literals contain zero bytes; without it the
    // string would end at the first one and be empty here.
    EXPECT_EQ(bytes.substr(4, 8), std::string("\0\0\0\0\0\0\xF0\x3F", 8));
    EXPECT_EQ(bytes.substr(12, 8), std::string("\0\0\0\0\0\0\0\xC0", 8));

    std::istringstream in(bytes);
    mVImagePoint back;
    EXPECT_TRUE(back.Read(in));
    EXPECT_EQ(back.GetTag(), 0x01020304);
    EXPECT_EQ(back.X(), 1.0);
    EXPECT_EQ(back.Y(), -2.0);
    EXPECT_TRUE(back.IsVisible()); // not stored

    // Ten bytes hold the tag and six of the eight bytes of x, so y is never reached and keeps its
    // 6.0. A caller has to look at the stream, not at the return value, to notice a short record.
    std::istringstream cut(bytes.substr(0, 10));
    mVImagePoint partial(9, 5.0, 6.0);
    EXPECT_TRUE(partial.Read(cut)); // true whatever the stream's state
    EXPECT_TRUE(cut.fail());
    EXPECT_EQ(partial.Y(), 6.0);
}

// One row of the workflow table. It stores a factory instead of a measure, so each test starts
// from a fresh object without landmarks. The candidates stand in the order in which the measure
// asks for them.
struct WorkflowCase
{
    const char* label;
    std::function<std::unique_ptr<mVImageMeasure>()> make;
    ImageMeasureType type;
    Tags candidates;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print the parameter;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const WorkflowCase& c, std::ostream* os)
{
    *os << c.label;
}

// A cephalometric measure gets its candidates from PrepareCandidate, so the call has to come
// before the measure is asked for tags. The same class fills two rows of the table with different
// analyses and different lists.
std::unique_ptr<mVImageMeasure> MakeWitsMeasure()
{
    auto m = std::make_unique<mVCephMeasure>();
    m->PrepareCandidate(mVCephMeasure::Wits);
    return m;
}

const WorkflowCase kWorkflows[] = {
    {"FaceProportion",
     [] { return std::make_unique<mVFaceProportion>(); },
     FaceProportionMeasure,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    {"FaceProfile",
     [] { return std::make_unique<mVFaceProfile>(); },
     FaceProfileMeasure,
     {13, 14, 15, 16, 5}},
    {"MidPlane",
     [] { return std::make_unique<mVMidPlane>(); },
     MidPlaneMeasure,
     {1, 2, 4, 15, 17, 18}},
    {"CephWits", MakeWitsMeasure, CephalometricMeasure, {19, 20, 31, 32, 36, 41}},
    {"CephJarabak",
     []
     {
         auto m = std::make_unique<mVCephMeasure>();
         m->PrepareCandidate(mVCephMeasure::Jarabak);
         return m;
     },
     CephalometricMeasure,
     {19, 20, 21, 22, 23, 24, 25}},
    {"Base",
     [] { return std::make_unique<mVImageMeasure>(FaceProfileMeasure); },
     FaceProfileMeasure,
     {}},
};

class LandmarkWorkflowTest : public ::testing::TestWithParam<WorkflowCase>
{
};

TEST_P(LandmarkWorkflowTest, CandidatesAreAppendedInOrder)
{
    const auto m = GetParam().make();
    EXPECT_EQ(m->GetMeasureType(), GetParam().type);
    // The -5 is a marker already in the list: it must still stand in front afterwards, which shows
    // that the call appends and does not clear its output.
    Tags out{-5};
    m->GetCandidatePoints(out);
    Tags expected{-5};
    expected.insert(expected.end(), GetParam().candidates.begin(), GetParam().candidates.end());
    EXPECT_EQ(out, expected);
}

TEST_P(LandmarkWorkflowTest, NextTagWalksTheCandidatesUntilComplete)
{
    const auto m = GetParam().make();
    const Tags& candidates = GetParam().candidates;
    // A landmark that is no candidate changes nothing.
    m->AddMeasurePoint(mVImagePoint(49, 0.5, 0.5));
    for (ImagePointTag tag : candidates)
    {
        EXPECT_EQ(m->GetNextPointTag(), tag);
        EXPECT_FALSE(m->IsComplete());
        m->AddMeasurePoint(mVImagePoint(tag, 0.1, 0.2));
    }
    // Tag 0 means that nothing is left to place. The base measure has no candidates, so its loop
    // above does not run and it is complete from the start.
    EXPECT_EQ(m->GetNextPointTag(), 0);
    EXPECT_TRUE(m->IsComplete());
}

TEST_P(LandmarkWorkflowTest, NextTagIsTheFirstMissingCandidate)
{
    const Tags& candidates = GetParam().candidates;
    const auto m = GetParam().make();
    // Starting at 1 leaves out the first candidate. The measure must then ask for that one
    // although later ones are present, so the answer cannot come from counting the landmarks.
    for (size_t i = 1; i < candidates.size(); ++i)
        m->AddMeasurePoint(mVImagePoint(candidates[i], 0.1, 0.2));
    EXPECT_EQ(m->GetNextPointTag(), candidates.empty() ? 0 : candidates.front());
}

// The label becomes part of the test name, so it has to be unique in the table and may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryMeasureKind, LandmarkWorkflowTest, ::testing::ValuesIn(kWorkflows),
                         [](const ::testing::TestParamInfo<WorkflowCase>& info)
                         { return std::string(info.param.label); });

// A colour depends on the kind of measure as well as the tag: 15 is green in both the profile and
// the mid plane, but 1 is red in the mid plane and black in the base. The derived measures answer
// blue for tags outside their red and green groups, even for 0 or a tag that is no candidate.
TEST(mVImageMeasure, PointColoursOfEachMeasure)
{
    const mVFaceProportion proportion;
    const mVFaceProfile profile;
    const mVMidPlane mid;
    const mVImageMeasure base(MidPlaneMeasure);
    const struct
    {
        const mVImageMeasure* measure;
        ImagePointTag tag;
        std::vector<int> colour;
    } cases[] = {
        {&proportion, 1, kRed},   {&proportion, 2, kRed},  {&proportion, 3, kGreen},
        {&proportion, 6, kGreen}, {&proportion, 7, kBlue}, {&proportion, 0, kBlue},
        {&profile, 13, kRed},     {&profile, 14, kRed},    {&profile, 15, kGreen},
        {&profile, 16, kGreen},   {&profile, 5, kBlue},    {&mid, 1, kRed},
        {&mid, 2, kRed},          {&mid, 17, kRed},        {&mid, 4, kGreen},
        {&mid, 15, kGreen},       {&mid, 18, kBlue},       {&mid, 3, kBlue},
        {&base, 1, kBlack},       {&base, 17, kBlack},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Rgba(c.measure->GetPointColor(c.tag)), c.colour)
            << c.measure->GetMeasureType() << " tag " << c.tag;
}

TEST(mVImageMeasure, LandmarkListEditing)
{
    mVFaceProfile m;
    m.AddMeasurePoint(mVImagePoint(13, 0.1, 0.1));
    m.AddMeasurePoint(mVImagePoint(14, 0.2, 0.2));
    m.AddMeasurePoint(mVImagePoint(13, 0.3, 0.3)); // duplicates are not looked for
    EXPECT_EQ(m.GetMeasurePoint().size(), 3u);
    // The result is an index into the list, so with tag 13 at positions 0 and 2 the lower one is
    // given; -1 stands for absent.
    EXPECT_EQ(m.TryFindPoint(13), 0);
    EXPECT_EQ(m.TryFindPoint(14), 1);
    EXPECT_EQ(m.TryFindPoint(5), -1);

    m.SetMeasurePoint(13, 0.9, 0.8); // the first with that tag
    EXPECT_EQ(m.GetMeasurePoint(0).X(), 0.9);
    EXPECT_EQ(m.GetMeasurePoint(2).X(), 0.3);
    m.SetMeasurePoint(5, 0.5, 0.5); // absent: nothing changes
    EXPECT_EQ(m.GetMeasurePoints().size(), 3u);

    // This overload takes a whole list and replaces the old one, where the overload with a tag
    // moves a single landmark.
    m.SetMeasurePoint(std::vector<mVImagePoint>{mVImagePoint(5, 0.4, 0.6)});
    ASSERT_EQ(m.GetMeasurePoint().size(), 1u);
    EXPECT_EQ(m.GetMeasurePoint(0).GetTag(), 5);
    // The non-const accessor hands out the measure's own list, so clearing it empties the measure
    // and the next tag is again the first candidate.
    m.GetMeasurePoint().clear();
    EXPECT_EQ(m.GetNextPointTag(), 13);
    m.SetMeasureType(MidPlaneMeasure);
    EXPECT_EQ(m.GetMeasureType(), MidPlaneMeasure);
}

TEST(mVFaceProportion, PointTagGroupsAreAppended)
{
    const mVFaceProportion m;
    Tags out{99};
    // False selects the four landmarks that bound three parts, true the six that bound five. The
    // second call does not clear the list, so both groups end up behind the 99.
    m.GetPointTagGroup(false, out);
    EXPECT_EQ(out, (Tags{99, 3, 4, 5, 6}));
    m.GetPointTagGroup(true, out);
    EXPECT_EQ(out, (Tags{99, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

// On a 1000 x 1200 photo: the ear point at pixel (200, 540), the orbit point at (440, 720),
// 240 across and 180 down, so the axes are (0.8, 0.6) and (-0.6, 0.8).
TEST(mVImageMeasure, PixelPointsAndAxesAreOnTheImageItself)
{
    mVFaceProfile m;
    m.AddMeasurePoint(mVImagePoint(13, 0.20, 0.45));
    m.AddMeasurePoint(mVImagePoint(14, 0.44, 0.60));
    mVPoint p;
    // Each fraction is scaled by its own side of the image: 0.44 x 1000 = 440 and 0.60 x 1200 =
    // 720. On a photo that is not square, angles taken from the bare fractions would be wrong.
    ASSERT_TRUE(m.GetPixelPoint(14, 1000.0, 1200.0, p));
    EXPECT_NEAR(p[0], 440.0, 1e-9);
    EXPECT_NEAR(p[1], 720.0, 1e-9);
    EXPECT_EQ(p[2], 0.0);
    mVVector u;
    mVVector v;
    // The step from tag 13 to tag 14 is (240, 180) with length 300, which gives (0.8, 0.6). The
    // second axis is the first turned by a quarter, (-y, x), and as y grows downwards in the image
    // it points down.
    ASSERT_TRUE(m.GetPixelAxes(13, 14, 1000.0, 1200.0, u, v));
    const std::vector<double> axes = {u[0], u[1], u[2], v[0], v[1], v[2]};
    const std::vector<double> expected = {0.8, 0.6, 0.0, -0.6, 0.8, 0.0};
    for (size_t i = 0; i < axes.size(); ++i)
        EXPECT_NEAR(axes[i], expected[i], 1e-12) << i;

    EXPECT_FALSE(m.GetPixelPoint(15, 1000.0, 1200.0, p)); // not placed
    EXPECT_FALSE(m.GetPixelAxes(13, 15, 1000.0, 1200.0, u, v));
    m.SetMeasurePoint(14, 0.20, 0.45); // on the ear point: no direction
    EXPECT_FALSE(m.GetPixelAxes(13, 14, 1000.0, 1200.0, u, v));
    // A landmark of a file may be anything: off every pixel, it counts as not placed.
    for (const double bad : {std::nan(""), HUGE_VAL, 1e300, -4e6})
    {
        // The last value is finite, yet -4e6 x 1200 = -4.8e9 no longer fits a 32-bit integer; so a
        // check for finite numbers alone would not be enough.
        m.SetMeasurePoint(14, 0.5, bad);
        EXPECT_FALSE(m.GetPixelPoint(14, 1000.0, 1200.0, p)) << bad;
    }
}

// By hand, on a 1000 x 1200 photo: the eye centres at pixels (400, 480) and (560, 600), so the
// eye line runs along (0.8, 0.6). The thirds' landmarks lie on one vertical, 240, 288 and 360
// pixels apart: across the eye line that is 0.8 of each. The fifths' lie on one row, 170,
// 100, 210, 120 and 180 pixels apart: along the eye line again 0.8 of each.
TEST(mVFaceProportion, PartsAreMeasuredOnTheImageAcrossAndAlongTheEyeLine)
{
    mVFaceProportion m;
    m.AddMeasurePoint(mVImagePoint(1, 0.40, 0.40));
    m.AddMeasurePoint(mVImagePoint(2, 0.56, 0.50));
    for (const auto& [tag, y] :
         std::vector<std::pair<ImagePointTag, double>>{{3, 0.10}, {4, 0.30}, {5, 0.54}, {6, 0.84}})
        m.AddMeasurePoint(mVImagePoint(tag, 0.50, y));
    for (const auto& [tag, x] : std::vector<std::pair<ImagePointTag, double>>{
             {7, 0.10}, {8, 0.27}, {9, 0.37}, {10, 0.58}, {11, 0.70}, {12, 0.88}})
        m.AddMeasurePoint(mVImagePoint(tag, x, 0.40));
    // The lambda holds the measure by reference and so sees its current landmarks. The -1 put in
    // front shows that the lengths are appended, hence the size of one more than expected and the
    // shifted index.
    const auto expectParts = [&m](bool second, const std::vector<double>& expected)
    {
        std::vector<double> parts{-1.0};
        ASSERT_TRUE(m.GetPartLengths(second, 1000.0, 1200.0, parts));
        ASSERT_EQ(parts.size(), expected.size() + 1);
        EXPECT_EQ(parts[0], -1.0); // appended
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(parts[i + 1], expected[i], 1e-9) << (second ? "fifth " : "third ") << i;
    };
    // The gaps of 240, 288 and 360 pixels times 0.8 give 192, 230.4 and 288.
    expectParts(false, {192.0, 230.4, 288.0});
    // Likewise 170, 100, 210, 120 and 180 times 0.8.
    expectParts(true, {136.0, 80.0, 168.0, 96.0, 144.0});

    // A group with a landmark missing, or eyes on one point, has no parts.
    std::vector<double> parts;
    // A copy is changed, so the original keeps its twelve landmarks for the check below. Landmark
    // 12 was added last and belongs to the second group, so the first group can still be measured.
    mVFaceProportion incomplete = m;
    incomplete.GetMeasurePoint().pop_back(); // landmark 12
    EXPECT_FALSE(incomplete.GetPartLengths(true, 1000.0, 1200.0, parts));
    EXPECT_TRUE(incomplete.GetPartLengths(false, 1000.0, 1200.0, parts));
    parts.clear();
    // Both eye landmarks now coincide, so there is no direction to measure across. The call fails
    // without appending anything.
    m.SetMeasurePoint(2, 0.40, 0.40);
    EXPECT_FALSE(m.GetPartLengths(false, 1000.0, 1200.0, parts));
    EXPECT_TRUE(parts.empty());
}

TEST(mVMidPlane, PlaneThroughFrameOriginNormalToItsXAxis)
{
    mVMidPlane m;
    mVFrame frame;
    // The first axis has length 2, while the plane's normal is expected with length 1. The plane
    // is y = 2 through the origin (1, 2, 3), so (0, 7, 0) lies 5 away from it.
    frame.Set(mVPoint(1, 2, 3), mVVector(0, 2, 0), mVVector(0, 0, 1), mVVector(1, 0, 0));
    m.SetFrame(frame);
    const mVPlane plane = m.GetPlane();
    EXPECT_EQ(plane.Normal(), mVVector(0, 1, 0));
    EXPECT_NEAR(plane.DistanceToPoint(mVPoint(1, 2, 3), true), 0.0, 1e-12);
    EXPECT_NEAR(plane.DistanceToPoint(mVPoint(0, 7, 0), true), 5.0, 1e-12);

    m.SetToothPoint(mVPoint(1, 0, 0), mVPoint(0, 1, 0));
    mVMidPlane copy = m;
    mVPoint teeth[2];
    copy.GetToothPoint(teeth);
    EXPECT_EQ(teeth[0], mVPoint(1, 0, 0));
    EXPECT_EQ(teeth[1], mVPoint(0, 1, 0));
    EXPECT_EQ(copy.GetFrame().GetOrigin(), mVPoint(1, 2, 3));
}

TEST(mVMidPlane, NewFrameIsAllZero)
{
    // A new frame has zero vectors for axes, not the world axes, so it gives no usable direction
    // until a frame has been set.
    const mVMidPlane m;
    EXPECT_EQ(m.GetFrame().GetOrigin(), mVPoint(0, 0, 0));
    EXPECT_TRUE(m.GetFrame().DirX().IsZero());
    EXPECT_TRUE(m.GetFrame().DirZ().IsZero());
}
} // namespace

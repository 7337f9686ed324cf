// Records of the scene bodies: every field survives a round trip, and cut or damaged
// records fail cleanly.
#include "ModelTestUtil.h"
#include "core/model/mVGum.h"
#include "core/model/mVHingeAxis.h"
#include "core/model/mVIDBFixture.h"
#include "core/model/mVJaw.h"
#include "core/model/mVJawBone.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

namespace
{
// Turned a quarter about Z with an uneven origin, so mixed up axes or coordinates change the
// bytes.
const mVFrame kFrame(mVPoint(1, 2, 3), mVVector(0, 1, 0), mVVector(-1, 0, 0));

// Read fills an existing object, so each case needs two makers: one for a body with data and one
// for an empty body of the same class.
struct BodyCase
{
    const char* name;
    std::function<std::unique_ptr<mVEntity>()> make;
    std::function<std::unique_ptr<mVEntity>()> blank;
};

// GoogleTest finds this function by the argument type and prints the case name in its messages
// instead of raw bytes.
void PrintTo(const BodyCase& c, std::ostream* os)
{
    *os << c.name;
}

std::unique_ptr<mVEntity> MakeJaw()
{
    auto jaw = std::make_unique<mVJaw>();
    test_common::BuildSquare(*jaw);
    jaw->SetUpper(false);
    jaw->SetFrame(kFrame);
    return jaw;
}

std::unique_ptr<mVEntity> MakeGum()
{
    auto gum = std::make_unique<mVGum>();
    test_common::BuildSquare(*gum, 2.0);
    // The gum keeps a pointer to its parent after this function returns, so the jaw is static: a
    // local one would be gone by then.
    static mVJaw lower;
    lower.SetUpper(false);
    gum->SetParent(&lower);
    return gum;
}

std::unique_ptr<mVEntity> MakeJawBone()
{
    auto bone = std::make_unique<mVJawBone>();
    test_common::BuildSquare(*bone, -1.0);
    bone->SetUpper(false);
    return bone;
}

std::unique_ptr<mVEntity> MakeHingeAxis()
{
    auto axis = std::make_unique<mVHingeAxis>();
    const mVPoint points[2] = {{-50, 1, 2}, {50, 1.5, 2.5}};
    axis->SetCondylePoint(points);
    axis->CalculateBox();
    return axis;
}

std::unique_ptr<mVEntity> MakeFixture()
{
    auto fixture = std::make_unique<mVIDBFixture>();
    test_common::BuildSquare(*fixture);
    fixture->SetFrame(kFrame);
    return fixture;
}

// Empty on purpose: it only ties the TEST_P bodies to the list of cases.
class BodyRecordTest : public ::testing::TestWithParam<BodyCase>
{
};

INSTANTIATE_TEST_SUITE_P(
    Bodies, BodyRecordTest,
    ::testing::Values(
        BodyCase{"Jaw", MakeJaw, [] { return std::make_unique<mVJaw>(); }},
        BodyCase{"Gum", MakeGum, [] { return std::make_unique<mVGum>(); }},
        BodyCase{"JawBone", MakeJawBone, [] { return std::make_unique<mVJawBone>(); }},
        BodyCase{"HingeAxis", MakeHingeAxis, [] { return std::make_unique<mVHingeAxis>(); }},
        BodyCase{"Fixture", MakeFixture, [] { return std::make_unique<mVIDBFixture>(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Writing what was read gives the same bytes: every field came back.
TEST_P(BodyRecordTest, RoundTrip)
{
    const auto body = GetParam().make();
    std::ostringstream out;
    body->Write(out, 0x302);
    std::istringstream in(out.str());
    const auto back = GetParam().blank();
    ASSERT_TRUE(back->Read(in, 0x302, nullptr));
    // The record must be used up to its last byte, or whatever follows it in a larger stream would
    // be read from the wrong place.
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
    // A body that is not a mesh gives null here and skips the mesh check.
    if (const auto* mesh = dynamic_cast<const mVMesh*>(back.get()))
    {
        EXPECT_TRUE(test_common::MeshInvariantsHold(*mesh));
    }
    // The blank body had an id of its own; Read replaces it with the stored one.
    EXPECT_EQ(back->GetID(), body->GetID());
    std::ostringstream again;
    back->Write(again, 0x302);
    EXPECT_EQ(again.str(), out.str());
}

TEST_P(BodyRecordTest, HostileRecordsFailCleanly)
{
    std::ostringstream out;
    GetParam().make()->Write(out, 0x302);
    model_test::SweepHostile(out.str(), [&](std::istream& in)
                             { return GetParam().blank()->Read(in, 0x302, nullptr); });
}

// The body's own fields follow the mesh record: flag and frame of a jaw.
TEST(BodyRecordLayout, JawTail)
{
    const auto jaw = MakeJaw();
    std::ostringstream mesh, whole, tail;
    // The qualified call writes the mesh part alone, which needs the real jaw type because MakeJaw
    // returns the entity base.
    static_cast<mVJaw&>(*jaw).mVMesh::Write(mesh, 0);
    jaw->Write(whole, 0);
    mVStreamIO::Write(tail, uint8_t{0});
    kFrame.Write(tail);
    EXPECT_EQ(whole.str(), mesh.str() + tail.str());
    // One byte for the flag and 96 for the frame: an origin and three axes, each of three doubles
    // of 8 bytes.
    EXPECT_EQ(tail.str().size(), 97u);
}
} // namespace

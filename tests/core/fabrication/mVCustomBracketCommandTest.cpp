#include "core/fabrication/mVCustomBracketCommand.h"

#include "../../common/MeshInvariants.h"
#include "ApplianceTestUtil.h"
#include "common/MeshVolume.h"
#include "core/model/mVBracketGeo.h"
#include "core/model/mVIDBFixture.h"
#include "math/mVFrame.h"
#include "math/mVMatrix.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <ostream>
#include <string>

namespace
{
using appliance_test::ClosedAndOriented;

constexpr double kPi = 3.14159265359;

// A stock shape like the sample system's: a 3.2 x 3 x 2 box standing on its pad (style 3) at
// z = 0, base frame the world frame, slot 1.5 above the pad with the same axes.
std::unique_ptr<mVBracketGeo> StockBracket(int32_t fdi)
{
    auto shape = std::make_unique<mVBracketGeo>();
    const double extents[3] = {3.2, 3.0, 2.0};
    shape->CopyGeometry(*mVMesh::CreateBoxMesh(
        mVFrame(mVPoint(0, 0, 1.0), mVVector(1, 0, 0), mVVector(0, 1, 0)), extents));
    shape->CalculateFaceNormal();
    for (mVFace& face : shape->GetFaces())
        if (face.GetNormal().Dot(mVVector(0, 0, 1)) < -0.5)
            face.SetFaceStyle(FACE_STYLE_BRACKET_BASE);
    shape->SetFDI(fdi);
    shape->SetBaseFrame(mVFrame::World());
    shape->SetSlotFrame(mVFrame(mVPoint(0, 0, 1.5), mVVector(1, 0, 0), mVVector(0, 1, 0)));
    shape->SetSlotPoint(mVPoint(-1.6, 0, 1.5), mVPoint(1.6, 0, 1.5));
    shape->CalculateBox();
    return shape;
}

// The same shape turned so that its mesial-distal (x) axis runs along the world z axis, the
// one the tip shear (y gains tan(tip) z) acts on: x -> z, y -> y, z -> -x.
std::unique_ptr<mVBracketGeo> TurnedBracket(int32_t fdi)
{
    auto shape = StockBracket(fdi);
    mVMatrix q(4, 4);
    q.SetIdentity();
    q[0][0] = 0.0, q[0][2] = -1.0, q[2][0] = 1.0, q[2][2] = 0.0;
    shape->Transform(q);
    mVFrame base = shape->GetBaseFrame(), slot = shape->GetSlotFrame();
    base.Transform(q);
    slot.Transform(q);
    shape->SetBaseFrame(base);
    shape->SetSlotFrame(slot);
    mVPoint a, b;
    shape->GetSlotPoint(a, b);
    shape->SetSlotPoint(q * a, q * b);
    return shape;
}

bool OnPlane(const mVMesh& mesh, const mVFace& face, const mVFrame& frame)
{
    for (int k = 0; k < 3; ++k)
        if (std::abs((mesh.GetVertex(face.VtxId(k)).GetPos() - frame.GetOrigin()) % frame.DirZ()) >
            1e-6)
            return false;
    return true;
}

struct InoutTorqueCase
{
    const char* name;
    double torque;
    double inout;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const InoutTorqueCase& c, std::ostream* os)
{
    *os << c.name;
}

class CustomBracketInoutTorque : public ::testing::TestWithParam<InoutTorqueCase>
{
};

TEST_P(CustomBracketInoutTorque, CutsCapsAndPassesItsOwnTest)
{
    const InoutTorqueCase& c = GetParam();
    auto shape = StockBracket(11);
    const int32_t id = shape->GetID();
    mVIDBFixture fixture;
    fixture.SetFrame(mVFrame::World());
    shape->SetFixture(fixture);
    const mVIDBFixture* ownFixture = shape->GetFixture();

    mVCustomBracketCommand command(shape.get(), c.torque, 0.0, c.inout);
    ASSERT_TRUE(command.Execute());
    EXPECT_EQ(shape->GetID(), id);
    EXPECT_EQ(shape->GetFixture(), ownFixture);
    EXPECT_DOUBLE_EQ(shape->GetTorque(), c.torque);
    EXPECT_DOUBLE_EQ(shape->GetTip(), 0.0);
    EXPECT_TRUE(shape->ValidTest(&c.inout));
    EXPECT_TRUE(test_common::MeshInvariantsHold(*shape));
    EXPECT_TRUE(ClosedAndOriented(*shape));
    EXPECT_GT(test_common::MeshVolume(*shape), 0.0);

    // The new base: in-out below the slot origin, its normal the pad normal turned by
    // -torque about the slot's x axis.
    const mVFrame& base = shape->GetBaseFrame();
    EXPECT_NEAR(base.GetOrigin().DistanceToPoint(mVPoint(0, 0, 1.5 - c.inout)), 0.0, 1e-12);
    const double a = -c.torque * kPi / 180.0;
    EXPECT_NEAR((base.DirZ() - mVVector(0, -std::sin(a), std::cos(a))).Length2(), 0.0, 1e-18);
    // The pad faces are exactly the cap on the new base plane.
    int pad = 0;
    for (const mVFace& face : shape->GetFaces())
    {
        const bool isPad = face.GetFaceStyle() == FACE_STYLE_BRACKET_BASE;
        pad += isPad ? 1 : 0;
        EXPECT_EQ(isPad, OnPlane(*shape, face, base));
    }
    EXPECT_GE(pad, 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, CustomBracketInoutTorque,
                         ::testing::Values(InoutTorqueCase{"NoTorque", 0.0, 1.2},
                                           InoutTorqueCase{"Torque10", 10.0, 1.0},
                                           InoutTorqueCase{"TorqueMinus15", -15.0, 1.3}),
                         [](const ::testing::TestParamInfo<InoutTorqueCase>& info)
                         { return std::string(info.param.name); });

TEST(CustomBracketTip, ZeroTipKeepsTheSlotAxes)
{
    auto shape = TurnedBracket(13);
    const mVFrame before = shape->GetSlotFrame();
    mVCustomBracketCommand command(shape.get(), 0.0, 0.0, 1.2);
    EXPECT_TRUE(command.ApplyTip());
    EXPECT_NEAR((shape->GetSlotFrame().DirX() - before.DirX()).Length2(), 0.0, 1e-20);
    EXPECT_NEAR((shape->GetSlotFrame().DirZ() - before.DirZ()).Length2(), 0.0, 1e-20);
}

TEST(CustomBracketTip, ShearRunsTheWayTheTipIsReadBack)
{
    // The y gain of the slot axis: -tan(tip) for FDI 10..19 and 30..39, whose tip the
    // consistency test reads with its sign reversed, tan(tip) for 20..29 and 40..49.
    for (const int32_t fdi : {13, 23, 33, 43})
    {
        auto shape = TurnedBracket(fdi);
        mVCustomBracketCommand command(shape.get(), 0.0, 5.0, 1.2);
        command.ApplyTip();
        const mVVector x = shape->GetSlotFrame().DirX();
        const double sign = (fdi / 10 == 1 || fdi / 10 == 3) ? -1.0 : 1.0;
        EXPECT_NEAR(x[1] / x[2], sign * std::tan(5.0 * kPi / 180.0), 1e-12) << fdi;
    }
}

struct TipCase
{
    const char* name;
    int32_t fdi;
    bool skewedFixture;
    bool passes;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const TipCase& c, std::ostream* os)
{
    *os << c.name;
}

class CustomBracketFiveDegreeTip : public ::testing::TestWithParam<TipCase>
{
};

// A 5 degree tip passes the bracket's own consistency test on every quadrant and reads back
// as 5 degrees between the base and slot x axes. A bracket that fails the test (its
// fixture's axes not perpendicular) is left as it was.
TEST_P(CustomBracketFiveDegreeTip, PassesItsOwnTestOrIsLeftAsItWas)
{
    const TipCase& c = GetParam();
    auto shape = TurnedBracket(c.fdi);
    if (c.skewedFixture)
    {
        mVFrame skewed;
        skewed.Set(mVPoint(), mVVector(1, 0, 0), mVVector(0.6, 0.8, 0), mVVector(0, 0, 1));
        mVIDBFixture fixture;
        fixture.SetFrame(skewed);
        shape->SetFixture(fixture);
    }
    const mVBracketGeo before(*shape);
    mVCustomBracketCommand command(shape.get(), 0.0, 5.0, 1.2);
    ASSERT_EQ(command.Execute(), c.passes);
    if (c.passes)
    {
        EXPECT_DOUBLE_EQ(shape->GetTip(), 5.0);
        const mVVector& baseX = shape->GetBaseFrame().DirX();
        const mVVector& slotX = shape->GetSlotFrame().DirX();
        const double between =
            std::acos(baseX.Dot(slotX) / (baseX.Magnitude() * slotX.Magnitude()));
        EXPECT_NEAR(between * 180.0 / kPi, 5.0, 1e-9);
        EXPECT_TRUE(ClosedAndOriented(*shape));
        EXPECT_TRUE(test_common::MeshInvariantsHold(*shape));
        return;
    }
    EXPECT_EQ(shape->GetFaceCount(), before.GetFaceCount());
    EXPECT_EQ(shape->GetVertexCount(), before.GetVertexCount());
    EXPECT_DOUBLE_EQ(shape->GetTip(), 0.0);
    EXPECT_EQ(shape->GetBaseFrame().GetOrigin(), before.GetBaseFrame().GetOrigin());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CustomBracketFiveDegreeTip,
    ::testing::Values(TipCase{"Fdi13", 13, false, true}, TipCase{"Fdi23", 23, false, true},
                      TipCase{"Fdi33", 33, false, true}, TipCase{"Fdi43", 43, false, true},
                      TipCase{"Fdi23SkewedFixture", 23, true, false}),
    [](const ::testing::TestParamInfo<TipCase>& info) { return std::string(info.param.name); });

TEST(CustomBracket, CutMissingTheShapeLeavesNoOpening)
{
    auto shape = StockBracket(11);
    // The plane lies far above the bracket: nothing is cut, there is no opening.
    mVCustomBracketCommand command(shape.get(), 0.0, 0.0, -50.0);
    EXPECT_FALSE(command.Execute());
    EXPECT_EQ(shape->GetVertex(0).GetPos(), StockBracket(11)->GetVertex(0).GetPos());
}

TEST(CustomBracket, TwoOpeningsFail)
{
    auto shape = StockBracket(11);
    // A second pad-standing box beside the first: the cut opens both.
    auto other = StockBracket(11);
    other->Transform(
        []
        {
            mVMatrix m(4, 4);
            m.SetIdentity();
            m[0][3] = 10.0;
            return m;
        }());
    std::map<int32_t, int32_t> none;
    shape->MergeMesh(other.get(), none);
    const int32_t faces = shape->GetFaceCount();
    mVCustomBracketCommand command(shape.get(), 0.0, 0.0, 1.2);
    EXPECT_FALSE(command.Execute());
    EXPECT_EQ(shape->GetFaceCount(), faces);
}

TEST(CustomBracketFill, OldPadLosesItsStyleToTheNewCap)
{
    auto shape = StockBracket(11);
    // Open the top (z = 2) and make it the base plane.
    for (int32_t f = shape->GetFaceCount() - 1; f >= 0; --f)
        if (shape->GetFace(f).GetNormal().Dot(mVVector(0, 0, 1)) > 0.5)
            shape->RemoveFace(f, false);
    const mVFrame top(mVPoint(0, 0, 2), mVVector(1, 0, 0), mVVector(0, 1, 0));
    shape->SetBaseFrame(top);
    mVCustomBracketCommand command(shape.get(), 0.0, 0.0, 1.0);
    ASSERT_TRUE(command.FillUpBase());
    EXPECT_TRUE(test_common::MeshInvariantsHold(*shape));
    EXPECT_TRUE(ClosedAndOriented(*shape));
    int pad = 0;
    for (const mVFace& face : shape->GetFaces())
    {
        const bool isPad = face.GetFaceStyle() == FACE_STYLE_BRACKET_BASE;
        pad += isPad ? 1 : 0;
        EXPECT_EQ(isPad, OnPlane(*shape, face, top));
    }
    EXPECT_EQ(pad, 2);
}

TEST(CustomBracket, NullShapeFails)
{
    mVCustomBracketCommand command(nullptr, 0.0, 0.0, 1.0);
    EXPECT_FALSE(command.Execute());
    EXPECT_FALSE(command.FillUpBase());
}
} // namespace

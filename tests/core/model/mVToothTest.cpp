/*
 * Checks the tooth itself: the type and directions derived from its FDI number, the border taken
 * from the rim of its mesh, its parent jaw, its record in a stream and the sums over its mesh.
 * FillTooth sets the parts of a record and Record turns a tooth into bytes, so a tooth that was
 * read can be compared with its source as a whole. A tooth holds a reference set that points back
 * to it, and the tests on defaults, reading and copying check that this pointer names the right
 * tooth.
 */
#include "core/model/mVTooth.h"

#include "CaseTestUtil.h"
#include "common/ParamNames.h"
#include "core/model/mVCenterCurve.h"
#include "core/model/mVFacc.h"
#include "core/model/mVJaw.h"
#include "core/model/mVModel.h"
#include "math/mVSplineCurve.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace
{
using model_test::Le;

const mVFrame kFrame(mVPoint(1, 2, 3), mVVector(1, 0, 0), mVVector(0, 1, 0));

struct TypeCase
{
    int32_t fdi;
    ToothType type;
};

void PrintTo(const TypeCase& c, std::ostream* os)
{
    *os << "tooth " << c.fdi << " of type " << c.type;
}

std::string FdiName(int32_t fdi)
{
    return "Tooth" + test_common::NumberName(fdi);
}

class ToothTypes : public ::testing::TestWithParam<TypeCase>
{
};

TEST_P(ToothTypes, FromUnitsDigit)
{
    mVTooth tooth;
    tooth.SetFDI(GetParam().fdi);
    EXPECT_EQ(tooth.GetToothType(), GetParam().type);
}

// The units digit decides: 1 and 2 give incisor, 3 canine, 4 and 5 premolar, 6 and 8 molar, 0 and
// 9 other. Negative numbers are other too: -11 % 10 is -1 in C++ and must not be taken for 1.
INSTANTIATE_TEST_SUITE_P(mVTooth, ToothTypes,
                         ::testing::Values(TypeCase{11, ToothIncisor}, TypeCase{12, ToothIncisor},
                                           TypeCase{13, ToothCanine}, TypeCase{23, ToothCanine},
                                           TypeCase{33, ToothCanine}, TypeCase{43, ToothCanine},
                                           TypeCase{14, ToothPremolar}, TypeCase{45, ToothPremolar},
                                           TypeCase{16, ToothMolar}, TypeCase{28, ToothMolar},
                                           TypeCase{48, ToothMolar}, TypeCase{0, ToothOther},
                                           TypeCase{9, ToothOther}, TypeCase{19, ToothOther},
                                           TypeCase{20, ToothOther}, TypeCase{-11, ToothOther}),
                         [](const ::testing::TestParamInfo<TypeCase>& info)
                         { return FdiName(info.param.fdi); });

struct DirectionCase
{
    int32_t fdi;
    bool flipped;
};

void PrintTo(const DirectionCase& c, std::ostream* os)
{
    *os << "tooth " << c.fdi << (c.flipped ? ", flipped" : "");
}

class Directions : public ::testing::TestWithParam<DirectionCase>
{
};

TEST_P(Directions, SecondAxisPointsBuccally)
{
    mVTooth tooth;
    tooth.SetFDI(GetParam().fdi);
    // The three axes are (0, 1, 0), (0, 0, 1) and (1, 0, 0), all different, so a mixed-up index
    // shows. Index 1 gives the first axis, 2 the second, reversed in quadrants 1 and 3, and both 0
    // and 3 give the third. For tooth 11 index 2 is (0, 0, -1), for 21 it is (0, 0, 1). The stored
    // frame is not reversed.
    const mVFrame frame(mVPoint(), mVVector(0, 1, 0), mVVector(0, 0, 1));
    tooth.SetFrame(frame);
    EXPECT_EQ(tooth.Direction(1), frame.DirX());
    EXPECT_EQ(tooth.Direction(2), GetParam().flipped ? -frame.DirY() : frame.DirY());
    EXPECT_EQ(tooth.Direction(0), frame.DirZ());
    EXPECT_EQ(tooth.Direction(3), frame.DirZ());
    EXPECT_EQ(tooth.GetFrame().DirY(), frame.DirY());
}

INSTANTIATE_TEST_SUITE_P(mVTooth, Directions,
                         ::testing::Values(DirectionCase{11, true}, DirectionCase{18, true},
                                           DirectionCase{31, true}, DirectionCase{38, true},
                                           DirectionCase{21, false}, DirectionCase{28, false},
                                           DirectionCase{41, false}, DirectionCase{48, false}),
                         [](const ::testing::TestParamInfo<DirectionCase>& info)
                         { return FdiName(info.param.fdi); });

TEST(mVTooth, Defaults)
{
    mVTooth tooth;
    EXPECT_EQ(tooth.GetObjectType(), TOOTH_TYPE);
    EXPECT_EQ(tooth.GetFDI(), 0);
    EXPECT_EQ(tooth.GetToothKind(), ToothKindDefault);
    EXPECT_EQ(tooth.GetParent(), nullptr);
    EXPECT_FALSE(tooth.GetFrame().IsValid());
    EXPECT_TRUE(tooth.GetToothBorder().empty());
    EXPECT_EQ(tooth.GetToothRef().GetTooth(), &tooth);
}

TEST(mVTooth, TransformMovesValidFrameOnly)
{
    mVMatrix shift(4, 4);
    shift.SetIdentity();
    shift[0][3] = 5;

    mVTooth zero;
    test_common::BuildSquare(zero);
    zero.Transform(shift);
    EXPECT_EQ(zero.GetVertex(0).GetPos(), mVPoint(5, 0, 0));
    // A tooth without a frame must not gain one: the origin stays at zero instead of moving to (5,
    // 0, 0) along with the vertices.
    EXPECT_EQ(zero.GetFrame().GetOrigin(), mVPoint());
    EXPECT_FALSE(zero.GetFrame().IsValid());

    mVTooth framed;
    test_common::BuildSquare(framed);
    framed.SetFrame(kFrame);
    framed.Transform(shift);
    EXPECT_EQ(framed.GetFrame().GetOrigin(), mVPoint(6, 2, 3));
    EXPECT_EQ(framed.GetFrame().DirX(), mVVector(1, 0, 0));
}

TEST(mVTooth, UpdateToothBorderKeepsFirstLongestLoop)
{
    mVTooth tooth;
    // The rims have 40, 120 and 120 vertices. Taking the first loop would fail on the size, taking
    // the last of the longest would fail on the ids.
    test_common::AddDisk(tooth, 40, 0);
    const std::vector<int32_t> first120 = test_common::AddDisk(tooth, 120, 3);
    test_common::AddDisk(tooth, 120, 6);
    tooth.UpdateToothBorder();
    ASSERT_EQ(tooth.GetToothBorder().size(), 120u);
    // Compared as sets, so neither the start nor the direction of the loop is fixed by this test.
    EXPECT_EQ(std::set<int32_t>(tooth.GetToothBorder().begin(), tooth.GetToothBorder().end()),
              std::set<int32_t>(first120.begin(), first120.end()));

    mVTooth closed;
    test_common::BuildTetrahedron(closed);
    closed.SetBorders({0, 1, 2});
    closed.UpdateToothBorder();
    EXPECT_TRUE(closed.GetToothBorder().empty());
}

TEST(mVTooth, TryFindToothBorderNeedsExactlyOneLoop)
{
    mVTooth one;
    const std::vector<int32_t> rim = test_common::AddDisk(one, 8, 0);
    std::vector<int32_t> out;
    ASSERT_TRUE(one.TryFindToothBorder(out));
    EXPECT_EQ(std::set<int32_t>(out.begin(), out.end()), std::set<int32_t>(rim.begin(), rim.end()));
    EXPECT_TRUE(one.GetToothBorder().empty());

    mVTooth two;
    test_common::AddDisk(two, 8, 0);
    test_common::AddDisk(two, 8, 3);
    // 42 is a marker: the output may be written only on success. Two rims fail although either
    // would do alone, and so does a closed mesh, which has none.
    std::vector<int32_t> kept{42};
    EXPECT_FALSE(two.TryFindToothBorder(kept));
    EXPECT_EQ(kept, std::vector<int32_t>{42});

    mVTooth closed;
    test_common::BuildTetrahedron(closed);
    EXPECT_FALSE(closed.TryFindToothBorder(kept));
    EXPECT_EQ(kept, std::vector<int32_t>{42});
}

// A tooth with every part of its record filled.
void FillTooth(mVTooth& tooth, mVJaw* parent)
{
    // The disk has the vertex ids 0 to 6, and the ids used below stay in that range because Read
    // refuses others. The mesh has to exist before UpdateToothBorder looks for its rim.
    test_common::AddDisk(tooth, 6, 0);
    tooth.SetFDI(36);
    tooth.SetToothKind(static_cast<ToothKind>(7));
    tooth.SetParent(parent);
    tooth.SetFrame(kFrame);
    tooth.UpdateToothBorder();
    mVGumLine line;
    line.AddPoint(1, mV::BorderPlain);
    line.AddPoint(2, mV::BorderControl1);
    line.SetCenterVtx(0);
    tooth.SetGumLine(line);
    mVToothRef ref;
    ref.SetFeatureVtx({{3, mV::Buccal}, {4, mV::Lingual}});
    auto* facc = new mVFacc;
    facc->SetFrame(kFrame);
    facc->SetCurve(
        mVSplineCurve::MakeInterpolateCurve({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, false).release());
    ref.SetFacc(facc);
    auto* centre = new mVCenterCurve;
    for (int i = 0; i < 3; ++i)
        centre->SetVtx(i, i + 1);
    ref.SetCenterCurve(centre);
    // ref is a local that frees its FACC and centre curve on return, so the tooth must make a deep
    // copy and not keep the pointer.
    tooth.SetToothRef(&ref);
}

std::string Record(const mVTooth& tooth)
{
    std::ostringstream out;
    tooth.Write(out, 0x302);
    return out.str();
}

TEST(mVTooth, RecordRoundTripWithModel)
{
    mVModel model;
    auto* lower = new mVJaw;
    lower->SetUpper(false);
    model.AddEntity(lower);
    // This jaw keeps its default side, upper, so Read has to pick the parent by the side in the
    // record.
    model.AddEntity(new mVJaw);

    mVTooth source;
    FillTooth(source, lower);
    std::istringstream in(Record(source));
    mVTooth back;
    back.SetAlpha(true);
    ASSERT_TRUE(back.Read(in, 0x302, &model));
    EXPECT_EQ(back.GetParent(), lower);
    EXPECT_FALSE(back.IsUpper());
    EXPECT_FALSE(back.IsAlpha());
    EXPECT_EQ(back.GetID(), source.GetID());
    EXPECT_EQ(back.GetVertexCount(), source.GetVertexCount());
    EXPECT_EQ(back.GetFDI(), 36);
    EXPECT_EQ(back.GetToothKind(), 7);
    EXPECT_EQ(back.GetFrame().GetOrigin(), kFrame.GetOrigin());
    EXPECT_EQ(back.GetToothBorder(), source.GetToothBorder());
    EXPECT_EQ(back.GetGumLine().GetBorderVtx(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(back.GetGumLine().GetCenterVtx(), 0);
    EXPECT_EQ(back.GetToothRef().GetTooth(), &back);
    EXPECT_EQ(back.GetToothRef().GetFeatureVtx().size(), 2u);
    ASSERT_NE(back.GetToothRef().GetFacc(), nullptr);
    EXPECT_NE(back.GetToothRef().GetFacc()->GetCurve(), nullptr);
    ASSERT_NE(back.GetToothRef().GetCenterCurve(), nullptr);
    EXPECT_EQ(back.GetToothRef().GetCenterCurve()->GetDistalVtx(), 3);
    // Written again, the record is the same.
    back.SetParent(lower);
    EXPECT_EQ(Record(back), Record(source));
}

// Without a model the parent stays null and the side of the record is kept.
TEST(mVTooth, ReadWithoutModelKeepsSideOfRecord)
{
    mVJaw lower;
    lower.SetUpper(false);
    mVTooth source;
    FillTooth(source, &lower);
    std::istringstream in(Record(source));
    mVTooth back;
    // The record was written with 0x302 and is read with 0x301, which must give the same tooth.
    // With no parent, IsUpper answers from the side kept in the tooth. Writing uses that side as
    // well, so the bytes match those of the source, whose side came from its jaw.
    ASSERT_TRUE(back.Read(in, 0x301, nullptr));
    EXPECT_EQ(back.GetParent(), nullptr);
    EXPECT_FALSE(back.IsUpper());
    EXPECT_EQ(back.GetFDI(), 36);
    EXPECT_EQ(Record(back), Record(source));
}

TEST(mVTooth, SetParentBySide)
{
    mVModel model;
    auto* upper = new mVJaw;
    model.AddEntity(upper);
    mVTooth tooth;
    tooth.SetParent(true, &model);
    EXPECT_EQ(tooth.GetParent(), upper);
    // With no model to search, the current parent stays, even though the other side is asked for.
    tooth.SetParent(false, nullptr);
    EXPECT_EQ(tooth.GetParent(), upper);
    // The model has no lower jaw, so the parent becomes null, but the tooth still remembers the
    // side asked for.
    tooth.SetParent(false, &model);
    EXPECT_EQ(tooth.GetParent(), nullptr);
    EXPECT_FALSE(tooth.IsUpper());
}

TEST(mVTooth, HostileRecords)
{
    mVJaw jaw;
    mVTooth source;
    FillTooth(source, &jaw);
    model_test::SweepHostile(Record(source),
                             [](std::istream& in)
                             {
                                 // Each record gets a new tooth, so nothing left from one input
                                 // can affect the next.
                                 mVTooth tooth;
                                 return tooth.Read(in, 0x302, nullptr);
                             });
}

// Border counts and ids, and reference-feature ids, must fit the mesh read.
TEST(mVTooth, BadCountsAndIdsFail)
{
    mVJaw jaw;
    mVTooth source;
    FillTooth(source, &jaw);
    std::ostringstream meshOut;
    // The qualified call runs the base class version, which writes the mesh alone. The fields
    // after it can then be put together by hand and spoiled one at a time.
    source.mVMesh::Write(meshOut, 0x302);
    std::ostringstream frameOut;
    kFrame.Write(frameOut);
    const std::string head =
        meshOut.str() + Le<int32_t>(36) + Le<int32_t>(1) + Le<uint8_t>(1) + frameOut.str();
    std::ostringstream tailOut;
    source.GetGumLine().Write(tailOut, 0x302);
    const std::string gumLine = tailOut.str();
    const std::string emptyRef = Le<int32_t>(0) + Le<uint8_t>(0) + Le<uint8_t>(0);
    const auto border = [](std::vector<int32_t> ids)
    {
        std::string s = Le<int32_t>(static_cast<int32_t>(ids.size()));
        for (const int32_t id : ids)
            s += Le<int32_t>(id);
        return s;
    };
    const std::string badFeature =
        Le<int32_t>(1) + Le<int32_t>(0) + Le<int32_t>(7) + Le<uint8_t>(0) + Le<uint8_t>(0);

    struct Case
    {
        std::string body;
        bool ok;
    };
    // Each body is border, gum line and reference set, in the order of the record. With ids from 0
    // to 6 in the mesh, 1, 2, 6 passes and 1, 7 does not. The counts -1 and INT_MAX have no
    // matching ids behind them and must be refused. In the last case the border is good, so the
    // failure has to come from the reference vertex 7.
    const std::vector<Case> cases = {
        {border({1, 2, 6}) + gumLine + emptyRef, true},
        {Le<int32_t>(-1) + gumLine + emptyRef, false},
        {Le<int32_t>(INT_MAX) + gumLine + emptyRef, false},
        {border({1, 7}) + gumLine + emptyRef, false},
        {border({-1}) + gumLine + emptyRef, false},
        {border({1}) + gumLine + badFeature, false},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        std::istringstream in(head + cases[i].body);
        mVTooth tooth;
        EXPECT_EQ(tooth.Read(in, 0x302, nullptr), cases[i].ok) << i;
        if (!cases[i].ok)
        {
            // A wrong id is read without any stream error, so Read must set the fail state itself.
            EXPECT_TRUE(in.fail()) << i;
        }
    }
}

// The sums follow every change of the mesh, and a copy sums its own.
TEST(mVTooth, MeshSumsFollowTheMesh)
{
    mVTooth tooth;
    tooth.AddVertex(mVPoint(0, 0, 0));
    tooth.AddVertex(mVPoint(3, 0, 0));
    tooth.AddVertex(mVPoint(0, 4, 0));
    ASSERT_TRUE(tooth.AddFace(0, 1, 2, FACE_STYLE_NORMAL));
    // Scale works about the centre of the box, so the box has to be computed first.
    tooth.CalculateBox();
    // The corners form a 3-4-5 triangle: three edges, 12 in all, and the mean of the corners is (3
    // / 3, 4 / 3, 0).
    const mVTooth::MeshSums first = tooth.GetMeshSums();
    EXPECT_EQ(first.edges, 3);
    EXPECT_DOUBLE_EQ(first.edgeLength, 3.0 + 4.0 + 5.0);
    EXPECT_EQ(first.centre, mVPoint(1, 4.0 / 3.0, 0));

    // About the box centre (1.5, 2, 0): the corners go to (-1.5, -2), (4.5, -2), (-1.5, 6).
    tooth.Scale(2.0);
    EXPECT_DOUBLE_EQ(tooth.GetMeshSums().edgeLength, 6.0 + 8.0 + 10.0);
    EXPECT_EQ(tooth.GetMeshSums().centre, tooth.GetBaryCentre(false));

    // Moves the corner through the reference from GetVertex, with no further call to tell the
    // tooth of the change, so sums kept from before would now be wrong. The edges become 6, 4 and
    // sqrt(6 * 6 + 4 * 4).
    tooth.GetVertex(2).SetPos(mVPoint(-1.5, -2, 4));
    const double raised = 6.0 + 4.0 + std::sqrt(52.0);
    EXPECT_DOUBLE_EQ(tooth.GetMeshSums().edgeLength, raised);

    mVTooth copy(tooth);
    EXPECT_DOUBLE_EQ(copy.GetMeshSums().edgeLength, raised);
    // Puts the corner back in the copy only: its sum returns to 24, while the original stays at
    // about 17.21.
    copy.SetVertex(2, mVPoint(-1.5, 6, 0));
    EXPECT_DOUBLE_EQ(copy.GetMeshSums().edgeLength, 6.0 + 8.0 + 10.0);
    EXPECT_DOUBLE_EQ(tooth.GetMeshSums().edgeLength, raised);
}

TEST(mVTooth, CopiesReferToThemselves)
{
    mVJaw jaw;
    mVTooth source;
    FillTooth(source, &jaw);
    mVTooth copy(source);
    mVTooth assigned;
    assigned = source;
    for (const mVTooth* t : {&copy, &assigned})
    {
        EXPECT_EQ(t->GetFDI(), 36);
        EXPECT_EQ(t->GetToothKind(), 7);
        EXPECT_EQ(t->GetParent(), &jaw);
        EXPECT_EQ(t->GetFrame().GetOrigin(), kFrame.GetOrigin());
        EXPECT_EQ(t->GetToothBorder(), source.GetToothBorder());
        // A back pointer copied as it is would still name source, and ids read later would be
        // checked against the wrong mesh.
        EXPECT_EQ(t->GetToothRef().GetTooth(), t);
        ASSERT_NE(t->GetToothRef().GetFacc(), nullptr);
        EXPECT_NE(t->GetToothRef().GetFacc(), source.GetToothRef().GetFacc());
        EXPECT_EQ(t->GetVertexCount(), source.GetVertexCount());
    }
    // Self-assignment must not free the parts before copying them, and the back pointer has to
    // survive it.
    assigned = assigned;
    EXPECT_EQ(assigned.GetFDI(), 36);
    EXPECT_EQ(assigned.GetToothRef().GetTooth(), &assigned);
}

TEST(mVTooth, CopiesOfMeshLists)
{
    mVTooth tooth;
    test_common::BuildSquare(tooth);
    EXPECT_EQ(tooth.GetToothFaces().size(), 2u);
    EXPECT_EQ(tooth.GetToothVertices().size(), 4u);
    // Null is accepted, and the tooth still has a reference set that points back to it.
    tooth.SetToothRef(nullptr);
    EXPECT_EQ(tooth.GetToothRef().GetTooth(), &tooth);
}
} // namespace

/*
 * Edits, searches and stores a closed line of mesh vertex ids. The line keeps two parallel lists,
 * ids and point types, which must stay equally long through every edit, along with a centre vertex
 * and an owner mesh. Index ranges and searches wrap past the end of the list. Line and PlainLine
 * build inputs in which id 100 + i sits at index i, so a result can be read as either. A record
 * stores the owner by id, so reading it back needs a model that already contains the mesh.
 */
#include "core/model/mVGumLine.h"

#include "ModelTestUtil.h"
#include "core/model/mVHingeAxis.h"
#include "core/model/mVModel.h"

#include <gtest/gtest.h>
#include <sstream>

namespace
{
using model_test::Le;
using T = mV::BorderPointType;
constexpr T P = mV::BorderPlain;
constexpr T C1 = mV::BorderControl1;
constexpr T C2 = mV::BorderControl2;

// Ids 100..100+n-1 with the given types.
mVGumLine Line(const std::vector<T>& types)
{
    mVGumLine line;
    for (size_t i = 0; i < types.size(); ++i)
        line.AddPoint(static_cast<int32_t>(100 + i), types[i]);
    return line;
}

mVGumLine PlainLine(int n)
{
    return Line(std::vector<T>(static_cast<size_t>(n), P));
}

TEST(mVGumLine, RecordLayoutAndRoundTripIntoModel)
{
    mVModel model;
    auto* owner = new mVMesh;
    test_common::BuildSquare(*owner);
    // The mesh joins the model before the line is written, so that its id in the record can be
    // looked up on reading.
    model.AddEntity(owner);

    mVGumLine line = Line({P, C1, C2});
    line.SetOwnerMesh(owner);
    line.SetCenterVtx(2);
    std::ostringstream out;
    line.Write(out, 0x302);
    // The layout is owner id, centre, point count, then all the ids followed by all the types; ids
    // and types are not interleaved.
    EXPECT_EQ(out.str(), Le<int32_t>(owner->GetID()) + Le<int32_t>(2) + Le<int32_t>(3) +
                             Le<int32_t>(100) + Le<int32_t>(101) + Le<int32_t>(102) +
                             Le<int32_t>(0) + Le<int32_t>(1) + Le<int32_t>(2));

    std::istringstream in(out.str());
    mVGumLine back;
    ASSERT_TRUE(back.Read(in, 0x302, &model));
    EXPECT_TRUE(back.IsSame(line));
    // The centre is stored as vertex index 2, and its position comes from the owner mesh found
    // during Read.
    EXPECT_EQ(back.GetCenterPos(), mVPoint(1, 1, 0));
}

TEST(mVGumLine, OwnerOnReading)
{
    mVModel model;
    auto* axis = new mVHingeAxis;
    model.AddEntity(axis);
    mVMesh elsewhere;

    // The shortest valid record: an owner, no centre and no points.
    const auto record = [](int32_t ownerId)
    { return Le<int32_t>(ownerId) + Le<int32_t>(-1) + Le<int32_t>(0); };
    struct
    {
        int32_t ownerId;
        mVModel* model;
        mVMesh* expected;
    } cases[] = {
        {axis->GetID(), &model, nullptr}, // not a mesh
        {123456, &model, nullptr},        // no such entity
        {123456, nullptr, &elsewhere},    // no model: owner kept
    };
    for (const auto& c : cases)
    {
        mVGumLine line;
        // An owner is set beforehand so that the cases can tell a cleared owner from one that was
        // left alone. With a model given, a failed lookup clears it; without a model no lookup
        // takes place.
        line.SetOwnerMesh(&elsewhere);
        std::istringstream in(record(c.ownerId));
        ASSERT_TRUE(line.Read(in, 0, c.model));
        EXPECT_EQ(line.GetOwnerMesh(), c.expected);
    }
}

TEST(mVGumLine, CenterPosWithoutValidCentreIsOrigin)
{
    mVMesh mesh;
    test_common::BuildSquare(mesh, 5.0);
    mVGumLine line;
    line.SetCenterVtx(1);
    EXPECT_EQ(line.GetCenterPos(), mVPoint());
    line.SetOwnerMesh(&mesh);
    EXPECT_EQ(line.GetCenterPos(), mVPoint(1, 0, 5));
    // Below the range, just past the square's last vertex, and far outside. An invalid centre
    // gives the origin and must not index the mesh.
    for (const int32_t bad : {-1, 4, 1 << 30})
    {
        line.SetCenterVtx(bad);
        EXPECT_EQ(line.GetCenterPos(), mVPoint());
    }
}

TEST(mVGumLine, HostileRecordsFailCleanly)
{
    mVGumLine line = Line({P, C1, C2, P});
    std::ostringstream out;
    line.Write(out, 0);
    model_test::SweepHostile(out.str(),
                             [](std::istream& in)
                             {
                                 // Two points are present beforehand, so a failed Read can be seen
                                 // to leave the line as it was.
                                 mVGumLine back = PlainLine(2);
                                 const bool ok = back.Read(in, 0, nullptr);
                                 if (!ok)
                                 {
                                     EXPECT_EQ(back.GetBorderVtx().size(), 2u); // unchanged
                                 }
                                 return ok;
                             });
    // Two values follow the count. They would be enough for one point, an id and a type, but not
    // for three, and neither a negative nor a huge count may be used as a size.
    for (const int32_t n : {-1, 3, 0x7FFFFFFF})
    {
        std::istringstream in(Le<int32_t>(-1) + Le<int32_t>(-1) + Le<int32_t>(n) + Le<int32_t>(7) +
                              Le<int32_t>(0));
        mVGumLine back;
        EXPECT_FALSE(back.Read(in, 0, nullptr)) << n;
    }
}

TEST(mVGumLine, AssureOrder)
{
    // The pair is ordered so that walking forward from first to second, past the end if needed, is
    // the shorter way round. From 2 to 8 is 6 steps but from 8 to 2 only 4, so they swap. The tie
    // of 0 and 5, 5 steps either way, stays as given.
    const mVGumLine line = PlainLine(10);
    const struct
    {
        int a, b, first, second;
        bool swapped;
    } cases[] = {{2, 8, 8, 2, true},  {7, 3, 3, 7, true},  {3, 7, 3, 7, false},
                 {8, 2, 8, 2, false}, {0, 5, 0, 5, false}, {4, 4, 4, 4, false}};
    for (const auto& c : cases)
    {
        int first = c.a, second = c.b;
        EXPECT_EQ(line.AssureOrder(first, second), c.swapped) << c.a << "," << c.b;
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
}

TEST(mVGumLine, RemovePointsCountsCyclically)
{
    const struct
    {
        // The start is removed and the end is kept. From 8 to 2 removes indices 8, 9, 0 and 1,
        // leaving 102 as the first point, and equal ends remove nothing, not the whole circle.
        int from, to;
        std::vector<int32_t> left;
    } cases[] = {
        {8, 2, {102, 103, 104, 105, 106, 107}},
        {2, 5, {100, 101, 105, 106, 107, 108, 109}},
        {4, 4, {100, 101, 102, 103, 104, 105, 106, 107, 108, 109}},
    };
    for (const auto& c : cases)
    {
        mVGumLine line = Line({P, C1, P, P, C2, P, P, P, P, C1});
        line.RemovePoints(c.from, c.to);
        EXPECT_EQ(line.GetBorderVtx(), c.left) << c.from << "->" << c.to;
        EXPECT_EQ(line.GetBorderVtxType().size(), c.left.size());
    }
}

TEST(mVGumLine, Editing)
{
    mVGumLine line = Line({C1, P});
    // New points go in before the given index and are plain unless types are passed with them.
    line.InsertPoints(1, {7, 8});
    EXPECT_EQ(line.GetBorderVtx(), (std::vector<int32_t>{100, 7, 8, 101}));
    EXPECT_EQ(line.GetBorderVtxType(), (std::vector<T>{C1, P, P, P}));
    // An index equal to the size appends at the end.
    line.InsertPoints(4, {9}, {C2});
    line.RemovePoint(0);
    EXPECT_EQ(line.GetBorderVtx(), (std::vector<int32_t>{7, 8, 101, 9}));
    EXPECT_EQ(line.GetBorderVtxType(), (std::vector<T>{P, P, P, C2}));

    line.ChangeVtxType(0, C1);
    // Setting new ids keeps the types by position: a longer list is filled up with plain points, a
    // shorter one cuts the types off.
    line.SetBorderVtx({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(line.GetBorderVtxType(), (std::vector<T>{C1, P, P, C2, P, P}));
    line.SetBorderVtx({1, 2});
    EXPECT_EQ(line.GetBorderVtxType(), (std::vector<T>{C1, P}));

    line.Reverse();
    EXPECT_EQ(line.GetBorderVtxs(), (std::vector<int32_t>{2, 1}));
    // Ids and types are reversed together, so the control type of point 1 follows it to index 1.
    EXPECT_EQ(line.GetVtxType(1), C1);
    line.ResetBorderVtxType(C2);
    EXPECT_EQ(line.GetBorderVtxType(), (std::vector<T>{C2, C2}));
    line.SetCenterVtx(3);
    line.Clear();
    EXPECT_TRUE(line.GetBorderVtx().empty() && line.GetBorderVtxType().empty());
    // Clear empties the two lists but leaves the centre vertex set.
    EXPECT_EQ(line.GetCenterVtx(), 3);
}

TEST(mVGumLine, Queries)
{
    const mVGumLine line = Line({P, C2, P, C1, P, C2, P});
    EXPECT_EQ(line.ToIndex(103), 3);
    EXPECT_EQ(line.ToIndex(103, C1), 3);
    // With a type given, id and type must both match, otherwise the result is -1.
    EXPECT_EQ(line.ToIndex(103, C2), -1);
    EXPECT_EQ(line.ToIndex(999), -1);
    std::vector<int32_t> ids = {1};
    // Matches are appended to what the caller's vector already holds.
    line.GetBorderVtx(C2, ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 101, 105}));
    EXPECT_EQ(line.GetLastControlPtId(), 105);
    EXPECT_EQ(PlainLine(4).GetLastControlPtId(), -1);
    std::vector<int> order;
    line.ReOrder(order);
    // ReOrder lists the indices of the second control type; the first type at index 3 is left out.
    EXPECT_EQ(order, (std::vector<int>{1, 5}));

    int prev = 0, next = 0;
    // The point is given by id, but the neighbours come back as indices. From index 0 the backward
    // search wraps round to 5.
    ASSERT_TRUE(line.GetAdjacentControlPoint(100, prev, next));
    EXPECT_EQ(prev, 5);
    EXPECT_EQ(next, 1);
    ASSERT_TRUE(line.GetAdjacentControlPoint(103, prev, next));
    EXPECT_EQ(prev, 1);
    EXPECT_EQ(next, 5);
    // The only control point: searching comes back to it from both sides.
    ASSERT_TRUE(Line({P, C1, P}).GetAdjacentControlPoint(100, prev, next));
    EXPECT_EQ(prev, 1);
    EXPECT_EQ(next, 1);
    // Starting from the sole control point finds no other one, so the call fails instead of
    // returning the point itself.
    EXPECT_FALSE(Line({P, C1, P}).GetAdjacentControlPoint(101, prev, next));
    EXPECT_FALSE(PlainLine(5).GetAdjacentControlPoint(102, prev, next));
    EXPECT_FALSE(Line({C1}).GetAdjacentControlPoint(100, prev, next));
    EXPECT_FALSE(line.GetAdjacentControlPoint(999, prev, next));
}

TEST(mVGumLine, IsSameComparesEveryField)
{
    mVMesh mesh;
    mVGumLine a = Line({P, C1});
    mVGumLine b = a;
    EXPECT_TRUE(a.IsSame(b));
    b.SetBorderVtxType(1, C2);
    EXPECT_FALSE(a.IsSame(b));
    // The copy is restored from the original before each change, so each difference comes from one
    // field: type, centre or owner.
    b = a;
    b.SetCenterVtx(4);
    EXPECT_FALSE(a.IsSame(b));
    b = a;
    b.SetOwnerMesh(&mesh);
    EXPECT_FALSE(a.IsSame(b));
}

TEST(mVGumLine, CommonVtxChain)
{
    const mVGumLine line = PlainLine(10); // ids 100..109
    const auto other = [](std::vector<int32_t> ids)
    {
        mVGumLine o;
        o.SetBorderVtx(ids);
        return o;
    };
    // The chain follows the order of the line being asked, not that of the other line: 105, 104,
    // 103 come out ascending. A run across the end starts at its true beginning, 108, and not at
    // index 0. When every point is shared there is no such beginning, and the chain starts at
    // index 0.
    const struct
    {
        std::vector<int32_t> shared;
        std::vector<int32_t> chain;
    } cases[] = {
        {{}, {}},
        {{103, 104, 105, 50}, {103, 104, 105}},
        {{105, 104, 103, 108}, {103, 104, 105}},      // only the first run
        {{108, 109, 100, 101}, {108, 109, 100, 101}}, // across the end of the line
        {{100, 101, 102, 103, 104, 105, 106, 107, 108, 109},
         {100, 101, 102, 103, 104, 105, 106, 107, 108, 109}},
    };
    for (const auto& c : cases)
    {
        std::vector<int32_t> out;
        line.GetCommonVtxChain(other(c.shared), out);
        EXPECT_EQ(out, c.chain);
    }
}
} // namespace

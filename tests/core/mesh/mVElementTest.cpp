/*
 * Checks the mesh element classes without a mesh around them: ids are set by hand and read back
 * through the neighbour queries. The later tests write a face and a vertex to a string stream in
 * short and long id widths, check sizes and offsets in the raw bytes, then read the same stream
 * into a fresh element.
 */
#include "common/ParamNames.h"
#include "core/mesh/mVEdge.h"
#include "core/mesh/mVFace.h"
#include "core/mesh/mVVertex.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sstream>

TEST(mVElementTest, EdgeOtherEnds)
{
    mVEdge e;
    EXPECT_EQ(e.GetObjectType(), 256);
    e.Set2VtxId(3, 8);
    // A face id of -1 stands for no neighbour, which is what makes the edge a boundary.
    e.Set2FaceId(5, -1);
    EXPECT_TRUE(e.IsBoundary());
    EXPECT_EQ(e.GetOtherFaceId(5), -1);
    // An id the edge does not hold is not refused: 9 matches neither side, so the first stored id
    // comes back.
    EXPECT_EQ(e.GetOtherFaceId(9), 5);
    EXPECT_EQ(e.GetOtherVertexId(3), 8);
    EXPECT_EQ(e.GetOtherVertexId(4), 3);
    EXPECT_EQ(e.Get2Vtxs(), (std::vector<int32_t>{3, 8}));
}

TEST(mVElementTest, FaceNeighboursAndReverse)
{
    mVFace f;
    EXPECT_EQ(f.GetObjectType(), 512);
    f.Set3VtxId(4, 7, 9);
    f.Set3EdgeId(1, 2, 3);
    int32_t a, b;
    // The other two follow in cyclic order after the given vertex: after 7 come 9 and then 4.
    f.GetOther2VtxId(7, a, b);
    EXPECT_EQ(a, 9);
    EXPECT_EQ(b, 4);
    // Vertex 5 is not in the face, and the first two ids are returned.
    f.GetOther2VtxId(5, a, b);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 7);
    f.GetOther2EdgeId(3, a, b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(f.GetOtherVertexId(4, 9), 7);
    EXPECT_EQ(f.GetOtherVertexId(4, 4), 7);
    EXPECT_EQ(f.GetOtherVertexId(9, 4), 7);
    f.SetNormal(mVVector(0, 0, 1), true);
    // Reversing swaps the first and third vertex and negates the normal, while the edge ids keep
    // their order.
    f.Reverse();
    EXPECT_EQ(f.GetVIds(), (std::vector<int32_t>{9, 7, 4}));
    EXPECT_EQ(f.GetEIds(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(f.GetNormal(), mVVector(0, 0, -1));
    // Normalising must not treat a length of 1e-9 as zero.
    f.SetNormal(mVVector(1e-9, 0, 0), true);
    EXPECT_EQ(f.GetNormal(), mVVector(1, 0, 0));
}

TEST(mVElementTest, NearEdgeListRemovesFirstOccurrenceOnly)
{
    mVVertex v(mVPoint(1, 2, 3));
    EXPECT_EQ(v.GetObjectType(), 128);
    EXPECT_TRUE(v.IsIsolatedVtx());
    v.AddNearEdgeId(4);
    v.AddNearEdgeId(6);
    v.AddNearEdgeId(4);
    v.RemoveNearEdgeId(4);
    EXPECT_EQ(v.GetNearEdgeId(), (std::vector<int32_t>{6, 4}));
    v.RemoveNearEdgeId(99);
    EXPECT_EQ(v.GetNearEdgeId().size(), 2u);
}

struct FaceRecordCase
{
    const char* name;
    bool shortFace, shortVertex;
    // Id, three vertex ids and a 4-byte style: with both short, 2 + 3 * 2 + 4 = 12.
    size_t bytes;
};

void PrintTo(const FaceRecordCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.bytes << " bytes)";
}

class FaceRecordTest : public ::testing::TestWithParam<FaceRecordCase>
{
};

TEST_P(FaceRecordTest, LayoutAndRoundTrip)
{
    const FaceRecordCase c = GetParam();
    mVFace f;
    // 65535 fills 16 bits, so a sign-extending read would give -1.
    f.SetFaceId(65535);
    f.Set3VtxId(1, 65535, 3);
    f.SetFaceStyle(static_cast<FaceStyle_e>(11));
    std::stringstream s;
    f.Write(s, c.shortFace, c.shortVertex);
    const std::string bytes = s.str();
    ASSERT_EQ(bytes.size(), c.bytes);
    int32_t style;
    std::memcpy(&style, bytes.data() + bytes.size() - 4, 4);
    EXPECT_EQ(style, 11);
    mVFace back;
    EXPECT_TRUE(back.Read(s, c.shortFace, c.shortVertex));
    EXPECT_EQ(back.GetFaceId(), 65535); // zero-extended in the short form
    EXPECT_EQ(back.GetVIds(), f.GetVIds());
    EXPECT_EQ(back.GetFaceStyle(), 11);
}

// 70000 vertices and 100 faces: short face id, long vertex ids (18 bytes); the reverse 14.
INSTANTIATE_TEST_SUITE_P(Widths, FaceRecordTest,
                         ::testing::Values(FaceRecordCase{"ShortIds", true, true, 12},
                                           FaceRecordCase{"LongFaceId", false, true, 14},
                                           FaceRecordCase{"LongVertexIds", true, false, 18},
                                           FaceRecordCase{"LongIds", false, false, 20}),
                         test_common::ByName());

TEST(mVElementTest, VertexRecordLayout)
{
    mVVertex v(mVPoint(1.5, -2.0, 3.25));
    v.SetVtxId(65535);
    for (bool shortId : {true, false})
    {
        std::stringstream s;
        v.Write(s, shortId);
        const std::string bytes = s.str();
        // The id takes 2 or 4 bytes and three doubles take 24, with no padding between.
        ASSERT_EQ(bytes.size(), shortId ? 26u : 28u);
        double x;
        std::memcpy(&x, bytes.data() + (shortId ? 2 : 4), 8);
        EXPECT_EQ(x, 1.5);
        mVVertex back;
        EXPECT_TRUE(back.Read(s, shortId));
        EXPECT_EQ(back.GetVtxId(), 65535);
        EXPECT_EQ(back.GetPos(), v.GetPos());
    }
}

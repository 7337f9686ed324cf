#include "core/model/mVIDBFixture.h"

#include "ModelTestUtil.h"

#include <gtest/gtest.h>

namespace
{
// Adds a foot of three style-12 faces around an apex at centre; the three ring vertices are
// added before the apex, so the apex is not the smallest id of its foot.
void AddFoot(mVMesh& mesh, const mVPoint& centre)
{
    const int32_t r0 = mesh.AddVertex(centre + mVVector(0.3, 0, 0));
    const int32_t r1 = mesh.AddVertex(centre + mVVector(-0.2, 0.2, 0));
    const int32_t r2 = mesh.AddVertex(centre + mVVector(-0.2, -0.2, 0));
    const int32_t apex = mesh.AddVertex(centre + mVVector(0, 0, 0.1));
    for (const auto& [a, b] : {std::pair{r0, r1}, std::pair{r1, r2}, std::pair{r2, r0}})
        ASSERT_TRUE(mesh.AddFace(apex, a, b, FACE_STYLE_FIXTURE_FOOT));
}

// Feet in the quadrants of the frame's first (x) and third (z) axes, in the given order,
// and one ordinary face that must be ignored.
void Build(mVIDBFixture& fixture, const std::vector<mVPoint>& feet)
{
    const int32_t a = fixture.AddVertex(mVPoint(0, 5, 0));
    const int32_t b = fixture.AddVertex(mVPoint(1, 5, 0));
    const int32_t c = fixture.AddVertex(mVPoint(0, 5, 1));
    ASSERT_TRUE(fixture.AddFace(a, b, c, FACE_STYLE_NORMAL));
    for (const mVPoint& p : feet)
        AddFoot(fixture, p);
    fixture.SetFrame(mVFrame(mVPoint(0, 0, 0), mVVector(1, 0, 0), mVVector(0, 1, 0)));
}

const std::vector<mVPoint> kFeet = {{1, 0, 1}, {-1, 0, 1}, {-1, 0, -1}, {1, 0, -1}};

TEST(mVIDBFixture, FootPointsPerSide)
{
    mVIDBFixture fixture;
    Build(fixture, kFeet);
    mVPoint first, second;
    // Buccal: the two feet above the frame; the first found lies on the positive x side, so
    // the pair is swapped.
    ASSERT_TRUE(fixture.LocateFootPoint(mV::Buccal, first, second));
    EXPECT_EQ(first, mVPoint(-1, 0, 1.1));
    EXPECT_EQ(second, mVPoint(1, 0, 1.1));
    ASSERT_TRUE(fixture.LocateFootPoint(mV::Lingual, first, second));
    EXPECT_EQ(first, mVPoint(-1, 0, -0.9));
    EXPECT_EQ(second, mVPoint(1, 0, -0.9));
    EXPECT_FALSE(fixture.LocateFootPoint(static_cast<mV::ToothSide>(2), first, second));
}

TEST(mVIDBFixture, NeedsExactlyFourFeetAndTwoPerSide)
{
    mVPoint first, second;
    for (const auto& feet :
         {std::vector<mVPoint>{{1, 0, 1}, {-1, 0, 1}, {-1, 0, -1}},
          std::vector<mVPoint>{{1, 0, 1}, {-1, 0, 1}, {-1, 0, -1}, {1, 0, -1}, {3, 0, 1}},
          std::vector<mVPoint>{{1, 0, 1}, {-1, 0, 1}, {3, 0, 1}, {1, 0, -1}}})
    {
        mVIDBFixture fixture;
        Build(fixture, feet);
        EXPECT_FALSE(fixture.LocateFootPoint(mV::Buccal, first, second)) << feet.size();
    }
}
} // namespace

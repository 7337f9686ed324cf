// Rigid registration: Kabsch against scipy's Rotation.align_vectors (fixtures/
// kabsch_reference.py wrote the literals), a known transform recovered, the mirrored set
// answered by a proper rotation, ICP on a shifted copy, and the refused inputs.

#include "core/mesh/mVRegistrationCommand.h"

#include <cmath>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace
{
// --- written by fixtures/kabsch_reference.py ---
const std::vector<mVPoint> kSource = {{0, 0, 0}, {10, 0, 0}, {0, 6, 0},   {0, 0, 4},
                                      {3, 2, 1}, {-2, 5, 3}, {7, -1, 2.5}};
// The first source point is the origin, so its image here, (5.017, -1.995, 1.474), would equal the
// translation if there were no noise. The fitted translation is (4.989, -1.970, 1.482), so the
// test has to compare against the least-squares fit and not against single points.
const std::vector<mVPoint> kNoisyTarget = {
    {5.0167444179035154, -1.9948485909810798, 1.4736684582885831},
    {10.904815719971522, 4.0543671348276513, 6.8587272107511685},
    {0.53988838947859807, 2.0262060836286686, 1.9637241981831439},
    {3.7296311515359855, -3.7700684737729766, 4.8450107666448377},
    {4.962879676092971, 0.75775710954906617, 4.0063792359369357},
    {-0.87597238967251423, -1.2287045555810643, 3.3695523930033566},
    {9.1506080388333153, 0.48069485248314336, 7.2663876306089215}};
// This is kSource with x negated and then shifted by (1, 2, 3), so (10, 0, 0) becomes (-9, 2, 3).
// No proper rotation maps one set exactly onto the other; the best one leaves a residual.
const std::vector<mVPoint> kMirroredTarget = {{1, 2, 3},  {-9, 2, 3}, {1, 8, 3},   {1, 2, 7},
                                              {-2, 4, 4}, {3, 7, 6},  {-6, 1, 5.5}};
const double kNoisyTransform[3][4] = {
    {0.59238786949663491, -0.74500879304499823, -0.30665699137452057, 4.9893738970252013},
    {0.60245647737962771, 0.66235144135145496, -0.44535015549899615, -1.970121956593984},
    {0.5349044820681238, 0.079072539008716802, 0.84120433227495151, 1.481950465599875}};
// Three rows of four, with the rotation in the first three columns and the translation in the
// fourth.
const double kMirroredTransform[3][4] = {
    {-0.85458551881649347, 0.22406561316235971, 0.46848499658721271, -0.46076292620245196},
    {-0.22406561316235976, 0.65474278357141591, -0.72187705903382882, 4.2508538219886702},
    {-0.46848499658721271, -0.72187705903382882, -0.50932830238790938, 7.7061716888641172}};
// --- end of generated literals ---

double Determinant3(const mVMatrix& m)
{
    // Expands along the first row and reads only the upper left 3 x 3 block, so a 4 x 4 transform
    // can be passed as it is.
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

struct Reference
{
    std::string name;
    const std::vector<mVPoint>* target;
    // Points at the first of three rows. The row count is lost when the array decays, so the loops
    // that read it must stop at 3.
    const double (*expected)[4];
};

class KabschAgainstScipy : public ::testing::TestWithParam<Reference>
{
};

// gtest finds this overload through the argument's namespace, so it must stay beside the type.
// Without it a failure prints the raw bytes of the parameter.
void PrintTo(const Reference& c, std::ostream* os)
{
    *os << c.name;
}

TEST_P(KabschAgainstScipy, GivesTheSameProperRotation)
{
    // Method 0 is the paired fit: source point i belongs to target point i, so the order of both
    // lists matters.
    mVRegistrationCommand command(kSource, *GetParam().target, 0);
    // A refused run leaves a 0 x 0 matrix, so this check and the two size checks must stop the
    // test before any element is read.
    ASSERT_TRUE(command.Execute());
    const mVMatrix& m = command.GetTransformMat();
    ASSERT_EQ(m.GetRow(), 4);
    ASSERT_EQ(m.GetCol(), 4);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(m[i][j], GetParam().expected[i][j], 1e-9) << i << ", " << j;
    EXPECT_EQ(m[3][0], 0.0);
    EXPECT_EQ(m[3][3], 1.0);
    // A reflection would have determinant -1. The mirrored set is the one that tempts a
    // least-squares fit into giving it.
    EXPECT_NEAR(Determinant3(m), 1.0, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, KabschAgainstScipy,
    ::testing::Values(Reference{"NoisyRigidCopy", &kNoisyTarget, kNoisyTransform},
                      Reference{"MirroredCopy", &kMirroredTarget, kMirroredTransform}),
    [](const ::testing::TestParamInfo<Reference>& info) { return info.param.name; });

TEST(RegistrationCommand, KabschRecoversAKnownTransformFromThreePoints)
{
    // A quarter turn about z, then a shift.
    const std::vector<mVPoint> from = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
    std::vector<mVPoint> to;
    // For example (0, 2, 0) goes to (-2 + 4, 0 - 1, 0 + 2) = (2, -1, 2). The expected rows below
    // are the same formulas written as coefficients.
    for (const mVPoint& p : from)
        to.emplace_back(-p[1] + 4.0, p[0] - 1.0, p[2] + 2.0);
    mVRegistrationCommand command(from, to, 0);
    ASSERT_TRUE(command.Execute());
    const double expected[3][4] = {{0, -1, 0, 4}, {1, 0, 0, -1}, {0, 0, 1, 2}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(command.GetTransformMat()[i][j], expected[i][j], 1e-12);
}

// A 5 x 5 x 3 lattice of unit spacing.
std::vector<mVPoint> Lattice()
{
    std::vector<mVPoint> points;
    // Gives 75 points, with the layers at z = 0, 1.3 and 2.6.
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 5; ++y)
            for (int z = 0; z < 3; ++z)
                points.emplace_back(x, y, z * 1.3);
    return points;
}

TEST(RegistrationCommand, IcpSettlesOnAShiftedCopy)
{
    const std::vector<mVPoint> target = Lattice();
    std::vector<mVPoint> source;
    // The shift is about 0.27 long, less than half the smallest spacing of 1. Each source point is
    // therefore nearest to the point it was copied from, and the pairing is right from the start.
    for (const mVPoint& p : target)
        source.push_back(p + mVVector(0.2, -0.15, 0.1));
    mVRegistrationCommand command(source, target, 1);
    ASSERT_TRUE(command.Execute());
    const IcpResult& r = command.GetIcpResult();
    EXPECT_GE(r.iterations, 1);
    EXPECT_LE(r.iterations, 5);
    EXPECT_NEAR(r.rms, 0.0, 1e-9);
    EXPECT_NEAR(r.mean, 0.0, 1e-9);
    EXPECT_NEAR(r.max, 0.0, 1e-9);
    const mVMatrix& m = command.GetTransformMat();
    // The transform carries source onto target, so its translation is the shift with the signs
    // reversed.
    EXPECT_NEAR(m[0][3], -0.2, 1e-9);
    EXPECT_NEAR(m[1][3], 0.15, 1e-9);
    EXPECT_NEAR(m[2][3], -0.1, 1e-9);
}

struct Refused
{
    std::string name;
    std::vector<mVPoint> source;
    std::vector<mVPoint> target;
    RigisterMethod method;
};

class RegistrationRefused : public ::testing::TestWithParam<Refused>
{
};

void PrintTo(const Refused& c, std::ostream* os)
{
    *os << c.name;
}

TEST_P(RegistrationRefused, LeavesTheTransformEmpty)
{
    mVRegistrationCommand command(GetParam().source, GetParam().target, GetParam().method);
    EXPECT_FALSE(command.Execute());
    EXPECT_EQ(command.GetTransformMat().GetRow(), 0);
    EXPECT_EQ(command.GetTransformMat().GetCol(), 0);
    EXPECT_EQ(command.GetIcpResult().iterations, 0);
}

// The paired fit needs at least three points and lists of equal length, here broken by 2 points
// and by 3 against 4. Method 1 accepts unequal lengths, but still refuses two source points or an
// empty list on either side.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RegistrationRefused,
    ::testing::Values(Refused{"KabschTwoPoints", {{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {1, 0, 0}}, 0},
                      Refused{"KabschDifferentLengths",
                              {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                              {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                              0},
                      Refused{"IcpTwoSourcePoints", {{0, 0, 0}, {1, 0, 0}}, Lattice(), 1},
                      Refused{"IcpEmptySource", {}, Lattice(), 1},
                      Refused{"IcpEmptyTarget", Lattice(), {}, 1}),
    [](const ::testing::TestParamInfo<Refused>& info) { return info.param.name; });
} // namespace

// Frames, rigid transforms and quaternions.

#include "math/mVFrame.h"

#include "GeometryExpect.h"
#include "common/ParamNames.h"
#include "math/mVMatrix.h"
#include "math/mVPoint.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double kTol = 1e-12;
// Each component of a unit vector halfway between two axes: (kS, kS, 0) has length sqrt(0.5 + 0.5)
// = 1.
const double kS = std::sqrt(0.5);

// Goes through Set, which stores the axes as given. That lets the tests build frames with zero,
// unnormalised or left-handed axes, which the two-direction constructor would rescale or replace.
mVFrame MakeFrame(const mVPoint& o, const mVVector& x, const mVVector& y, const mVVector& z)
{
    mVFrame f;
    f.Set(o, x, y, z);
    return f;
}

// The values are read row by row, so in a 3x4 matrix values[7] becomes m[1][3]. Set receives only
// a pointer, so the list must hold at least rows * cols numbers.
mVMatrix Matrix(int rows, int cols, const std::vector<double>& values)
{
    mVMatrix m(rows, cols);
    m.Set(rows, cols, values.data());
    return m;
}

// Expands along the first row and reads only the upper-left 3x3, so it serves 3x3 and 4x4 matrices
// alike.
double Det3(const mVMatrix& m)
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Upper-left 3x3 is orthonormal with determinant +1.
void ExpectProperRotation(const mVMatrix& m, double tol = 1e-12)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            double dot = 0.0;
            // Sums over the row index k, so this is the dot product of columns i and j: 1 for a
            // column with itself, 0 for two different ones.
            for (int k = 0; k < 3; ++k)
                dot += m[k][i] * m[k][j];
            EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, tol) << i << "," << j;
        }
    // Orthonormal columns alone would also let a mirror pass. diag(1, 1, -1) has them, but its
    // determinant is -1.
    EXPECT_NEAR(Det3(m), 1.0, tol);
}

void ExpectUpper3x3(const mVMatrix& m, const double expected[9], double tol)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m[r][c], expected[3 * r + c], tol) << r << "," << c;
}

// Copies the doubles in the memory order of the machine running the test, so the string is
// little-endian only where the host is.
std::string Bytes(const std::vector<double>& values)
{
    std::string s(values.size() * sizeof(double), '\0');
    std::memcpy(&s[0], values.data(), s.size());
    return s;
}

void ExpectFinite(const mVQuaternion& q)
{
    EXPECT_TRUE(std::isfinite(q.W()));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isfinite(q.V()[i]));
}
} // namespace

// ---------------------------------------------------------------- mVFrame basics

TEST(mVFrame, DefaultIsAllZeroAndInvalid)
{
    const mVFrame f;
    ExpectPnt(f.GetOrigin(), 0, 0, 0, 0);
    ExpectVec(f.DirX(), 0, 0, 0, 0);
    ExpectVec(f.DirY(), 0, 0, 0, 0);
    ExpectVec(f.DirZ(), 0, 0, 0, 0);
    EXPECT_FALSE(f.IsValid());
}

TEST(mVFrame, WorldIsTheUnitFrame)
{
    const mVFrame w = mVFrame::World();
    ExpectPnt(w.GetOrigin(), 0, 0, 0, 0);
    ExpectVec(w.DirX(), 1, 0, 0, 0);
    ExpectVec(w.DirY(), 0, 1, 0, 0);
    ExpectVec(w.DirZ(), 0, 0, 1, 0);
    EXPECT_TRUE(w.IsValid());
}

TEST(mVFrame, TwoDirectionConstructorNormalisesButDoesNotOrthogonalise)
{
    // Y (1, 1, 0) becomes (kS, kS, 0) and stays 45 degrees from X. Z is X x Y = (0, 0, kS), which
    // has to be normalised once more to give (0, 0, 1), because the two axes are not
    // perpendicular.
    const mVFrame f(mVPoint(1, 2, 3), mVVector(2, 0, 0), mVVector(1, 1, 0));
    ExpectPnt(f.GetOrigin(), 1, 2, 3, 0);
    ExpectVec(f.DirX(), 1, 0, 0);
    ExpectVec(f.DirY(), kS, kS, 0);
    ExpectVec(f.DirZ(), 0, 0, 1);
}

TEST(mVFrame, SetStoresUnchangedAndSetFrameKeepsOrigin)
{
    mVFrame f;
    f.Set(mVPoint(1, 2, 3), mVVector(2, 0, 0), mVVector(0, 3, 0), mVVector(0, 0, 4));
    ExpectVec(f.DirX(), 2, 0, 0, 0);
    ExpectVec(f.DirY(), 0, 3, 0, 0);
    ExpectVec(f.DirZ(), 0, 0, 4, 0);
    EXPECT_TRUE(f.IsValid());

    // Unlike Set, SetFrame normalises its two directions and derives Z itself: (0, 1, 0) x (0, 0,
    // 1) = (1, 0, 0). The lengths 5 and 2 must not survive, and the origin from the earlier Set
    // must.
    f.SetFrame(mVVector(0, 5, 0), mVVector(0, 0, 2));
    ExpectPnt(f.GetOrigin(), 1, 2, 3, 0);
    ExpectVec(f.DirX(), 0, 1, 0);
    ExpectVec(f.DirY(), 0, 0, 1);
    ExpectVec(f.DirZ(), 1, 0, 0);

    f.SetOrigin(mVPoint(-1, -2, -3));
    ExpectPnt(f.get().GetOrigin(), -1, -2, -3, 0);

    mVFrame g;
    g = f;
    ExpectPnt(g.GetOrigin(), -1, -2, -3, 0);
    ExpectVec(g.DirZ(), 1, 0, 0, 0);
}

TEST(mVFrame, IsValidTestsOnlyZ)
{
    // The limit on the length of Z lies between 5e-8 and 2e-7. The second frame has zero X and Y
    // axes and still counts as valid, so IsValid does not promise a usable set of axes.
    EXPECT_FALSE(
        MakeFrame(mVPoint(), mVVector(1, 0, 0), mVVector(0, 1, 0), mVVector(0, 0, 5e-8)).IsValid());
    EXPECT_TRUE(MakeFrame(mVPoint(), mVVector(), mVVector(), mVVector(0, 0, 2e-7)).IsValid());
}

TEST(mVFrame, GlobalAndLocalCoordinates)
{
    // Axes turned a quarter about z, origin (1, 2, 3).
    const mVFrame f =
        MakeFrame(mVPoint(1, 2, 3), mVVector(0, 1, 0), mVVector(-1, 0, 0), mVVector(0, 0, 1));
    // GlobalToLocal subtracts the origin and projects onto the axes. (1, 3, 3) - (1, 2, 3) = (0,
    // 1, 0), which is X itself, hence (1, 0, 0). The next point leaves (-1, 0, 2), which is one Y
    // plus two Z.
    ExpectPnt(f.GlobalToLocal(mVPoint(1, 3, 3)), 1, 0, 0);
    ExpectPnt(f.GlobalToLocal(mVPoint(0, 2, 5)), 0, 1, 2);
    ExpectPnt(f.LocalToGlobal(mVPoint(1, 0, 0)), 1, 3, 3);
    ExpectPnt(f.LocalToGlobal(mVPoint(0, 1, 2)), 0, 2, 5);
    // The round trip returns the point only because the axes are orthonormal; projecting onto
    // skewed or scaled axes is not undone by summing along them.
    const mVPoint p(-4.5, 7.25, 0.125);
    const mVPoint back = f.LocalToGlobal(f.GlobalToLocal(p));
    ExpectPnt(back, p[0], p[1], p[2]);
}

TEST(mVFrame, TransformMovesOriginAndNormalisesAxes)
{
    // Non-uniform scale diag(2, 3, 4) and translation (1, 1, 1).
    const mVMatrix m = Matrix(4, 4, {2, 0, 0, 1, 0, 3, 0, 1, 0, 0, 4, 1, 0, 0, 0, 1});
    const mVFrame src(mVPoint(1, 1, 1), mVVector(1, 1, 0), mVVector(0, 0, 1));
    mVFrame f = src;
    // The axes take the linear part without the translation, and each is mapped on its own. Z is
    // not rebuilt from X and Y, as their cross product would be (3, -2, 0)/sqrt13 instead of (2,
    // -3, 0)/sqrt13. After a non-uniform scale the axes are therefore no longer perpendicular: X .
    // Z is (4 - 9)/13 here.
    f.Transform(m);
    ExpectPnt(f.GetOrigin(), 3, 4, 5);
    const double r13 = std::sqrt(13.0);
    ExpectVec(f.DirX(), 2 / r13, 3 / r13, 0);
    ExpectVec(f.DirY(), 0, 0, 1);
    // Z was (1, -1, 0)/sqrt2, scaled to (2, -3, 0) and normalised again.
    ExpectVec(f.DirZ(), 2 / r13, -3 / r13, 0);

    const std::unique_ptr<mVFrame> g = mVFrame::CreateByMat(m, src);
    ASSERT_TRUE(g);
    ExpectPnt(g->GetOrigin(), 3, 4, 5);
    ExpectVec(g->DirX(), 2 / r13, 3 / r13, 0);
    ExpectPnt(src.GetOrigin(), 1, 1, 1, 0); // the source is copied, not changed
}

// ---------------------------------------------------------------- frames from matrices

TEST(mVFrame, FromMatrixRowsVersusColumns)
{
    // Rows and columns differ throughout, so mixing up the two readings shows. By rows, X is (0,
    // 2, 0) and the origin is row 3, (8, 9, 10). By columns, X is (0, -1, 0) and the origin is
    // column 3, (5, 6, 7). The lengths 2 and 3 check that the axes are normalised.
    const mVMatrix m = Matrix(4, 4, {0, 2, 0, 5, -1, 0, 0, 6, 0, 0, 3, 7, 8, 9, 10, 1});
    const mVFrame any;
    const std::unique_ptr<mVFrame> rows = any.CreateFromMatrix(m);
    const std::unique_ptr<mVFrame> cols = any.CreateFromMatrixPC(m);
    ASSERT_TRUE(rows);
    ASSERT_TRUE(cols);
    ExpectPnt(rows->GetOrigin(), 8, 9, 10, 0);
    ExpectVec(rows->DirX(), 0, 1, 0);
    ExpectVec(rows->DirY(), -1, 0, 0);
    ExpectVec(rows->DirZ(), 0, 0, 1);
    ExpectPnt(cols->GetOrigin(), 5, 6, 7, 0);
    ExpectVec(cols->DirX(), 0, -1, 0);
    ExpectVec(cols->DirY(), 1, 0, 0);
    ExpectVec(cols->DirZ(), 0, 0, 1);
}

TEST(mVFrame, FromMatrixOfIdentityIsWorldAndSmallMatricesFail)
{
    mVMatrix id(3, 3);
    id.SetIdentity();
    const mVFrame any;
    // The elements of a braced list are const and a unique_ptr cannot be copied, so the loop has
    // to bind by reference. A 3x3 matrix has no place for an origin, which then stays zero.
    for (const auto& f : {any.CreateFromMatrix(id), any.CreateFromMatrixPC(id)})
    {
        ASSERT_TRUE(f);
        ExpectPnt(f->GetOrigin(), 0, 0, 0, 0);
        ExpectVec(f->DirX(), 1, 0, 0, 0);
        ExpectVec(f->DirY(), 0, 1, 0, 0);
        ExpectVec(f->DirZ(), 0, 0, 1, 0);
    }
    for (const auto& shape : {std::pair<int, int>{2, 2}, {3, 2}, {2, 3}, {0, 0}})
    {
        // Both functions need at least three rows and three columns, so 3x2 and 2x3 fail as 2x2
        // does. The matrix is left unfilled because its shape alone decides.
        const mVMatrix small(shape.first, shape.second);
        EXPECT_FALSE(any.CreateFromMatrix(small)) << shape.first << "x" << shape.second;
        EXPECT_FALSE(any.CreateFromMatrixPC(small)) << shape.first << "x" << shape.second;
    }
}

TEST(mVFrame, FromMatrixOriginNeedsTheFourthRowOrColumn)
{
    const mVFrame any;
    // 3x4: a column 3 but no row 3.
    const mVMatrix m34 = Matrix(3, 4, {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7});
    ExpectPnt(any.CreateFromMatrix(m34)->GetOrigin(), 0, 0, 0, 0);
    ExpectPnt(any.CreateFromMatrixPC(m34)->GetOrigin(), 5, 6, 7, 0);
    // 4x3: a row 3 but no column 3.
    const mVMatrix m43 = Matrix(4, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7});
    // Row 3 holds (5, 6, 7), yet the origin stays zero. With the 3x4 case above and the 4x4 case
    // of the earlier test, this shows that the row reading takes an origin only if there is both a
    // fourth row and a fourth column, while the column reading is content with a fourth column.
    ExpectPnt(any.CreateFromMatrix(m43)->GetOrigin(), 0, 0, 0, 0);
    ExpectPnt(any.CreateFromMatrixPC(m43)->GetOrigin(), 0, 0, 0, 0);
}

// ---------------------------------------------------------------- PCA and landmark frames

TEST(mVFrame, PCAAlongADiagonal)
{
    // The z offsets sit at the centroid's x and y, so they do not tilt the main axis.
    const std::vector<mVPoint> pts = {{0, 0, 0},    {1, 1, 0}, {2, 2, 0.1},
                                      {2, 2, -0.1}, {3, 3, 0}, {4, 4, 0}};
    const std::unique_ptr<mVFrame> f = mVFrame::CreateByPCA(pts);
    ASSERT_TRUE(f);
    ExpectPnt(f->GetOrigin(), 2, 2, 0);
    // An eigenvector may come out with either sign, so the axis is not compared component by
    // component.
    ExpectParallel(f->DirX(), mVVector(kS, kS, 0), 1e-6);
    // Right-handed: Z = X x Y.
    const mVVector z = f->DirX() * f->DirY();
    // Here the components are compared, which ties the sign of Z to those of X and Y, something a
    // check of each axis alone would leave open.
    ExpectVec(f->DirZ(), z[0], z[1], z[2]);
}

TEST(mVFrame, PCAMatchesNumpy)
{
    // Points, centroid and principal axes (decreasing |eigenvalue| 12.80, 2.99, 0.156) from
    // numpy.linalg.eigh of the population covariance of these points
    // (fixtures/frame_and_box_values.py).
    const std::vector<mVPoint> pts = {
        {0.672, 2.457, 2.756},   {-2.338, -0.951, 4.024}, {-0.185, 4.291, 2.172},
        {-2.083, 1.45, 3.898},   {2.41, 0.689, 3.184},    {5.28, 1.284, 2.269},
        {-5.771, -4.788, 5.437}, {1.358, -0.605, 3.955},  {1.652, 1.654, 1.661},
        {-1.199, 0.703, 3.867},  {-4.994, -2.452, 4.984}, {-3.561, 1.786, 3.414}};
    const std::unique_ptr<mVFrame> f = mVFrame::CreateByPCA(pts);
    ASSERT_TRUE(f);
    ExpectPnt(f->GetOrigin(), -0.7299166666666667, 0.45983333333333337, 3.4684166666666667);
    // The eigen solution stops at off-diagonal elements below 1e-6, so axes agree to about
    // 1e-6 divided by the eigenvalue gap.
    ExpectParallel(f->DirX(), {-0.8209947201666967, -0.5015170252430109, 0.27285223629248223},
                   1e-6);
    // The smallest gap lies between 2.99 and 0.156, about 2.83, so the error to expect is near
    // 1e-6 / 2.83 = 3.5e-7, inside the tolerance.
    ExpectParallel(f->DirY(), {-0.5527082650627617, 0.8179408840086808, -0.15964424198325755},
                   1e-6);
    ExpectParallel(f->DirZ(), {0.14311269402019955, 0.28187476591298183, 0.9487177521011095}, 1e-6);
    const mVVector z = f->DirX() * f->DirY();
    // The frame is compared with itself here, not with the reference, so the error of the eigen
    // solution does not matter and the tolerance can be tighter.
    ExpectVec(f->DirZ(), z[0], z[1], z[2], 1e-9);
}

TEST(mVFrame, PCANeedsThreePoints)
{
    // Two points span only a line, which leaves the directions across it undetermined. The answer
    // is a null pointer, not an arbitrary frame.
    EXPECT_FALSE(mVFrame::CreateByPCA({}));
    EXPECT_FALSE(mVFrame::CreateByPCA({{0, 0, 0}, {1, 1, 0}}));
}

// One set of landmarks and the frame expected from it. When ok is false, origin, x, y and z stay
// empty, and the test moves on before reading them.
struct ThreePointCase
{
    const char* name;
    mVPoint p1, p2, p3;
    bool ok;
    mVPoint origin;
    mVVector x, y, z;
};

// GoogleTest finds this overload through the namespace of the type, so the two must stay together.
// Without it a failing case would be reported as a dump of raw bytes.
void PrintTo(const ThreePointCase& c, std::ostream* os)
{
    *os << c.name;
}

class ThreePointTest : public ::testing::TestWithParam<ThreePointCase>
{
};

TEST_P(ThreePointTest, FrameThroughLandmarks)
{
    const ThreePointCase& c = GetParam();
    const mVFrame any;
    // Runs the static ThreePoint and the member ThreePoint2 against the same expectations, so a
    // change to one must be matched in the other.
    for (const auto& f : {mVFrame::ThreePoint(c.p1, c.p2, c.p3), any.ThreePoint2(c.p1, c.p2, c.p3)})
    {
        // A null result where a frame is expected ends the test here, before anything is
        // dereferenced.
        ASSERT_EQ(static_cast<bool>(f), c.ok);
        if (!f)
            continue;
        ExpectPnt(f->GetOrigin(), c.origin[0], c.origin[1], c.origin[2]);
        ExpectVec(f->DirX(), c.x[0], c.x[1], c.x[2]);
        ExpectVec(f->DirY(), c.y[0], c.y[1], c.y[2]);
        ExpectVec(f->DirZ(), c.z[0], c.z[1], c.z[2]);
    }
}

// Length of the Y direction in the Skewed case: (1, 3, 0) - (2, 0, 0) = (-1, 3, 0). Removing that
// direction from p2 - p1 = (4, 0, 0) leaves (3.6, 1.2, 0), which normalises to (3, 1, 0)/sqrt10.
const double kR10 = std::sqrt(10.0);
// The two failing cases break different steps. With the third point at the midpoint, Y has no
// length. With collinear points Y exists, but p2 - p1 runs along it and nothing is left for X. The
// case names become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    mVFrame, ThreePointTest,
    ::testing::Values(
        ThreePointCase{"Symmetric",
                       {-1, 0, 0},
                       {1, 0, 0},
                       {0, 5, 0},
                       true,
                       {0, 0, 0},
                       {1, 0, 0},
                       {0, 1, 0},
                       {0, 0, 1}},
        // Y toward p3 from the midpoint (2, 0, 0); X the part of p2 - p1 across Y.
        ThreePointCase{"Skewed",
                       {0, 0, 0},
                       {4, 0, 0},
                       {1, 3, 0},
                       true,
                       {2, 0, 0},
                       {3 / kR10, 1 / kR10, 0},
                       {-1 / kR10, 3 / kR10, 0},
                       {0, 0, 1}},
        ThreePointCase{"ThirdAtMidpoint", {-1, 0, 0}, {1, 0, 0}, {0, 0, 0}, false, {}, {}, {}, {}},
        ThreePointCase{"Collinear", {0, 0, 0}, {1, 1, 1}, {3, 3, 3}, false, {}, {}, {}, {}}),
    [](const ::testing::TestParamInfo<ThreePointCase>& i) { return std::string(i.param.name); });

TEST(mVFrame, ThreePoint3UsesFirstPairAndBestPlane)
{
    const std::vector<mVPoint> pts = {{0, 0, 2}, {2, 0, 2}, {1, 1, 2}, {0, 3, 2}, {3, 3, 2}};
    const std::unique_ptr<mVFrame> f = mVFrame::ThreePoint3(pts);
    ASSERT_TRUE(f);
    // The first two points alone give the origin, as their midpoint, and X, as their direction.
    // The others act only through the fitted plane z = 2, whose normal may have either sign. Y is
    // therefore checked against Z x X, not against a fixed vector.
    ExpectPnt(f->GetOrigin(), 1, 0, 2);
    ExpectVec(f->DirX(), 1, 0, 0);
    ExpectParallel(f->DirZ(), mVVector(0, 0, 1), 1e-9);
    const mVVector y = f->DirZ() * f->DirX();
    ExpectVec(f->DirY(), y[0], y[1], y[2], 1e-9);

    EXPECT_FALSE(mVFrame::ThreePoint3({{0, 0, 0}, {1, 0, 0}}));
    // The last two points would still help span a plane, but the coinciding first pair has no
    // direction to give X, so there is no frame.
    EXPECT_FALSE(mVFrame::ThreePoint3({{1, 1, 1}, {1, 1, 1}, {0, 3, 0}, {2, 0, 1}}));
}

TEST(mVFrame, ReflectorFrameOnFittedPlane)
{
    // First five points lie on z = 1 except P2; the last point mirrors P2 across z = 1, so
    // the fitted plane is exactly z = 1 and P2 projects to (0, 2, 1).
    // X = normalised((P4 - P1) - (P3 - P0)) = normalised((5, -1, 0) - (5, 1, 0)) = (0, -1, 0).
    const std::vector<mVPoint> pts = {{-3, 0, 1}, {-2, 1, 1}, {0, 2, 1.3},
                                      {2, 1, 1},  {3, 0, 1},  {0, 2, 0.7}};
    // Only the side of the plane on which the reference lies matters, not its length or tilt. (1,
    // 0, 0.01) lies almost in the plane, yet its dot product with +z is 0.01 > 0 and Z becomes +z.
    struct
    {
        mVVector ref;
        double zSign;
    } cases[] = {{{0, 0, -1}, -1}, {{0, 0, 3}, 1}, {{1, 0, 0.01}, 1}};
    for (const auto& c : cases)
    {
        const std::unique_ptr<mVFrame> f = mVFrame::CalReflectorFrame(pts, c.ref);
        ASSERT_TRUE(f);
        ExpectPnt(f->GetOrigin(), 0, 2, 1, 1e-9);
        ExpectVec(f->DirX(), 0, -1, 0, 1e-9);
        ExpectVec(f->DirZ(), 0, 0, c.zSign, 1e-9);
        // X does not depend on the reference, so when Z flips Y has to flip with it, or the frame
        // would turn left-handed.
        ExpectVec(f->DirY(), c.zSign * 1, 0, 0, 1e-9); // Z x X
    }
    // No reference: Z keeps the fit's sign, Y still Z x X.
    const std::unique_ptr<mVFrame> f = mVFrame::CalReflectorFrame(pts, mVVector());
    ASSERT_TRUE(f);
    ExpectParallel(f->DirZ(), mVVector(0, 0, 1), 1e-9);
    const mVVector y = f->DirZ() * f->DirX();
    ExpectVec(f->DirY(), y[0], y[1], y[2], 1e-9);
}

TEST(mVFrame, ReflectorFrameNeedsFivePoints)
{
    const std::vector<mVPoint> all = {{-3, 0, 1}, {-2, 1, 1}, {0, 2, 1}, {2, 1, 1}, {3, 0, 1}};
    // Takes prefixes of 0 to 4 points. Three points would fix a plane, but X needs P0, P1, P3 and
    // P4 and the origin needs P2, so anything under five is refused.
    for (size_t n = 0; n < 5; ++n)
        EXPECT_FALSE(mVFrame::CalReflectorFrame(
            std::vector<mVPoint>(all.begin(), all.begin() + static_cast<long>(n)),
            mVVector(0, 0, 1)))
            << n;
    EXPECT_TRUE(mVFrame::CalReflectorFrame(all, mVVector(0, 0, 1)));
}

// ---------------------------------------------------------------- transforms between frames

TEST(mVFrame, TransformFromWorldHoldsTargetAxesAndOrigin)
{
    const double c = std::cos(0.7), s = std::sin(0.7);
    // MakeFrame does not normalise, so the axes must already be orthonormal. They are, since 0.6 *
    // 0.6 + 0.8 * 0.8 = 1 and Z equals X x Y.
    const mVFrame target =
        MakeFrame(mVPoint(4, -5, 6), mVVector(c, s, 0), mVVector(-s * 0.6, c * 0.6, 0.8),
                  mVVector(s * 0.8, -c * 0.8, 0.6));
    const mVXForm xf = mVFrame::World().GetTransformToFrame(target);
    // The axes are expected as columns, hence axes[col] read at r: a rotation sends world (1, 0,
    // 0) to its column 0, which must be the target's X. The matrix is not symmetric, so a
    // transposed result fails.
    const mVVector* axes[3] = {&target.DirX(), &target.DirY(), &target.DirZ()};
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            EXPECT_NEAR(xf.GetRotation()[r][col], (*axes[col])[r], kTol);
    ExpectVec(xf.GetTranslation(), 4, -5, 6);
    EXPECT_EQ(xf.GetScale(), 1.0);
}

TEST(mVFrame, TransformCarriesOneFrameOntoAnother)
{
    // Both pairs of directions are perpendicular. The constructor would keep a skew between them,
    // and then no rigid motion could carry one frame onto the other.
    const mVFrame from(mVPoint(1, 2, 3), mVVector(1, 1, 0), mVVector(-1, 1, 0));
    const mVFrame to(mVPoint(-7, 0.5, 2), mVVector(0, 0, 1), mVVector(0.6, 0.8, 0));
    const mVMatrix m = from.GetTransformToFrame(to).ToMatrix();
    // A point with given local coordinates in the first frame must land on the same local
    // coordinates in the second. The origin and the three unit points fix an affine map
    // completely; the last point mixes all three axes.
    for (const mVPoint& local : {mVPoint(0, 0, 0), mVPoint(1, 0, 0), mVPoint(0, 1, 0),
                                 mVPoint(0, 0, 1), mVPoint(2.5, -1, 4)})
    {
        const mVPoint got = m * from.LocalToGlobal(local);
        const mVPoint want = to.LocalToGlobal(local);
        ExpectPnt(got, want[0], want[1], want[2], 1e-12);
    }
}

struct AlignCase
{
    const char* name;
    mVVector a, b;
};

void PrintTo(const AlignCase& c, std::ostream* os)
{
    *os << c.name;
}

class AlignZTest : public ::testing::TestWithParam<AlignCase>
{
};

// Every alignment is a proper rotation that turns a onto b, opposite directions included.
TEST_P(AlignZTest, TurnsZOntoZ)
{
    const AlignCase& c = GetParam();
    // X and Y are left zero and the origins differ, so the result can rest on the Z axes alone.
    // The exact zeros checked below show that neither origin leaks into the translation.
    const mVFrame fa = MakeFrame(mVPoint(9, 9, 9), mVVector(), mVVector(), c.a);
    const mVFrame fb = MakeFrame(mVPoint(-3, 1, 2), mVVector(), mVVector(), c.b);
    const mVMatrix m = fa.AlignZAxis(fb);
    ASSERT_EQ(m.GetRow(), 4);
    ASSERT_EQ(m.GetCol(), 4);
    ExpectProperRotation(m);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(m[i][3], 0.0);
        EXPECT_EQ(m[3][i], 0.0);
    }
    EXPECT_EQ(m[3][3], 1.0);
    // The inputs have arbitrary lengths, such as (0, 0, 1) and (0, 0, 2). A rotation keeps length,
    // so only the unit vectors can be compared.
    mVVector a = c.a, b = c.b;
    a.Normalize();
    b.Normalize();
    const mVVector turned = m * a;
    ExpectVec(turned, b[0], b[1], b[2], 1e-12);

    // The 3x3 rotation between two directions has the same contract.
    const mVMatrix r = mVMatrix::s_GetRotationMatrix(a, b);
    ExpectProperRotation(r);
    ExpectVec(r * a, b[0], b[1], b[2], 1e-12);
}

// For opposite directions the cross product is zero and gives no rotation axis, so another
// perpendicular must be found. The opposite pairs point along different axes because a fixed
// helper direction vanishes against a parallel one: x would do for z but not for OppositeX.
INSTANTIATE_TEST_SUITE_P(
    mVFrame, AlignZTest,
    ::testing::Values(AlignCase{"Same", {0, 0, 1}, {0, 0, 2}},
                      AlignCase{"OppositeWorldZ", {0, 0, 1}, {0, 0, -1}},
                      AlignCase{"OppositeX", {1, 0, 0}, {-1, 0, 0}},
                      AlignCase{"OppositeY", {0, 3, 0}, {0, -1, 0}},
                      AlignCase{"OppositeSkew", {1, 2, 3}, {-2, -4, -6}},
                      AlignCase{"QuarterTurn", {1, 0, 0}, {0, 1, 0}},
                      AlignCase{"General", {0.3, -0.2, 0.9}, {-0.5, 0.7, 0.1}}),
    [](const ::testing::TestParamInfo<AlignCase>& i) { return std::string(i.param.name); });

TEST(mVFrame, AlignZAxisExactMatrices)
{
    const mVFrame up = mVFrame::World();
    const mVFrame down =
        MakeFrame(mVPoint(), mVVector(1, 0, 0), mVVector(0, -1, 0), mVVector(0, 0, -1));
    EXPECT_TRUE(up.AlignZAxis(up).IsIdentity());
    const double halfTurnX[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
    // A half turn about any axis perpendicular to z would carry +z to -z. The expected matrix pins
    // the choice to the x axis.
    ExpectUpper3x3(up.AlignZAxis(down), halfTurnX, 1e-11);
    // A quarter turn about x carries +z to -y.
    const mVFrame side =
        MakeFrame(mVPoint(), mVVector(1, 0, 0), mVVector(0, 0, 1), mVVector(0, -1, 0));
    // Column 2, (0, -1, 0), is where +z lands.
    const double quarterX[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    ExpectUpper3x3(up.AlignZAxis(side), quarterX, 1e-12);
}

// ---------------------------------------------------------------- binary form

TEST(mVFrame, BinaryFormIs96LittleEndianBytes)
{
    // The order is origin, X, Y, Z: twelve doubles of 8 bytes make 96. The axes are not unit
    // vectors, so the comparison also shows that Write neither normalises nor rounds them.
    const mVFrame f = MakeFrame(mVPoint(1.5, -2.25, 1e-300), mVVector(0.1, 0.2, 0.3),
                                mVVector(-4, 5e10, -6), mVVector(7, 8, 9.875));
    std::ostringstream out;
    f.Write(out);
    const std::string expected =
        Bytes({1.5, -2.25, 1e-300, 0.1, 0.2, 0.3, -4, 5e10, -6, 7, 8, 9.875});
    ASSERT_EQ(out.str().size(), 96u);
    EXPECT_EQ(out.str(), expected);

    std::istringstream in(expected);
    mVFrame g;
    EXPECT_TRUE(g.Read(in));
    EXPECT_EQ(g.GetOrigin(), f.GetOrigin());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(g.DirX()[i], f.DirX()[i]);
        EXPECT_EQ(g.DirY()[i], f.DirY()[i]);
        EXPECT_EQ(g.DirZ()[i], f.DirZ()[i]);
    }
}

TEST(mVFrame, ShortReadReturnsTrueAndFailsTheStream)
{
    // The stream has 5 * 8 + 3 = 43 bytes. The origin uses 24, X gets its first two values, and
    // the third finds 3 of the 8 bytes it needs. Read returns true all the same, so a caller has
    // to test the stream to notice a short frame.
    std::istringstream in(Bytes({1, 2, 3, 4, 5}) + "abc");
    mVFrame g = mVFrame::World();
    EXPECT_TRUE(g.Read(in));
    EXPECT_TRUE(in.fail());
    ExpectPnt(g.GetOrigin(), 1, 2, 3, 0);
    ExpectVec(g.DirZ(), 0, 0, 1, 0); // never reached, so kept
}

// ---------------------------------------------------------------- mVXForm

TEST(mVXForm, DefaultsAndAccessors)
{
    mVXForm xf;
    EXPECT_TRUE(xf.GetRotation().IsIdentity());
    EXPECT_EQ(xf.GetRotation().GetRow(), 3);
    ExpectVec(xf.GetTranslation(), 0, 0, 0, 0);
    EXPECT_EQ(xf.GetScale(), 1.0);
    xf.SetScale(3.0);
    xf.SetTranslation(mVVector(1, 2, 3));
    EXPECT_EQ(xf.GetScale(), 3.0);
    ExpectVec(xf.GetTranslation(), 1, 2, 3, 0);
}

TEST(mVXForm, CopiesAreDeep)
{
    mVXForm a;
    a.SetRotation(mVMatrix::s_GetRotationMatrix(mVVector(0, 0, 1), 0.5));
    mVXForm b(a);
    mVXForm c;
    c = a;
    // Changes the source after both copies were made, first by replacing its matrix and then by
    // writing into a row. If the copy constructor or the assignment shared rows, b or c would show
    // the change.
    a.SetRotation(mVMatrix::s_GetRotationMatrix(mVVector(1, 0, 0), 1.0));
    a.GetRotation()[0][0] = 42.0; // rows are writable through the const accessor
    EXPECT_NEAR(b.GetRotation()[0][0], std::cos(0.5), kTol);
    EXPECT_NEAR(c.GetRotation()[0][1], -std::sin(0.5), kTol);
}

TEST(mVXForm, ColumnMajorRotationArrayAndMatrixIgnoreScale)
{
    mVXForm xf;
    // Nine distinct values, not a real rotation, so that each element can be traced to its place;
    // SetRotation stores them as they are.
    xf.SetRotation(Matrix(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
    xf.SetTranslation(mVVector(10, 11, 12));
    xf.SetScale(3.0);

    double a[16];
    xf.GetRotation(a);
    // Columns follow one another: a[1] is row 1, column 0, which is 4. The translation is left
    // out, so a[12] to a[14] are 0 and not 10, 11, 12.
    const double expectedArray[16] = {1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(a[i], expectedArray[i]) << i;

    const mVMatrix m = xf.ToMatrix();
    // Here the translation sits in column 3. A scale of 3 appears nowhere, so whoever needs it
    // must apply GetScale separately.
    const double expected[16] = {1, 2, 3, 10, 4, 5, 6, 11, 7, 8, 9, 12, 0, 0, 0, 1};
    ASSERT_EQ(m.GetRow(), 4);
    ASSERT_EQ(m.GetCol(), 4);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i / 4][i % 4], expected[i]) << i;
}

// ---------------------------------------------------------------- mVQuaternion

TEST(mVQuaternion, DefaultAndComponentConstructor)
{
    // The default is all zeros, not the identity rotation, whose W is 1.
    const mVQuaternion zero;
    EXPECT_EQ(zero.W(), 0.0);
    ExpectVec(zero.V(), 0, 0, 0, 0);
    const mVQuaternion q(2.0, mVVector(1, 0, 0)); // taken over, not an axis and angle
    EXPECT_EQ(q.W(), 2.0);
    ExpectVec(q.V(), 1, 0, 0, 0);
}

TEST(mVQuaternion, Arithmetic)
{
    const mVQuaternion p(1, mVVector(2, 3, 4));
    const mVQuaternion q(-1, mVVector(0.5, 0, 2));
    const mVQuaternion s = p * 2.0;
    EXPECT_EQ(s.W(), 2);
    ExpectVec(s.V(), 4, 6, 8, 0);
    const mVQuaternion d = p / 4.0;
    EXPECT_EQ(d.W(), 0.25);
    ExpectVec(d.V(), 0.5, 0.75, 1, 0);
    const mVQuaternion sum = p + q;
    EXPECT_EQ(sum.W(), 0);
    ExpectVec(sum.V(), 2.5, 3, 6, 0);
    // The % operator is the dot product over all four components: the vector parts give 2 * 0.5 +
    // 3 * 0 + 4 * 2 = 9, and the W parts add -1.
    EXPECT_EQ(p % q, 1 + 0 + 8 - 1);
    EXPECT_DOUBLE_EQ(p.Length(), std::sqrt(30.0));

    mVQuaternion c = p;
    c.Conjugate();
    EXPECT_EQ(c.W(), 1);
    ExpectVec(c.V(), -2, -3, -4, 0);
}

TEST(mVQuaternion, InverseIsTheNormalisedConjugate)
{
    mVQuaternion a(2, mVVector());
    a.Inverse();
    EXPECT_DOUBLE_EQ(a.W(), 1.0);
    ExpectVec(a.V(), 0, 0, 0, 0);

    // The length is sqrt(4) = 2 and the conjugate is divided by it once, giving 0.5. Dividing by
    // the squared length would give 0.25. The result thus undoes a quaternion exactly only if that
    // has unit length.
    mVQuaternion b(1, mVVector(1, 1, 1));
    b.Inverse();
    EXPECT_DOUBLE_EQ(b.W(), 0.5);
    ExpectVec(b.V(), -0.5, -0.5, -0.5);

    // For a rotation the inverse's matrix is the transpose.
    const mVQuaternion r(0.3, -0.4, 1.1);
    mVQuaternion ri = r;
    ri.Inverse();
    const mVMatrix m = r.ToMatrix();
    const mVMatrix mi = ri.ToMatrix();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(mi[i][j], m[j][i], kTol);
}

TEST(mVQuaternion, ZeroEulerIsIdentity)
{
    const mVQuaternion q(0.0, 0.0, 0.0);
    EXPECT_EQ(q.W(), 1.0);
    ExpectVec(q.V(), 0, 0, 0, 0);
    EXPECT_TRUE(q.ToMatrix().IsIdentity());
    EXPECT_EQ(q.ToMatrix().GetRow(), 4);
}

// One set of angles with its reference quaternion and matrix. The angles must come back from
// ToEulerAngle, so b stays within +-pi/2 and a and c within +-pi; outside that range an equivalent
// but different triple would return.
struct EulerCase
{
    double a, b, c;
    double q[4]; // w, x, y, z
    double m[9]; // Rz(a) Ry(b) Rx(c), row-major
};

// scipy.spatial.transform.Rotation.from_euler('ZYX', [a, b, c]) (fixtures/frame_and_box_values.py)
// (intrinsic Z-Y-X, checked equal to Rz(a) Ry(b) Rx(c)); quaternion from as_quat()
// (scalar last, reordered to w x y z, sign chosen so w >= 0), matrix from as_matrix().
const EulerCase kEuler[] = {
    {0.3,
     -0.4,
     1.1,
     {0.8106307378338158, 0.5318264707774819, -0.09091621275834293, 0.22753605014821532},
     {0.879923176281257, -0.4655987295663282, 0.0946204357912436, 0.2721921352954314,
      0.3307759017266339, -0.9036032007027451, 0.38941834230865036, 0.8208563369208727,
      0.4177896944760956}},
    {-2.5,
     1.2,
     0.7,
     {0.06073137961877048, 0.5925887264858704, -0.10131807580652658, -0.7967966793896156},
     {-0.2903006015429101, -0.02329877579440391, -0.9566518320634243, -0.2168610222543499,
      -0.9720926940889273, 0.08948235091753719, -0.9320390859672263, 0.23343727454160573,
      0.2771464975134344}},
    {3.0,
     -1.5,
     -2.9,
     {0.6812135176327991, 0.030553133285780076, -0.7303478197516345, 0.04008380751379736},
     {-0.07002929888153864, -0.09924009159688099, -0.9925962429497718, 0.009982434469478704,
      0.9949195888432362, -0.10017665765071218, 0.9974949866040542, -0.016923828049472157,
      -0.06868286353908959}},
    {1.0,
     0.0,
     0.0,
     {0.8775825618903728, 0.0, 0.0, 0.479425538604203},
     {0.5403023058681398, -0.8414709848078965, 0.0, 0.8414709848078965, 0.5403023058681398, 0.0,
      0.0, 0.0, 1.0}},
};

class EulerTest : public ::testing::TestWithParam<EulerCase>
{
};

TEST_P(EulerTest, MatchesScipy)
{
    const EulerCase& e = GetParam();
    const mVQuaternion q(e.a, e.b, e.c);
    // q and -q are the same rotation, so the quaternion is brought to the sign of the reference,
    // whose w is not negative.
    const double sign = q.W() < 0 ? -1.0 : 1.0;
    EXPECT_NEAR(sign * q.W(), e.q[0], kTol);
    ExpectVec(q.V() * sign, e.q[1], e.q[2], e.q[3]);
    ExpectUpper3x3(q.ToMatrix(), e.m, kTol);

    double out[3];
    // Looser than kTol because the middle angle comes from an arcsine, which magnifies rounding
    // near its ends: at b = -1.5 by about 1/cos(1.5) = 14.
    q.ToEulerAngle(out);
    EXPECT_NEAR(out[0], e.a, 1e-10);
    EXPECT_NEAR(out[1], e.b, 1e-10);
    EXPECT_NEAR(out[2], e.c, 1e-10);
}

TEST_P(EulerTest, FromMatrixMatchesScipy)
{
    const EulerCase& e = GetParam();
    mVMatrix m(3, 3);
    m.Set(3, 3, e.m);
    const mVQuaternion q(m);
    // No sign correction here: a quaternion built from a matrix is expected to have W >= 0 by
    // itself.
    EXPECT_NEAR(q.W(), e.q[0], kTol);
    ExpectVec(q.V(), e.q[1], e.q[2], e.q[3]);
}

void PrintTo(const EulerCase& e, std::ostream* os)
{
    *os << "ZYX angles " << e.a << ", " << e.b << ", " << e.c;
}

INSTANTIATE_TEST_SUITE_P(mVQuaternion, EulerTest, ::testing::ValuesIn(kEuler),
                         [](const ::testing::TestParamInfo<EulerCase>& info)
                         {
                             using test_common::NumberName;
                             const EulerCase& e = info.param;
                             return "Z" + NumberName(e.a) + "Y" + NumberName(e.b) + "X" +
                                    NumberName(e.c);
                         });

struct HalfTurnCase
{
    const char* name;
    double m[9];
};

void PrintTo(const HalfTurnCase& c, std::ostream* os)
{
    *os << c.name;
}

class HalfTurnTest : public ::testing::TestWithParam<HalfTurnCase>
{
};

// Half turns have trace -1, where the plain trace formula divides by zero.
TEST_P(HalfTurnTest, MatrixRoundTripsWithoutNaN)
{
    const HalfTurnCase& c = GetParam();
    for (int size : {3, 4})
    {
        mVMatrix m(size, size);
        // For size 4 this fills the fourth row and column; the loop then overwrites only the
        // upper-left 3x3.
        m.SetIdentity();
        for (int i = 0; i < 9; ++i)
            m[i / 3][i % 3] = c.m[i];
        const mVQuaternion q(m);
        ExpectFinite(q);
        EXPECT_NEAR(q.Length(), 1.0, kTol);
        // W is 0 for a half turn, so q and -q are equally good answers. Comparing the matrices
        // accepts both.
        ExpectUpper3x3(q.ToMatrix(), c.m, kTol);
    }
}

// With W at 0 the vector part must carry the conversion. X, Y and Z each do so alone in the first
// three cases, and in AboutXY two components tie at sqrt(0.5).
INSTANTIATE_TEST_SUITE_P(mVQuaternion, HalfTurnTest,
                         ::testing::Values(HalfTurnCase{"AboutX", {1, 0, 0, 0, -1, 0, 0, 0, -1}},
                                           HalfTurnCase{"AboutY", {-1, 0, 0, 0, 1, 0, 0, 0, -1}},
                                           HalfTurnCase{"AboutZ", {-1, 0, 0, 0, -1, 0, 0, 0, 1}},
                                           // 2 u u^T - I with u = (1, 1, 0)/sqrt2.
                                           HalfTurnCase{"AboutXY", {0, 1, 0, 1, 0, 0, 0, 0, -1}}),
                         [](const ::testing::TestParamInfo<HalfTurnCase>& i)
                         { return std::string(i.param.name); });

TEST(mVQuaternion, NearHalfTurnsRoundTrip)
{
    // The axes are not of unit length, so s_GetRotationMatrix has to normalise them for the unit
    // quaternion expected below.
    const mVVector axes[] = {{1, 2, 3}, {-3, 0.5, 0.1}, {0, -1, 4}, {1, 1, 1}};
    for (const mVVector& axis : axes)
        for (double angle : {mVPi - 0.5, 3.0, mVPi - 1e-4, mVPi - 1e-9, mVPi, mVPi + 1e-6})
        {
            const mVMatrix r = mVMatrix::s_GetRotationMatrix(axis, angle);
            const mVQuaternion q(r);
            ExpectFinite(q);
            // W is the cosine of half the angle, about 5e-5 at pi - 1e-4, and dividing by so small
            // a number would magnify rounding. At pi + 1e-6 the cosine is negative, so the negated
            // quaternion must be returned.
            EXPECT_GE(q.W(), 0.0);
            EXPECT_NEAR(q.Length(), 1.0, 1e-12);
            const mVMatrix back = q.ToMatrix();
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    EXPECT_NEAR(back[i][j], r[i][j], 1e-12) << angle;
        }
}

TEST(mVQuaternion, GimbalLockEulerIsFinite)
{
    // 1/sqrt2 rounded up: 2 (w y - x z) is 1.0000000000000002, beyond asin's domain.
    const double h = 0.7071067811865476;
    // Guards the premise: if the product did not exceed 1, the calls below would pass without
    // touching the case they are for.
    ASSERT_GT(2 * h * h, 1.0);
    double out[3];
    mVQuaternion(h, mVVector(0, h, 0)).ToEulerAngle(out);
    // Near 1 the arcsine behaves like a square root. An excess or shortfall of 2e-16 can move the
    // angle by sqrt(4e-16) = 2e-8, so kTol would be too strict.
    EXPECT_NEAR(out[1], mVPi / 2, 1e-7);
    mVQuaternion(h, mVVector(0, -h, 0)).ToEulerAngle(out);
    EXPECT_NEAR(out[1], -mVPi / 2, 1e-7);

    // At b = +-pi/2 only a -+ c is determined, so only b and finiteness are checked.
    const double halfPi = std::acos(0.0);
    for (double b : {mVPi / 2, -mVPi / 2, halfPi, -halfPi})
        for (double a : {0.0, 0.4, -2.0})
        {
            mVQuaternion(a, b, 0.3).ToEulerAngle(out);
            for (double v : out)
                EXPECT_TRUE(std::isfinite(v)) << a << " " << b;
            EXPECT_NEAR(out[1], b, 1e-6);
        }
}

TEST(mVQuaternion, SlerpOneStepToQuarterTurnIsEighthTurn)
{
    const mVQuaternion id(1, mVVector());
    // A quaternion holds half the angle, so a quarter turn is stored with pi/4 and half of it with
    // pi/8. The one step asked for is the point at t = 1/2; the ends are not part of the result.
    const mVQuaternion quarter(std::cos(mVPi / 4), mVVector(0, 0, std::sin(mVPi / 4)));
    const std::vector<mVQuaternion> out = id.SlerpWith(quarter, 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].W(), std::cos(mVPi / 8), kTol);
    ExpectVec(out[0].V(), 0, 0, std::sin(mVPi / 8));
}

TEST(mVQuaternion, SlerpMatchesScipy)
{
    // q0, q1 = from_euler('ZYX', [0.2, 0.1, -0.3]) and ([1.4, -0.6, 0.9]) (dot 0.561); the
    // expected values are scipy.spatial.transform.Slerp at t = 0.25, 0.5, 0.75
    // (fixtures/frame_and_box_values.py).
    const mVQuaternion q0(0.9818561728660808,
                          {-0.15343930202422257, 0.034270798550482096, 0.10602051106179562});
    const mVQuaternion q1(0.5751317213506948,
                          {0.48924786284274413, 0.06417247077587249, 0.6524890235050043});
    const double expected[3][4] = {
        {0.9599085003692724, 0.01886475144853242, 0.04636378802892353, 0.2758082508396164},
        {0.881187515593979, 0.19005305855105367, 0.055714614254131, 0.42928344838255084},
        {0.7503491321505066, 0.3500007717444166, 0.06177022724567266, 0.5573688892334342}};
    // Three steps divide the arc into four, hence t = 0.25, 0.5 and 0.75. At t = 0.5 both ends
    // have the weight 1 / (2 cos(theta/2)), about 0.566 for a dot product of 0.561, so W is about
    // 0.566 * (0.982 + 0.575) = 0.881.
    const std::vector<mVQuaternion> out = q0.SlerpWith(q1, 3);
    ASSERT_EQ(out.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(out[static_cast<size_t>(i)].W(), expected[i][0], 1e-12);
        ExpectVec(out[static_cast<size_t>(i)].V(), expected[i][1], expected[i][2], expected[i][3],
                  1e-12);
    }
}

TEST(mVQuaternion, SlerpNearlyEqualIsPlainLinearMix)
{
    const mVQuaternion p(1, mVVector());
    const mVQuaternion q(0.995, mVVector(std::sqrt(1 - 0.995 * 0.995), 0, 0));
    // The linear mix applies only to nearly equal quaternions, so the test first makes sure that
    // its pair has the intended dot product.
    ASSERT_NEAR(p % q, 0.995, 1e-15);
    const std::vector<mVQuaternion> out = p.SlerpWith(q, 3);
    ASSERT_EQ(out.size(), 3u);
    for (size_t e = 0; e < 3; ++e)
    {
        const double t = (e + 1) * 0.25;
        EXPECT_NEAR(out[e].W(), (1 - t) + t * 0.995, 1e-15);
        EXPECT_NEAR(out[e].V()[0], t * q.V()[0], 1e-15);
    }
    // At t = 0.5 W is 0.9975 and X about 0.0499, a length of about 0.99875. Code that needs a unit
    // quaternion must normalise it first.
    EXPECT_LT(out[1].Length(), 1.0 - 1e-4); // not renormalised
}

TEST(mVQuaternion, SlerpDoesNotFlipNegativeDot)
{
    // (1; 0) to (cos 2; sin 2, 0, 0): dot cos 2 < 0; the midpoint stays on the long arc.
    const mVQuaternion p(1, mVVector());
    const mVQuaternion q(std::cos(2.0), mVVector(std::sin(2.0), 0, 0));
    const std::vector<mVQuaternion> out = p.SlerpWith(q, 1);
    ASSERT_EQ(out.size(), 1u);
    // Half of the arc of 2 gives cos(1), about 0.54. Negating q to take the shorter way would give
    // about 0.84.
    EXPECT_NEAR(out[0].W(), std::cos(1.0), kTol);
    ExpectVec(out[0].V(), std::sin(1.0), 0, 0);
}

TEST(mVQuaternion, SlerpWithoutStepsIsEmpty)
{
    const mVQuaternion p(1, mVVector());
    const mVQuaternion q(0, mVVector(1, 0, 0));
    // The ends are never included, so no steps means no elements. A negative count must be caught
    // before it is used as a size, where it would turn into a huge unsigned number.
    EXPECT_TRUE(p.SlerpWith(q, 0).empty());
    EXPECT_TRUE(p.SlerpWith(q, -3).empty());
}

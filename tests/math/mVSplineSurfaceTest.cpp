/*
 * Checks the spline surface against shapes whose exact form is known: evaluation with mixed
 * derivatives, iso-curve extraction, lofting through section curves and filling between four
 * border curves. In the control net the first index runs along U and the second along V. The
 * helpers supply a patch S(u, v) = (u, v, uv) and cubic sections at a chosen height. Factories and
 * curve extraction return pointers, and null is what the refusal checks look for.
 */
#include "math/mVSplineSurface.h"

#include "GeometryExpect.h"
#include "math/mVSplineCurve.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
const std::vector<double> Bezier3 = {0, 0, 0, 0, 1, 1, 1, 1};

// A wavy cubic section in the plane z = height.
mVSplineCurve Section(double height, const std::vector<double>& knots)
{
    std::vector<mVPoint> points;
    // A cubic needs points + 3 + 1 knots, so the point count is the knot count less 4: the 8 knots
    // of Bezier3 give 4 points, 9 knots give 5. Fewer than 4 knots would wrap this unsigned
    // subtraction.
    const size_t n = knots.size() - 4;
    for (size_t i = 0; i < n; ++i)
        points.emplace_back(static_cast<double>(i), std::sin(i + height), height);
    return mVSplineCurve(3, points, knots);
}

// The cubic Bezier patch with net (i/3, j/3, i j / 9): by linear precision S(u, v) = (u, v, uv).
mVSplineSurface SaddlePatch()
{
    mVSplineSurface s;
    s.SetDegree(3, 3);
    s.SetKnotVec(Bezier3, Bezier3);
    // ControlPoint() hands out the net by reference, so filling it here changes s. It takes 4 x 4
    // points to agree with two cubic directions of 8 knots each.
    auto& net = s.ControlPoint();
    net.assign(4, std::vector<mVPoint>(4));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            net[static_cast<size_t>(i)][static_cast<size_t>(j)] =
                mVPoint(i / 3.0, j / 3.0, i * j / 9.0);
    return s;
}
} // namespace

TEST(mVSplineSurface, EvaluateAndMixedDerivativesOfAnAnalyticPatch)
{
    const mVSplineSurface s = SaddlePatch();
    EXPECT_EQ(s.GetDegree(mVSplineSurface::U), 3);
    EXPECT_EQ(s.GetCtrlPointNum(mVSplineSurface::V), 4);
    for (double u : {0.0, 0.3, 1.0})
        for (double v : {0.0, 0.45, 1.0})
        {
            ExpectPoint(s.Evaluate(u, v), mVPoint(u, v, u * v), 1e-14);
            std::vector<mVVector> ders;
            ExpectPoint(s.Evaluate(u, v, 1, 1, ders), mVPoint(u, v, u * v), 1e-14);
            ASSERT_EQ(ders.size(), 1u); // the twist only, no pure derivatives
            // Adding the vector to the origin gives a point, the type ExpectPoint compares. For z
            // = uv the twist d2/dudv is 1 at every (u, v).
            ExpectPoint(mVPoint() + ders[0], mVPoint(0, 0, 1), 1e-12);
            // Orders 2 and 1 give 2 * 1 entries, d2/dudv first and d3/du2dv second. ders still
            // holds the entry of the call before, so a size of 2 also shows that old content is
            // replaced, not appended to.
            s.Evaluate(u, v, 2, 1, ders);
            ASSERT_EQ(ders.size(), 2u);
            ExpectPoint(mVPoint() + ders[1], mVPoint(), 1e-12); // d3/du2dv of a bilinear z
        }

    // The same surface (u, v, uv) built with degree 1 both ways, then asked for orders above its
    // degree.
    mVSplineSurface bilinear;
    bilinear.SetDegree(1, 1);
    bilinear.SetKnotVec({0, 0, 1, 1}, {0, 0, 1, 1});
    bilinear.ControlPoint() = {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 1}}};
    std::vector<mVVector> ders;
    bilinear.Evaluate(0.5, 0.5, 2, 2, ders);
    ASSERT_EQ(ders.size(), 4u);
    ExpectPoint(mVPoint() + ders[0], mVPoint(0, 0, 1), 1e-12);
    // The other three entries differentiate at least twice in one direction, which is beyond
    // degree 1, so they must be exactly zero.
    for (size_t k = 1; k < 4; ++k)
        ExpectPoint(mVPoint() + ders[k], mVPoint(), 0.0);
    EXPECT_EQ(mVSplineSurface().Evaluate(0.5, 0.5), mVPoint());
}

TEST(mVSplineSurface, ExtractIsoCurveAtTheBordersAndInside)
{
    const mVSplineSurface s = SaddlePatch();
    // The first argument names the direction the curve runs in and the second fixes the other
    // parameter: U with 0.0 is the curve along u at v = 0, whose points are column 0 of the net.
    auto firstColumn = s.ExtractIsoCurve(mVSplineSurface::U, 0.0);
    ASSERT_NE(firstColumn, nullptr);
    for (int i = 0; i < 4; ++i)
        ExpectPoint(firstColumn->ControlPoint()[static_cast<size_t>(i)],
                    s.ControlPoint()[static_cast<size_t>(i)][0], 0.0);
    auto lastRow = s.ExtractIsoCurve(mVSplineSurface::V, 1.0);
    ASSERT_NE(lastRow, nullptr);
    EXPECT_EQ(lastRow->ControlPoint(), s.ControlPoint()[3]);

    // Away from the borders the curve's points are blends of the net, so it is checked by shape:
    // at u = 0.4 and v = 0.5 the patch lies at (0.4, 0.5, 0.2).
    auto inside = s.ExtractIsoCurve(mVSplineSurface::V, 0.4);
    ASSERT_NE(inside, nullptr);
    EXPECT_FALSE(inside->IsClosed());
    for (double v : {0.0, 0.5, 0.9})
        ExpectPoint(inside->Evaluate(v), mVPoint(0.4, v, 0.4 * v), 1e-14);

    // A parameter outside the knot range 0 to 1 is refused, not moved to the nearest border. The
    // last call passes a direction that is neither U nor V.
    EXPECT_EQ(s.ExtractIsoCurve(mVSplineSurface::U, 1.5), nullptr);
    EXPECT_EQ(s.ExtractIsoCurve(mVSplineSurface::U, -0.1), nullptr);
    EXPECT_EQ(s.ExtractIsoCurve(static_cast<mVSplineSurface::UorV>(2), 0.5), nullptr);
}

TEST(mVSplineSurface, LoftOfTwoSectionsIsRuled)
{
    mVSplineCurve a = Section(0.0, Bezier3);
    mVSplineCurve b = Section(2.0, Bezier3);
    // Sections become columns of the net: point i of a and point i of b form row i, giving 4 rows
    // of 2. Two sections allow only degree 1 across them, so the surface is linear in v.
    auto s = mVSplineSurface::CreateLoftSurface({&a, &b});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetDegree(mVSplineSurface::V), 1);
    EXPECT_EQ(s->KnotVec(mVSplineSurface::V), (std::vector<double>{0, 0, 1, 1}));
    EXPECT_EQ(s->KnotVec(mVSplineSurface::U), Bezier3);
    for (int i = 0; i < 4; ++i)
    {
        const auto& row = s->ControlPoint()[static_cast<size_t>(i)];
        ASSERT_EQ(row.size(), 2u);
        ExpectPoint(row[0], a.ControlPoint()[static_cast<size_t>(i)], 1e-14);
        ExpectPoint(row[1], b.ControlPoint()[static_cast<size_t>(i)], 1e-14);
    }
    auto top = s->ExtractIsoCurve(mVSplineSurface::U, 1.0);
    for (double u : {0.0, 0.3, 0.8})
        ExpectPoint(top->Evaluate(u), b.Evaluate(u), 1e-14);
}

TEST(mVSplineSurface, LoftPassesThroughEverySectionAfterUnifyingKnots)
{
    // Sections at heights 0, 1, 3 and 6, one with an extra interior knot. The rows move
    // differently between sections, so each section lies at its parameter averaged over rows.
    const std::vector<double> k1 = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
    const std::vector<double> k2 = {0, 0, 0, 0, 0.3, 0.5, 1, 1, 1, 1};
    std::vector<mVSplineCurve> sections = {Section(0, k1), Section(1, k2), Section(3, k1),
                                           Section(6, k1)};
    // Lofting rewrites the sections through the pointers, so copies are kept as the reference
    // shapes.
    std::vector<mVSplineCurve> originals = sections;
    std::vector<mVSplineCurve*> pointers;
    // sections must not grow from here on, since a reallocation would leave these pointers
    // dangling.
    for (auto& c : sections)
        pointers.push_back(&c);
    auto s = mVSplineSurface::CreateLoftSurface(pointers);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetDegree(mVSplineSurface::V), 3);
    // The union of k1 and k2 holds 0.3 and 0.5 between the fourfold ends: 4 + 2 + 4 = 10 knots,
    // hence 6 points per section.
    for (const auto& c : sections)
        EXPECT_EQ(c.KnotVec().size(), 10u); // unified in place

    // The loft's V parameter of section k: average over rows of the chord parameters.
    std::vector<double> params(4, 0.0);
    // Read after the loft, because unifying raised the sections on k1 from 5 points to 6.
    const int n = sections[0].GetCtrlPointNum();
    for (int i = 0; i < n; ++i)
    {
        double total = 0.0;
        std::vector<double> chords;
        for (int k = 1; k < 4; ++k)
        {
            chords.push_back(sections[static_cast<size_t>(k)]
                                 .ControlPoint()[static_cast<size_t>(i)]
                                 .DistanceToPoint(sections[static_cast<size_t>(k - 1)]
                                                      .ControlPoint()[static_cast<size_t>(i)]));
            total += chords.back();
        }
        double t = 0.0;
        // t is the chord length so far over the total. A row moving only in z through heights 0,
        // 1, 3, 6 has chords 1, 2, 3 and would give 1/6 and 1/2. total cannot be zero, as
        // neighbouring sections differ in height.
        for (int k = 1; k < 3; ++k)
        {
            t += chords[static_cast<size_t>(k - 1)] / total;
            params[static_cast<size_t>(k)] += t / n;
        }
    }
    // Set directly, so that rounding in a sum cannot move the last section off the border.
    params[3] = 1.0;
    for (size_t k = 0; k < 4; ++k)
    {
        auto iso = s->ExtractIsoCurve(mVSplineSurface::U, params[k]);
        ASSERT_NE(iso, nullptr);
        // The reference curves still have their first knots, so this also shows that unifying kept
        // each section's shape.
        for (double u : {0.0, 0.2, 0.5, 0.77, 1.0})
            ExpectPoint(iso->Evaluate(u), originals[k].Evaluate(u), 1e-10);
    }
}

TEST(mVSplineSurface, LoftRefusesSectionsThatCannotShareANet)
{
    mVSplineCurve a = Section(0.0, Bezier3);
    mVSplineCurve b = Section(1.0, Bezier3);
    EXPECT_EQ(mVSplineSurface::CreateLoftSurface({}), nullptr);
    EXPECT_EQ(mVSplineSurface::CreateLoftSurface({&a}), nullptr);
    EXPECT_EQ(mVSplineSurface::CreateLoftSurface({&a, nullptr}), nullptr);
    // A proper curve by itself (3 points, 6 knots), but it differs from a in degree and point
    // count.
    mVSplineCurve quadratic(2, {{0, 0, 1}, {1, 1, 1}, {2, 0, 1}}, {0, 0, 0, 1, 1, 1});
    EXPECT_EQ(mVSplineSurface::CreateLoftSurface({&a, &quadratic}), nullptr);
    // The same knot values with other multiplicities stay different in size.
    mVSplineCurve doubled(3, std::vector<mVPoint>(6, mVPoint(0, 0, 2)),
                          {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1});
    // Its 9 knots give 5 points against the 6 of doubled, so one row would lack a partner.
    mVSplineCurve single = Section(3.0, {0, 0, 0, 0, 0.5, 1, 1, 1, 1});
    EXPECT_EQ(mVSplineSurface::CreateLoftSurface({&doubled, &single}), nullptr);
    mVSplineCurve empty;
    EXPECT_EQ(mVSplineSurface::CreateLoftSurface({&a, &empty}), nullptr);
    // a and b still loft, so the refusals above were due to the other arguments.
    EXPECT_NE(mVSplineSurface::CreateLoftSurface({&a, &b}), nullptr);
}

TEST(mVSplineSurface, BoundarySurfaceKeepsItsFourBorders)
{
    // A0 at v = 0 and A1 at v = 1 run along U; B0 at u = 0 and B1 at u = 1 run along V.
    mVSplineCurve A0(3, {{0, 0, 0}, {1, -0.5, 0}, {2, 0.3, 0.2}, {3, -0.2, 0}, {4, 0, 0}},
                     {0, 0, 0, 0, 0.5, 1, 1, 1, 1});
    mVSplineCurve A1(3, {{0, 4, 1}, {1, 4.5, 1}, {2, 4, 1.5}, {3, 4.2, 1}, {4, 4, 0.5}},
                     {0, 0, 0, 0, 0.5, 1, 1, 1, 1});
    mVSplineCurve B0(3, {{0, 0, 0}, {-0.5, 1.3, 0.3}, {0.4, 2.7, 0.6}, {0, 4, 1}}, Bezier3);
    mVSplineCurve B1(3, {{4, 0, 0}, {4.2, 1.3, 0}, {3.8, 2.7, 0.3}, {4, 4, 0.5}}, Bezier3);
    // The curves meet at the corners: A0 ends at (4, 0, 0), where B1 starts, and A1 ends at (4, 4,
    // 0.5), where B1 ends. The loops below compare each corner with both of its curves, so borders
    // that did not meet could not pass.
    mVSplineCurve* us[2] = {&A0, &A1};
    mVSplineCurve* vs[2] = {&B0, &B1};
    auto s = mVSplineSurface::CreateBoundarySurface(us, vs);
    ASSERT_NE(s, nullptr);
    // With 5 points along U and 4 along V, exchanged directions would show in these counts.
    ASSERT_EQ(s->GetCtrlPointNum(mVSplineSurface::U), 5);
    ASSERT_EQ(s->GetCtrlPointNum(mVSplineSurface::V), 4);
    const auto& net = s->ControlPoint();
    for (size_t i = 0; i < 5; ++i)
    {
        ExpectPoint(net[i][0], A0.ControlPoint()[i], 1e-12);
        ExpectPoint(net[i][3], A1.ControlPoint()[i], 1e-12);
    }
    for (size_t j = 0; j < 4; ++j)
    {
        ExpectPoint(net[0][j], B0.ControlPoint()[j], 1e-12);
        ExpectPoint(net[4][j], B1.ControlPoint()[j], 1e-12);
    }
    for (double t : {0.1, 0.5, 0.9})
    {
        ExpectPoint(s->Evaluate(t, 0.0), A0.Evaluate(t), 1e-12);
        ExpectPoint(s->Evaluate(1.0, t), B1.Evaluate(t), 1e-12);
    }

    mVSplineCurve* missing[2] = {&A0, nullptr};
    EXPECT_EQ(mVSplineSurface::CreateBoundarySurface(missing, vs), nullptr);
    mVSplineCurve shortA1(3, {{0, 4, 1}, {2, 4, 1}, {4, 4, 0.5}, {4, 4, 0.5}}, Bezier3);
    // Now a quadratic with 3 points whose ends still match those of A1, so the mismatch with A0
    // lies in degree and point count, not in the corners.
    shortA1.Set(2, {{0, 4, 1}, {2, 4, 1}, {4, 4, 0.5}}, {0, 0, 0, 1, 1, 1});
    mVSplineCurve* mismatched[2] = {&A0, &shortA1};
    EXPECT_EQ(mVSplineSurface::CreateBoundarySurface(mismatched, vs), nullptr);
}

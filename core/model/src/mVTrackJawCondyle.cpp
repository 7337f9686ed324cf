// Condyle axis estimation of the jaw-motion record and its geometric tools: the circle fit,
// path thinning and the partitions of a movement into strokes.
#include "core/model/mVTrackJaw.h"
#include "math/mVCircleArc.h"
#include "math/mVLine.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>

namespace
{
constexpr double kDegree = mVPi / 180.0;
// Circles whose normal leans further from the default axis, or whose centre lies further from
// it than this share of the reference radius, are not taken.
constexpr double kMaxAxisAngle = 30.0 * kDegree;
// With a reference radius of 80, a fitted centre must lie less than 20 from the default axis.
constexpr double kAcceptShare = 0.25;

// num / den; not a number when den is zero (collinear points in the circle fit).
double Quotient(double num, double den)
{
    // The NaN travels into the fitted centre, and CalCondyle then drops the circle because a
    // comparison with NaN is false.
    return den == 0.0 ? std::numeric_limits<double>::quiet_NaN() : num / den;
}

// The path of tracked point k: point k of every sample that has one.
std::vector<mVPoint> PathOf(const std::vector<std::vector<mVPoint>>& samples, size_t k)
{
    // Samples without point k are skipped, so a position in the path need not equal the sample's
    // index.
    std::vector<mVPoint> path;
    path.reserve(samples.size());
    for (const std::vector<mVPoint>& sample : samples)
        if (k < sample.size())
            path.push_back(sample[k]);
    return path;
}

mVPoint Mean(const std::vector<std::vector<mVPoint>>& samples, size_t k)
{
    // Needs at least one sample that has point k, otherwise the division is by zero. CalCondyle
    // tests for an empty list before calling.
    mVPoint sum;
    const std::vector<mVPoint> path = PathOf(samples, k);
    for (const mVPoint& p : path)
        sum += p;
    return sum / static_cast<double>(path.size());
}

mVVector Normalized(mVVector v)
{
    v.Normalize();
    return v;
}

// Sum of the steps between consecutive points divided by count - 1; count is at least 2.
double MeanStep(const std::vector<mVPoint>& path)
{
    // Four points with steps of 1, 1 and 4 give 6 / 3 = 2.
    double sum = 0.0;
    for (size_t i = 1; i < path.size(); ++i)
        sum += path[i - 1].DistanceToPoint(path[i]);
    return sum / static_cast<double>(path.size() - 1);
}

bool IsFinite(const mVPoint& p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// A cell of the thinning grid; with a grid step of 0 the cell is the point itself.
struct Cell
{
    // Doubles hold the floor of a large finite quotient without the overflow a cast to int could
    // bring, and they can hold the exact coordinates when the grid step is 0.
    double c[3];
    bool operator==(const Cell& o) const
    {
        return c[0] == o.c[0] && c[1] == o.c[1] && c[2] == o.c[2];
    }
};

struct CellHash
{
    size_t operator()(const Cell& cell) const
    {
        // Cells that compare equal must hash alike. That holds for 0.0 and -0.0 too, since
        // std::hash gives equal doubles the same value.
        size_t h = 0;
        for (const double v : cell.c)
            h = h * 1000003u ^ std::hash<double>{}(v);
        return h;
    }
};

Cell CellOf(const mVPoint& p, double step)
{
    if (step == 0.0)
        return {{p[0], p[1], p[2]}};
    // floor, unlike truncation, keeps the cells on both sides of zero equally wide. With a step of
    // 0.5, the point (1.2, -0.3, 0) falls in cell (2, -1, 0).
    return {{std::floor(p[0] / step), std::floor(p[1] / step), std::floor(p[2] / step)}};
}

size_t FarthestFrom(const std::vector<mVPoint>& path, const std::vector<size_t>& candidates,
                    const mVPoint& from)
{
    // The candidate list must not be empty. On a tie the earliest candidate wins, because the test
    // below is strict.
    size_t best = candidates.front();
    double bestDistance = path[best].DistanceToPoint(from);
    for (const size_t i : candidates)
    {
        const double d = path[i].DistanceToPoint(from);
        if (d > bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

std::vector<int> Range(size_t first, size_t last)
{
    // Both ends are included: Range(3, 5) gives 3, 4, 5.
    std::vector<int> stroke;
    for (size_t i = first; i <= last; ++i)
        stroke.push_back(static_cast<int>(i));
    return stroke;
}
} // namespace

void mVTrackJaw::CalCondyle()
{
    // Estimates the axis in three stages. The lower rest points give a default axis, circles are
    // fitted to the chewing paths of the tracked points, and the circles that agree with the
    // default axis correct its position and direction. On an early return the condyle points stay
    // as Init reset them.
    const std::vector<std::vector<mVPoint>>& lower = m_sampleLists[kLower];
    const std::vector<std::vector<mVPoint>>& chew = m_sampleLists[kChew];
    if (lower.empty() || chew.empty())
        return;
    const std::unique_ptr<mVFrame> f =
        mVFrame::ThreePoint(Mean(lower, 0), Mean(lower, 1), Mean(lower, 2));
    if (!f)
        return;

    // Default axis: placed by fixed anatomical proportions from the mean lower point 2.
    const double reach = 101.6 * std::cos(30.0 * kDegree);
    // The reach is about 88.0, which makes a about 79.1 and b about 38.6. So h lies about 114.1
    // along Y and 38.6 along Z from the mean lower point 2.
    const double a = reach * std::cos(26.0 * kDegree);
    const double b = reach * std::sin(26.0 * kDegree);
    const mVPoint h = Mean(lower, 2) + f->DirY() * (35.0 + a) + f->DirZ() * b;
    // g and q lie on either side of h, so q - g runs along the frame's positive X direction. The
    // angle test below relies on that sign.
    const mVPoint g = h - f->DirX() * m_condyleHalfDistance;
    const mVPoint q = h + f->DirX() * m_condyleHalfDistance;
    const mVLine axis(g, q);

    // Reference circle through the first chewing position of tracked point 2.
    const mVPoint p = chew.front()[2];
    const mVPoint foot = axis.ProjectPoint(p);
    const double radius = foot.DistanceToPoint(p);
    const mVVector u = Normalized(p - foot);
    // The product of two vectors is their cross product, so u and v both stand at right angles to
    // the axis and u x v points along q - g.
    const mVVector v = Normalized((q - g) * u);
    // The reference circle takes part in averaging the direction but not in the centre offset, so
    // the default axis keeps an influence on the direction even when fits are accepted.
    std::vector<mVCircleArc> circles{mVCircleArc(foot, radius, u, v, 360.0)};
    const double acceptDistance = radius * kAcceptShare;

    std::vector<std::vector<mVPoint>> candidates;
    for (size_t k = 0; k < 5; ++k)
        candidates.push_back(PathOf(chew, k));
    // Adds a thinned version of the raw paths that have five points or more, giving at most ten
    // candidates. Crowded samples would otherwise weigh more heavily in the fit. The bound stays
    // at 5 because the list grows inside the loop.
    for (size_t k = 0; k < 5; ++k)
        if (candidates[k].size() >= 5)
            candidates.push_back(RemovePoint(candidates[k], MeanStep(candidates[k])));

    // CalFrameAndIncisal builds m_lowerFrame from the same mean points as f, so xl points the same
    // way as q - g.
    const mVVector& xl = m_lowerFrame.DirX();
    const mVVector& zl = m_lowerFrame.DirZ();
    mVVector offsetSum;
    int accepted = 0;
    for (const std::vector<mVPoint>& points : candidates)
    {
        if (points.size() < 3)
            continue;
        const std::unique_ptr<mVFrame> pca = mVFrame::CreateByPCA(points);
        if (!pca)
            continue;
        // The sign of a principal direction is arbitrary, so it is turned to the side of the lower
        // frame's Z.
        mVVector n = pca->DirX();
        if (n.Dot(zl) < 0)
            n.Flip();
        // k is perpendicular to both zl and n and is turned towards xl. It serves as the normal of
        // the fitting plane, which therefore contains the path's direction n and the lower frame's
        // Z.
        mVVector k = zl * n;
        if (k.Dot(xl) < 0)
            k.Flip();
        // With e1 = n x k and e2 = k x e1, the product e1 x e2 points along k, so the fitted
        // circle's normal gets the sign chosen above.
        const mVVector e1 = n * k;
        const mVVector e2 = k * e1;
        mVCircleArc circle;
        std::vector<mVPoint> projected;
        if (!Circle_ALG2(points, circle, projected, mVFrame(pca->GetOrigin(), e1, e2)))
            continue;
        const double distance = axis.DistanceToPoint(circle.Center());
        const double angle = (q - g).AngleWith(circle.Normal());
        // The angle is directed, so a circle with a reversed normal would fail; the flip of k
        // towards xl prevents that. A centre that is NaN fails the distance test.
        if (angle < kMaxAxisAngle && distance < acceptDistance)
        {
            // The offset runs from the centre's foot on the axis to the centre, so it shifts the
            // axis sideways and not along itself. Offsets (0, 4, 0) and (0, 2, 2) average to (0,
            // 3, 1).
            offsetSum += circle.Center() - axis.ProjectPoint(circle.Center());
            ++accepted;
            circles.push_back(circle);
        }
    }

    // Normalizing after each addition gives the last circle as much weight as all earlier ones
    // together, so the order of the candidates affects the result.
    mVVector d = xl;
    for (const mVCircleArc& circle : circles)
        d = Normalized(d + circle.Normal());
    // Without an accepted fit the centre stays at h. The two condyle points then lie at equal
    // distances on either side of it, A towards d.
    const mVPoint centre = accepted > 0 ? h + offsetSum / static_cast<double>(accepted) : h;
    m_condyleA = centre + d * m_condyleHalfDistance;
    m_condyleB = centre - d * m_condyleHalfDistance;
}

bool mVTrackJaw::Circle_ALG2(const std::vector<mVPoint>& points, mVCircleArc& circle,
                             std::vector<mVPoint>& projected, mVFrame frame)
{
    // Rebuilding the frame from its origin, X and Y leaves its Z direction to follow from those
    // two. The points are then projected onto the XY plane and a circle is fitted there by least
    // squares.
    frame = mVFrame(frame.GetOrigin(), frame.DirX(), frame.DirY());
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, sxxx = 0, syyy = 0, sxxy = 0, sxyy = 0;
    for (const mVPoint& p : points)
    {
        const mVPoint local = frame.GlobalToLocal(p);
        const double x = local[0], y = local[1];
        // Points are appended, so the caller passes an empty list. It is filled even when the fit
        // is refused for having fewer than three points.
        projected.push_back(frame.LocalToGlobal(mVPoint(x, y, 0.0)));
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
        sxxx += x * x * x;
        syyy += y * y * y;
        sxxy += x * x * y;
        sxyy += x * y * y;
    }
    if (points.size() < 3)
        return false;
    const double n = static_cast<double>(points.size());
    const double c1 = n * sxx - sx * sx;
    const double d1 = n * sxy - sx * sy;
    const double e1 = n * sxxx + n * sxyy - (sxx + syy) * sx;
    const double g1 = n * syy - sy * sy;
    const double h1 = n * sxxy + n * syyy - (sxx + syy) * sy;
    // Solves x² + y² + ax + by + c = 0 for a, b and c. The points (0, 0), (2, 0) and (0, 2) give
    // c1 = 8, d1 = -4, e1 = 8, g1 = 8 and h1 = 8, hence a = b = -2 and c = 0: centre (1, 1),
    // radius sqrt(8) / 2, about 1.41.
    const double a = Quotient(h1 * d1 - e1 * g1, c1 * g1 - d1 * d1);
    const double b = Quotient(h1 * c1 - e1 * d1, d1 * d1 - g1 * c1);
    const double c = -(a * sx + b * sy + sxx + syy) / n;
    const mVPoint centre = frame.LocalToGlobal(mVPoint(-a / 2.0, -b / 2.0, 0.0));
    circle = mVCircleArc(centre, std::sqrt(a * a + b * b - 4.0 * c) / 2.0, frame.DirX(),
                         frame.DirY(), 360.0);
    return true;
}

std::vector<mVPoint> mVTrackJaw::RemovePoint(const std::vector<mVPoint>& points, double distance)
{
    // A grid of cells one distance wide finds the kept points near a new one without visiting
    // all of them: a long path would otherwise take quadratic time.
    std::vector<mVPoint> kept;
    // A point is dropped when it lies within the distance of a point already kept, not merely of
    // its predecessor. On a line with distance 1, the positions 0, 0.6, 1.2 and 2.5 leave 0, 1.2
    // and 2.5.
    std::unordered_map<Cell, std::vector<size_t>, CellHash> grid;
    // Two points within one distance differ by at most one cell on each axis, so the 27 cells
    // around a point are enough. With distance 0 just the point's own cell matters and only exact
    // duplicates go.
    const int reach = distance > 0.0 ? 1 : 0;
    for (const mVPoint& p : points)
    {
        // Nothing lies within a negative distance, nor within any distance of a point that is
        // not finite.
        const bool comparable = distance >= 0.0 && IsFinite(p);
        const Cell cell = comparable ? CellOf(p, distance) : Cell{};
        bool near = false;
        for (int dx = -reach; comparable && !near && dx <= reach; ++dx)
            for (int dy = -reach; !near && dy <= reach; ++dy)
                for (int dz = -reach; !near && dz <= reach; ++dz)
                {
                    const auto found =
                        grid.find({{cell.c[0] + dx, cell.c[1] + dy, cell.c[2] + dz}});
                    if (found == grid.end())
                        continue;
                    for (const size_t i : found->second)
                        if (kept[i].DistanceToPoint(p) <= distance)
                        {
                            near = true;
                            break;
                        }
                }
        if (near)
            continue;
        // The index is taken before the point is appended, so it equals the point's place in kept.
        // Points that are not comparable are kept but stay out of the grid.
        if (comparable)
            grid[cell].push_back(kept.size());
        kept.push_back(p);
    }
    return kept;
}

void mVTrackJaw::Parttition(const std::vector<mVPoint>& path, std::vector<std::vector<int>>& A,
                            std::vector<std::vector<int>>& B)
{
    // Cuts a path into alternating strokes, outward ones into A and returning ones into B.
    // Distances 0, 5, 7, 10, 8, 3, 1, 0, 2, 7 along a line give reach 10 and limits 4 and 6. The
    // cuts fall at indices 3 and 7, so A gets 0-2 and 7-9 and B gets 3-6.
    if (path.size() < 2)
        return;
    const mVPoint& p0 = path.front();
    size_t farthest = 1;
    for (size_t i = 2; i < path.size(); ++i)
        if (path[i].DistanceToPoint(p0) > path[farthest].DistanceToPoint(p0))
            farthest = i;
    const mVPoint& fp = path[farthest];
    const double reach = fp.DistanceToPoint(p0);
    // The gap between the limits keeps small wavering around the middle from counting as a turn.
    // If the path never leaves p0, both limits are 0, no turn is found and the whole path becomes
    // one stroke in A.
    const double low = 0.4 * reach, high = 0.6 * reach;

    // A cut falls on a candidate after the start of its stroke, so every stroke holds at least
    // one index and the walk ends.
    const size_t last = path.size() - 1;
    bool outward = true;
    size_t start = 0;
    std::vector<size_t> candidates;
    size_t u = 0;
    while (true)
    {
        const double e = path[u].DistanceToPoint(p0);
        const bool gather = outward ? e > high : e < low;
        const bool turn = outward ? e < low : e > high;
        // A turn needs three gathered points beyond the limit. With fewer, the stroke goes on and
        // those already gathered stay in the list.
        if (gather)
            candidates.push_back(u);
        else if (turn && candidates.size() >= 3)
        {
            // The cut falls on the extreme point, not where the turn was noticed, and that point
            // opens the next stroke.
            const size_t t = FarthestFrom(path, candidates, outward ? p0 : fp);
            (outward ? A : B).push_back(Range(start, t - 1));
            outward = !outward;
            start = t;
            candidates.clear();
            // The walk goes back to the cut, so the points between it and the turn are judged
            // again under the rule for the other direction.
            u = t;
            continue;
        }
        if (u == last)
        {
            (outward ? A : B).push_back(Range(start, last));
            return;
        }
        ++u;
    }
}

std::vector<std::vector<mVPoint>>
mVTrackJaw::Parttition(const std::vector<std::vector<mVPoint>>& samples, bool longest)
{
    // Point 0's path holds the samples that have a point; index maps it back to the samples.
    std::vector<mVPoint> path;
    std::vector<size_t> index;
    for (size_t i = 0; i < samples.size(); ++i)
        if (!samples[i].empty())
        {
            path.push_back(samples[i].front());
            index.push_back(i);
        }
    std::vector<std::vector<int>> A, B;
    Parttition(path, A, B);

    // Points into A or B, so neither may change until the result has been built.
    const std::vector<int>* best = nullptr;
    bool reversed = false;
    double bestValue = 0.0;
    const auto consider = [&](const std::vector<int>& stroke, double value, bool isReturn)
    {
        // The first stroke is taken whatever its value; later ones must be strictly better, so the
        // earliest wins a tie.
        if (best == nullptr || value > bestValue)
        {
            best = &stroke;
            bestValue = value;
            reversed = isReturn;
        }
    };
    // The longest stroke is judged by the straight distance between its ends and sought among
    // outward strokes alone. Otherwise strokes of both directions compete by their bulge.
    if (longest)
    {
        for (const std::vector<int>& stroke : A)
            consider(stroke, path[stroke.front()].DistanceToPoint(path[stroke.back()]), false);
    }
    else
    {
        // The bulge is the largest distance from the chord between the stroke's ends: (0, 0), (2,
        // 3), (4, 0) gives 3.
        const auto bulge = [&path](const std::vector<int>& stroke)
        {
            const mVLine chord(path[stroke.front()], path[stroke.back()]);
            double most = 0.0;
            for (const int i : stroke)
                most = std::max(most, chord.DistanceToPoint(path[i]));
            return most;
        };
        for (const std::vector<int>& stroke : A)
            consider(stroke, bulge(stroke), false);
        for (const std::vector<int>& stroke : B)
            consider(stroke, bulge(stroke), true);
    }
    std::vector<std::vector<mVPoint>> result;
    if (best == nullptr)
        return result;
    for (const int i : *best)
        result.push_back(samples[index[i]]);
    // A returning stroke is turned round, so the result runs outward in both cases.
    if (reversed)
        std::reverse(result.begin(), result.end());
    return result;
}

std::vector<int> mVTrackJaw::Parttition(const std::vector<mVPoint>& points, int n)
{
    if (points.empty() || n < 1)
        return {};
    // Sorts the points into n bands by distance from the first one and picks an index to represent
    // each occupied band.
    const mVPoint& p0 = points.front();
    double m = 0.0;
    for (size_t i = 1; i < points.size(); ++i)
        m = std::max(m, points[i].DistanceToPoint(p0));

    // Only the bands that receive a point are held: n may be large.
    std::map<int, std::vector<size_t>> bands;
    for (size_t i = 1; i < points.size(); ++i)
    {
        // All points at the first one (m = 0) go to band 0.
        const double ratio = m > 0.0 ? (points[i].DistanceToPoint(p0) / m) / (1.0 / n) : 0.0;
        const double band = std::floor(ratio);
        // With m = 10 and n = 5, a distance of 5 gives 2.5 and band 2. The farthest point gives 5,
        // which is past the last band and goes to band 4. The range is tested before the cast,
        // since converting an out-of-range double to int is undefined.
        bands[band >= 0.0 && band < n ? static_cast<int>(band) : n - 1].push_back(i);
    }
    std::vector<int> result;
    // The map is ordered by band, so the indices come out from the nearest band to the farthest.
    for (const auto& [band, members] : bands)
    {
        mVPoint centroid;
        for (const size_t i : members)
            centroid += points[i];
        centroid /= static_cast<double>(members.size());
        // Points of other bands and the first point compete too, so an index can occur more than
        // once. If no point is closer to the centroid than m, as when all points coincide, index 0
        // stands.
        double bestDistance = m;
        int best = 0;
        for (size_t i = 0; i < points.size(); ++i)
        {
            const double d = points[i].DistanceToPoint(centroid);
            if (d < bestDistance)
            {
                bestDistance = d;
                best = static_cast<int>(i);
            }
        }
        result.push_back(best);
    }
    return result;
}

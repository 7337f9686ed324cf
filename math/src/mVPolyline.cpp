/*
 * Works on an ordered list of points, where being closed is no flag but the last point repeating
 * the first within tolerance. Sorting grows a chain outward from the closest pair by nearest-point
 * searches and replaces the list only when every point was placed. Corner detection reads the list
 * and appends its findings, while smoothing moves interior points in place.
 */
#include "math/mVPolyline.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace
{
// Distances between points of a chain stay below this; searches start from it.
constexpr double FarAway = 1e10;
constexpr int FeatureReach = 6;
} // namespace

bool mVPolyline::IsClosed() const
{
    return m_points.size() > 1 &&
           mVTolerance::IsZero(m_points.front().DistanceToPoint(m_points.back()));
}

// A single point is doubled here and then counts as closed; an empty list stays empty.
void mVPolyline::MakeClosed()
{
    if (!m_points.empty() && !IsClosed())
        m_points.push_back(m_points.front());
}

void mVPolyline::MakeOpen()
{
    if (IsClosed())
        m_points.pop_back();
}

mVPoint mVPolyline::GetBaryCenter() const
{
    mVPoint c;
    if (m_points.empty())
        return c;
    for (const mVPoint& p : m_points)
        c += p;
    return c / static_cast<double>(m_points.size());
}

// The caller must have marked index itself as visited, or it would be found at distance zero.
// Returns -1 when no unvisited point lies nearer than FarAway; on a tie the lower index wins.
int mVPolyline::FindNearestPoint(int index, const std::vector<bool>& visited) const
{
    const mVPoint& from = m_points[static_cast<size_t>(index)];
    double best = FarAway;
    int found = -1;
    for (size_t k = 0; k < m_points.size(); ++k)
    {
        if (visited[k])
            continue;
        const double d = from.DistanceToPoint(m_points[k]);
        if (d < best)
        {
            best = d;
            found = static_cast<int>(k);
        }
    }
    return found;
}

double mVPolyline::FindNearestTwoPoints(int& i, int& j) const
{
    double best = FarAway;
    const int n = static_cast<int>(m_points.size());
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
        {
            const double d =
                m_points[static_cast<size_t>(a)].DistanceToPoint(m_points[static_cast<size_t>(b)]);
            if (d < best)
            {
                best = d;
                i = a;
                j = b;
            }
        }
    return best;
}

// Appends to order without clearing it, and leaves it alone on failure.
bool mVPolyline::Sort(std::vector<int>& order) const
{
    int i = -1;
    int j = -1;
    if (m_points.size() < 2 || !(FindNearestTwoPoints(i, j) < FarAway))
        return false;
    std::vector<bool> visited(m_points.size(), false);
    std::deque<int> chain{i, j};
    visited[static_cast<size_t>(i)] = visited[static_cast<size_t>(j)] = true;
    while (chain.size() < m_points.size())
    {
        const int head = FindNearestPoint(chain.front(), visited);
        const int tail = FindNearestPoint(chain.back(), visited);
        // Points farther apart than the search reaches leave no way to grow the chain.
        if (head < 0 && tail < 0)
            return false;
        const double dh = head < 0 ? HUGE_VAL
                                   : m_points[static_cast<size_t>(chain.front())].DistanceToPoint(
                                         m_points[static_cast<size_t>(head)]);
        const double dt = tail < 0 ? HUGE_VAL
                                   : m_points[static_cast<size_t>(chain.back())].DistanceToPoint(
                                         m_points[static_cast<size_t>(tail)]);
        // The nearer candidate joins its end of the chain, a tie going to the tail. A missing
        // candidate counts as infinitely far, so its index of -1 is not used.
        if (dt > dh)
        {
            chain.push_front(head);
            visited[static_cast<size_t>(head)] = true;
        }
        else
        {
            chain.push_back(tail);
            visited[static_cast<size_t>(tail)] = true;
        }
    }
    order.insert(order.end(), chain.begin(), chain.end());
    return true;
}

void mVPolyline::Sort()
{
    std::vector<int> order;
    if (!Sort(order))
        return;
    std::vector<mVPoint> sorted;
    sorted.reserve(order.size());
    for (int k : order)
        sorted.push_back(m_points[static_cast<size_t>(k)]);
    m_points = std::move(sorted);
}

// Scores a point by the largest cosine between a direction to one of the next six points and one
// to the previous six: -1 on a straight run, 0 at a right angle, towards 1 at a hairpin. At open
// ends the clamped neighbours are the point itself, so the ends keep -1 and are not reported.
void mVPolyline::DetectFeaturePoints(std::vector<std::pair<int, double>>& result) const
{
    const int n = static_cast<int>(m_points.size());
    if (n == 0)
        return;
    const bool closed = IsClosed();
    const auto at = [n, closed](int k)
    {
        // The second modulo is needed because % keeps the sign of k: for n = 10, k = -1 gives (-1
        // + 10) % 10 = 9.
        if (closed)
            return ((k % n) + n) % n;
        return std::clamp(k, 0, n - 1);
    };
    std::vector<double> score(static_cast<size_t>(n), -1.0);
    for (int i = 0; i < n; ++i)
    {
        const mVPoint& pi = m_points[static_cast<size_t>(i)];
        double& s = score[static_cast<size_t>(i)];
        for (int f = i + 1; f <= i + FeatureReach; ++f)
        {
            mVVector u = m_points[static_cast<size_t>(at(f))] - pi;
            if (u.IsZero())
                continue;
            u.Normalize();
            for (int b = i - FeatureReach; b <= i - 1; ++b)
            {
                mVVector w = m_points[static_cast<size_t>(at(b))] - pi;
                if (w.IsZero())
                    continue;
                w.Normalize();
                s = std::max(s, u.Dot(w));
            }
        }
    }
    // Keep only the sharpest corner within reach of each other.
    for (int i = 0; i < n; ++i)
    {
        const double s = score[static_cast<size_t>(i)];
        // A point already dropped must not drop others in turn.
        if (s == -1.0)
            continue;
        for (int d = -FeatureReach; d <= FeatureReach; ++d)
        {
            const int k = at(i + d);
            if (d != 0 && k != i && score[static_cast<size_t>(k)] < s)
                score[static_cast<size_t>(k)] = -1.0;
        }
    }
    for (int i = 0; i < n; ++i)
        if (score[static_cast<size_t>(i)] > -1.0)
            result.emplace_back(i, score[static_cast<size_t>(i)]);
}

// Replaces each interior point by a Gaussian-weighted mean along the arc length. It works in
// place, so later windows see points already moved; the first and last points stay.
void mVPolyline::Smooth(int a)
{
    const int n = static_cast<int>(m_points.size());
    if (a < 1 || n < 2 * a)
        return;
    const double norm = std::sqrt(2.0 * mVPi);
    std::vector<double> s;
    for (int f = 1; f <= n - 2; ++f)
    {
        // Near the ends the window shrinks to one neighbour a side to stay inside the list: with n
        // = 10 and a = 3, points 3 to 6 use three and points 1, 2, 7 and 8 use one.
        const int h = (f < a || f >= n - a) ? 1 : a;
        const int first = f - h;
        s.assign(1, 0.0);
        for (int k = 1; k <= 2 * h; ++k)
            s.push_back(s.back() + m_points[static_cast<size_t>(first + k - 1)].DistanceToPoint(
                                       m_points[static_cast<size_t>(first + k)]));
        const double total = s.back();
        const double mid = s[static_cast<size_t>(h)];
        // Taking the longer arm keeps the farthest point's weight at exp(-0.5), about 0.61 of the
        // centre's.
        const double sigma = mid < total / 2.0 ? total - mid : mid;
        // A window of coincident points has nothing to smooth (and no spread to weigh by).
        if (!(sigma > 0.0))
            continue;
        mVPoint sum;
        double weights = 0.0;
        for (int k = 0; k <= 2 * h; ++k)
        {
            const double d = s[static_cast<size_t>(k)] - mid;
            const double w = std::exp(-d * d / (2.0 * sigma * sigma)) / (norm * sigma);
            sum += m_points[static_cast<size_t>(first + k)] * w;
            weights += w;
        }
        if (weights > 0.0 && std::isfinite(weights))
            m_points[static_cast<size_t>(f)] = sum / weights;
    }
}

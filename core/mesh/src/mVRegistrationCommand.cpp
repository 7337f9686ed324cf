/*
 * Finds the rigid transform that moves a source point set onto a target set. Method 0 pairs the
 * points by index and solves once with KabschTransform. Any other method runs iterative closest
 * point: each round pairs the moved source points with their nearest targets, found through an
 * octree, and solves those pairs with the same function. Execute changes m_transform only on
 * success, and only the iterative route fills m_result.
 */
#include "core/mesh/mVRegistrationCommand.h"

#include "core/mesh/mVOctree.h"

#include <Eigen/Dense>
#include <Eigen/SVD>
#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int IcpBucketSize = 16;
constexpr int IcpMaxIterations = 50;
// Compared with the change of the rms distance between two rounds. It is an absolute length in the
// units of the points, so the scale of the data affects when the search stops.
constexpr double IcpSettled = 0.01;
} // namespace

mVRegistrationCommand::mVRegistrationCommand(const std::vector<mVPoint>& source,
                                             const std::vector<mVPoint>& target,
                                             RigisterMethod method)
    : m_method(method), m_source(source), m_target(target)
{
}

bool mVRegistrationCommand::Execute()
{
    mVMatrix m;
    const bool found = m_method == 0 ? KabschTransform(m_source, m_target, m) : IcpRegister(m);
    if (found)
        m_transform = m;
    return found;
}

mVPoint mVRegistrationCommand::GetBaryCenter(const std::vector<mVPoint>& points) const
{
    mVPoint c;
    for (const mVPoint& p : points)
        c += p;
    return points.empty() ? c : c / static_cast<double>(points.size());
}

bool mVRegistrationCommand::KabschTransform(const std::vector<mVPoint>& from,
                                            const std::vector<mVPoint>& to, mVMatrix& out) const
{
    // Points are matched by index, so the sizes must agree, and fewer than three pairs do not fix
    // a rotation.
    if (from.size() < 3 || to.size() != from.size())
        return false;
    const mVPoint cF = GetBaryCenter(from), cT = GetBaryCenter(to);
    Eigen::Matrix3d h = Eigen::Matrix3d::Zero();
    for (size_t i = 0; i < from.size(); ++i)
    {
        const mVVector a = from[i] - cF, b = to[i] - cT;
        h += Eigen::Vector3d(a[0], a[1], a[2]) * Eigen::RowVector3d(b[0], b[1], b[2]);
    }
    // For centred pairs with h = U S V^T, the best rotation is V U^T. Eigen sorts the singular
    // values in falling order, so the third column belongs to the smallest, and flipping it below
    // costs the least fit.
    const Eigen::JacobiSVD<Eigen::Matrix3d> svd(h, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::Matrix3d v = svd.matrixV();
    Eigen::Matrix3d r = v * svd.matrixU().transpose();
    if (r.determinant() < 0.0)
    {
        // A reflection fits best (planar or mirrored sets): take the nearest proper rotation.
        v.col(2) *= -1.0;
        r = v * svd.matrixU().transpose();
    }
    const Eigen::Vector3d t =
        Eigen::Vector3d(cT[0], cT[1], cT[2]) - r * Eigen::Vector3d(cF[0], cF[1], cF[2]);
    if (!r.allFinite() || !t.allFinite())
        return false;
    out = mVMatrix(4, 4);
    out.SetIdentity();
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            out[i][j] = r(i, j);
        out[i][3] = t(i);
    }
    return true;
}

bool mVRegistrationCommand::IcpRegister(mVMatrix& out)
{
    if (m_source.empty() || m_target.empty())
        return false;
    const mVOctree tree(m_target, IcpBucketSize);
    // Only this copy moves; m_source keeps the original positions for the final measurement.
    std::vector<mVPoint> working = m_source;
    // The huge start value keeps the first round from counting as settled, so at least two rounds
    // are run.
    double previousRms = std::numeric_limits<double>::max();
    out = mVMatrix(4, 4);
    out.SetIdentity();

    std::vector<mVPoint> from, to;
    for (int k = 1; k <= IcpMaxIterations; ++k)
    {
        from.clear();
        to.clear();
        double sum = 0.0;
        for (const mVPoint& p : working)
        {
            double d2 = 0.0;
            const int nearest = tree.FindNearestPoint(p, d2);
            if (nearest < 0 || !std::isfinite(d2))
                continue;
            from.push_back(p);
            to.push_back(m_target[static_cast<size_t>(nearest)]);
            sum += d2;
        }
        mVMatrix step;
        if (from.size() < 3 || !KabschTransform(from, to, step))
            return false;
        for (mVPoint& p : working)
            p = step * p;
        // The new step acts on points already moved by the earlier ones, so it multiplies from the
        // left: after two rounds out is step2 * step1.
        out = step * out;
        // These distances were measured before this round's step was applied, which is why
        // CollectIcpResult measures again with the final matrix.
        const double rms = std::sqrt(sum / static_cast<double>(from.size()));
        if (std::fabs(previousRms - rms) < IcpSettled)
        {
            m_result.iterations = k;
            CollectIcpResult(out, tree);
            return true;
        }
        previousRms = rms;
    }
    // Running out of rounds is a failure: out holds the last estimate, but Execute does not store
    // it.
    return false;
}

void mVRegistrationCommand::CollectIcpResult(const mVMatrix& m, const mVOctree& tree)
{
    double squares = 0.0, total = 0.0, largest = 0.0;
    for (const mVPoint& s : m_source)
    {
        double d2 = 0.0;
        tree.FindNearestPoint(m * s, d2);
        const double d = std::sqrt(d2);
        squares += d2;
        total += d;
        largest = std::max(largest, d);
    }
    // Not zero, because IcpRegister refuses an empty source before it gets here.
    const double n = static_cast<double>(m_source.size());
    m_result.rms = std::sqrt(squares / n);
    m_result.mean = total / n;
    m_result.max = largest;
}

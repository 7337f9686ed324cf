#pragma once
// Basis functions with derivatives at a known span, on caller-sized flat storage, so that the
// hot evaluation paths need no heap allocation for the usual low degrees.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace mVBasis
{
// Scratch space: small degrees on the stack, larger ones on the heap.
class Scratch
{
public:
    double* Get(size_t count)
    {
        if (count <= sizeof m_local / sizeof m_local[0])
            return m_local;
        m_heap.resize(count);
        return m_heap.data();
    }

private:
    double m_local[192];
    std::vector<double> m_heap;
};

inline size_t ScratchSize(int p, int d)
{
    const auto q = static_cast<size_t>(p + 1);
    return q * q + 4 * q + static_cast<size_t>(d + 1) * q;
}

// Fills ders[k * (p + 1) + j], k = 0 .. d (d <= p), with the k-th derivative of N[span-p+j]
// at u. scratch holds ScratchSize(p, d) doubles; the result lies inside it and is returned.
// Knot differences of zero (repeated knots) only arise for basis functions that vanish; their
// terms are skipped as 0/0 would otherwise poison the table.
inline const double* Ders(int p, const double* U, int span, double u, int d, double* scratch)
{
    const int q = p + 1;
    double* ndu = scratch;      // q x q
    double* left = ndu + q * q; // q
    double* right = left + q;   // q
    double* a = right + q;      // 2 x q
    double* ders = a + 2 * q;   // (d + 1) x q
    ndu[0] = 1.0;
    for (int j = 1; j <= p; ++j)
    {
        left[j] = u - U[span + 1 - j];
        right[j] = U[span + j] - u;
        double saved = 0.0;
        for (int r = 0; r < j; ++r)
        {
            ndu[j * q + r] = right[r + 1] + left[j - r];
            const double diff = ndu[j * q + r];
            const double temp = diff != 0.0 ? ndu[r * q + j - 1] / diff : 0.0;
            ndu[r * q + j] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        ndu[j * q + j] = saved;
    }
    for (int j = 0; j <= p; ++j)
        ders[j] = ndu[j * q + p];
    if (d == 0)
        return ders;
    const auto div = [](double x, double y) { return y != 0.0 ? x / y : 0.0; };
    for (int r = 0; r <= p; ++r)
    {
        double* s1 = a;
        double* s2 = a + q;
        s1[0] = 1.0;
        for (int k = 1; k <= d; ++k)
        {
            const int rk = r - k;
            const int pk = p - k;
            double sum = 0.0;
            if (r >= k)
            {
                s2[0] = div(s1[0], ndu[(pk + 1) * q + rk]);
                sum = s2[0] * ndu[rk * q + pk];
            }
            const int j1 = rk >= -1 ? 1 : -rk;
            const int j2 = r - 1 <= pk ? k - 1 : p - r;
            for (int j = j1; j <= j2; ++j)
            {
                s2[j] = div(s1[j] - s1[j - 1], ndu[(pk + 1) * q + rk + j]);
                sum += s2[j] * ndu[(rk + j) * q + pk];
            }
            if (r <= pk)
            {
                s2[k] = div(-s1[k - 1], ndu[(pk + 1) * q + r]);
                sum += s2[k] * ndu[r * q + pk];
            }
            ders[k * q + r] = sum;
            std::swap(s1, s2);
        }
    }
    double factor = p;
    for (int k = 1; k <= d; ++k)
    {
        for (int j = 0; j <= p; ++j)
            ders[k * q + j] *= factor;
        factor *= p - k;
    }
    return ders;
}
} // namespace mVBasis

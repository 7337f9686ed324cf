/*
 * Keeps three vertex ids and an optional spline that it owns. CreateCurve rebuilds the spline on a
 * crown from the ids, Correct turns ids and spline round together, and Write and Read stream the
 * ids followed by a flagged spline. Copying clones the spline, so two objects do not share one.
 */
#include "core/model/mVCenterCurve.h"

#include "core/mesh/mVMeshCurveCommand.h"
#include "core/model/mVFileGuard.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothCrown.h"
#include "math/mVSplineCurve.h"
#include "math/mVStreamIO.h"

#include <istream>
#include <ostream>
#include <utility>
#include <vector>

mVCenterCurve::mVCenterCurve() = default;

mVCenterCurve::mVCenterCurve(const mVCenterCurve& other)
    : m_vtx{other.m_vtx[0], other.m_vtx[1], other.m_vtx[2]},
      m_curve(other.m_curve ? std::make_unique<mVSplineCurve>(*other.m_curve) : nullptr)
{
}

mVCenterCurve& mVCenterCurve::operator=(const mVCenterCurve& other)
{
    if (this != &other)
    {
        for (int i = 0; i < 3; ++i)
            m_vtx[i] = other.m_vtx[i];
        m_curve = other.m_curve ? std::make_unique<mVSplineCurve>(*other.m_curve) : nullptr;
    }
    return *this;
}

mVCenterCurve::~mVCenterCurve() = default;

void mVCenterCurve::GetVtxId(int32_t ids[3]) const
{
    for (int i = 0; i < 3; ++i)
        ids[i] = m_vtx[i];
}

void mVCenterCurve::SetVtx(int index, int32_t vtxId)
{
    if (index >= 0 && index < 3)
        m_vtx[index] = vtxId;
}

void mVCenterCurve::SetCurve(mVSplineCurve* curve)
{
    // Ownership passes to this object. Resetting to the pointer already held would delete the
    // curve and keep a dangling pointer, hence the test.
    if (curve != m_curve.get())
        m_curve.reset(curve);
}

void mVCenterCurve::Correct(const mVTooth* tooth)
{
    if (tooth == nullptr || !tooth->IsValidVtx(m_vtx[0]) || !tooth->IsValidVtx(m_vtx[2]))
        return;
    const mVVector span = tooth->GetVertex(m_vtx[2]).GetPos() - tooth->GetVertex(m_vtx[0]).GetPos();
    // The ends are swapped only if the way from first to last id has a positive part along
    // Direction(1). After the swap that part is negative, so a second call changes nothing.
    if (span.Dot(tooth->Direction(1)) <= 0.0)
        return;
    std::swap(m_vtx[0], m_vtx[2]);
    if (m_curve)
        m_curve->Reverse();
}

bool mVCenterCurve::CreateCurve(mVToothCrown* crown)
{
    // The old curve goes first, so after any failure below there is no curve rather than an
    // outdated one.
    m_curve.reset();
    if (crown == nullptr)
        return false;
    const std::vector<int32_t> ids = crown->GetCrownVtxIds({m_vtx[0], m_vtx[1], m_vtx[2]});
    // An id without a crown partner would be used as an index into the crown.
    for (const int32_t id : ids)
        if (!crown->IsValidVtx(id))
            return false;
    mVMeshCurveCommand command(crown, ids, false);
    if (!command.Execute())
        return false;
    m_curve = std::make_unique<mVSplineCurve>(*command.GetCurve());
    return true;
}

void mVCenterCurve::Write(std::ostream& out, int32_t /*version*/) const
{
    for (const int32_t id : m_vtx)
        mVStreamIO::Write(out, id);
    if (mVFileGuard::WriteFlag(out, m_curve.get()))
        m_curve->Write(out);
}

bool mVCenterCurve::Read(std::istream& in, int32_t /*version*/)
{
    int32_t ids[3] = {-1, -1, -1};
    for (int32_t& id : ids)
        mVStreamIO::Read(in, id);
    std::unique_ptr<mVSplineCurve> curve;
    if (in && mVFileGuard::ReadFlag(in))
    {
        curve = std::make_unique<mVSplineCurve>();
        curve->Read(in);
    }
    // On a failed stream the members keep their values and the result is still true; the stream
    // state is what tells the caller.
    if (!in)
        return true;
    for (int i = 0; i < 3; ++i)
        m_vtx[i] = ids[i];
    m_curve = std::move(curve);
    return true;
}

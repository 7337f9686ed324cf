#include "core/model/mVToothRef.h"

#include "core/model/mVCenterCurve.h"
#include "core/model/mVFacc.h"
#include "core/model/mVFileGuard.h"
#include "core/model/mVTooth.h"
#include "math/mVStreamIO.h"

#include <istream>
#include <ostream>

namespace
{
template <typename T> std::unique_ptr<T> CloneOrNull(const std::unique_ptr<T>& p)
{
    return p ? std::make_unique<T>(*p) : nullptr;
}

// Bytes of one feature entry in the record.
constexpr int64_t FeatureRecordSize = 8;
} // namespace

mVToothRef::mVToothRef() = default;

mVToothRef::mVToothRef(const mVToothRef& other)
    : m_tooth(other.m_tooth), m_facc(CloneOrNull(other.m_facc)), m_features(other.m_features),
      m_centerCurve(CloneOrNull(other.m_centerCurve))
{
}

mVToothRef& mVToothRef::operator=(const mVToothRef& other)
{
    if (this != &other)
    {
        m_facc = CloneOrNull(other.m_facc);
        m_features = other.m_features;
        m_centerCurve = CloneOrNull(other.m_centerCurve);
    }
    return *this;
}

mVToothRef::~mVToothRef() = default;

void mVToothRef::SetFacc(mVFacc* facc)
{
    if (facc != m_facc.get())
        m_facc.reset(facc);
}

void mVToothRef::SetCenterCurve(mVCenterCurve* curve)
{
    if (curve != m_centerCurve.get())
        m_centerCurve.reset(curve);
}

void mVToothRef::GetFeatureVtx(mV::ToothSide side, int32_t& first, int32_t& second) const
{
    first = -1;
    second = -1;
    bool seen = false;
    for (const mVFeatureVtx& f : m_features)
    {
        if (f.Side() != side)
            continue;
        (seen ? second : first) = f.GetVtxId();
        seen = true;
    }
}

void mVToothRef::GetFeatureVtx(mV::ToothSide side, int32_t* first, int32_t* second) const
{
    int32_t a = -1, b = -1;
    GetFeatureVtx(side, a, b);
    if (first != nullptr)
        *first = a;
    if (second != nullptr)
        *second = b;
}

void mVToothRef::Write(std::ostream& out, int32_t version) const
{
    mVStreamIO::Write(out, static_cast<int32_t>(m_features.size()));
    for (const mVFeatureVtx& f : m_features)
    {
        mVStreamIO::Write(out, static_cast<int32_t>(f.Side()));
        mVStreamIO::Write(out, f.GetVtxId());
    }
    if (mVFileGuard::WriteFlag(out, m_facc.get()))
        m_facc->Write(out, version);
    if (mVFileGuard::WriteFlag(out, m_centerCurve.get()))
        m_centerCurve->Write(out, version);
}

bool mVToothRef::Read(std::istream& in, int32_t version)
{
    int32_t count = 0;
    if (!mVStreamIO::Read(in, count))
        return true;
    if (!mVStreamIO::CountFits(in, count, FeatureRecordSize, "tooth reference features"))
        return false;
    std::vector<mVFeatureVtx> features(static_cast<size_t>(count));
    for (mVFeatureVtx& f : features)
    {
        int32_t side = 0, id = -1;
        mVStreamIO::Read(in, side);
        mVStreamIO::Read(in, id);
        f.SetSide(static_cast<mV::ToothSide>(side));
        f.SetVtxId(id);
    }
    std::unique_ptr<mVFacc> facc;
    if (in && mVFileGuard::ReadFlag(in))
    {
        facc = std::make_unique<mVFacc>();
        facc->Read(in, version);
    }
    std::unique_ptr<mVCenterCurve> centerCurve;
    if (in && mVFileGuard::ReadFlag(in))
    {
        centerCurve = std::make_unique<mVCenterCurve>();
        centerCurve->Read(in, version);
    }
    if (!in)
        return true;

    if (m_tooth != nullptr)
    {
        // Ids from a file are used as indices into the tooth mesh later on.
        bool valid = true;
        for (const mVFeatureVtx& f : features)
            valid = valid && m_tooth->IsValidVtx(f.GetVtxId());
        if (centerCurve)
        {
            int32_t ids[3];
            centerCurve->GetVtxId(ids);
            for (const int32_t id : ids)
                valid = valid && m_tooth->IsValidVtx(id);
        }
        if (!valid)
        {
            in.setstate(std::ios::failbit);
            return false;
        }
    }
    m_features = std::move(features);
    m_facc = std::move(facc);
    m_centerCurve = std::move(centerCurve);
    return true;
}

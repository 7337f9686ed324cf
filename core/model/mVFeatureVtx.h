#pragma once
// A marked vertex of a tooth mesh (a cusp tip) and the side of the tooth it lies on.

#include "core/mVCoreExport.h"
#include "kit/mV.h"

#include <cstdint>

class MV_CORE_EXPORT mVFeatureVtx
{
public:
    // Buccal, no vertex (-1).
    mVFeatureVtx() = default;
    mVFeatureVtx(int32_t vtxId, mV::ToothSide side);
    mVFeatureVtx(const mVFeatureVtx&) = default;
    mVFeatureVtx& operator=(const mVFeatureVtx&) = default;
    virtual ~mVFeatureVtx();

    mV::ToothSide Side() const { return m_side; }
    void SetSide(mV::ToothSide side) { m_side = side; }
    // A tooth vertex id; not range-checked here.
    int32_t GetVtxId() const { return m_vtxId; }
    void SetVtxId(int32_t id) { m_vtxId = id; }
    bool IsBuccal() const { return m_side == mV::Buccal; }

private:
    mV::ToothSide m_side = mV::Buccal;
    int32_t m_vtxId = -1;
};

#pragma once
// The reference features of one tooth: the facial axis (FACC), the centre curve and the
// feature vertices (cusp tips). All vertex ids are ids of the tooth's mesh.

#include "core/mVCoreExport.h"
#include "core/model/mVFeatureVtx.h"
#include "kit/mV.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

class mVCenterCurve;
class mVFacc;
class mVTooth;

class MV_CORE_EXPORT mVToothRef
{
public:
    mVToothRef();
    // Deep copy of FACC, centre curve and feature list; takes the source's tooth pointer.
    mVToothRef(const mVToothRef& other);
    // Deep copy of FACC, centre curve and feature list; the target keeps its tooth pointer.
    mVToothRef& operator=(const mVToothRef& other);
    virtual ~mVToothRef();

    // The tooth holding this set; borrowed, may be null.
    mVTooth* GetTooth() const { return m_tooth; }
    void SetTooth(mVTooth* tooth) { m_tooth = tooth; }

    // Lent; null when the tooth has none.
    mVFacc* GetFacc() const { return m_facc.get(); }
    mVCenterCurve* GetCenterCurve() const { return m_centerCurve.get(); }
    // Take ownership (null allowed); the object held before is deleted unless it is the same.
    void SetFacc(mVFacc* facc);
    void SetCenterCurve(mVCenterCurve* curve);

    std::vector<mVFeatureVtx>& GetFeatureVtx() { return m_features; }
    const std::vector<mVFeatureVtx>& GetFeatureVtx() const { return m_features; }
    void SetFeatureVtx(const std::vector<mVFeatureVtx>& features) { m_features = features; }
    // Ids of the feature vertices of that side, in list order: first gets the first one,
    // second the last of the later ones; -1 for each that has none. Null pointers are skipped.
    void GetFeatureVtx(mV::ToothSide side, int32_t& first, int32_t& second) const;
    void GetFeatureVtx(mV::ToothSide side, int32_t* first, int32_t* second) const;

    // int32 n, n x (int32 side, int32 vertex id), FACC flag and record, centre-curve flag and
    // record. The version tag is passed on.
    void Write(std::ostream& out, int32_t version) const;
    // False (stream failed, set unchanged) for a negative feature count or one beyond what
    // the stream holds, or, when the set has a tooth, for a vertex id that is not a vertex of
    // its mesh. Otherwise true; a record cut short leaves the stream failed and the set
    // unchanged.
    bool Read(std::istream& in, int32_t version);

private:
    mVTooth* m_tooth = nullptr;
    std::unique_ptr<mVFacc> m_facc;
    std::vector<mVFeatureVtx> m_features;
    std::unique_ptr<mVCenterCurve> m_centerCurve;
};

#pragma once
// The centre curve of a tooth crown: three tooth vertices (mesial, middle, distal) and the
// curve over the crown through them.

#include "core/mVCoreExport.h"

#include <cstdint>
#include <iosfwd>
#include <memory>

class mVSplineCurve;
class mVTooth;
class mVToothCrown;

class MV_CORE_EXPORT mVCenterCurve
{
public:
    // No curve; the three ids are -1.
    mVCenterCurve();
    // Copies the ids and gives the copy its own copy of the curve.
    mVCenterCurve(const mVCenterCurve& other);
    mVCenterCurve& operator=(const mVCenterCurve& other);
    virtual ~mVCenterCurve();

    int32_t GetMesialVtx() const { return m_vtx[0]; }
    int32_t GetMiddleVtx() const { return m_vtx[1]; }
    int32_t GetDistalVtx() const { return m_vtx[2]; }
    // ids[0] mesial, ids[1] middle, ids[2] distal.
    void GetVtxId(int32_t ids[3]) const;
    // index 0 mesial, 1 middle, 2 distal; any other index changes nothing.
    void SetVtx(int index, int32_t vtxId);

    // Lent; null when there is none.
    mVSplineCurve* GetCurve() const { return m_curve.get(); }
    // Takes ownership of curve (may be null); the curve held before is deleted unless it is
    // the same one.
    void SetCurve(mVSplineCurve* curve);

    // Swaps the mesial and distal ids (and reverses the curve) when the distal vertex lies
    // further along the tooth's first axis. Nothing for a null tooth or ids that are not its
    // vertices.
    void Correct(const mVTooth* tooth);
    // Replaces the curve by the open curve over the crown through the three vertices
    // (crown registered with mVParameterizedMeshMgr). False, with no curve, when an id has no
    // crown partner or the curve command fails.
    bool CreateCurve(mVToothCrown* crown);

    // int32 mesial, middle, distal, a uint8 flag, then the spline record when the flag is 1.
    // The version tag is not used.
    void Write(std::ostream& out, int32_t version) const;
    // Returns true; a record the stream cannot supply leaves the stream failed and this
    // centre curve unchanged.
    bool Read(std::istream& in, int32_t version);

private:
    int32_t m_vtx[3] = {-1, -1, -1};
    std::unique_ptr<mVSplineCurve> m_curve;
};

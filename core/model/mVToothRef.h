#pragma once
// The reference features of one tooth: the facial axis (FACC), the centre curve and the
// feature vertices (cusp tips), and the crown cut out while features are rebuilt. All vertex
// ids are ids of the tooth's mesh.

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
class mVToothCrown;
class mVVertex;
struct mVEdgePoint;

class MV_CORE_EXPORT mVToothRef
{
public:
    mVToothRef();
    // Deep copy of FACC, centre curve and feature list; takes the source's tooth pointer. The
    // copy has no crown.
    mVToothRef(const mVToothRef& other);
    // Deep copy of FACC, centre curve and feature list; the target keeps its tooth pointer
    // and its crown.
    mVToothRef& operator=(const mVToothRef& other);
    // Runs Clean.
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

    // The crown cut by Initialize, lent; null before it and after Clean.
    mVToothCrown* GetCrown() const { return m_crown.get(); }

    // --- rebuilding features (the tooth's frame and gum-line centre anchor them) ---
    // Cleans, cuts the crown (gum faces left out) and registers it with the
    // parameterised-mesh registry; then rebuilds the feature vertices when the list is empty
    // and the centre curve when there is none. False when there is no tooth or no crown face
    // (nothing changes) or when the centre curve cannot be rebuilt (the crown stays).
    bool Initialize();
    // Unregisters and deletes the crown; nothing without one.
    void Clean();
    // Replaces the FACC by one rebuilt from a section of the tooth mesh along its first axis.
    // False, FACC unchanged, when there is no tooth, the section is empty, the fit fails or
    // the half-way plane cuts no segment.
    bool TryFixFacc();
    // Orders the centre curve (mesial end furthest along the first axis) and the feature
    // vertices of premolars (buccal first) and molars (buccal first, mesial before distal).
    // Nothing without a tooth or a centre curve.
    void Correct();
    // Moves centre-curve vertex index (0 mesial, 1 middle, 2 distal) to a tooth vertex and
    // rebuilds the curve on the crown. Nothing without a centre curve or crown, or for an
    // index outside 0..2.
    void UpdateCenterCurveVtx(int index, int32_t toothVtxId);

    // int32 n, n x (int32 side, int32 vertex id), FACC flag and record, centre-curve flag and
    // record. The version tag is passed on.
    void Write(std::ostream& out, int32_t version) const;
    // False (stream failed, set unchanged) for a negative feature count or one beyond what
    // the stream holds, or, when the set has a tooth, for a vertex id that is not a vertex of
    // its mesh. Otherwise true; a record cut short leaves the stream failed and the set
    // unchanged.
    bool Read(std::istream& in, int32_t version);

private:
    friend struct mVToothRefPrivateAccess;

    // Appends the cusp-tip vertices of the tooth type (none for an empty quarter).
    bool TryFixFeatureVtx();
    // Builds the centre curve from the crown's section across the buccal axis.
    bool TryFixCenterCurve();
    void CorrectFeatureVtx();
    // Turns a section into one open chain of crown points.
    void RemoveRootPoint(std::vector<mVEdgePoint>& points) const;
    // Every face around the point is a gum face (also when there is none).
    bool IsRootPoint(const mVEdgePoint& point) const;
    // The vertex the point lies on, or the nearer end of its edge.
    int SnapToVtx(const std::vector<mVVertex>& vertices, const mVEdgePoint& point) const;

    mVTooth* m_tooth = nullptr;
    std::unique_ptr<mVFacc> m_facc;
    std::vector<mVFeatureVtx> m_features;
    std::unique_ptr<mVCenterCurve> m_centerCurve;
    std::unique_ptr<mVToothCrown> m_crown;
};

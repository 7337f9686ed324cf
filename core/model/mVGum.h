#pragma once
// The gum of one jaw, with the geometry read from the model file kept aside so that it can be
// restored after the gum was rebuilt for a treatment step.

#include "core/mVCoreExport.h"
#include "core/mesh/mVMesh.h"
#include "math/mVPlane.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

class mVJaw;

class MV_CORE_EXPORT mVGum : public mVMesh
{
public:
    mVGum() = default;

    ObjectType GetObjectType() const override { return GUM_TYPE; }
    // Mesh record, then uint8 upper flag (IsUpper).
    void Write(std::ostream& out, int32_t version) const override;
    // Mesh record, then the flag; with a model the parent becomes the model's first jaw of
    // that side (null when there is none). False (stream failed) on a failed read.
    bool Read(std::istream& in, int32_t version, mVModel* model) override;
    // Transforms the current geometry only, never the raw geometry.
    void Transform(const mVMatrix& m) override;

    mVGum& Get() { return *this; }
    // The jaw the gum belongs to; not owned, may be null.
    mVJaw* GetParent() const { return m_parent; }
    void SetParent(mVJaw* jaw) { m_parent = jaw; }
    // The parent jaw's side; without a parent, the side last read from the gum's record
    // (upper before any read).
    bool IsUpper() const;
    std::vector<mVFace> GetGumFaces() const { return GetFaces(); }
    std::vector<mVVertex> GetGumVertices() const { return GetVertices(); }

    void SaveRawGeometry();
    // Copies the saved geometry back and asks the renderer to rebuild its buffers.
    void RestoreRawGeometry();
    // The plane normal to the parent jaw frame's third axis through the gum vertex farthest
    // along that axis; the all-zero plane without a parent jaw.
    mVPlane GetBottomPlane() const;
    // The same plane of the geometry read from the model file, whatever step the gum was
    // rebuilt for since; of the current geometry while none is saved.
    mVPlane GetRawBottomPlane() const;

private:
    mVPlane BottomPlaneOf(const mVMesh& mesh) const;

    mVJaw* m_parent = nullptr;
    mVMesh m_raw;
    bool m_bUpper = true;
};

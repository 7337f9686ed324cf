#pragma once
// A whole-jaw mesh of one side, with a principal frame and the placement the renderer draws
// it with. Stored as a plain mesh record.

#include "core/mVCoreExport.h"
#include "core/mesh/mVMesh.h"
#include "math/mVFrame.h"
#include "math/mVMatrix.h"

class MV_CORE_EXPORT mVStageMesh : public mVMesh
{
public:
    // Lower jaw, all-zero frame, 4x4 identity transform.
    mVStageMesh();
    mVStageMesh(const mVStageMesh&) = default;
    mVStageMesh& operator=(const mVStageMesh&) = default;
    ~mVStageMesh() override;

    ObjectType GetObjectType() const override { return STAGE_MESH_TYPE; }

    bool IsUpper() const { return m_bUpper; }
    void SetUpper(bool upper) { m_bUpper = upper; }
    mVFrame GetFrame() const { return m_frame; }
    mVMatrix& GetTransform() { return m_transform; }
    const mVMatrix& GetTransform() const { return m_transform; }
    void SetTransform(const mVMatrix& m) { m_transform = m; }
    // The jaw frame of the mesh (first axis towards the front of the arch, second across
    // it); unchanged for fewer than three vertices.
    void CalculateFrame();

private:
    bool m_bUpper = false;
    mVFrame m_frame;
    mVMatrix m_transform;
};

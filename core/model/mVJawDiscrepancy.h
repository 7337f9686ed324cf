#pragma once
// A jaw-shaped mesh tagged with a mode (the key the case model finds it by), with a principal
// frame and the placement the renderer draws it with. Stored as a plain mesh record.

#include "core/mVCoreExport.h"
#include "core/mesh/mVMesh.h"
#include "math/mVFrame.h"
#include "math/mVMatrix.h"

#include <cstdint>

class MV_CORE_EXPORT mVJawDiscrepancy : public mVMesh
{
public:
    // Mode 1, all-zero frame, 4x4 identity transform.
    mVJawDiscrepancy();
    mVJawDiscrepancy(const mVJawDiscrepancy&) = default;
    mVJawDiscrepancy& operator=(const mVJawDiscrepancy&) = default;
    ~mVJawDiscrepancy() override;

    ObjectType GetObjectType() const override { return JAW_DISCREPANCY_TYPE; }

    int32_t GetMode() const { return m_mode; }
    void SetMode(int32_t mode) { m_mode = mode; }
    mVFrame GetFrame() const { return m_frame; }
    mVMatrix& GetTransform() { return m_transform; }
    const mVMatrix& GetTransform() const { return m_transform; }
    void SetTransform(const mVMatrix& m) { m_transform = m; }
    // The jaw frame of the mesh (first axis towards the front of the arch, second across
    // it); unchanged for fewer than three vertices.
    void CalculateFrame();

private:
    int32_t m_mode = 1;
    mVFrame m_frame;
    mVMatrix m_transform;
};

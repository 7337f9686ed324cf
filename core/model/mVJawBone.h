#pragma once
// The jaw-bone surface extracted from a CBCT volume.

#include "core/mVCoreExport.h"
#include "core/mesh/mVMesh.h"

#include <cstdint>
#include <iosfwd>

class MV_CORE_EXPORT mVJawBone : public mVMesh
{
public:
    mVJawBone() = default;

    ObjectType GetObjectType() const override { return JAW_BONE_TYPE; }
    // Mesh record, uint8 upper flag.
    void Write(std::ostream& out, int32_t version) const override;
    // False (stream failed) when the mesh record or the flag cannot be read.
    bool Read(std::istream& in, int32_t version, mVModel* model) override;

    bool IsUpper() const { return m_bUpper; }
    void SetUpper(bool upper) { m_bUpper = upper; }

private:
    bool m_bUpper = true;
};

#pragma once
// The jaw scan: a mesh with a side and a principal frame.

#include "core/mVCoreExport.h"
#include "core/mesh/mVMesh.h"
#include "math/mVFrame.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

class MV_CORE_EXPORT mVJaw : public mVMesh
{
public:
    // Upper jaw, all-zero frame.
    mVJaw() = default;

    ObjectType GetObjectType() const override { return JAW_TYPE; }
    // Mesh record, uint8 upper flag, frame (96 bytes).
    void Write(std::ostream& out, int32_t version) const override;
    // False (stream failed) when the mesh record or a later field cannot be read; the mesh
    // record is read without the model.
    bool Read(std::istream& in, int32_t version, mVModel* model) override;
    // Transforms the mesh and then the frame by the same 4x4 matrix.
    void Transform(const mVMatrix& m) override;

    bool IsUpper() const { return m_bUpper; }
    void SetUpper(bool upper) { m_bUpper = upper; }
    const mVFrame& GetFrame() const { return m_frame; }
    mVFrame& GetFrame() { return m_frame; }
    void SetFrame(const mVFrame& frame) { m_frame = frame; }
    std::vector<mVFace> GetJawFaces() const { return GetFaces(); }
    std::vector<mVVertex> GetJawVertices() const { return GetVertices(); }

    // Principal frame: first axis towards the front of the arch, second across it, third
    // towards the cut edge of the scan. Unchanged for fewer than three vertices.
    void CalculateFrame();
    // The principal axes placed at the foremost point of the mid-section, at its lowest level
    // along the third axis; all zero for fewer than three vertices. The jaw is not changed.
    mVFrame CalculateIncisorFrame() const;

private:
    bool m_bUpper = true;
    mVFrame m_frame;
};

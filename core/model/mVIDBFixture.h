#pragma once
// The indirect-bonding fixture of a bracket shape: a mesh in the shape's coordinates whose
// four feet are the faces of style FACE_STYLE_FIXTURE_FOOT, and a frame.

#include "core/mVCoreExport.h"
#include "core/mesh/mVMesh.h"
#include "kit/mV.h"
#include "math/mVFrame.h"

#include <cstdint>
#include <iosfwd>

class MV_CORE_EXPORT mVIDBFixture : public mVMesh
{
public:
    mVIDBFixture() = default;

    // Mesh record, then the frame (96 bytes).
    void Write(std::ostream& out, int32_t version) const override;
    // False (stream failed) when the mesh record or the frame cannot be read; the mesh
    // record is read without the model.
    bool Read(std::istream& in, int32_t version, mVModel* model) override;

    const mVFrame& GetFrame() const { return m_frame; }
    void SetFrame(const mVFrame& frame) { m_frame = frame; }
    // The apexes of the two feet on that side of the frame's third axis (buccal: positive,
    // lingual: negative), in foot order but swapped when the first lies on the positive side
    // of the first axis; in the fixture's coordinates. False unless there are exactly four
    // feet and exactly two apexes on that side.
    bool LocateFootPoint(mV::ToothSide side, mVPoint& first, mVPoint& second) const;

private:
    mVFrame m_frame;
};

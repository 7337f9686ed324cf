#pragma once
// The hinge axis of the jaw joint, through the two condyle points (millimetres).

#include "core/mVCoreExport.h"
#include "core/mesh/mVEntity.h"
#include "math/mVPoint.h"

#include <cstdint>
#include <iosfwd>

class MV_CORE_EXPORT mVHingeAxis : public mVEntity
{
public:
    mVHingeAxis() = default;

    ObjectType GetObjectType() const override { return HINGE_AXIS_TYPE; }
    // The box of the two points.
    void CalculateBox() override;
    // Entity record, then the two points (24 bytes each).
    void Write(std::ostream& out, int32_t version) const override;
    // False (stream failed) when a field cannot be read.
    bool Read(std::istream& in, int32_t version, mVModel* model) override;

    void GetCondylePoint(mVPoint points[2]) const;
    void SetCondylePoint(const mVPoint points[2]);
    // False when the two points coincide (system tolerance).
    bool IsValid() const;
    // Moves both points by the 4x4 matrix.
    void Transform(const mVMatrix& m);

private:
    mVPoint m_points[2];
};

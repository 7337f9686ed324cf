#pragma once
// An attachment placed on a tooth for an aligner stage: a shape of the attachment library
// (or a free shape of its own), the tooth, the 4x4 transform that places the shape, the
// steps it is worn in and a scale per axis. Owned by its stage; the case model only lists it.

#include "core/mVCoreExport.h"
#include "core/mesh/mVEntity.h"
#include "kit/mVColor.h"
#include "math/mVFrame.h"
#include "math/mVMatrix.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class mVAttachGeo;
class mVTooth;

class MV_CORE_EXPORT mVAttach : public mVEntity
{
public:
    // No shape or tooth, identity transform, steps -1, scales 1, shadow flag set, new id.
    mVAttach();
    // A new id; shape (shared when free), tooth, transform, steps and scales copied; the
    // geometry-initiated flag starts false and the step matrix empty.
    mVAttach(const mVAttach& other);
    // Copies the entity part (state, id, box) and every field.
    mVAttach& operator=(const mVAttach& other);
    ~mVAttach() override;

    ObjectType GetObjectType() const override { return ATTACHMENT_TYPE; }
    // The box becomes the shape's box (shape coordinates); nothing without a shape.
    void CalculateBox() override;
    // Entity head, free flag, shape record, int32 FDI (-1 without a tooth), transform, start
    // and stop step, three scales. Without a shape a library record with the kept id is
    // written.
    void Write(std::ostream& out, int32_t version) const override;
    // Reads that record. A library shape is looked up by id in the attachment library (null
    // when absent; the id is kept and written back); a free shape is read whole and shared
    // by this attachment and its copies. False (stream failed, attachment unchanged) when
    // the record is cut short, its shape record is refused or the transform is not 4x4.
    bool Read(std::istream& in, int32_t version, mVModel* model) override;

    // Borrowed (library shapes are never released by an attachment); then CalculateBox.
    void SetAttachGeo(mVAttachGeo* shape);
    mVAttachGeo* GetAttachGeo() const { return m_geo; }
    // The library id the attachment names: its library shape's id, or the id read when the
    // library lacks it; empty for free shapes.
    const std::string& GetAttachId() const { return m_attachId; }

    mVTooth* GetTooth() const { return m_tooth; }
    void SetTooth(mVTooth* tooth) { m_tooth = tooth; }
    const mVMatrix& GetTransform() const { return m_transform; }
    void SetTransform(const mVMatrix& m) { m_transform = m; }
    int32_t GetStartStep() const { return m_startStep; }
    void SetStartStep(int32_t step) { m_startStep = step; }
    int32_t GetStopStep() const { return m_stopStep; }
    void SetStopStep(int32_t step) { m_stopStep = step; }
    // Kept for the program; not stored.
    mVMatrix GetStepMat() const { return m_stepMat; }
    void SetStepMat(const mVMatrix& m) { m_stepMat = m; }
    // Axis 0..2; other axes are ignored (0 is returned).
    double GetScale(int axis) const;
    void GetScale(double out[3]) const;
    void SetScale(int axis, double value);

    // start step <= step <= stop step.
    bool IsContain(int32_t step) const;
    bool IsAlive(int32_t step) const { return IsContain(step); }
    // Moves the start step when step is it, else the stop step when step is it.
    void MoveStartStopStep(int32_t step, int32_t newStep);

    // The renderer's marker that it built the drawing geometry.
    bool IsGeoInitiated() const { return m_bGeoInitiated; }
    void SetGeoInitiated(bool on) { m_bGeoInitiated = on; }

    // Library shape (222, 112, 112, 255); free shape of kind 3 (40, 222, 40, 255); other free
    // shapes (192, 192, 192, 255). Without a shape the library colour.
    mVColor GetColor() const;
    // The shape's frame moved by the transform; the world frame moved without a shape.
    mVFrame GetFrame() const;
    // 4x4 identity with the lengths of the transform's first three columns on the diagonal.
    mVMatrix GetScaleMatrix() const;

    // The section of the shape 1.0 below its top (along the shape frame's Z), the longest
    // polyline, placed by m x transform and appended to out. False (out unchanged) without a
    // shape or a section.
    bool GetMarkPlane(std::vector<mVPoint>& out, const mVMatrix& m) const;
    // The same at offset along Z from the frame origin; out is cleared first.
    bool GetMarkPlaneByOffsetOrigin(std::vector<mVPoint>& out, const mVMatrix& m,
                                    double offset) const;

private:
    // The section at height h above the shape frame's origin into out; false when none.
    bool CutAtHeight(double h, const mVMatrix& m, std::vector<mVPoint>& out) const;
    void CopyFields(const mVAttach& other);

    mVAttachGeo* m_geo = nullptr;
    // Holds a free shape read from a plan; shared with copies so the last one releases it.
    std::shared_ptr<mVAttachGeo> m_ownedFree;
    std::string m_attachId;
    mVTooth* m_tooth = nullptr;
    mVMatrix m_transform;
    int32_t m_startStep = -1;
    int32_t m_stopStep = -1;
    double m_scale[3] = {1.0, 1.0, 1.0};
    bool m_bGeoInitiated = false;
    mVMatrix m_stepMat;
    double m_markOffset = 1.0;
};

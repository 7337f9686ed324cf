#pragma once
// One tooth at one treat step of a stage: the step number, the kind of step and the rigid
// 4x4 transform from the tooth's model position to its position at that step.

#include "core/mVCoreExport.h"
#include "kit/mV.h"
#include "math/mVMatrix.h"

#include <cstdint>
#include <iosfwd>

class mVModel;
class mVTooth;

class MV_CORE_EXPORT mVToothStep
{
public:
    // No tooth, step 0, kind 0, identity transform.
    mVToothStep();
    // Copies the matrix.
    mVToothStep(mVTooth* tooth, int step, mV::StepType type, const mVMatrix& transform);
    mVToothStep(const mVToothStep&) = default;
    mVToothStep& operator=(const mVToothStep&) = default;
    virtual ~mVToothStep() = default;

    // Borrowed from the case model; null after reading an FDI number the model lacks.
    mVTooth* GetTooth() const { return m_tooth; }
    void SetTooth(mVTooth* tooth) { m_tooth = tooth; }
    int GetStep() const { return m_step; }
    void SetStep(int step) { m_step = step; }
    mV::StepType GetType() const { return m_type; }
    void SetType(mV::StepType type) { m_type = type; }
    const mVMatrix& GetTransform() const { return m_transform; }
    mVMatrix* GetTransform2() { return &m_transform; }
    void SetTransform(const mVMatrix& transform) { m_transform = transform; }
    // Start, target and intermediate key steps.
    bool IsKeyStep() const;

    // int32 reserved (0), int32 FDI, int32 step, int32 kind, the 4x4 matrix.
    void Write(std::ostream& out, int32_t tag) const;
    // Reads that record; the tooth becomes the model's tooth of the FDI number (null when the
    // model, or the tooth, is missing). A cut record or a matrix that is not 4x4 leaves the
    // stream failed and the step unchanged. Returns true.
    bool Read(std::istream& in, int32_t tag, mVModel* model);

private:
    void Write_V0(std::ostream& out) const;
    void Read_V0(std::istream& in, mVModel* model);

    mVTooth* m_tooth = nullptr;
    int m_step = 0;
    mV::StepType m_type = static_cast<mV::StepType>(0);
    mVMatrix m_transform;
};

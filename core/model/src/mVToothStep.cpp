/*
 * Ties a tooth to a step number, a step type and a transform, and carries that as a stream record.
 * The public Write and Read hand over to the V0 pair, which must keep the same field order. The
 * tooth travels as its FDI number, 0 for none, and is looked up in the model on reading.
 */
#include "core/model/mVToothStep.h"

#include "core/model/mVModel.h"
#include "core/model/mVTooth.h"
#include "core/model/src/PlacementUtil.h"
#include "math/mVStreamIO.h"

#include <istream>
#include <ostream>

mVToothStep::mVToothStep() : m_transform(mVPlacement::Identity4()) {}

mVToothStep::mVToothStep(mVTooth* tooth, int step, mV::StepType type, const mVMatrix& transform)
    : m_tooth(tooth), m_step(step), m_type(type), m_transform(transform)
{
}

bool mVToothStep::IsKeyStep() const
{
    return m_type == mV::StepStart || m_type == mV::StepTarget || m_type == mV::StepKey;
}

void mVToothStep::Write(std::ostream& out, int32_t /*tag*/) const
{
    Write_V0(out);
}

bool mVToothStep::Read(std::istream& in, int32_t /*tag*/, mVModel* model)
{
    // The result is true even when this fails; callers learn of a failure from the stream state.
    Read_V0(in, model);
    return true;
}

void mVToothStep::Write_V0(std::ostream& out) const
{
    mVStreamIO::Write(out, int32_t(0));
    mVStreamIO::Write(out, int32_t(m_tooth ? m_tooth->GetFDI() : 0));
    mVStreamIO::Write(out, int32_t(m_step));
    mVStreamIO::Write(out, int32_t(m_type));
    m_transform.Write(out);
}

void mVToothStep::Read_V0(std::istream& in, mVModel* model)
{
    // Fields are read into locals first, so a short or malformed record leaves this step
    // unchanged.
    int32_t reserved = 0, fdi = 0, step = 0, type = 0;
    mVStreamIO::Read(in, reserved);
    mVStreamIO::Read(in, fdi);
    mVStreamIO::Read(in, step);
    mVStreamIO::Read(in, type);
    mVMatrix transform;
    transform.Read(in);
    if (!in)
        return;
    // Every consumer multiplies it as a 4x4 rigid transform.
    if (transform.GetRow() != 4 || transform.GetCol() != 4)
    {
        in.setstate(std::ios::failbit);
        return;
    }
    m_tooth = model ? model->GetTooth(fdi) : nullptr;
    m_step = step;
    m_type = static_cast<mV::StepType>(type);
    m_transform = transform;
}

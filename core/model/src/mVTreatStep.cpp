/*
 * Keeps the tooth steps of one treatment step and streams them as a count followed by their
 * records. m_steps owns the objects and m_view lists the same ones as plain pointers. Both must
 * keep the same length and order, because removal erases them by a shared index.
 */
#include "core/model/mVTreatStep.h"

#include "core/model/mVToothStep.h"
#include "math/mVStreamIO.h"

#include <algorithm>
#include <istream>
#include <ostream>

namespace
{
// Four int32 and an int32 4x4 matrix.
constexpr int64_t kToothStepBytes = 4 * 4 + 8 + 16 * 8;
} // namespace

mVTreatStep::mVTreatStep(const mVTreatStep& other)
{
    // New step objects are made because m_steps is the sole owner of its elements.
    for (const auto& step : other.m_steps)
        Add(new mVToothStep(*step));
}

mVTreatStep& mVTreatStep::operator=(const mVTreatStep& other)
{
    if (this != &other)
    {
        // The copy is finished before the swap, so an exception while copying leaves this object
        // as it was. The old steps are destroyed with the copy.
        mVTreatStep copy(other);
        m_steps.swap(copy.m_steps);
        m_view.swap(copy.m_view);
    }
    return *this;
}

mVTreatStep::~mVTreatStep() = default;

void mVTreatStep::Add(mVToothStep* step)
{
    if (!step)
        return;
    // Takes ownership, so the step must come from new and have no other owner.
    m_steps.emplace_back(step);
    m_view.push_back(step);
}

mVToothStep* mVTreatStep::FindToothStep(const mVTooth* tooth) const
{
    for (mVToothStep* step : m_view)
        if (step->GetTooth() == tooth)
            return step;
    return nullptr;
}

mVToothStep* mVTreatStep::DetachToothStep(const mVTooth* tooth)
{
    for (size_t i = 0; i < m_steps.size(); ++i)
        if (m_steps[i]->GetTooth() == tooth)
        {
            // Released before the erase, which would otherwise delete the step; the caller now
            // owns it.
            mVToothStep* step = m_steps[i].release();
            m_steps.erase(m_steps.begin() + static_cast<std::ptrdiff_t>(i));
            m_view.erase(m_view.begin() + static_cast<std::ptrdiff_t>(i));
            return step;
        }
    return nullptr;
}

bool mVTreatStep::TryRemove(const mVTooth* tooth, bool keepStartAndTarget)
{
    for (size_t i = 0; i < m_steps.size(); ++i)
    {
        const mVToothStep& step = *m_steps[i];
        if (step.GetTooth() != tooth)
            continue;
        // A protected step is passed over and the search goes on, so a later step of the same
        // tooth can still be removed. At most one goes per call.
        if (keepStartAndTarget &&
            (step.GetType() == mV::StepStart || step.GetType() == mV::StepTarget))
            continue;
        m_steps.erase(m_steps.begin() + static_cast<std::ptrdiff_t>(i));
        m_view.erase(m_view.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

std::vector<mVToothStep*> mVTreatStep::GetToothSteps()
{
    return m_view;
}

void mVTreatStep::Write(std::ostream& out, int32_t tag) const
{
    // A step without a tooth has no number to be written under; reading drops it anyway.
    const auto toothed =
        std::count_if(m_steps.begin(), m_steps.end(),
                      [](const auto& step) { return step->GetTooth() != nullptr; });
    // The count must match the records written below, so both use the same test for a tooth.
    mVStreamIO::Write(out, int32_t(toothed));
    for (const auto& step : m_steps)
        if (step->GetTooth())
            step->Write(out, tag);
}

bool mVTreatStep::Read(std::istream& in, int32_t tag, mVModel* model)
{
    int32_t count = 0;
    // An unreadable or refused count still returns true; the caller has to look at the stream
    // state.
    if (!mVStreamIO::Read(in, count) ||
        !mVStreamIO::CountFits(in, count, kToothStepBytes, "treat step"))
        return true;
    for (int32_t i = 0; i < count && in; ++i)
    {
        auto step = std::make_unique<mVToothStep>();
        if (!step->Read(in, tag, model))
            return false;
        // A tooth the case does not have cannot be shown or measured.
        if (in && step->GetTooth())
            Add(step.release());
    }
    return true;
}

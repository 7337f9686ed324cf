/*
 * Describes one production step by jaw, number and type, and derives its short name and the tooth
 * step it builds on.
 */
#include "core/fabrication/mVProduceStep.h"

mVProduceStep::mVProduceStep(bool upper, int step, StepType type)
    : m_upper(upper), m_step(step), m_type(type)
{
}

bool mVProduceStep::IsKnownType() const
{
    return m_type >= StepTransition && m_type <= StepPlainAttach;
}

int mVProduceStep::GetRelyToothStep() const
{
    return m_type == StepTransition ? m_step - 1 : m_step;
}

std::string mVProduceStep::ToString() const
{
    static const char letters[] = {'T', 'A', 'R', 'R'};
    // The check keeps unknown types from indexing past letters.
    const char letter = IsKnownType() ? letters[m_type] : '?';
    return std::string(1, m_upper ? 'U' : 'L') + std::to_string(m_step) + '-' + letter;
}

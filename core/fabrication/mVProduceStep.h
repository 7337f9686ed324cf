#pragma once
// Names one production step of a treatment-plan stage: the jaw, the step number and the kind
// of printed model, and the step text used in file names and labels.

#include "core/mVCoreExport.h"

#include <string>

class MV_CORE_EXPORT mVProduceStep
{
public:
    // Which positions and attachments a printed model shows.
    enum StepType : int
    {
        // Teeth at the step before, attachments of the step ('T').
        StepTransition = 0,
        // Teeth and attachments of the step ('A').
        StepAttach = 1,
        // Teeth of the step, no attachments ('R').
        StepPlain = 2,
        // Teeth and attachments of the step ('R').
        StepPlainAttach = 3,
    };

    // Upper jaw, step 0, type 1.
    mVProduceStep() = default;
    mVProduceStep(bool upper, int step, StepType type);

    bool IsUpper() const { return m_upper; }
    int GetStep() const { return m_step; }
    StepType GetType() const { return m_type; }
    // True for the four types above.
    bool IsKnownType() const;
    // The step whose tooth positions the model shows: step - 1 for type 0, else step.
    int GetRelyToothStep() const;
    // 'U' or 'L', the step number, '-' and the type letter ('?' for an unknown type), e.g.
    // "U12-A".
    std::string ToString() const;

private:
    bool m_upper = true;
    int m_step = 0;
    StepType m_type = StepAttach;
};

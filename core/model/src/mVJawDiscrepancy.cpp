/*
 * Pairs a mesh-based frame with a 4 by 4 transform that starts as the identity.
 */
#include "core/model/mVJawDiscrepancy.h"

#include "core/model/mVJawFrameHelper.h"

mVJawDiscrepancy::mVJawDiscrepancy() : m_transform(4, 4)
{
    m_transform.SetIdentity();
}

mVJawDiscrepancy::~mVJawDiscrepancy() = default;

void mVJawDiscrepancy::CalculateFrame()
{
    mVJawFrameHelper::CalculateFrame(*this, m_frame);
}

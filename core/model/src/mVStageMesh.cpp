/*
 * Starts a stage mesh at the identity transform and hands frame calculation to mVJawFrameHelper.
 */
#include "core/model/mVStageMesh.h"

#include "core/model/mVJawFrameHelper.h"

mVStageMesh::mVStageMesh() : m_transform(4, 4)
{
    m_transform.SetIdentity();
}

mVStageMesh::~mVStageMesh() = default;

void mVStageMesh::CalculateFrame()
{
    mVJawFrameHelper::CalculateFrame(*this, m_frame);
}

/*
 * Keeps one process-wide render status, which Reset returns to default values in place.
 */
#include "render/mVRenderStatus.h"

mVRenderStatus* mVRenderStatus::GetInstance()
{
    static mVRenderStatus s_instance;
    return &s_instance;
}

mVRenderStatus::~mVRenderStatus() = default;

void mVRenderStatus::Reset()
{
    *this = mVRenderStatus();
}

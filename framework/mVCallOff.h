#pragma once
// Calls off what the program waits for while a case opens, so that the window can close: the
// server's replies and downloads waited for are aborted (on whatever thread waits), the photo
// pool's decodes stop at their next progress check and its queued photos do not start, and
// every request or download made afterwards fails before it connects, until Resume. The
// waits then return as failures. Called on the GUI thread.

#include "framework/mVAssemblyExport.h"

namespace mVCallOff
{
MV_ASSEMBLY_EXPORT void CallOff();
MV_ASSEMBLY_EXPORT void Resume();
// True from CallOff to Resume.
MV_ASSEMBLY_EXPORT bool IsCalledOff();
} // namespace mVCallOff

#include "framework/mVCallOff.h"

#include "framework/src/mVHttpPolicy.h"

// The switch of this library's copy of the request helper, which its server client and photo
// pool use.
namespace mVCallOff
{
void CallOff()
{
    mVHttpPolicy::CallOff();
}

void Resume()
{
    mVHttpPolicy::ResumeCalls();
}

bool IsCalledOff()
{
    return mVHttpPolicy::CalledOff();
}
} // namespace mVCallOff

#include "framework/mVEventWait.h"

#include "framework/src/mVWaitGate.h"

#include <utility>

// The gates of this library's copy of the request helper, which its server client, the
// object store and the photo pool hold.
namespace mVEventWait
{
bool IsWaiting()
{
    return mVWaitGate::IsWaiting();
}

void OnLastEnded(QObject* context, std::function<void()> call)
{
    mVWaitGate::OnLastEnded(context, std::move(call));
}

void LetGiveUpThrough(QAbstractButton* giveUp)
{
    mVWaitGate::LetThrough(giveUp);
}
} // namespace mVEventWait

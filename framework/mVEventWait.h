#pragma once
// The waits of the server client that run the event loop on the GUI thread: a reply, a
// download, the upload, the case photos. While one is under way, the windows that were open
// when it began take no user input and the playback holds still, though they paint and can be
// closed; what the user was doing in them when it began (a menu, a drag, a hover) ends; a
// dialog opened meanwhile takes input, in the later waits too. Whoever starts a wait checks
// what it returns to alive afterwards, and the window refuses what a page asks meanwhile.

#include "framework/mVAssemblyExport.h"

#include <functional>

class QAbstractButton;
class QObject;

namespace mVEventWait
{
// True while such a wait is under way.
MV_ASSEMBLY_EXPORT bool IsWaiting();
// Calls call each time the last wait under way has ended, for as long as context lives.
MV_ASSEMBLY_EXPORT void OnLastEnded(QObject* context, std::function<void()> call);
// The one control the held windows keep: the button that gives the wait under way up takes
// its own clicks, and Escape pressed in a held window clicks it while it is shown and
// enabled. Null lets nothing through.
MV_ASSEMBLY_EXPORT void LetGiveUpThrough(QAbstractButton* giveUp);
} // namespace mVEventWait

#pragma once
// Calls off what the program waits for while a case opens, so that the window can close: the
// server's replies and downloads waited for are aborted (on whatever thread waits), the photo
// pool's decodes stop at their next progress check and its queued photos do not start, and
// every request or download made afterwards fails before it connects, until Resume. The
// waits then return as failures. Called on the GUI thread.
//
// The user gives up the work under way the same way, from the window (GiveUp): only for as
// long as that work's waits are under way, so that what the user starts next goes through.

#include "framework/mVAssemblyExport.h"

#include <QString>
#include <functional>

class QObject;

namespace mVCallOff
{
MV_ASSEMBLY_EXPORT void CallOff();
MV_ASSEMBLY_EXPORT void Resume();
// True from CallOff to Resume, and while a wait the user gave up is under way: what fails
// then is no failure to tell.
MV_ASSEMBLY_EXPORT bool IsCalledOff();

// A wait the user sits through, from its start until its work has unwound: the window names
// the latest one under way and offers to give it up, unless one under way is firm. GUI thread
// only. They nest only within one piece of work, since a wait holds the windows that could
// start another.
class MV_ASSEMBLY_EXPORT UserWait
{
public:
    enum class Kind
    {
        MayBeGivenUp,
        // For a request the server acts on (a submission): giving up the wait would not take
        // back what was sent, so only CallOff (the window's close) ends it early.
        Firm,
    };
    explicit UserWait(const QString& what, Kind kind = Kind::MayBeGivenUp);
    ~UserWait();
    UserWait(const UserWait&) = delete;
    UserWait& operator=(const UserWait&) = delete;

    // True once the user gave it up: its work stops and leaves things as they were.
    bool IsGivenUp() const;
};

// True while a UserWait is under way and none under way is firm: what GiveUp acts on.
MV_ASSEMBLY_EXPORT bool MayGiveUp();
// Gives up every UserWait under way: what they wait for is called off as by CallOff, and
// every request or download they start fails at once, until the last of them has ended.
// Nothing happens unless MayGiveUp.
MV_ASSEMBLY_EXPORT void GiveUp();
// What the latest UserWait under way waits for; empty while none is.
MV_ASSEMBLY_EXPORT QString LatestWait();
// Calls call each time a UserWait begins, ends or is given up, for as long as context lives.
MV_ASSEMBLY_EXPORT void OnUserWaitsChanged(QObject* context, std::function<void()> call);
} // namespace mVCallOff
